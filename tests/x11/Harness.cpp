// The X11 tests' harness.
#include "Harness.h"

#include <xcb/xtest.h>
#include <xkbcommon/xkbcommon.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// Sets up what an X11 test needs around it and looks at the result from outside. Display servers,
// window managers and clients run as child processes, each in a process group of its own that is
// killed when the owning object goes. A server comes first, because its display name is what the
// manager, the client and the inspecting connection are given. Output of a child is collected into
// buffers while somebody asks or waits, and its end is reaped once. Faked input is followed by a
// round trip, so the server has handled it on return; what other programs make of it has to be
// polled for.
extern char** environ;

namespace xtest {

namespace {

// Every test process gets a runtime directory of its own, inherited by what
// it starts: docks of tests that ran before on the same display number must
// not hold this test's control socket.
struct PrivateRuntime {
	// Stays empty when no directory could be made; the destructor then has nothing to remove.
	std::string dir;

	// Runs during static initialization, before main, so the variable is in the environment that
	// Process::Start later copies for its children.
	PrivateRuntime()
	{
		// A writable array, since mkdtemp puts the chosen name over the X's in place.
		char pattern[] = "/tmp/corvane-xtest-XXXXXX";
		if (mkdtemp(pattern) == nullptr)
			return;
		dir = pattern;
		setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
	}

	// Runs at a normal exit of the test process. Forked children must leave through exec or _exit,
	// or they would run this too and delete the directory under the running test.
	~PrivateRuntime()
	{
		if (!dir.empty()) {
			std::string command = "rm -rf '" + dir + "'";
			if (system(command.c_str()) != 0)
				fprintf(stderr, "could not remove %s\n", dir.c_str());
		}
	}
};

PrivateRuntime privateRuntime;

}  // namespace

namespace {

using Clock = std::chrono::steady_clock;

// Rounds toward zero and goes negative once the deadline has passed: 0.9 ms left gives 0. Callers
// therefore treat anything up to 0 as expired.
int64_t MillisecondsLeft(Clock::time_point deadline)
{
	return std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
}

}  // namespace

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
	return deadline::WaitUntil(condition, timeoutMs);
}

// --- Process ---

std::unique_ptr<Process> Process::Start(const std::vector<std::string>& argv,
	const std::vector<std::string>& env, const std::string& directory)
{
	// Standard error goes to a file in memory, not a pipe: a child that writes
	// a line per event (the dock does per launch) would fill a pipe nobody
	// reads between Errors() calls and block in its write.
	int inPipe[2], outPipe[2];
	int errFile = memfd_create("process-stderr", MFD_CLOEXEC);
	// The append flag belongs to the open file, which the child shares after fork, so each write
	// lands at the end. Close-on-exec keeps these descriptors out of other children started later,
	// which could otherwise hold a pipe open after its owner has gone.
	if (errFile < 0 || fcntl(errFile, F_SETFL, O_APPEND) != 0 || pipe2(inPipe, O_CLOEXEC) != 0
		|| pipe2(outPipe, O_CLOEXEC) != 0)
		return nullptr;
	std::vector<std::string> environment;
	for (char** e = environ; *e != nullptr; e++) {
		std::string entry = *e;
		// Entries are compared by the name before '='. With DISPLAY=:0 in our environment and
		// DISPLAY=:99 in `env`, ours is dropped here and the other is added below, so the child
		// does not find two values for one name.
		std::string key = entry.substr(0, entry.find('='));
		bool replaced = false;
		for (const std::string& extra : env)
			replaced = replaced || extra.substr(0, extra.find('=')) == key;
		if (!replaced)
			environment.push_back(entry);
	}
	for (const std::string& extra : env)
		environment.push_back(extra);
	// These hold pointers into the strings of `argv` and `environment`, so neither may change
	// before the exec. Both arrays need the closing null.
	std::vector<char*> args, envp;
	for (const std::string& a : argv)
		args.push_back(const_cast<char*>(a.c_str()));
	args.push_back(nullptr);
	for (const std::string& e : environment)
		envp.push_back(const_cast<char*>(e.c_str()));
	envp.push_back(nullptr);

	pid_t pid = fork();
	if (pid < 0)
		return nullptr;
	if (pid == 0) {
		// A test that dies (a sanitizer's abort, a crash) takes its children along.
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		// The copies made by dup2 do not carry close-on-exec, so 0, 1 and 2 survive the exec while
		// the original descriptors close. If the child kept the write end of its own input, it
		// would not see end of file when we close ours.
		dup2(inPipe[0], 0);
		dup2(outPipe[1], 1);
		dup2(errFile, 2);
		// A group of its own lets kill(-pid) reach whatever the child starts in turn, without
		// touching the test itself.
		setpgid(0, 0);
		if (!directory.empty() && chdir(directory.c_str()) != 0)
			_exit(126);
		// Takes the name as a path first; it returns only on failure, and then execvpe looks along
		// PATH, so both "/usr/bin/openbox" and "openbox" work.
		execve(args[0], args.data(), envp.data());
		execvpe(args[0], args.data(), envp.data());
		// The parent has already returned a Process by now, so a program that cannot be run shows
		// up as an exit code of 127 and not as a null from Start.
		_exit(127);
	}
	// The child's ends must be closed here: with our copy of the output's write end open, reading
	// would not report the end after the child exits.
	close(inPipe[0]);
	close(outPipe[1]);
	std::unique_ptr<Process> process(new Process());
	process->pid = pid;
	process->in = inPipe[1];
	process->out = outPipe[0];
	process->err = errFile;
	// Drain reads until nothing is left and would hang on the last read without this. The flag is
	// on our end alone, so the child's writes still block on a full pipe.
	fcntl(process->out, F_SETFL, O_NONBLOCK);
	return process;
}

