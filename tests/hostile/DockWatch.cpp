// Watching the real dock from outside.
#include "DockWatch.h"

#include <algorithm>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace hostile {

using Clock = std::chrono::steady_clock;

// User plus system time the process has used so far, or -1 if its stat file gives no text to
// parse.
double CpuSeconds(pid_t pid)
{
	std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	// The command name may hold spaces: fields are counted after its ')'.
	size_t close = text.rfind(')');
	if (close == std::string::npos)
		return -1;
	// Skips the ')' and the space after it, so the first field read is the state, which is field
	// 3. That is why the count starts at 3.
	std::istringstream fields(text.substr(close + 2));
	std::string field;
	unsigned long long utime = 0, stime = 0;
	for (int i = 3; fields >> field; i++) {
		if (i == 14)
			utime = std::stoull(field);
		if (i == 15) {
			stime = std::stoull(field);
			break;
		}
	}
	// Both times are in clock ticks: at 100 ticks a second, 150 + 50 give 2.0.
	return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double Milliseconds(Clock::time_point since)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

bool HasSanitizerReport(const std::string& errors)
{
	for (const char* mark : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer",
			 "runtime error:", "WARNING: ThreadSanitizer", "Segmentation fault", "terminate called"})
		if (errors.find(mark) != std::string::npos)
			return true;
	return false;
}

// The display comes first because the dock needs the server's name and Bar() searches through
// `look`.
bool DockSession::Start(const std::string& wmName, int descriptorLimit)
{
	return StartDisplay(wmName) && StartDock(descriptorLimit);
}

bool DockSession::StartDisplay(const std::string& wmName)
{
	if (xtest::DockPath().empty()) {
		ADD_FAILURE() << "the dock is not built";
		return false;
	}
	server = xtest::XServer::Start();
	if (!server) {
		ADD_FAILURE() << "Xvfb did not start";
		return false;
	}
	// With an empty name no manager is started, and LaunchNormal then lists its window itself.
	if (!wmName.empty()) {
		wm = xtest::StartWindowManager(wmName, server->Name());
		if (!wm) {
			ADD_FAILURE() << wmName << " did not start";
			return false;
		}
	}
	look = std::make_unique<xtest::Display>(server->Name());
	return true;
}

bool DockSession::StartDock(int descriptorLimit, const std::string& errorsTo)
{
	std::vector<std::string> argv{xtest::DockPath()};
	// A shell is put in between only when there is a limit to set or a file to write errors to.
	if (descriptorLimit > 0 || !errorsTo.empty()) {
		std::string limit = descriptorLimit > 0
			? "ulimit -n " + std::to_string(descriptorLimit) + " && " : "";
		std::string redirect = errorsTo.empty() ? "" : " 2>\"$1\"";
		// After -c and the script, sh takes the next arguments as $0 and $1, so paths with spaces
		// need no escaping. The exec puts the dock in the shell's place, so signals and the exit
		// status are the dock's own.
		argv = {"/bin/sh", "-c", limit + "exec \"$0\"" + redirect, xtest::DockPath(), errorsTo};
	}
	dock = xtest::Process::Start(argv, {"DISPLAY=" + server->Name()});
	// The wait also ends when the dock dies, so an early crash does not use up the timeout. Bar()
	// is therefore asked once more to tell the two apart.
	if (!dock || !xtest::WaitFor([&] { return Bar() != 0 || !dock->Running(); })
		|| Bar() == 0) {
		ADD_FAILURE() << "no dock bar appeared: " << (dock ? dock->Errors() : "");
		return false;
	}
	return true;
}

// The title alone could match another window, so the class must start with the dock's too. Once
// found, the window is kept for the session and not looked up again; 0 means not found yet.
xcb_window_t DockSession::Bar()
{
	if (bar != 0)
		return bar;
	for (xcb_window_t w : look->FindByTitle("dock"))
		if (look->Text(w, "WM_CLASS").rfind("corvane-dock", 0) == 0)
			bar = w;
	return bar;
}

// Counts icons from the bar's width in pixels, 39 for each and 11 around them: 50 is one icon, 128
// is three. A width in between, such as 70 during an animation, gives -1, as does a bar that is
// missing or cannot be measured.
int DockSession::Icons()
{
	xtest::Display::Rect r;
	if (Bar() == 0 || !look->Geometry(Bar(), &r))
		return -1;
	if (r.width <= 11)
		return 0;
	return (r.width - 11) % 39 == 0 ? (r.width - 11) / 39 : -1;
}

bool DockSession::WaitForIcons(int count, int timeoutMs)
{
	return xtest::WaitFor([&] { return Icons() == count; }, timeoutMs);
}

// Returns the client even if the icon count is never reached, with the failure recorded; null
// means the client did not start. The width is read before the client starts, so that its icon
// cannot already be counted in it.
std::unique_ptr<xtest::TestClient> DockSession::LaunchNormal(int iconsAfter, double* reactionMs)
{
	xtest::Display::Rect before{};
	look->Geometry(Bar(), &before);
	std::unique_ptr<xtest::TestClient> client = xtest::TestClient::Start(Name());
	if (!client) {
		ADD_FAILURE() << "the test client did not start";
		return nullptr;
	}
	xcb_window_t window = client->Window("normal");
	if (!wm) {
		// No manager: list it as one would.
		xcb_change_property(look->Connection(), XCB_PROP_MODE_APPEND, look->Root(),
			look->Atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 32, 1, &window);
		// xcb queues requests, so the new list entry must be sent off before the timing starts.
		look->Sync();
	}
	// Timed from the window's map (the client's answer is behind it) to the
	// bar's first change, polled each millisecond.
	Clock::time_point mapped = Clock::now();
	// A bar that never changes gives about 20000 here, and the check below then reports the
	// missing icon.
	if (reactionMs != nullptr) {
		xtest::Display::Rect now{};
		while (Milliseconds(mapped) < 20000 && look->Geometry(Bar(), &now)
			&& now.width == before.width)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		*reactionMs = Milliseconds(mapped);
	}
	if (!WaitForIcons(iconsAfter)) {
		// Tells a window that was not mapped or not listed from one the dock had every chance to
		// see.
		std::vector<uint32_t> listed = look->Cardinals(look->Root(), "_NET_CLIENT_LIST");
		ADD_FAILURE() << "icons shown: " << Icons() << "; the new window 0x" << std::hex
			<< window << std::dec << (look->Viewable(window) ? " is" : " is not")
			<< " viewable and" << (std::find(listed.begin(), listed.end(), window) == listed.end()
				? " not" : "") << " in the manager's client list (" << listed.size() << " windows)";
	}
	return client;
}

// A dock that died earlier is reported as such, before any signal is sent. The errors are searched
// only after the wait, so reports written during exit, such as leaks, count too.
void DockSession::ExpectCleanQuit()
{
	ASSERT_TRUE(dock->Running()) << "the dock died: " << dock->Errors();
	dock->Signal(SIGTERM);
	int status = dock->Wait();
	EXPECT_NE(status, -1) << "the dock did not quit on SIGTERM";
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
	EXPECT_FALSE(HasSanitizerReport(dock->Errors())) << dock->Errors();
}

}  // namespace hostile
