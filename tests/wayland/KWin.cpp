// The KWin session of the tests.
#include "KWin.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace wltest {

namespace {

// One fixed name will do, since a socket name is looked up in the session's own runtime directory.
const char* kSocket = "wayland-kwin";

// A file that cannot be read gives an empty string, which Kill relies on when there is no pid
// file.
std::string ReadFile(const std::string& path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

// The installed program, found on PATH as a shell would.
std::string FindProgram(const std::string& name)
{
	const char* path = getenv("PATH");
	std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
	std::string dir;
	while (std::getline(dirs, dir, ':')) {
		std::string candidate = dir + "/" + name;
		// Empty entries, which a shell would take for the current directory, are passed over.
		if (!dir.empty() && access(candidate.c_str(), X_OK) == 0)
			return candidate;
	}
	return std::string();
}

// A copy that the test user runs: cp keeps no file capability, and the
// name stays kwin_wayland (KWin's platform plugin looks at it).
bool CopyKWin(const std::string& runtimeDir, uid_t uid, gid_t gid, std::string* copy,
	std::string* error)
{
	std::string installed = FindProgram("kwin_wayland");
	if (installed.empty()) {
		*error = "kwin_wayland is not installed (scripts/setup-deps installs kwin-wayland)";
		return false;
	}
	std::string dir = runtimeDir + "/kwin";
	mkdir(dir.c_str(), 0755);
	*copy = dir + "/kwin_wayland";
	{
		// The block closes the copy before it is run: Linux refuses to execute a file still open
		// for writing. An empty source also counts as a failure, since inserting no characters
		// sets the stream's fail bit.
		std::ifstream in(installed, std::ios::binary);
		std::ofstream out(*copy, std::ios::binary);
		out << in.rdbuf();
		if (!in || !out) {
			*error = "cannot copy " + installed;
			return false;
		}
	}
	// The stream created the copy without execute permission, hence the chmod.
	if (chmod(copy->c_str(), 0755) != 0 || chown(dir.c_str(), uid, gid) != 0
		|| chown(copy->c_str(), uid, gid) != 0) {
		*error = "cannot give the copy of kwin_wayland to the test user";
		return false;
	}
	return true;
}

}  // namespace

std::unique_ptr<KWin> KWin::Prepare(std::string* error)
{
	auto k = std::unique_ptr<KWin>(new KWin());
	if (!TestUser(&k->uid, &k->gid, error) || !MakeRuntimeDir(k->uid, k->gid, &k->runtimeDir, error))
		return nullptr;
	// These empty files are written for their directories, which Environment names as the config
	// and data homes.
	if (!k->WriteHomeFile(".config/.keep", "") || !k->WriteHomeFile(".local/share/.keep", "")) {
		*error = "cannot make the test user's home";
		return nullptr;
	}
	return k;
}

std::unique_ptr<KWin> KWin::Start(std::string* error, const Options& options)
{
	std::unique_ptr<KWin> k = Prepare(error);
	if (!k || !k->Launch(options, error))
		return nullptr;
	return k;
}

// Copies KWin, runs it through the wrapper, then polls for the socket and the files the wrapper
// and KWin's command leave in the runtime directory. The display and bus members are filled only
// once all of these are there.
bool KWin::Launch(const Options& options, std::string* error)
{
	std::string copy;
	if (!CopyKWin(runtimeDir, uid, gid, &copy, error))
		return false;
	// The bus address and KWin's pid are written before it starts, so that
	// clients reach the bus and Kill reaches KWin rather than the wrapper.
	std::string wrapper = "printf %s \"$DBUS_SESSION_BUS_ADDRESS\" >'" + runtimeDir
		+ "/bus.tmp' && mv '" + runtimeDir + "/bus.tmp' '" + runtimeDir + "/bus' && echo $$ >'"
		+ runtimeDir + "/kwin.pid' && exec \"$@\"";
	// The second "sh" becomes $0 of the wrapper, and everything from `copy` on is its "$@". As
	// exec keeps the process id, the $$ written to kwin.pid is KWin's own.
	std::vector<std::string> argv{"dbus-run-session", "--", "sh", "-c", wrapper, "sh", copy,
		"--virtual", "--socket", kSocket, "--width", std::to_string(options.width), "--height",
		std::to_string(options.height), "--no-lockscreen", "--no-global-shortcuts",
		"--no-kactivities"};
	// Written under a .tmp name and then renamed, like the bus file, so that the polling below
	// cannot read a half-written address.
	std::string xFile = runtimeDir + "/xdisplay";
	if (options.xwayland) {
		argv.push_back("--xwayland");
		// KWin starts this once Xwayland is up, with DISPLAY set to it.
		argv.push_back("sh -c 'printf %s \"$DISPLAY\" >" + xFile + ".tmp && mv " + xFile
			+ ".tmp " + xFile + "'");
	}
	std::vector<std::string> env{"QT_QPA_PLATFORM=offscreen", "WAYLAND_DISPLAY=", "DISPLAY=",
		"KWIN_COMPOSE=O2", "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1", "DBUS_SESSION_BUS_ADDRESS="};
	if (!options.permissionChecks)
		env.push_back("KWIN_WAYLAND_NO_PERMISSION_CHECKS=1");
	kwin = Run(argv, env);
	if (!kwin) {
		*error = "cannot run dbus-run-session";
		return false;
	}
	// A KWin that has died ends the wait at once rather than after the full timeout, which is why
	// Running is asked again afterwards. access returns 0 on success, so a nonzero result for the
	// bus file means not yet.
	bool up = Wait([&] {
		if (!kwin->Running())
			return true;
		if (!Connectable(runtimeDir + "/" + kSocket) || access((runtimeDir + "/bus").c_str(), R_OK))
			return false;
		return !options.xwayland || access(xFile.c_str(), R_OK) == 0;
	}, 30000);
	if (!up || !kwin->Running()) {
		*error = "KWin did not start: " + kwin->Errors();
		return false;
	}
	// Environment passes these on, so clients run from here on reach this KWin and its bus.
	display = kSocket;
	bus = ReadFile(runtimeDir + "/bus");
	if (options.xwayland)
		xDisplay = ReadFile(xFile);
	return true;
}

KWin::~KWin()
{
	// Has to come before the tree is removed, as Kill reads kwin.pid from it.
	Kill();
	RemoveTree(runtimeDir);
}

bool KWin::Running()
{
	return kwin && kwin->Running();
}

// Does nothing when KWin was never launched or has already ended, so a test may call it before the
// destructor does.
void KWin::Kill()
{
	if (!Running())
		return;
	// A missing or empty pid file gives 0, and kill with pid 0 would signal the test's own process
	// group, hence the checks for a positive pid.
	pid_t pid = atoi(ReadFile(runtimeDir + "/kwin.pid").c_str());
	// dbus-run-session ends its bus once KWin, its child, has gone.
	if (pid > 0)
		kill(pid, SIGTERM);
	// Both are killed after the timeout: `kwin` is the dbus-run-session process, and killing that
	// alone would not end the compositor.
	if (kwin->Wait(Scaled(10000)) == -1) {
		if (pid > 0)
			kill(pid, SIGKILL);
		kwin->Signal(SIGKILL);
		kwin->Wait();
	}
}

std::string KWin::Errors()
{
	return kwin ? kwin->Errors() : std::string();
}

std::vector<std::string> KWin::Environment() const
{
	std::string home = Home();
	return {"XDG_RUNTIME_DIR=" + runtimeDir, "WAYLAND_DISPLAY=" + display, "HOME=" + home,
		"DISPLAY=" + xDisplay, "DBUS_SESSION_BUS_ADDRESS=" + bus,
		"XDG_CONFIG_HOME=" + home + "/.config", "XDG_DATA_HOME=" + home + "/.local/share",
		"XDG_CACHE_HOME=" + home + "/.cache", "XDG_DATA_DIRS=/usr/local/share:/usr/share",
		"XDG_CONFIG_DIRS=/etc/xdg"};
}

// Waits for "mapped 0", "mapped 1" and so on, one line per title. With no titles it returns
// without waiting, for a client that opens its windows later.
std::unique_ptr<xtest::Process> KWin::RunClient(const std::string& client,
	const std::string& appId, const std::vector<std::string>& titles)
{
	std::vector<std::string> argv{client, appId};
	argv.insert(argv.end(), titles.begin(), titles.end());
	std::unique_ptr<xtest::Process> p = Run(argv);
	for (size_t i = 0; p && i < titles.size(); i++)
		EXPECT_TRUE(SawLine(p.get(), "mapped " + std::to_string(i))) << p->Errors();
	return p;
}

std::unique_ptr<xtest::Process> KWin::Run(const std::vector<std::string>& argv,
	const std::vector<std::string>& env)
{
	return RunAs(uid, gid, argv, Environment(), env, runtimeDir);
}

std::string KWin::Stage(const std::string& path)
{
	return StageIn(runtimeDir, uid, gid, path);
}

bool KWin::WriteHomeFile(const std::string& relative, const std::string& text)
{
	std::string path = Home() + "/" + relative;
	std::string dir = path.substr(0, path.rfind('/'));
	// The whole home changes owner, not just `dir`, because mkdir -p may have made several levels:
	// for .local/share/.keep, .local is new as well.
	std::string command = "mkdir -p '" + dir + "' && chown -R " + std::to_string(uid) + ":"
		+ std::to_string(gid) + " '" + Home() + "'";
	if (system(command.c_str()) != 0)
		return false;
	{
		std::ofstream out(path);
		out << text;
		if (!out)
			return false;
	}
	// The file was created after the recursive chown above, so it needs one of its own.
	return chown(path.c_str(), uid, gid) == 0;
}

bool KWin::Screenshot(const std::string& tool, Image* image, std::string* why)
{
	// Counting up gives each shot its own file (shot1.ppm, shot2.ppm), so a picture left by an
	// earlier call cannot pass for this one.
	std::string path = runtimeDir + "/shot" + std::to_string(++shots) + ".ppm";
	return ReadShot(Run({tool, path}), path, image, why);
}

}  // namespace wltest