// The group is killed first, then the child by itself, because it may not have reached its setpgid
// yet and the group would not exist. Wait then reaps it. The descriptors close last, as Wait still
// drains them.
Process::~Process()
{
	if (!reaped && pid > 0) {
		kill(-pid, SIGKILL);
		kill(pid, SIGKILL);
		Wait(5000);
	}
	for (int fd : {in, out, err})
		if (fd >= 0)
			close(fd);
}

// Moves what the child has written into the buffers. Standard error is taken without waiting;
// `timeoutMs` is how long to wait for standard output to have something.
void Process::Drain(int timeoutMs)
{
	char buffer[65536];
	ssize_t n;
	// The file's own offset is the child's; ours is what we have read.
	while ((n = pread(err, buffer, sizeof(buffer), off_t(errBuffer.size()))) > 0)
		errBuffer.append(buffer, size_t(n));
	pollfd fds = {out, POLLIN, 0};
	// A hang-up counts as readable, since a child that has exited may have left its last output in
	// the pipe.
	if (poll(&fds, 1, timeoutMs) <= 0 || (fds.revents & (POLLIN | POLLHUP)) == 0)
		return;
	while ((n = read(out, buffer, sizeof(buffer))) > 0)
		outBuffer.append(buffer, size_t(n));
}

// A write that fails or is cut short gives false; the line may then have gone out in part.
bool Process::WriteLine(const std::string& line)
{
	std::string data = line + "\n";
	return write(in, data.data(), data.size()) == ssize_t(data.size());
}

// Lines are cut from outBuffer at outRead and nothing is erased, so Output() still returns the
// whole text afterwards. A time-out of 0 finds only a line that is already buffered, since the
// deadline is checked before the first Drain.
bool Process::ReadLine(std::string* line, int timeoutMs)
{
	Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
	while (true) {
		size_t end = outBuffer.find('\n', outRead);
		if (end != std::string::npos) {
			*line = outBuffer.substr(outRead, end - outRead);
			outRead = end + 1;
			return true;
		}
		int64_t left = MillisecondsLeft(deadline);
		// A child can print its last line and exit between two drains. Once it has ended, the pipe
		// is emptied one more time, and only if there is still no newline does the call give up;
		// an unfinished last line stays in the buffer.
		if (left <= 0 || (!Running() && (Drain(0), outBuffer.find('\n', outRead) == std::string::npos)))
			return false;
		// Waits at most 100 ms at a stretch, so that the end of the child is noticed even when
		// something it started keeps the pipe open.
		Drain(int(std::min<int64_t>(left, 100)));
	}
}

