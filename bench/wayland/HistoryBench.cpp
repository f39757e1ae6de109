// What launch-and-quit cycles leave behind in the dock on a private headless
// sway (printed, never asserted): the dock's resident set before the cycles
// and at 100, 1,000 and 10,000 (or CYCLES) of them, and at each of those
// points the dock's CPU per single launch-and-quit cycle, which is the work
// of its ten animation frames (four and a snap in, four and a snap out) and
// the roster's. Clients come AT_ONCE at a time, stay long enough for their
// icons to grow in, and quit together. Their app ids come from a pool of
// NAMES, as a desktop's applications do; a pool larger than the number of
// cycles makes every cycle a new application.
#include "ProcProbe.h"
#include "Session.h"

#include "SwayBench.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using bench::BarWidth;
using procprobe::CpuMs;
using procprobe::RssKib;

const int kKeepMs = 400;
const int kPauseMs = 400;
int names = 100;

// The app id of the n-th client.
std::string AppId(int n)
{
	std::string appId = "h";
	appId += std::to_string(n % names);
	return appId;
}

void Pause(int ms)
{
	wltest::Wait([] { return false; }, ms);
}

// `count` clients at once, each its own application; the number of them
// that came up and went.
int Group(wltest::Sway& sway, const std::string& client, int first, int count, int keepMs)
{
	std::vector<std::unique_ptr<xtest::Process>> clients;
	for (int i = 0; i < count; i++)
		clients.push_back(sway.Run({client, AppId(first + i), "window"}));
	int up = 0;
	for (auto& c : clients) {
		std::string line;
		up += c->ReadLine(&line, 10000) ? 1 : 0;
	}
	Pause(keepMs);
	for (auto& c : clients)
		c->WriteLine("quit");
	for (auto& c : clients)
		c->Wait(10000);
	Pause(kPauseMs);
	return up;
}

// CPU ms per single cycle, over five, each left to end its animations; and
// in how many of them the bar was seen to widen, so that a figure is known
// to come from cycles the dock took part in.
double CycleCpu(wltest::Sway& sway, const std::string& client, pid_t dock, int* next, int* seen)
{
	double cpu = 0;
	*seen = 0;
	for (int i = 0; i < 5; i++) {
		int before = BarWidth(sway);
		double start = CpuMs(dock);
		std::unique_ptr<xtest::Process> c = sway.Run({client, AppId((*next)++), "window"});
		std::string line;
		c->ReadLine(&line, 10000);
		Pause(700);
		*seen += BarWidth(sway) > before ? 1 : 0;
		c->WriteLine("quit");
		c->Wait(10000);
		Pause(1000);
		cpu += CpuMs(dock) - start;
	}
	return cpu / 5;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 3 || argc > 6) {
		fprintf(stderr, "usage: %s CORVANE_DOCK TEST_CLIENT [CYCLES [AT_ONCE [NAMES]]]\n",
			argv[0]);
		return 2;
	}
	int cycles = argc > 3 ? atoi(argv[3]) : 10000;
	int atOnce = argc > 4 ? atoi(argv[4]) : 20;
	names = argc > 5 ? atoi(argv[5]) : 100;
	// Two clients of one app id at once would be one application.
	if (cycles < 1 || atOnce < 1 || names < atOnce) {
		fprintf(stderr, "CYCLES and AT_ONCE must be positive, NAMES at least AT_ONCE\n");
		return 2;
	}
	std::string build = argv[1];
	bench::StagedSway staged;
	if (!bench::StartStaged(build, argv[2], &staged))
		return 1;
	wltest::Sway* sway = staged.sway.get();
	const std::string& client = staged.client;
	std::unique_ptr<xtest::Process> dock = sway->Run({staged.dock});
	Pause(2000);
	int next = 0;
	Group(*sway, client, next++, 1, kKeepMs);   // whatever the first glide allocates

	printf("%s: %d cycles, %d clients at a time, kept %d ms, %d ms apart, %d app ids\n",
		build.c_str(), cycles, atOnce, kKeepMs, kPauseMs, names);
	auto start = std::chrono::steady_clock::now();
	auto report = [&](int done) {
		int seen = 0;
		double cpu = CycleCpu(*sway, client, dock->Pid(), &next, &seen);
		double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		// At rest the bar holds no client's icon: wider, some quit was missed.
		printf("  %6d cycles (%5.0f s): %ld KiB; %.1f ms CPU a single cycle (icon seen in %d "
			"of 5); bar at rest %d px\n", done, s, RssKib(dock->Pid()), cpu, seen, BarWidth(*sway));
		fflush(stdout);
	};
	report(0);
	int done = 0;
	int lost = 0;
	for (int mark : {100, 1000, 10000, cycles}) {
		if (mark > cycles || mark <= done)
			continue;
		while (done < mark) {
			int n = std::min(atOnce, mark - done);
			lost += n - Group(*sway, client, next, n, kKeepMs);
			next += n;
			done += n;
		}
		report(done);
	}
	if (lost > 0)
		printf("  %d clients never came up\n", lost);
	return 0;
}
