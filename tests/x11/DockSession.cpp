/*
 * Runs the dock against a real X server and reads its state from outside, through a separate
 * connection. StartDisplay comes first, because the later calls use the server, connection and
 * screen size it stores. The bar and popup are looked up afresh on each query, so no window id is
 * kept across a dock restart. Widths are read after a sync through the control tool and a wait for
 * the bar to rest.
 */
#include "DockSession.h"

#include <sys/wait.h>

#include <cstdlib>

namespace xtest {

// The server is made `factor` times the given size: 1024x768 at 2 is 2048x1536. After a failure,
// what did start stays in the members until EndSession.
bool DockSession::StartDisplay(const std::string& manager, Screen size, bool resizable,
	int factor, std::string* error)
{
	screen = size;
	scale = factor;
	auto fail = [&](const std::string& why) {
		if (error != nullptr)
			*error = why;
		return false;
	};
	server = resizable ? XServer::StartResizable(size.width * scale, size.height * scale)
					   : XServer::Start(size.width * scale, size.height * scale);
	if (!server)
		return fail("the X server did not start");
	look = std::make_unique<Display>(server->Name());
	if (!look->Ok())
		return fail("no connection of our own");
	wm = StartWindowManager(manager, server->Name());
	if (!wm)
		return fail(manager + " did not start");
	return true;
}

// True means only that the process was started; the bar may not be mapped yet, so callers wait for
// it.
bool DockSession::StartDock(const std::vector<std::string>& env,
	const std::string& suppressions)
{
	std::string path = DockPath();
	if (path.empty())
		return false;
	// Under LeakSanitizer, what the dock keeps for its whole run by design
	// is no leak (the dock's own tests list it).
	std::vector<std::string> all = {"DISPLAY=" + server->Name(),
		"LSAN_OPTIONS=suppressions=" X11_SOURCE_DIR "/../dock/" + suppressions};
	all.insert(all.end(), env.begin(), env.end());
	dock = Process::Start({path}, all, path.substr(0, path.rfind('/')));
	return dock != nullptr;
}

// The reference outlives later calls, since the vector holds pointers; EndSession ends it.
TestClient& DockSession::Client(const std::vector<std::string>& args)
{
	clients.push_back(TestClient::Start(server->Name(), args));
	return *clients.back();
}

xcb_window_t DockSession::Named(const std::string& title)
{
	// A test client may carry the same title, so the class must also begin with the dock's name.
	for (xcb_window_t w : look->FindByTitle(title))
		if (look->Text(w, "WM_CLASS").rfind("corvane-dock", 0) == 0)
			return w;
	return 0;
}

bool DockSession::Centred()
{
	Display::Rect r = BarRect();
	// Both centres are doubled to stay in whole numbers, so 2 allows one pixel: a bar 89 wide on
	// 1024 passes at x 467 (1022 against 1023) and fails at 469 (1026).
	return std::abs(2 * r.x + r.width - 1 - (screen.width * scale - 1)) <= 2;
}

bool DockSession::SyncDock()
{
	return dock && Ctl("sync") == 0;
}

int DockSession::Ctl(const std::string& command, std::string* errors)
{
	std::string ctl = DockCtlPath();
	if (ctl.empty())
		return -1;
	std::unique_ptr<Process> run = Process::Start({ctl, command},
		{"DISPLAY=" + server->Name(), "WAYLAND_DISPLAY="});
	if (!run)
		return -1;
	int status = run->Wait(deadline::Scaled(20000));
	if (errors != nullptr)
		*errors = run->Errors();
	// A process killed by a signal has no exit status and gives -1, as a failed wait does.
	return status >= 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int DockSession::SettledWidth()
{
	// Sync first: a bar at rest may still have unhandled events that would move or widen it.
	if (!SyncDock() || !WaitFor([&] { return Resting(); }, deadline::Scaled(5000)))
		return -1;
	return BarRect().width;
}

void DockSession::EndSession()
{
	// The dock goes while its server still runs, or it would end with a lost display error.
	dock.reset();
	clients.clear();
	wm.reset();
	look.reset();
	server.reset();
}

}  // namespace xtest