std::string Process::Output()
{
	Drain(0);
	return outBuffer;
}

std::string Process::Errors()
{
	Drain(0);
	return errBuffer;
}

// Also the place where the child is reaped. waitpid reports its end a single time, so the result
// is kept in `status`, and `reaped` stops later calls from waiting on or signalling a pid the
// system may have given to another process.
bool Process::Running()
{
	if (reaped)
		return false;
	int s;
	pid_t r = waitpid(pid, &s, WNOHANG);
	if (r == pid) {
		reaped = true;
		status = s;
		return false;
	}
	return true;
}

// Returns the raw wait status, not the exit code: exit(1) comes back as 256, to be read with
// WEXITSTATUS and its like.
int Process::Wait(int timeoutMs)
{
	if (WaitFor([&] {
			// Draining while waiting matters: a child blocked on a full output pipe would
			// otherwise not get to its exit.
			Drain(0);
			return !Running();
		}, timeoutMs)) {
		// Picks up what was written between the last drain and the exit.
		Drain(0);
		return status;
	}
	return -1;
}

void Process::Signal(int signal)
{
	// The whole group: a manager started under a session bus goes with it.
	if (!reaped)
		kill(-pid, signal);
}

// --- XServer ---

std::unique_ptr<XServer> XServer::Start(int width, int height, bool tcp)
{
	// Width, height and colour depth, as in "1024x768x24".
	std::string geometry = std::to_string(width) + "x" + std::to_string(height) + "x24";
	return Launch({"Xvfb", "-screen", "0", geometry, tcp ? "-listen" : "-nolisten", "tcp",
		"-noreset", "+extension", "XTEST"}, "");
}

std::unique_ptr<XServer> XServer::StartResizable(int width, int height)
{
	// Xvfb's one output is fixed; the dummy driver's takes any of its modes
	// through RandR, as a laptop's panel and a docked monitor do.
	char pattern[] = "/tmp/corvane-xorg-XXXXXX";
	if (mkdtemp(pattern) == nullptr)
		return nullptr;
	std::string dir = pattern;
	// This mode goes first in the Modes list below, which makes it the one the server starts in.
	// "Virtual 1600 900" is the room later mode changes have to fit into.
	std::string mode = std::to_string(width) + "x" + std::to_string(height);
	FILE* conf = fopen((dir + "/xorg.conf").c_str(), "w");
	if (conf == nullptr)
		return nullptr;
	fprintf(conf,
		"Section \"ServerFlags\"\n"
		"  Option \"AutoAddDevices\" \"false\"\n"
		"  Option \"AutoEnableDevices\" \"false\"\n"
		"EndSection\n"
		"Section \"Device\"\n  Identifier \"dummy\"\n  Driver \"dummy\"\n"
		"  VideoRam 64000\nEndSection\n"
		"Section \"Monitor\"\n  Identifier \"monitor\"\n"
		"  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n"
		"  Modeline \"1024x768\" 65.00 1024 1048 1184 1344 768 771 777 806\n"
		"  Modeline \"1280x800\" 83.50 1280 1352 1480 1680 800 803 809 831\n"
		"  Modeline \"1600x900\" 118.25 1600 1696 1856 2112 900 903 908 934 -hsync +vsync\n"
		"EndSection\n"
		"Section \"Screen\"\n  Identifier \"screen\"\n  Device \"dummy\"\n"
		"  Monitor \"monitor\"\n  DefaultDepth 24\n"
		"  SubSection \"Display\"\n    Depth 24\n"
		"    Modes \"%s\" \"1024x768\" \"1280x800\" \"1600x900\"\n"
		"    Virtual 1600 900\n  EndSubSection\nEndSection\n",
		mode.c_str());
	fclose(conf);
	// Left empty and given as -configdir, so that no snippets from the usual configuration
	// directory are mixed in.
	mkdir((dir + "/conf.d").c_str(), 0700);
	return Launch({"Xorg", "-config", dir + "/xorg.conf", "-configdir", dir + "/conf.d",
		"-logfile", dir + "/log", "-nolisten", "tcp", "-noreset"}, dir);
}

