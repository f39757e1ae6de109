// The X11 tests' harness: a private Xvfb per test, a window manager on it,
// child processes with pipes, and an inspecting X connection of our own that
// reads geometry, stacking, properties and pixels and drives the pointer
// through XTest.
//
// Nothing here sleeps for a fixed time: WaitFor polls a condition until a
// deadline, and Display::Sync is a round trip behind everything sent before.
#pragma once

#include "Deadline.h"

#include <xcb/xcb.h>

#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace xtest {

// The deadline of a wait: a window manager on a busy machine can take tens of
// seconds over a hostile client (openbox lays out a title of megabytes; over
// 30 s with three times as many threads running as cores).
constexpr int kWaitMs = deadline::Scaled(60000);

// Polls `condition` every few milliseconds until it holds or `timeoutMs` pass.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs = kWaitMs);

// A child process with its standard input and output on pipes, its standard
// error in a file in memory (so that it never blocks on it).
class XServer;

class Process {
public:
	// `env`: "NAME=value" entries added to (or replacing in) ours.
	static std::unique_ptr<Process> Start(const std::vector<std::string>& argv,
		const std::vector<std::string>& env = {}, const std::string& directory = "");
	~Process();

	pid_t Pid() const { return pid; }
	bool WriteLine(const std::string& line);
	// The next line of standard output, or false after `timeoutMs`.
	bool ReadLine(std::string* line, int timeoutMs = kWaitMs);
	// Everything written to standard output / error so far.
	std::string Output();
	std::string Errors();
	bool Running();
	// Waits for the process to end; its wait status, or -1 on time-out.
	int Wait(int timeoutMs = kWaitMs);
	void Signal(int signal);

private:
	friend class XServer;
	Process() = default;
	void Drain(int timeoutMs);

	pid_t pid = -1;
	int in = -1, out = -1, err = -1;
	std::string outBuffer, errBuffer;
	size_t outRead = 0;
	int status = -1;
	bool reaped = false;
};

// Xvfb on a display number it picks itself.
class XServer {
public:
	// `tcp`: it also takes clients over TCP on the loopback, which the server
	// cannot place in a process.
	static std::unique_ptr<XServer> Start(int width = 1024, int height = 768, bool tcp = false);
	// Xorg with the dummy driver, whose screen RandR can change
	// (`xrandr -s 1024x768`, 1280x800 or 1600x900).
	static std::unique_ptr<XServer> StartResizable(int width, int height);
	~XServer();
	const std::string& Name() const { return name; }
	// The same display reached over TCP (for a server started with `tcp`).
	std::string TcpName() const { return "127.0.0.1" + name; }
	void Kill();   // the display goes away

private:
	static std::unique_ptr<XServer> Launch(std::vector<std::string> argv,
		const std::string& directory);

	std::unique_ptr<Process> process;
	std::string name;
	std::string directory;   // StartResizable's configuration and log
};

// openbox or xfwm4 on `display`, running once its EWMH check window is up.
std::unique_ptr<Process> StartWindowManager(const std::string& wm, const std::string& display,
	bool replace = false);

// Our own connection, for looking from outside.
class Display {
public:
	explicit Display(const std::string& name);
	~Display();
	bool Ok() const { return connection != nullptr; }
	xcb_connection_t* Connection() const { return connection; }
	xcb_window_t Root() const { return screen->root; }

	void Sync();
	xcb_atom_t Atom(const std::string& name);

	struct Rect {
		int x = 0, y = 0, width = 0, height = 0, border = 0;
	};
	// The window's position on the root and its size (false when gone).
	bool Geometry(xcb_window_t window, Rect* rect);
	bool Viewable(xcb_window_t window);
	bool OverrideRedirect(xcb_window_t window);
	// Root's children, bottom to top.
	std::vector<xcb_window_t> Stacking();
	// The root child that holds `window` (its frame), or window itself.
	xcb_window_t TopLevel(xcb_window_t window);
	std::vector<uint32_t> Cardinals(xcb_window_t window, const std::string& property);
	std::string Text(xcb_window_t window, const std::string& property);
	xcb_window_t ActiveWindow();
	// Root children with this _NET_WM_NAME / WM_NAME, any depth below root.
	std::vector<xcb_window_t> FindByTitle(const std::string& title);
	// 0x00RRGGBB at a root position.
	uint32_t Pixel(int x, int y);
	std::vector<uint32_t> Pixels(int x, int y, int width, int height);

	void MovePointer(int x, int y);
	void Button(int button, bool down);
	void Click(int button = 1);
	// Presses and releases the key that types the keysym `name` ("Left",
	// "Return", "a"), with Shift held when asked; false when no key of the
	// keymap types it.
	bool Key(const std::string& name, bool shift = false);
	// An active grab of the keyboard by this connection, as another client
	// holding it; false when the grab failed.
	bool GrabKeyboard(bool grab);
	bool WindowManagerRunning();

private:
	xcb_connection_t* connection = nullptr;
	xcb_screen_t* screen = nullptr;
};

// The test client, one process, its windows made by commands.
class TestClient {
public:
	static std::unique_ptr<TestClient> Start(const std::string& display,
		const std::vector<std::string>& args = {});
	// Sends a command and returns its answer ("ok ...", "error ...").
	std::string Command(const std::string& line);
	// "window TITLE": the new window's id.
	xcb_window_t Window(const std::string& title);
	xcb_window_t Create(const std::string& title);
	// A window given `commands` ("%w" stands for it) before it is mapped, so
	// that a desktop's first look sees all of them; 0 when any one fails.
	xcb_window_t Prepared(const std::string& title, const std::vector<std::string>& commands);
	Process& Proc() { return *process; }
	void Quit();

private:
	std::unique_ptr<Process> process;
};

// A window id as the test client reads it.
std::string Hex(xcb_window_t window);

// Paths given by the build.
std::string TestClientPath();
std::string DockPath();   // empty when the dock is not built
std::string DockCtlPath();   // corvane-dock-ctl; empty when not built

}  // namespace xtest
