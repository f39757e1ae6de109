// The dock's figures on a private headless sway or KWin (printed, never asserted):
// idle wake-ups with 10 clients, start to the first frame on the screen, a
// new toplevel to the dock's first changed frame, resident memory, and CPU
// per launch-and-quit cycle. Frames are seen through screenshots (grim on
// sway, KWin's ScreenShot2), so times carry a screenshot's granularity
// (printed beside them).
#include "ProcProbe.h"
#include "Session.h"

#include "Compositors.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using wltest::Image;

namespace {

using procprobe::ContextSwitches;
using procprobe::CpuMs;
using procprobe::RssKib;

double Ms(Clock::duration d)
{
	return std::chrono::duration<double, std::milli>(d).count();
}

// Launch-and-quit cycles of a client: the dock's CPU for each, and its
// memory after them.
void ChurnFigures(bench::Compositor& c, pid_t dock)
{
	const int cycles = 20;
	double cpu = CpuMs(dock);
	for (int i = 0; i < cycles; i++) {
		int before = c.barWidth();
		std::unique_ptr<xtest::Process> p = c.run({c.client, "churn", "window"});
		std::string line;
		p->ReadLine(&line, 10000);
		wltest::Wait([&] { return c.barWidth() > before; }, 10000);
		p->WriteLine("quit");
		p->Wait(10000);
		wltest::Wait([&] { return c.barWidth() == before; }, 10000);
	}
	printf("CPU per launch-and-quit cycle (%d cycles): %.1f ms\n", cycles,
		(CpuMs(dock) - cpu) / cycles);
	printf("resident memory after the cycles: %ld KiB\n", RssKib(dock));
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 4 && argc != 5) {
		fprintf(stderr, "usage: %s sway|kwin CORVANE_DOCK TEST_CLIENT [KWIN_SHOT_TOOL]\n",
			argv[0]);
		return 2;
	}
	bench::Compositor c;
	if (!bench::StartCompositor(argv[1], argv[2], argv[3], argc == 5 ? argv[4] : "", &c))
		return 1;

	Clock::time_point shot = Clock::now();
	c.barWidth();
	double shotMs = Ms(Clock::now() - shot);

	Clock::time_point started = Clock::now();
	std::unique_ptr<xtest::Process> dock = c.run({c.dock});
	wltest::Wait([&] { return c.barWidth() > 0; }, 20000);
	printf("%s: start to the bar's first frame on the screen: %.0f ms (a screenshot takes "
		"%.0f ms)\n", c.name.c_str(), Ms(Clock::now() - started), shotMs);
	wltest::Wait([&] { return false; }, 500);   // the slide in

	std::vector<std::unique_ptr<xtest::Process>> clients;
	std::vector<double> reactions;
	for (int i = 0; i < 10; i++) {
		int before = c.barWidth();
		clients.push_back(c.run({c.client, "app" + std::to_string(i), "window"}));
		std::string line;
		clients.back()->ReadLine(&line, 10000);
		Clock::time_point mapped = Clock::now();
		wltest::Wait([&] { return c.barWidth() != before; }, 10000);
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

	ChurnFigures(c, dock->Pid());
	return 0;
}