std::unique_ptr<XServer> XServer::Launch(std::vector<std::string> argv, const std::string& dir)
{
	int fds[2];
	// Plain pipe, without close-on-exec, because the server has to inherit the write end through
	// its exec.
	if (pipe(fds) != 0)
		return nullptr;
	std::unique_ptr<XServer> server(new XServer());
	server->directory = dir;
	// The server picks a free display itself and writes its number to the fd.
	argv.insert(argv.begin() + 1, {"-displayfd", std::to_string(fds[1])});
	pid_t pid = fork();
	if (pid == 0) {
		prctl(PR_SET_PDEATHSIG, SIGKILL);
		close(fds[0]);
		int devnull = open("/dev/null", O_RDWR);
		dup2(devnull, 0);
		dup2(devnull, 1);
		dup2(devnull, 2);
		setpgid(0, 0);
		std::vector<char*> args;
		for (std::string& arg : argv)
			args.push_back(arg.data());
		args.push_back(nullptr);
		execvp(args[0], args.data());
		_exit(127);
	}
	// With our write end closed, a server that dies early makes the read below return 0, and the
	// start fails at once instead of running into the deadline.
	close(fds[1]);
	// This Process has no pipes: its descriptors stay -1, pread fails and poll passes over them,
	// so Wait and Signal work and the output stays empty.
	server->process.reset(new Process());
	server->process->pid = pid;
	std::string number;
	pollfd p{fds[0], POLLIN, 0};
	Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
	// Reads byte by byte up to the newline, which shows that the number is complete: "99\n"
	// becomes the name ":99". "9" without a newline counts as a failure.
	while (number.find('\n') == std::string::npos && MillisecondsLeft(deadline) > 0) {
		if (poll(&p, 1, int(MillisecondsLeft(deadline))) <= 0)
			break;
		char c;
		if (read(fds[0], &c, 1) != 1)
			break;
		number += c;
	}
	close(fds[0]);
	if (number.find('\n') == std::string::npos)
		return nullptr;
	number.pop_back();
	server->name = ":" + number;
	return server;
}

// The server has to be gone before its files are removed, or it could still write its log. rmdir
// takes only empty directories, so the files go first.
XServer::~XServer()
{
	Kill();
	if (!directory.empty()) {
		for (const char* file : {"/xorg.conf", "/log", "/log.old"})
			unlink((directory + file).c_str());
		rmdir((directory + "/conf.d").c_str());
		rmdir(directory.c_str());
	}
}

// Asks first and kills after five seconds. Dropping the Process reaps the server, and a second
// call finds nothing to do, so a test may call this before the destructor does.
void XServer::Kill()
{
	if (process) {
		process->Signal(SIGTERM);
		if (process->Wait(5000) == -1)
			process->Signal(SIGKILL);
		process.reset();
	}
}

