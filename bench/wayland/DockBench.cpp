// The dock's figures on a private headless sway (printed, never asserted):
// idle wake-ups with 10 clients, start to the first frame on the screen, a
// new toplevel to the dock's first changed frame, resident memory, and CPU
// per launch-and-quit cycle. Frames are seen through grim, so times carry a
// screenshot's granularity (printed beside them).
#include "ProcProbe.h"
#include "Session.h"

#include "SwayBench.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using wltest::Image;

namespace {

using bench::BarWidth;
using procprobe::ContextSwitches;
using procprobe::CpuMs;
using procprobe::RssKib;

double Ms(Clock::duration d)
{
	return std::chrono::duration<double, std::milli>(d).count();
}

// Launch-and-quit cycles of a client: the dock's CPU for each, and its
// memory after them.
void ChurnFigures(wltest::Sway& sway, const std::string& client, pid_t dock)
{
	const int cycles = 20;
	double cpu = CpuMs(dock);
	for (int i = 0; i < cycles; i++) {
		int before = BarWidth(sway);
		std::unique_ptr<xtest::Process> c = sway.Run({client, "churn", "window"});
		std::string line;
		c->ReadLine(&line, 10000);
		wltest::Wait([&] { return BarWidth(sway) > before; }, 10000);
		c->WriteLine("quit");
		c->Wait(10000);
		wltest::Wait([&] { return BarWidth(sway) == before; }, 10000);
	}
	printf("CPU per launch-and-quit cycle (%d cycles): %.1f ms\n", cycles,
		(CpuMs(dock) - cpu) / cycles);
	printf("resident memory after the cycles: %ld KiB\n", RssKib(dock));
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 3) {
		fprintf(stderr, "usage: %s CORVANE_DOCK TEST_CLIENT\n", argv[0]);
		return 2;
	}
	bench::StagedSway staged;
	if (!bench::StartStaged(argv[1], argv[2], &staged))
		return 1;
	wltest::Sway* sway = staged.sway.get();
	const std::string& dockPath = staged.dock;
	const std::string& client = staged.client;

	Clock::time_point shot = Clock::now();
	BarWidth(*sway);
	double shotMs = Ms(Clock::now() - shot);

	Clock::time_point started = Clock::now();
	std::unique_ptr<xtest::Process> dock = sway->Run({dockPath});
	wltest::Wait([&] { return BarWidth(*sway) > 0; }, 20000);
	printf("start to the bar's first frame on the screen: %.0f ms (a screenshot takes %.0f ms)\n",
		Ms(Clock::now() - started), shotMs);
	wltest::Wait([&] { return false; }, 500);   // the slide in

	std::vector<std::unique_ptr<xtest::Process>> clients;
	std::vector<double> reactions;
	for (int i = 0; i < 10; i++) {
		int before = BarWidth(*sway);
		clients.push_back(sway->Run({client, "app" + std::to_string(i), "window"}));
		std::string line;
		clients.back()->ReadLine(&line, 10000);
		Clock::time_point mapped = Clock::now();
		wltest::Wait([&] { return BarWidth(*sway) != before; }, 10000);
		reactions.push_back(Ms(Clock::now() - mapped));
		wltest::Wait([&] { return false; }, 400);   // the layout animation
	}
	std::sort(reactions.begin(), reactions.end());
	printf("a new toplevel mapped to the dock's first changed frame: median %.0f ms (min %.0f, "
		"max %.0f)\n", reactions[reactions.size() / 2], reactions.front(), reactions.back());
	printf("resident memory, 10 clients: %ld KiB\n", RssKib(dock->Pid()));

	long switches = ContextSwitches(dock->Pid());
	double cpu = CpuMs(dock->Pid());
	wltest::Wait([&] { return false; }, 10000);
	printf("idle 10 s, 10 clients, pointer still: %ld context switches (all threads), %.1f ms "
		"CPU\n", ContextSwitches(dock->Pid()) - switches, CpuMs(dock->Pid()) - cpu);

	ChurnFigures(*sway, client, dock->Pid());
	return 0;
}
