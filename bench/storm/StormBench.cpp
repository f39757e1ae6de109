// The dock under storms, measured from outside (printed, never asserted):
// for each storm, 10 s of it while five applications start, one every two
// seconds; the dock's CPU over the 10 s and, per launch, the time from the
// new window to the dock's launch notice. X11 (Xvfb and openbox, storms from
// hostile-client): the client list rewritten with 60,000 bogus ids ten
// times a second, the active window flipped as fast as the server takes it,
// a title and an icon changed every millisecond. Wayland (our own
// compositor): the activated state thrown between two toplevels with a new
// title, 20,000 times a second.
//
//   storm-bench HOSTILE_CLIENT DOCK [DOCK...]   (a row per dock)
//   STORM_ONLY=quiet|list-storm|active-storm|flood|toplevels: that one alone
//
// "quiet" is the same five launches with no storm: what the icons' own
// animations cost, to set the storms' figures against.
#include "DockWatch.h"
#include "Harness.h"
#include "TestCompositor.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using Clock = std::chrono::steady_clock;

namespace {

const int kStormMs = 10000;
const int kLaunches = 5;

double Ms(Clock::duration d)
{
	return std::chrono::duration<double, std::milli>(d).count();
}

int Launched(xtest::Process& dock)
{
	std::string errors = dock.Errors();
	int n = 0;
	for (size_t at = errors.find("APP lUANCHED"); at != std::string::npos;
		 at = errors.find("APP lUANCHED", at + 1))
		n++;
	return n;
}

struct Figures {
	double cpuPercent = 0;
	std::vector<double> launches;   // ms; -1 for none within the storm's rest
	bool alive = true;
};

void Print(const std::string& storm, const std::string& dock, const Figures& f)
{
	std::vector<double> shown;
	int missed = 0;
	for (double ms : f.launches) {
		if (ms < 0)
			missed++;
		else
			shown.push_back(ms);
	}
	std::sort(shown.begin(), shown.end());
	printf("%-13s %-40s CPU %5.1f%% of a core; launch to notice: ", storm.c_str(), dock.c_str(),
		f.cpuPercent);
	if (!shown.empty())
		printf("median %.0f ms, max %.0f ms", shown[shown.size() / 2], shown.back());
	if (missed > 0)
		printf("%s%d of %d never within the storm", shown.empty() ? "" : ", ", missed,
			int(f.launches.size()));
	printf("%s\n", f.alive ? "" : " (the dock died)");
	fflush(stdout);
}

// Runs `tick` through the storm's 10 s, launching one application every two
// seconds with `launch`, which returns at once; the dock's notice is waited
// for between ticks.
Figures Measure(xtest::Process& dock, const std::function<void()>& tick,
	const std::function<void(int)>& launch)
{
	Figures f;
	Clock::time_point start = Clock::now();
	double cpu0 = hostile::CpuSeconds(dock.Pid());
	int next = 0;
	Clock::time_point launchedAt{};
	int notices = Launched(dock);
	while (Ms(Clock::now() - start) < kStormMs && dock.Running()) {
		tick();
		if (launchedAt != Clock::time_point{} && Launched(dock) > notices) {
			f.launches.back() = Ms(Clock::now() - launchedAt);
			launchedAt = Clock::time_point{};
		}
		if (next < kLaunches && Ms(Clock::now() - start) > 1500 + 2000 * next
			&& launchedAt == Clock::time_point{}) {
			notices = Launched(dock);
			launchedAt = Clock::now();
			f.launches.push_back(-1);
			launch(next++);
		}
	}
	double seconds = Ms(Clock::now() - start) / 1000;
	f.cpuPercent = (hostile::CpuSeconds(dock.Pid()) - cpu0) / seconds * 100;
	f.alive = dock.Running();
	return f;
}

void X11Storm(const std::string& hostile, const std::string& scenario, const std::string& dockPath)
{
	auto server = xtest::XServer::Start(1024, 768);
	auto wm = server ? xtest::StartWindowManager("openbox", server->Name()) : nullptr;
	if (!server || !wm) {
		fprintf(stderr, "no server or window manager\n");
		return;
	}
	std::string display = "DISPLAY=" + server->Name();
	auto dock = xtest::Process::Start({dockPath}, {display});
	// "quiet": the launches alone, what their icons' animations cost.
	bool quiet = scenario == "quiet";
	auto storm = xtest::Process::Start({hostile, quiet ? "flood" : scenario}, {display});
	std::string line;
	if (!dock || !storm || !storm->ReadLine(&line) || line.rfind("ready", 0) != 0) {
		fprintf(stderr, "%s did not start\n", scenario.c_str());
		return;
	}
	if (quiet)
		storm->WriteLine("stop");
	xtest::WaitFor([&] { return Launched(*dock) >= 1; }, 20000);
	std::this_thread::sleep_for(std::chrono::seconds(1));   // the first icon has glided in
	std::vector<std::unique_ptr<xtest::TestClient>> clients;
	Figures f = Measure(*dock, [&] {
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		storm->Output();   // its progress lines, so that its pipe never fills
	}, [&](int i) {
		clients.push_back(xtest::TestClient::Start(server->Name()));
		if (clients.back())
			clients.back()->Window("launched " + std::to_string(i));
	});
	storm->WriteLine("stop");
	storm->WriteLine("quit");
	storm->Wait(20000);
	Print(scenario, dockPath, f);
	dock->Signal(SIGTERM);
	dock->Wait(20000);
}

void WaylandFlood(const std::string& dockPath)
{
	wltest::TestCompositor compositor(wltest::TestCompositor::kDock, 1280, 720);
	compositor.Add("org.example.One", "one", {false, true});
	compositor.Add("org.example.Two", "two");
	auto dock = xtest::Process::Start({dockPath}, {"WAYLAND_DISPLAY=" + compositor.Name(),
		"XDG_RUNTIME_DIR=" + compositor.RuntimeDir()});
	// Started: its bar mapped (the two toplevels were there before it, so
	// they are no launches).
	auto barMapped = [&] {
		for (const wltest::TestCompositor::LayerSurface& s : compositor.LayerSurfaces())
			if (s.mapped && !s.destroyed && s.nameSpace == "corvane-dock")
				return true;
		return false;
	};
	if (!dock || !xtest::WaitFor(barMapped, 20000)) {
		fprintf(stderr, "the dock did not start on the compositor: %s\n",
			dock ? dock->Errors().c_str() : "");
		return;
	}
	Clock::time_point next = Clock::now();
	Figures f = Measure(*dock, [&] {
		compositor.Flood("one", "two", 20);
		next += std::chrono::milliseconds(1);
		std::this_thread::sleep_until(next);
	}, [&](int i) {
		compositor.Add("org.example.New" + std::to_string(i), "new " + std::to_string(i));
	});
	Print("toplevels", dockPath, f);
	dock->Signal(SIGTERM);
	dock->Wait(20000);
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 3) {
		fprintf(stderr, "usage: storm-bench HOSTILE_CLIENT DOCK [DOCK...]\n");
		return 2;
	}
	const char* only = getenv("STORM_ONLY");   // one storm's name, for a quick look
	for (const char* scenario : {"quiet", "list-storm", "active-storm", "flood"})
		for (int i = 2; i < argc; i++)
			if (only == nullptr || strcmp(only, scenario) == 0)
				X11Storm(argv[1], scenario, argv[i]);
	if (only != nullptr && strcmp(only, "toplevels") != 0)
		return 0;
	for (int i = 2; i < argc; i++)
		WaylandFlood(argv[i]);
	return 0;
}