std::unique_ptr<Process> StartWindowManager(const std::string& wm, const std::string& display,
	bool replace)
{
	std::vector<std::string> argv{wm};
	// xfwm4 reads its settings through xfconf, which needs a session bus.
	if (wm == "xfwm4")
		argv = {"dbus-run-session", "--", "xfwm4", "--compositor=off"};
	// Appended last, so under dbus-run-session it is still an argument of xfwm4, not of the
	// session runner.
	if (replace)
		argv.push_back("--replace");
	Display look(display);
	// A manager being replaced keeps its check window while it leaves and
	// still takes map requests; it is the new manager's check window that
	// says the new one runs.
	auto checkWindow = [&]() -> uint32_t {
		std::vector<uint32_t> check = look.Cardinals(look.Root(), "_NET_SUPPORTING_WM_CHECK");
		return check.empty() ? 0 : check[0];
	};
	// Must be read before the new manager starts. It is 0 when no manager runs, and then any check
	// window counts as new.
	uint32_t previous = look.Ok() && look.WindowManagerRunning() ? checkWindow() : 0;
	std::unique_ptr<Process> process = Process::Start(argv, {"DISPLAY=" + display, "NO_AT_BRIDGE=1"});
	if (!process)
		return nullptr;
	if (!look.Ok() || !WaitFor([&] {
			return look.WindowManagerRunning() && checkWindow() != previous;
		}, kWaitMs)) {
		fprintf(stderr, "%s did not start: %s\n", wm.c_str(), process->Errors().c_str());
		return nullptr;
	}
	// Its check window comes before it manages anything: it runs once it has
	// listed and then forgotten a window of ours.
	xcb_connection_t* c = look.Connection();
	xcb_window_t probe = xcb_generate_id(c);
	xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, look.Root(), 0, 0, 10, 10, 0,
		XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
	// Looks for the probe in the manager's own client list; merely being mapped would prove
	// nothing, as a window gets mapped without a manager too.
	auto listed = [&] {
		std::vector<uint32_t> list = look.Cardinals(look.Root(), "_NET_CLIENT_LIST");
		return std::find(list.begin(), list.end(), probe) != list.end();
	};
	// A manager still starting may drop the request: ask again until it listens.
	bool managed = false;
	// Up to 100 tries of 200 ms, about 20 seconds if the manager does not respond.
	for (int attempt = 0; attempt < 100 && !managed; attempt++) {
		xcb_map_window(c, probe);
		look.Sync();
		managed = WaitFor(listed, 200);
	}
	xcb_destroy_window(c, probe);
	look.Sync();
	// Waiting until the probe is off the list keeps it out of what the test later reads there.
	if (!managed || !WaitFor([&] { return !listed(); }, kWaitMs)) {
		fprintf(stderr, "%s did not manage a window: %s\n", wm.c_str(), process->Errors().c_str());
		return nullptr;
	}
	return process;
}

// --- Display ---

Display::Display(const std::string& name)
{
	// xcb_connect gives back an object even on failure, and it still has to be disconnected. The
	// null stored afterwards is what Ok() reports; check it before other calls, which use
	// `connection` and `screen` as they are.
	connection = xcb_connect(name.c_str(), nullptr);
	if (xcb_connection_has_error(connection)) {
		xcb_disconnect(connection);
		connection = nullptr;
		return;
	}
	// Points into data owned by the connection, so it is valid until the disconnect.
	screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

Display::~Display()
{
	if (connection != nullptr)
		xcb_disconnect(connection);
}

void Display::Sync()
{
	// The request itself does not matter, only that it has a reply: a server handles one
	// connection's requests in order, so the reply means the earlier ones are done.
	free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
}

xcb_atom_t Display::Atom(const std::string& name)
{
	// The 0 asks the server to create an atom it does not know yet, so NONE means that the request
	// failed.
	xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection,
		xcb_intern_atom(connection, 0, name.size(), name.c_str()), nullptr);
	xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
	free(reply);
	return atom;
}

bool Display::Geometry(xcb_window_t window, Rect* rect)
{
	xcb_get_geometry_reply_t* g =
		xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr);
	// Geometry gives a position relative to the parent, which is often the manager's frame.
	// Translating the window's 0,0 to the root gives the real place: a client at 1,20 inside a
	// borderless frame at 100,100 comes out at 101,120.
	xcb_translate_coordinates_reply_t* t = xcb_translate_coordinates_reply(connection,
		xcb_translate_coordinates(connection, window, screen->root, 0, 0), nullptr);
	bool ok = g != nullptr && t != nullptr;
	if (ok) {
		rect->x = t->dst_x;
		rect->y = t->dst_y;
		rect->width = g->width;
		rect->height = g->height;
		rect->border = g->border_width;
	}
	free(g);
	free(t);
	return ok;
}

