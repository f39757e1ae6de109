// The X11 figures of the dock, measured from outside on a private Xvfb with
// openbox: idle wake-ups and CPU with 10 clients, resident memory, the time
// from a client's first window to the dock's reaction, CPU while the pointer
// moves; and, in process, the X11 desktop listing a team of 1,000 windows.
#include "Harness.h"
#include "ProcProbe.h"
#include "X11Desktop.h"


#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using namespace xtest;
using Clock = std::chrono::steady_clock;

namespace {

using procprobe::ContextSwitches;
using procprobe::CpuMs;
using procprobe::RssKib;

double Ms(Clock::duration d)
{
	return std::chrono::duration<double, std::milli>(d).count();
}

void SleepMs(int ms)
{
	std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

int Count(const std::string& text, const std::string& what)
{
	int n = 0;
	for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
		n++;
	return n;
}

// A new client's window mapped to the dock's launch line, five times.
void ReactionFigures(const std::string& display, Process& dock)
{
	std::vector<double> reactions;
	for (int i = 0; i < 5; i++) {
		auto client = TestClient::Start(display);
		xcb_window_t w = client->Create("new " + std::to_string(i));
		int lines = Count(dock.Errors(), "APP lUANCHED");
		Clock::time_point start = Clock::now();
		client->Command("map " + Hex(w));
		WaitFor([&] { return Count(dock.Errors(), "APP lUANCHED") > lines; }, 5000);
		reactions.push_back(Ms(Clock::now() - start));
		client->Quit();
		SleepMs(700);
	}
	std::sort(reactions.begin(), reactions.end());
	printf("first window mapped to the dock's launch notice: median %.1f ms (min %.1f, max %.1f)\n",
		reactions[2], reactions[0], reactions[4]);
}

// The pointer moving over the clients' windows, 100 motions a second for 5 s.
void MovingFigures(Display& look, pid_t dock, const char* what)
{
	long s0 = ContextSwitches(dock);
	double c0 = CpuMs(dock);
	Clock::time_point start = Clock::now();
	for (int i = 0; i < 500; i++) {
		look.MovePointer(100 + (i * 7) % 600, 100 + (i * 3) % 400);
		std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * (i + 1)));
	}
	double cpu = CpuMs(dock) - c0;
	printf("pointer moving 5 s (%s): %ld context switches, %.1f ms CPU (%.1f%% of a core)\n",
		what, ContextSwitches(dock) - s0, cpu, cpu / 50.0);
}

void DockFigures(const std::string& dockPath)
{
	auto server = XServer::Start(1024, 768);
	auto wm = StartWindowManager("openbox", server->Name());
	if (!server || !wm) {
		fprintf(stderr, "no server or window manager\n");
		return;
	}
	Display look(server->Name());
	std::vector<std::unique_ptr<TestClient>> clients;
	for (int i = 0; i < 10; i++) {
		clients.push_back(TestClient::Start(server->Name()));
		clients.back()->Window("client " + std::to_string(i));
	}
	auto dock = Process::Start({dockPath}, {"DISPLAY=" + server->Name()},
		dockPath.substr(0, dockPath.rfind('/')));
	// Started: the bar mapped and grown to ten icons, then left alone.
	xcb_window_t bar = 0;
	WaitFor([&] {
		for (xcb_window_t w : look.FindByTitle("dock"))
			if (look.Text(w, "WM_CLASS").rfind("corvane-dock", 0) == 0)
				bar = w;
		Display::Rect r;
		return bar != 0 && look.Geometry(bar, &r) && r.width > 300;
	}, 20000);
	SleepMs(2000);
	printf("resident memory after start, 10 clients: %ld KiB\n", RssKib(dock->Pid()));

	look.MovePointer(100, 100);
	SleepMs(500);
	long before = ContextSwitches(dock->Pid());
	double cpuBefore = CpuMs(dock->Pid());
	SleepMs(10000);
	printf("idle 10 s, 10 clients, pointer still: %ld context switches (all threads), %.1f ms CPU\n",
		ContextSwitches(dock->Pid()) - before, CpuMs(dock->Pid()) - cpuBefore);

	ReactionFigures(server->Name(), *dock);
	MovingFigures(look, dock->Pid(), "bar shown");
	// Away: a click on an icon brings its application forward and the bar
	// slides down; the sensor then hears every motion on the screen.
	Display::Rect r;
	look.Geometry(bar, &r);
	look.MovePointer(r.x + 25, r.y + 25);
	SleepMs(300);
	look.Click();
	WaitFor([&] { return look.Geometry(bar, &r) && r.y >= 767; }, 5000);
	SleepMs(300);
	MovingFigures(look, dock->Pid(), "bar away, its sensor watching");
	dock->Signal(SIGTERM);
	dock->Wait();
}

void ListingFigures()
{
	auto server = XServer::Start(1024, 768);
	auto wm = StartWindowManager("openbox", server->Name());
	auto client = TestClient::Start(server->Name());
	std::string error;
	auto desk = x11::X11Desktop::Open(server->Name().c_str(), {}, &error);
	if (!server || !wm || !client || !desk) {
		fprintf(stderr, "no desktop: %s\n", error.c_str());
		return;
	}
	pid_t team = client->Proc().Pid();
	Clock::time_point start = Clock::now();
	for (int i = 0; i < 1000; i++)
		client->Proc().WriteLine("window window number " + std::to_string(i));
	std::string line;
	for (int i = 0; i < 1000; i++)
		client->Proc().ReadLine(&line);
	// When the manager's list holds all 1,000 and when the desktop does.
	Display look(server->Name());
	Clock::time_point listed{}, recorded{};
	WaitFor([&] {
		if (listed == Clock::time_point{}
			&& look.Cardinals(look.Root(), "_NET_CLIENT_LIST").size() >= 1000)
			listed = Clock::now();
		if (desk->WindowTokens(team).size() == 1000)
			recorded = Clock::now();
		return recorded != Clock::time_point{};
	}, 120000);
	if (listed == Clock::time_point{})
		listed = recorded;
	printf("1,000 windows of one client mapped until all are in the desktop's records: %.0f ms"
		" (the manager listed the last %.0f ms before the desktop had it)\n",
		Ms(recorded - start), Ms(recorded - listed));
	// What the dock does for its popup: the tokens, then a record each.
	std::vector<double> times;
	for (int run = 0; run < 20; run++) {
		Clock::time_point t0 = Clock::now();
		std::vector<int32> tokens = desk->WindowTokens(team);
		int listed = 0;
		for (int32 token : tokens) {
			desktop::WindowRecord record;
			listed += desk->GetWindow(token, &record) && record.showLevel <= 0;
		}
		times.push_back(Ms(Clock::now() - t0) * 1000.0);
		if (listed != 1000)
			fprintf(stderr, "only %d shown\n", listed);
	}
	std::sort(times.begin(), times.end());
	printf("listing a team of 1,000 windows (tokens and 1,000 records): median %.0f us\n",
		times[10]);
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: dock-bench CORVANE_DOCK\n");
		return 2;
	}
	DockFigures(argv[1]);
	ListingFigures();
	return 0;
}
