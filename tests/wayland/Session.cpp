// The Wayland tests' harness.
#include "Session.h"

#include "ClientConnection.h"

#include "Protocols.h"

#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace wltest {

namespace {

const char* kUser = "corvane-test";

// True only when the shell reports exit status 0. Both output streams are thrown away, so callers
// that care look at the result itself, as TestUser does by asking for the user again.
bool RunQuietly(const std::string& command)
{
	return system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// The toplevels a compositor's window list shows a client, as they come and go.
struct ToplevelCount {
	// WaitForSplash keeps one of these on its stack and hands its address to every listener below
	// as `data`, so no event may be dispatched once that function has returned.
	zwlr_foreign_toplevel_manager_v1* manager = nullptr;
	int open = 0;
	// Handles that have reported the activated state at some time. Losing activation does not take
	// one out; only closing does.
	std::set<zwlr_foreign_toplevel_handle_v1*> active;
	bool activeClosed = false;   // one that was activated has gone
};

void HandleState(void* data, zwlr_foreign_toplevel_handle_v1* handle, wl_array* states)
{
	// The array's size is in bytes while its entries are 32-bit, so a size of 8 means two states.
	const auto* values = static_cast<const uint32_t*>(states->data);
	for (size_t i = 0; i < states->size / sizeof(uint32_t); i++)
		if (values[i] == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
			static_cast<ToplevelCount*>(data)->active.insert(handle);
}

void HandleClosed(void* data, zwlr_foreign_toplevel_handle_v1* handle)
{
	auto* count = static_cast<ToplevelCount*>(data);
	count->open--;
	// Once activeClosed is set the erase is skipped, which does no harm because the flag never
	// goes back to false.
	count->activeClosed = count->activeClosed || count->active.erase(handle) > 0;
	zwlr_foreign_toplevel_handle_v1_destroy(handle);
}

// The entries are matched to events by position: title, app id, output enter, output leave, state,
// done, closed, parent. The empty ones have to be there, since libwayland aborts when an event
// arrives for a null listener entry.
const zwlr_foreign_toplevel_handle_v1_listener kHandleListener = {
	[](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
	[](void*, zwlr_foreign_toplevel_handle_v1*, const char*) {},
	[](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
	[](void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {},
	HandleState, [](void*, zwlr_foreign_toplevel_handle_v1*) {}, HandleClosed,
	[](void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}};

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener = {
	[](void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
		static_cast<ToplevelCount*>(data)->open++;
		// Added inside the callback that announces the handle, so that the handle's first state
		// event, which follows it, is not missed.
		zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kHandleListener, data);
	},
	[](void*, zwlr_foreign_toplevel_manager_v1*) {}};

const wl_registry_listener kCountRegistryListener = {
	[](void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
		auto* count = static_cast<ToplevelCount*>(data);
		if (strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
			return;
		// Version 1 is enough for the state and closed events, the only ones counted here.
		count->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(
			wl_registry_bind(registry, name, &zwlr_foreign_toplevel_manager_v1_interface, 1));
		zwlr_foreign_toplevel_manager_v1_add_listener(count->manager, &kManagerListener, data);
	},
	[](void*, wl_registry*, uint32_t) {}};

// Waits until miral-shell's splash has come and gone: an untitled, activated
// toplevel of its own that it lists from a moment after its socket is up and
// closes about 2.6 s later (seen with no client at all; a toplevel listed and
// closed at once may come before it). The dock would give it an icon that
// leaves in the middle of a test, bringing the bar back, shifting the icons
// under the pointer and adding widths to a launch's.
bool WaitForSplash(const std::string& socket, std::string* error)
{
	wl_display* display = wl_display_connect(socket.c_str());
	if (display == nullptr) {
		*error = "cannot connect to " + socket;
		return false;
	}
	ToplevelCount count;
	wl_registry* registry = wl_display_get_registry(display);
	wl_registry_add_listener(registry, &kCountRegistryListener, &count);
	// This round trip brings the globals and binds the manager. The toplevels themselves arrive
	// during the round trips made by the wait below.
	wl_display_roundtrip(display);
	// No open toplevel is not enough, because that is also true before the splash is listed. A
	// toplevel listed and closed at once takes open from 1 to 0 but leaves activeClosed false, so
	// the wait goes on; the splash then closes and sets it. A lost connection ends the wait too,
	// hence the same test again afterwards. Without a manager it fails at once instead of after
	// the deadline.
	bool none = count.manager != nullptr && Wait([&] {
		return wl_display_roundtrip(display) < 0 || (count.activeClosed && count.open == 0);
	}, 20000) && count.activeClosed && count.open == 0;
	if (!none)
		*error = "miral-shell's splash did not come and go (" + std::to_string(count.open)
			+ " toplevels open)";
	if (count.manager != nullptr)
		zwlr_foreign_toplevel_manager_v1_destroy(count.manager);
	// Proxies have to go before the display they belong to is disconnected.
	wl_registry_destroy(registry);
	wl_display_disconnect(display);
	return none;
}

}  // namespace

int Scaled(int ms)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	// A 10000 ms deadline becomes 40000 ms.
	return ms * 4;
#else
	return ms;
#endif
}

bool Wait(const std::function<bool()>& condition, int timeoutMs)
{
	// The scaling happens here, so callers pass plain milliseconds. Passing Scaled(20000) would
	// give 320000 ms under a sanitizer.
	return xtest::WaitFor(condition, Scaled(timeoutMs));
}

bool TestUser(uid_t* uid, gid_t* gid, std::string* error)
{
	// Without root there is no changing user: the session runs under our own ids, and RunAs leaves
	// setpriv out on the same test.
	if (getuid() != 0) {
		*uid = getuid();
		*gid = getgid();
		return true;
	}
	passwd* entry = getpwnam(kUser);
	if (entry == nullptr) {
		// Another test process may make it at the same moment: look again.
		RunQuietly(std::string("useradd --system --no-create-home --shell /usr/sbin/nologin ")
			+ kUser);
		entry = getpwnam(kUser);
	}
	if (entry == nullptr) {
		*error = std::string("cannot make the test user ") + kUser;
		return false;
	}
	*uid = entry->pw_uid;
	*gid = entry->pw_gid;
	return true;
}

// Finding the socket file is not enough, since it exists from the compositor's bind but refuses
// connections until it listens. The probe connects and hangs up at once without sending anything.
bool Connectable(const std::string& path)
{
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
	bool ok = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
	close(fd);
	return ok;
}

std::string FindSocket(const std::string& dir)
{
	DIR* d = opendir(dir.c_str());
	if (d == nullptr)
		return std::string();
	std::string found;
	while (dirent* e = readdir(d)) {
		std::string name = e->d_name;
		// libwayland keeps a lock file beside each socket: "wayland-0" is taken, "wayland-0.lock"
		// is not.
		if (name.rfind("wayland-", 0) == 0 && name.find('.') == std::string::npos)
			found = name;
	}
	closedir(d);
	return found;
}

bool ReadPpm(const std::string& path, Image* image)
{
	std::ifstream in(path, std::ios::binary);
	std::string magic;
	int width = 0, height = 0, max = 0;
	in >> magic >> width >> height >> max;
	// Exactly one whitespace byte separates the header from the pixels. Leaving it would shift
	// each colour by a byte, and skipping whitespace in general could eat pixel bytes that happen
	// to look like it.
	in.get();
	// A maximum of 255 means one byte per sample, which the size computed below relies on.
	if (!in || magic != "P6" || width <= 0 || height <= 0 || max != 255)
		return false;
	std::vector<unsigned char> bytes(size_t(width) * height * 3);
	in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
	// A file cut short fails here, before `image` is touched, so the caller's picture stays as it
	// was.
	if (!in)
		return false;
	image->width = width;
	image->height = height;
	image->pixels.resize(size_t(width) * height);
	// Three bytes become one number, red highest: 50 50 50 in hex gives 0x505050. The top byte
	// stays zero, so no real pixel equals the 0xff000000 that Image::At returns outside the
	// picture.
	for (size_t i = 0; i < image->pixels.size(); i++)
		image->pixels[i] = uint32_t(bytes[i * 3]) << 16 | uint32_t(bytes[i * 3 + 1]) << 8
			| bytes[i * 3 + 2];
	return true;
}

bool ReadShot(std::unique_ptr<xtest::Process> tool, const std::string& path, Image* image,
	std::string* why)
{
	// The tool must have exited before the file is read, or the picture could be half written.
	// `why` is filled in only on this path, not when the file cannot be parsed.
	if (!tool || tool->Wait(Scaled(20000)) != 0) {
		if (why != nullptr)
			*why = tool ? tool->Errors() : "cannot run the screenshot tool";
		return false;
	}
	bool ok = ReadPpm(path, image);
	unlink(path.c_str());
	return ok;
}

// Lines before the expected one are consumed, so lines awaited by successive calls have to be
// asked for in the order they are printed. The deadline applies to each line afresh, not to the
// whole search.
bool SawLine(xtest::Process* p, const std::string& expected)
{
	std::string line;
	while (p->ReadLine(&line, Scaled(10000)))
		if (line == expected)
			return true;
	return false;
}

bool MakeRuntimeDir(uid_t uid, gid_t gid, std::string* dir, std::string* error)
{
	// An array rather than a pointer to a literal, because mkdtemp writes the real name into it.
	// The name reaches `dir` before the ownership change is tried, so when that fails ~Sway still
	// knows what to remove.
	char pattern[] = "/tmp/corvane-wayland-XXXXXX";
	if (mkdtemp(pattern) == nullptr) {
		*error = "mkdtemp failed";
		return false;
	}
	*dir = pattern;
	// The compositor's and its clients' own: 0700 and theirs.
	if (chown(pattern, uid, gid) != 0 || chmod(pattern, 0700) != 0) {
		*error = "cannot give the runtime directory to the test user";
		return false;
	}
	return true;
}

void RemoveTree(const std::string& dir)
{
	// The name is empty when a session failed before its directory was made.
	if (!dir.empty())
		RunQuietly("rm -rf '" + dir + "'");
}

std::unique_ptr<xtest::Process> RunAs(uid_t uid, gid_t gid, const std::vector<std::string>& argv,
	const std::vector<std::string>& base, const std::vector<std::string>& extra,
	const std::string& directory)
{
	std::vector<std::string> command;
	// Clearing the supplementary groups keeps root's from being inherited. setpriv then executes
	// the program in its own place, so the process started here is the program itself and signals
	// reach it.
	if (getuid() == 0)
		command = {"setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
			"--clear-groups", "--"};
	command.insert(command.end(), argv.begin(), argv.end());
	// The caller's entries replace the session's of the same name.
	std::vector<std::string> env;
	for (const std::string& e : base) {
		// The name keeps its equals sign and must match from the start of an entry. Thus
		// "DISPLAY=:99" in `extra` replaces the base's "DISPLAY=" but leaves "WAYLAND_DISPLAY="
		// alone.
		std::string name = e.substr(0, e.find('=') + 1);
		bool replaced = false;
		for (const std::string& x : extra)
			replaced = replaced || x.rfind(name, 0) == 0;
		if (!replaced)
			env.push_back(e);
	}
	env.insert(env.end(), extra.begin(), extra.end());
	return xtest::Process::Start(command, env, directory);
}

std::string StageIn(const std::string& dir, uid_t uid, gid_t gid, const std::string& path)
{
	// The part after the last slash, or the whole path if it has none. A path ending in a slash
	// would leave no name, and two paths with the same last part share one target.
	std::string leaf = path.substr(path.rfind('/') + 1);
	std::string target = dir + "/staged/" + leaf;
	RunQuietly("mkdir -p '" + dir + "/staged' && cp -r '" + path + "' '" + target
		+ "' && chown -R " + std::to_string(uid) + ":" + std::to_string(gid) + " '" + dir
		+ "/staged'");
	return target;
}

std::string MakeAppData(const std::string& parent)
{
	std::string root = parent + "/appdata";
	RunQuietly("mkdir -p '" + root + "/applications' '" + root + "/icons/hicolor/scalable/apps' '"
		+ root + "/bin'");
	// GIO passes over an entry whose program is missing.
	std::string program = root + "/bin/foo-app";
	// The temporary stream closes at the end of the statement, so the script is complete before it
	// is made executable.
	std::ofstream(program) << "#!/bin/sh\nexit 0\n";
	chmod(program.c_str(), 0755);
	std::ofstream(root + "/applications/org.example.Foo.desktop")
		<< "[Desktop Entry]\nType=Application\nName=Foo\nExec=" << program << " %U\n"
		<< "Icon=corvane-test-foo\n";
	// An icon theme's directories are looked up through this index, so the SVG written below is
	// found only because its directory is listed. The size range lets one file serve requests from
	// 8 to 512.
	std::ofstream(root + "/icons/hicolor/index.theme")
		<< "[Icon Theme]\nName=Hicolor\nDirectories=scalable/apps\n\n"
		   "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n";
	char colour[8];
	// kFooColour becomes "#ff00ff", seven characters and the terminator, which exactly fills the
	// buffer.
	snprintf(colour, sizeof(colour), "#%06x", kFooColour);
	std::ofstream(root + "/icons/hicolor/scalable/apps/corvane-test-foo.svg")
		<< "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">"
		<< "<rect width=\"32\" height=\"32\" fill=\"" << colour << "\"/></svg>\n";
	return root;
}

std::unique_ptr<Sway> Sway::Start(std::string* error, int width, int height, int scale)
{
	auto s = std::unique_ptr<Sway>(new Sway());
	std::ostringstream config;
	// The mode is in pixels, so 1280x720 at scale 2 gives clients a layout of 640x360. Focus does
	// not follow the mouse, so moving the test's pointer over a window does not by itself change
	// which one is active.
	config << "output HEADLESS-1 mode " << width << "x" << height << " position 0 0 scale "
		   << scale << "\n"
		   << "default_border none\nfocus_follows_mouse no\n"
		   << "seat * hide_cursor 0\n";
	if (!s->Launch(config.str(), {}, error))
		return nullptr;
	return s;
}

std::unique_ptr<Sway> Sway::StartNested(Sway* outer, std::string* error)
{
	auto s = std::unique_ptr<Sway>(new Sway());
	std::string config = "default_border none\nfocus_follows_mouse no\n"
						 "seat * hide_cursor 0\n";
	// An absolute path, because the nested session has a runtime directory of its own and a bare
	// name would be looked up there. These two entries replace the headless backend and the
	// display that Environment supplies.
	std::string parent = outer->RuntimeDir() + "/" + outer->DisplayName();
	if (!s->Launch(config, {"WLR_BACKENDS=wayland", "WAYLAND_DISPLAY=" + parent}, error))
		return nullptr;
	return s;
}

bool Sway::Prepare(std::string* error)
{
	// The ids come first because the directory is handed over to them. Each way of starting a
	// session goes through here before it writes or runs anything.
	return TestUser(&uid, &gid, error) && MakeRuntimeDir(uid, gid, &runtimeDir, error);
}

bool Sway::Launch(const std::string& configText, const std::vector<std::string>& env,
	std::string* error)
{
	if (!Prepare(error))
		return false;
	std::string config = runtimeDir + "/sway.config";
	{
		// The inner block closes the file, so the text is on disk before the compositor reads it.
		std::ofstream out(config);
		out << configText;
	}
	chown(config.c_str(), uid, gid);
	return RunCompositor("sway", {"sway", "-c", config}, env, error);
}

bool Sway::RunCompositor(const std::string& name, const std::vector<std::string>& argv,
	const std::vector<std::string>& env, std::string* error)
{
	sway = Run(argv, env);
	if (!sway) {
		*error = "cannot run " + name;
		return false;
	}
	// The wait also ends when the compositor exits, so a failed start is reported at once.
	// `display` is set only after a connection has succeeded, and its being empty tells the two
	// endings apart.
	bool up = Wait([&] {
		std::string socket = FindSocket(runtimeDir);
		if (socket.empty() || !Connectable(runtimeDir + "/" + socket))
			return !sway->Running();
		display = socket;
		return true;
	}, 20000);
	if (!up || display.empty()) {
		*error = name + " did not start: " + sway->Errors();
		return false;
	}
	return true;
}

const char* NameOf(Compositor compositor)
{
	switch (compositor) {
	case Compositor::kSway: return "sway";
	case Compositor::kPhoc: return "phoc";
	case Compositor::kMir: return "mir";
	}
	return "?";
}

std::unique_ptr<Sway> Sway::StartOn(Compositor compositor, std::string* error, int width,
	int height)
{
	// This path uses no wrapper, so pidFile stays empty and Kill signals the process directly.
	if (compositor == Compositor::kSway)
		return Start(error, width, height);
	auto s = std::unique_ptr<Sway>(new Sway());
	if (!s->Prepare(error))
		return nullptr;
	const std::string& dir = s->runtimeDir;
	// The wrapper writes the compositor's pid before it starts, so that Kill
	// reaches the compositor rather than the wrapper (dbus-run-session ends
	// its bus once its child has gone).
	s->pidFile = dir + "/compositor.pid";
	// `$$` is the shell's pid, and exec keeps it for the compositor. The "sh" that follows the
	// script in the argument lists becomes `$0`, so "$@" begins with the compositor's own name.
	std::string wrapper = "echo $$ >'" + s->pidFile + "' && exec \"$@\"";
	std::string mode = std::to_string(width) + "x" + std::to_string(height);
	if (compositor == Compositor::kPhoc) {
		std::string ini = dir + "/phoc.ini";
		{
			std::ofstream out(ini);
			out << "[output:HEADLESS-1]\nmode = " << mode << "\n";
		}
		chown(ini.c_str(), s->uid, s->gid);
		// The session gets a private bus, and the in-memory settings backend keeps it from reading
		// or changing stored settings.
		if (!s->RunCompositor("phoc", {"dbus-run-session", "--", "sh", "-c", wrapper, "sh", "phoc", "-C", ini},
				{"GSETTINGS_BACKEND=memory", "DBUS_SESSION_BUS_ADDRESS="}, error))
			return nullptr;
		return s;
	}
	// Mir 2.12 has no headless platform in Debian: its output is a window
	// of a private Xvfb, exactly the size asked for.
	s->xserver = xtest::XServer::Start(width, height);
	if (!s->xserver) {
		*error = "cannot start Xvfb for Mir";
		return nullptr;
	}
	// The splash can be waited for only after RunCompositor has set `display`. If either step
	// fails, dropping `s` stops the compositor and Xvfb and removes the directory.
	if (!s->RunCompositor("miral-shell", {"sh", "-c", wrapper, "sh", "miral-shell", "--x11-output", mode,
			"--add-wayland-extensions",
			"zwlr_foreign_toplevel_manager_v1:zwlr_layer_shell_v1:"
			"zwlr_screencopy_manager_v1:zwlr_virtual_pointer_manager_v1"},
			{"DISPLAY=" + s->xserver->Name(), "WAYLAND_DISPLAY=wayland-0"}, error)
		|| !WaitForSplash(dir + "/" + s->display, error))
		return nullptr;
	return s;
}

Sway::~Sway()
{
	// The compositor has to end before its directory goes, since its socket lives there. A test
	// may have called Kill already; a second call finds nothing running.
	Kill();
	RemoveTree(runtimeDir);
}

void Sway::Kill()
{
	if (sway && sway->Running()) {
		pid_t pid = 0;
		if (!pidFile.empty()) {
			std::ifstream in(pidFile);
			in >> pid;
		}
		// The pid stays 0 if the file is missing or unreadable. It must not be used then, because
		// kill with 0 signals the caller's whole process group; the started process gets the
		// signal instead.
		if (pid > 0)
			kill(pid, SIGTERM);
		else
			sway->Signal(SIGTERM);
		// -1 means it was still running at the deadline. Both the compositor and its wrapper are
		// then killed, and the last wait has no deadline because SIGKILL cannot be ignored.
		if (sway->Wait(Scaled(10000)) == -1) {
			if (pid > 0)
				kill(pid, SIGKILL);
			sway->Signal(SIGKILL);
			sway->Wait();
		}
	}
	// After the compositor, which is a client of this X server.
	xserver.reset();
}

std::vector<std::string> Sway::Environment() const
{
	// The compositor itself starts with this too, `display` still being empty then. Home,
	// configuration and data lie inside the runtime directory, so a user's own settings stay out,
	// and the empty DISPLAY keeps clients off any X server the tests were started from.
	return {"XDG_RUNTIME_DIR=" + runtimeDir, "WAYLAND_DISPLAY=" + display, "HOME=" + runtimeDir,
		"WLR_BACKENDS=headless", "WLR_RENDERER=pixman", "WLR_LIBINPUT_NO_DEVICES=1", "DISPLAY=",
		"XDG_CONFIG_HOME=" + runtimeDir + "/config", "XDG_DATA_HOME=" + runtimeDir + "/data"};
}

std::unique_ptr<xtest::Process> Sway::Run(const std::vector<std::string>& argv,
	const std::vector<std::string>& extra)
{
	return RunAs(uid, gid, argv, Environment(), extra, runtimeDir);
}

std::string Sway::Stage(const std::string& path)
{
	return StageIn(runtimeDir, uid, gid, path);
}

bool Sway::Message(const std::string& command, std::string* reply, const std::string& type)
{
	std::string socket;
	if (DIR* d = opendir(runtimeDir.c_str())) {
		// The name of sway's IPC socket is not known beforehand, so it is looked for by its prefix
		// on each call.
		while (dirent* e = readdir(d)) {
			std::string name = e->d_name;
			if (name.rfind("sway-ipc.", 0) == 0)
				socket = runtimeDir + "/" + name;
		}
		closedir(d);
	}
	if (socket.empty())
		return false;
	std::vector<std::string> argv{"swaymsg", "-t", type};
	// Queries of another `type` may need no command, so an empty one is left out.
	if (!command.empty())
		argv.push_back(command);
	std::unique_ptr<xtest::Process> message = Run(argv, {"SWAYSOCK=" + socket});
	if (!message || message->Wait(Scaled(10000)) != 0)
		return false;
	std::string out = message->Output();
	if (reply != nullptr)
		*reply = out;
	// One request can hold several commands, each with its own result, and a single failed one
	// makes the answer false. `reply` has been filled in by then, so the caller can still see the
	// reason.
	return out.find("\"success\": false") == std::string::npos;
}

bool Sway::Screenshot(Image* image, const std::string& output)
{
	// The number gives each shot its own name. The file lies in the runtime directory because grim
	// runs as the session's user and must be able to write it.
	std::string path = runtimeDir + "/shot" + std::to_string(++shots) + ".ppm";
	std::vector<std::string> argv{"grim", "-t", "ppm"};
	if (!output.empty())
		argv.insert(argv.end(), {"-o", output});
	argv.push_back(path);
	return ReadShot(Run(argv), path, image);
}

struct Pointer::Objects {
	std::unique_ptr<ClientConnection> connection;
	wl_seat* seat = nullptr;
	zwlr_virtual_pointer_manager_v1* manager = nullptr;
	zwlr_virtual_pointer_v1* pointer = nullptr;
};

std::unique_ptr<Pointer> Pointer::Connect(const Sway& sway, int width, int height)
{
	std::string socket = sway.RuntimeDir() + "/" + sway.DisplayName();
	auto p = std::unique_ptr<Pointer>(new Pointer());
	p->objects = std::make_unique<Objects>();
	p->width = width;
	p->height = height;
	// The registry callback keeps this raw pointer, so the Objects must stay at one address for as
	// long as the connection lives.
	Objects* o = p->objects.get();
	std::string error;
	o->connection = ClientConnection::Open(socket.c_str(),
		[o](wl_registry* registry, uint32_t name, const std::string& interface, uint32_t) {
			if (interface == wl_seat_interface.name && o->seat == nullptr)
				o->seat = static_cast<wl_seat*>(
					wl_registry_bind(registry, name, &wl_seat_interface, 1));
			else if (interface == zwlr_virtual_pointer_manager_v1_interface.name)
				o->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(
					registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
		},
		&error);
	// The manager is required, but a missing seat is not: the protocol lets the virtual pointer be
	// created without one.
	if (!o->connection || o->manager == nullptr)
		return nullptr;
	p->display = o->connection->Display();
	o->pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(o->manager, o->seat);
	wl_display_roundtrip(p->display);
	return p;
}

Pointer::~Pointer()
{
	if (display == nullptr)
		return;
	// These go before the connection, which is closed only when `objects` is destroyed after this
	// body.
	if (objects->pointer != nullptr)
		zwlr_virtual_pointer_v1_destroy(objects->pointer);
	if (objects->manager != nullptr)
		zwlr_virtual_pointer_manager_v1_destroy(objects->manager);
	if (objects->seat != nullptr)
		wl_seat_destroy(objects->seat);
}

void Pointer::MoveTo(int x, int y)
{
	// The position is a fraction of the extent given to Connect: x 640 of 1280 is the middle,
	// whatever the output's scale. The time is just a counter that rises with each event.
	zwlr_virtual_pointer_v1_motion_absolute(objects->pointer, ++time, uint32_t(x), uint32_t(y),
		uint32_t(width), uint32_t(height));
	zwlr_virtual_pointer_v1_frame(objects->pointer);
	// On return the compositor has handled the motion, but its clients may not have reacted yet,
	// so tests still have to wait for the effect.
	wl_display_roundtrip(display);
}

// A button stays down until a matching call with `down` false, so MoveTo calls in between make a
// drag.
void Pointer::Press(uint32_t button, bool down)
{
	zwlr_virtual_pointer_v1_button(objects->pointer, ++time, button,
		down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
	zwlr_virtual_pointer_v1_frame(objects->pointer);
	wl_display_roundtrip(display);
}

void Pointer::Scroll(int notches)
{
	// Two notches send 30 and minus two send -30, as Wayland fixed-point numbers.
	zwlr_virtual_pointer_v1_axis(objects->pointer, ++time, WL_POINTER_AXIS_VERTICAL_SCROLL,
		wl_fixed_from_int(15 * notches));
	zwlr_virtual_pointer_v1_frame(objects->pointer);
	wl_display_roundtrip(display);
}

void Pointer::Click(uint32_t button)
{
	// Press and release are separate frames, each with its own round trip, so the compositor has
	// handled the first before the second is sent.
	Press(button, true);
	Press(button, false);
}

}  // namespace wltest