bool Display::Viewable(xcb_window_t window)
{
	xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(connection,
		xcb_get_window_attributes(connection, window), nullptr);
	// Viewable means that the window and all its ancestors are mapped; one that is mapped inside
	// an unmapped frame gives false.
	bool viewable = a != nullptr && a->map_state == XCB_MAP_STATE_VIEWABLE;
	free(a);
	return viewable;
}

bool Display::OverrideRedirect(xcb_window_t window)
{
	xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(connection,
		xcb_get_window_attributes(connection, window), nullptr);
	bool on = a != nullptr && a->override_redirect;
	free(a);
	return on;
}

std::vector<xcb_window_t> Display::Stacking()
{
	std::vector<xcb_window_t> out;
	xcb_query_tree_reply_t* tree =
		xcb_query_tree_reply(connection, xcb_query_tree(connection, screen->root), nullptr);
	if (tree == nullptr)
		return out;
	xcb_window_t* children = xcb_query_tree_children(tree);
	out.assign(children, children + xcb_query_tree_children_length(tree));
	free(tree);
	return out;
}

xcb_window_t Display::TopLevel(xcb_window_t window)
{
	xcb_window_t current = window;
	// Climbs from parent to parent until the next one up is the root; the bound keeps the climb
	// finite while windows are being reparented. A window that vanishes on the way gives back the
	// one asked about.
	for (int depth = 0; depth < 16; depth++) {
		xcb_query_tree_reply_t* tree =
			xcb_query_tree_reply(connection, xcb_query_tree(connection, current), nullptr);
		if (tree == nullptr)
			return window;
		xcb_window_t parent = tree->parent;
		free(tree);
		if (parent == screen->root || parent == XCB_WINDOW_NONE)
			return current;
		current = parent;
	}
	return current;
}

std::vector<uint32_t> Display::Cardinals(xcb_window_t window, const std::string& property)
{
	std::vector<uint32_t> out;
	xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
		xcb_get_property(connection, 0, window, Atom(property), XCB_ATOM_ANY, 0, 1 << 16), nullptr);
	// Takes any 32-bit property whatever its type, so window lists and atoms work too. A missing
	// property has format 0 and gives an empty list. The length is in bytes: three window ids are
	// 12 bytes, and 12 / 4 makes 3 entries.
	if (reply != nullptr && reply->format == 32) {
		const uint32_t* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
		out.assign(data, data + xcb_get_property_value_length(reply) / 4);
	}
	free(reply);
	return out;
}

std::string Display::Text(xcb_window_t window, const std::string& property)
{
	std::string out;
	xcb_get_property_reply_t* reply = xcb_get_property_reply(connection,
		xcb_get_property(connection, 0, window, Atom(property), XCB_ATOM_ANY, 0, 1 << 16), nullptr);
	// Any type of 8-bit data is taken, so both STRING and UTF8_STRING titles are read. A missing
	// property and an empty one both give "".
	if (reply != nullptr && reply->format == 8)
		out.assign(static_cast<const char*>(xcb_get_property_value(reply)),
			size_t(xcb_get_property_value_length(reply)));
	free(reply);
	return out;
}

xcb_window_t Display::ActiveWindow()
{
	std::vector<uint32_t> active = Cardinals(screen->root, "_NET_ACTIVE_WINDOW");
	return active.empty() ? 0 : active[0];
}

std::vector<xcb_window_t> Display::FindByTitle(const std::string& title)
{
	std::vector<xcb_window_t> found;
	std::vector<xcb_window_t> queue{screen->root};
	// Breadth first, with the queue growing during the loop; hence the index, as push_back would
	// invalidate iterators.
	for (size_t i = 0; i < queue.size(); i++) {
		xcb_query_tree_reply_t* tree =
			xcb_query_tree_reply(connection, xcb_query_tree(connection, queue[i]), nullptr);
		if (tree == nullptr)
			continue;
		xcb_window_t* children = xcb_query_tree_children(tree);
		for (int c = 0; c < xcb_query_tree_children_length(tree); c++) {
			queue.push_back(children[c]);
			// A frame carrying its client's title is found as well as the client. An empty title
			// matches windows that lack either property, because Text gives "" for those.
			if (Text(children[c], "_NET_WM_NAME") == title || Text(children[c], "WM_NAME") == title)
				found.push_back(children[c]);
		}
		free(tree);
	}
	return found;
}

std::vector<uint32_t> Display::Pixels(int x, int y, int width, int height)
{
	std::vector<uint32_t> out;
	xcb_get_image_reply_t* image = xcb_get_image_reply(connection,
		xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(x), int16_t(y),
			uint16_t(width), uint16_t(height), 0xffffffff),
		nullptr);
	if (image == nullptr)
		return out;
	const uint32_t* data = reinterpret_cast<const uint32_t*>(xcb_get_image_data(image));
	int count = xcb_get_image_data_length(image) / 4;
	// Pixels come row by row, so the one at column x, row y is entry y * width + x. The top byte
	// is padding at depth 24 and is masked off to make colours comparable.
	for (int i = 0; i < count; i++)
		out.push_back(data[i] & 0xffffff);
	free(image);
	return out;
}

uint32_t Display::Pixel(int x, int y)
{
	std::vector<uint32_t> one = Pixels(x, y, 1, 1);
	// Real pixels are at most 0xffffff, so this value cannot be mistaken for a colour, black
	// included.
	return one.empty() ? 0xff000000 : one[0];
}

void Display::MovePointer(int x, int y)
{
	// For motion, the detail of 0 means that the coordinates are absolute on the root, not
	// relative to the pointer.
	xcb_test_fake_input(connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, screen->root,
		int16_t(x), int16_t(y), 0);
	Sync();
}

void Display::Button(int button, bool down)
{
	xcb_test_fake_input(connection, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, uint8_t(button),
		XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
	Sync();
}

void Display::Click(int button)
{
	Button(button, true);
	Button(button, false);
}

namespace {

// The first key whose unshifted column types `sym`; 0 for none.
xcb_keycode_t KeycodeOf(xcb_connection_t* c, xcb_keysym_t sym)
{
	const xcb_setup_t* setup = xcb_get_setup(c);
	// Both ends count: keycodes 8 to 255 are 255 - 8 + 1 = 248 keys.
	uint8_t first = setup->min_keycode, count = uint8_t(setup->max_keycode - first + 1);
	xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(c,
		xcb_get_keyboard_mapping(c, first, count), nullptr);
	if (reply == nullptr)
		return 0;
	const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
	int perKey = reply->keysyms_per_keycode;
	xcb_keycode_t found = 0;
	// The table has perKey symbols for each key, and column 0 is the unshifted one. With 7 per
	// key, the third key (k = 2) starts at entry 14.
	for (int k = 0; k < count && found == 0 && perKey > 0; k++)
		if (syms[k * perKey] == sym)
			found = xcb_keycode_t(first + k);
	free(reply);
	return found;
}

}  // namespace

// Only unshifted symbols are looked up, so a capital A is typed as "a" with `shift`. Both keycodes
// are resolved before anything is sent; a false return leaves no key pressed.
bool Display::Key(const std::string& name, bool shift)
{
	xcb_keycode_t key = KeycodeOf(connection, xkb_keysym_from_name(name.c_str(),
		XKB_KEYSYM_NO_FLAGS));
	xcb_keycode_t shiftKey = KeycodeOf(connection, XKB_KEY_Shift_L);
	if (key == 0 || (shift && shiftKey == 0))
		return false;
	auto fake = [&](uint8_t type, xcb_keycode_t code) {
		xcb_test_fake_input(connection, type, code, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
	};
	if (shift)
		fake(XCB_KEY_PRESS, shiftKey);
	fake(XCB_KEY_PRESS, key);
	fake(XCB_KEY_RELEASE, key);
	// Released after the key itself, so that Shift covers the whole stroke and does not stay down
	// for the next one.
	if (shift)
		fake(XCB_KEY_RELEASE, shiftKey);
	Sync();
	return true;
}

bool Display::GrabKeyboard(bool grab)
{
	if (!grab) {
		xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
		Sync();
		return true;
	}
	// Another client may already hold the keyboard; the server then still replies, with a status
	// other than success. The asynchronous modes keep events flowing during the grab.
	xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(connection,
		xcb_grab_keyboard(connection, 0, screen->root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
			XCB_GRAB_MODE_ASYNC),
		nullptr);
	bool ok = reply != nullptr && reply->status == XCB_GRAB_STATUS_SUCCESS;
	free(reply);
	return ok;
}

bool Display::WindowManagerRunning()
{
	std::vector<uint32_t> check = Cardinals(screen->root, "_NET_SUPPORTING_WM_CHECK");
	if (check.empty())
		return false;
	// The property on the root outlives a manager that crashed. The window it names must exist and
	// name itself: if the root says 0x400001, window 0x400001 must say 0x400001 too.
	std::vector<uint32_t> self = Cardinals(check[0], "_NET_SUPPORTING_WM_CHECK");
	return !self.empty() && self[0] == check[0];
}

// --- TestClient ---

std::unique_ptr<TestClient> TestClient::Start(const std::string& display,
	const std::vector<std::string>& args)
{
	std::vector<std::string> argv{TestClientPath()};
	argv.insert(argv.end(), args.begin(), args.end());
	std::unique_ptr<TestClient> client(new TestClient());
	client->process = Process::Start(argv, {"DISPLAY=" + display});
	if (!client->process)
		return nullptr;
	return client;
}

// One line out, one line back. A client that has ended or stays silent past the deadline gives the
// same "error ..." form as a refusal, so callers need only one check.
std::string TestClient::Command(const std::string& line)
{
	std::string answer;
	if (!process->WriteLine(line) || !process->ReadLine(&answer))
		return "error no answer";
	return answer;
}

xcb_window_t TestClient::Window(const std::string& title)
{
	std::string answer = Command("window " + title);
	// The id follows "ok " in hex: "ok 1a00003" skips three characters and gives 0x1a00003.
	// Anything else gives 0, which is no valid window.
	return answer.rfind("ok ", 0) == 0 ? xcb_window_t(strtoul(answer.c_str() + 3, nullptr, 16)) : 0;
}

xcb_window_t TestClient::Create(const std::string& title)
{
	std::string answer = Command("create " + title);
	return answer.rfind("ok ", 0) == 0 ? xcb_window_t(strtoul(answer.c_str() + 3, nullptr, 16)) : 0;
}

xcb_window_t TestClient::Prepared(const std::string& title,
	const std::vector<std::string>& commands)
{
	xcb_window_t w = Create(title);
	if (w == 0)
		return 0;
	for (std::string command : commands) {
		// Each command must contain "%w", otherwise replace throws std::out_of_range, and only the
		// first one is filled in. For window 0x1a00003, "class %w corvtest Corvtest" becomes
		// "class 1a00003 corvtest Corvtest".
		command.replace(command.find("%w"), 2, Hex(w));
		if (Command(command) != "ok")
			return 0;
	}
	Command("map " + Hex(w));
	return w;
}

// Gives the client time to leave by itself; if it does not, the destructor of its Process kills
// it.
void TestClient::Quit()
{
	process->WriteLine("quit");
	process->Wait(deadline::Scaled(5000));
}

std::string Hex(xcb_window_t window)
{
	// An id has 32 bits, so at most eight digits and the closing null. There is no "0x" in front.
	char text[16];
	snprintf(text, sizeof(text), "%x", window);
	return text;
}

std::string TestClientPath()
{
	return X11_TEST_CLIENT;
}

std::string DockPath()
{
	return CORVANE_DOCK;
}

std::string DockCtlPath()
{
	return CORVANE_DOCK_CTL;
}

}  // namespace xtest
