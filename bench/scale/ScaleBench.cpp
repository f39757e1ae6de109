// The dock at scale, on the virtual desktop, and the timing of its slides
// and animations as the desktop saw them.
//
// One process, one dock (be_app is per process), in this order:
//   1. start with 200 applications present: how long the application thread
//      is busy building the dock, and the longest it stays locked (a stall)
//      while the 200 icons animate in;
//   2. timing fidelity, from the desktop's event history: the intervals
//      between the steps of each slide (meant: 10 ms) and between the frames
//      of each animation (meant: 50 ms), deviation median and worst;
//   3. Google Benchmark: listing a team of 1,000 windows, and one animation
//      frame's work with 1,000 removed items kept in the row;
//   4. the dock's own animation with those 1,000 removed items: each frame's
//      interval beyond its 50 ms pause.
// Figures are printed, never asserted: this is a benchmark, not a test.
#include "DockApp.h"
#include "DockItem.h"
#include "DockView.h"
#include "DockWindow.h"
#include "constants.h"

#include <VirtualDesktop.h>

#include <Application.h>
#include <Bitmap.h>
#include <List.h>
#include <LooperIdle.h>
#include <Message.h>
#include <String.h>
#include <Window.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

using desktop::VirtualDesktop;

// DockApp names this friend for its tests; the benchmark needs the same two
// private things: the dock window and the window listing.
struct DockAppTestAccess {
	static DockApp* App() { return static_cast<DockApp*>(be_app); }
	static BWindow* Dock() { return App()->dock; }
	static BList* GetWindowInfo(team_id team) { return App()->GetWindowInfo(team); }
};

namespace {

const int kStartApps = 200;
const int kListedWindows = 1000;
const int kRemovedItems = 1000;
const team_id kListedTeam = 5000;
const team_id kFirstRemovedTeam = 10000;
const bigtime_t kIdleTimeout = 300000000;

VirtualDesktop* vd = nullptr;
std::thread appThread;
bigtime_t constructed = 0;   // how long new DockApp() took

struct Deviation {
	size_t count = 0;
	double medianMs = 0;
	double worstMs = 0;
	double meanIntervalMs = 0;
};

Deviation Measure(const std::vector<double>& intervals, double meantMs)
{
	Deviation d;
	d.count = intervals.size();
	if (intervals.empty())
		return d;
	std::vector<double> off;
	double sum = 0;
	for (double i : intervals) {
		off.push_back(std::fabs(i - meantMs));
		sum += i;
	}
	std::sort(off.begin(), off.end());
	d.medianMs = off[off.size() / 2];
	d.worstMs = off.back();
	d.meanIntervalMs = sum / intervals.size();
	return d;
}

void Print(const char* what, const Deviation& d, double meantMs)
{
	printf("%-52s %5zu intervals, mean %.3f ms (meant %.0f), deviation median %.3f ms, worst %.3f ms\n",
		what, d.count, d.meanIntervalMs, meantMs, d.medianMs, d.worstMs);
}

VirtualDesktop::App MakeApp(team_id team)
{
	VirtualDesktop::App app;
	app.team = team;
	app.leafName = "app" + std::to_string(team);
	app.signature = "application/x-vnd.bench-" + app.leafName;
	app.iconColour = 0xff000000u | uint32(team * 2654435761u >> 8);
	return app;
}

void Idle()
{
	if (!kit::WaitForIdle(kIdleTimeout))
		printf("the dock did not go idle within %lld s\n", (long long)(kIdleTimeout / 1000000));
}

desktop::WindowHandle DockHandle()
{
	VirtualDesktop::NativeWindow window;
	return vd->FindWindow("dock", &window) ? window.handle : 0;
}

// --- 1. start with 200 applications ---

void StartWith200Apps()
{
	for (team_id t = 1; t <= kStartApps; t++)
		vd->AddApp(MakeApp(t));
	bigtime_t begin = system_time();
	appThread = std::thread([] {
		bigtime_t t0 = system_time();
		new DockApp();
		constructed = system_time() - t0;
		be_app->Run();
		delete be_app;
	});
	if (!kit::WaitForRunning(20000000)) {
		printf("start: the dock never ran\n");
		std::exit(1);
	}
	bigtime_t running = system_time() - begin;

	// While the icons animate in, how long does taking the application's
	// lock wait? A long wait is the application thread stalled.
	std::atomic<bool> done{false};
	std::vector<double> waits;
	std::thread sampler([&] {
		while (!done) {
			bigtime_t t0 = system_time();
			be_app->LockLooper();
			be_app->UnlockLooper();
			waits.push_back((system_time() - t0) / 1000.0);
			snooze(2000);
		}
	});
	Idle();
	bigtime_t settled = system_time() - begin;
	done = true;
	sampler.join();
	std::sort(waits.begin(), waits.end());
	printf("start, %d applications: DockApp constructed in %.1f ms, running after %.1f ms, "
		"all icons in place after %.1f ms\n", kStartApps, constructed / 1000.0,
		running / 1000.0, settled / 1000.0);
	if (!waits.empty())
		printf("start, %d applications: application lock waits while the icons animate in: "
			"%zu samples, median %.3f ms, worst %.3f ms\n", kStartApps, waits.size(),
			waits[waits.size() / 2], waits.back());
}

// --- 2. timing fidelity from the history ---

// A slide is 12 moves of 5 pixels straight up or down; the intervals between
// consecutive moves of one slide are its steps' pauses (and, up, redraws).
// A move in the other direction starts another slide.
void SlideIntervals(const std::vector<VirtualDesktop::Event>& history,
	std::vector<double>* up, std::vector<double>* down)
{
	const VirtualDesktop::Event* previous = nullptr;
	int previousStep = 0;   // -1 up, 1 down, 0 not a step
	for (const VirtualDesktop::Event& e : history) {
		if (e.kind != VirtualDesktop::Event::kFrame)
			continue;
		int step = 0;
		if (previous != nullptr && e.frame.Width() == previous->frame.Width()
			&& e.frame.left == previous->frame.left
			&& std::fabs(std::fabs(e.frame.top - previous->frame.top) - 5) < 0.01f)
			step = e.frame.top < previous->frame.top ? -1 : 1;
		if (step != 0 && step == previousStep)
			(step < 0 ? up : down)->push_back((e.when - previous->when) / 1000.0);
		previous = &e;
		previousStep = step;
	}
}

// An animation is four frames and the snap, each one present, 50 ms apart.
// Presents closer than 30 ms apart are the snap and the next animation's
// first frame; those further than 100 ms apart are separate animations.
// Returns each animation's intervals, in order.
std::vector<std::vector<double>> Animations(const std::vector<VirtualDesktop::Event>& history)
{
	std::vector<std::vector<double>> animations;
	const VirtualDesktop::Event* previous = nullptr;
	bool inside = false;
	for (const VirtualDesktop::Event& e : history) {
		if (e.kind != VirtualDesktop::Event::kPresented)
			continue;
		double ms = previous != nullptr ? (e.when - previous->when) / 1000.0 : 0;
		bool frame = ms > 30 && ms < 100;
		if (frame && !inside)
			animations.emplace_back();
		if (frame)
			animations.back().push_back(ms);
		inside = frame;
		previous = &e;
	}
	return animations;
}

std::vector<double> Flatten(const std::vector<std::vector<double>>& animations, size_t from,
	size_t to)
{
	std::vector<double> all;
	for (size_t i = from; i < std::min(to, animations.size()); i++)
		all.insert(all.end(), animations[i].begin(), animations[i].end());
	return all;
}

std::vector<double> AnimationIntervals(const std::vector<VirtualDesktop::Event>& history)
{
	std::vector<std::vector<double>> animations = Animations(history);
	return Flatten(animations, 0, animations.size());
}

void Fidelity(const char* when)
{
	std::vector<VirtualDesktop::Event> history = vd->History(DockHandle());
	std::vector<double> up, down;
	SlideIntervals(history, &up, &down);
	std::string what = std::string("slide up steps, ") + when;
	Print(what.c_str(), Measure(up, 10), 10);
	what = std::string("slide down steps, ") + when;
	Print(what.c_str(), Measure(down, 10), 10);
	std::vector<std::vector<double>> animations = Animations(history);
	if (animations.empty())
		return;
	what = std::string("animation frames, ") + when + ", all "
		+ std::to_string(animations.size());
	Print(what.c_str(), Measure(Flatten(animations, 0, animations.size()), 50), 50);
	if (animations.size() < 10)
		return;
	what = std::string("animation frames, ") + when + ", first 5";
	Print(what.c_str(), Measure(Flatten(animations, 0, 5), 50), 50);
	what = std::string("animation frames, ") + when + ", last 5";
	Print(what.c_str(), Measure(Flatten(animations, animations.size() - 5,
		animations.size()), 50), 50);
}

void Slides(int pairs)
{
	for (int i = 0; i < pairs; i++) {
		be_app->PostMessage(HIDE_DOCK);
		Idle();
		be_app->PostMessage(SHOW_DOCK);
		Idle();
	}
}

// --- 3. Google Benchmark ---

void BM_ListTeamWindows(benchmark::State& state)
{
	for (auto _ : state) {
		BList* list = DockAppTestAccess::GetWindowInfo(kListedTeam);
		benchmark::DoNotOptimize(list);
		state.counters["listed"] = list->CountItems();
		for (int32 i = 0; i < list->CountItems(); i++)
			free(list->ItemAt(i));
		delete list;
	}
}

void BM_KitTokensAndRecords(benchmark::State& state)
{
	for (auto _ : state) {
		int32 count = 0;
		int32* tokens = get_token_list(kListedTeam, &count);
		for (int32 i = 0; tokens != NULL && i < count; i++)
			free(get_window_info(tokens[i]));
		free(tokens);
		state.counters["tokens"] = count;
	}
}

// A window like the dock's, with a row of `live` icons and `removed` items
// kept after their applications quit, for timing one frame's work alone.
struct Row {
	BWindow* window = nullptr;
	DockView* view = nullptr;
	BPoint anchor{511.5f, 767};
	BBitmap* icon = nullptr;
	std::vector<float> stepX, stepY, stepW, stepH;
};

Row* MakeRow(int live, int removed)
{
	Row* row = new Row;
	row->icon = new BBitmap(BRect(0, 0, 31, 31), B_RGBA32);
	row->window = new BWindow(BRect(0, 707, 100, 756), "bench row", B_BORDERED_WINDOW, 0);
	row->view = new DockView(BRect(5, 5, 5, 44), row->window, &row->anchor, NULL);
	row->window->AddChild(row->view);
	row->window->Show();
	row->window->LockLooper();
	BString name("bench");
	for (int i = 0; i < removed + live; i++)
		row->view->AddDockItem(row->window, &name, kFirstRemovedTeam + i, row->icon);
	for (int i = 0; i < removed; i++)
		row->view->RemoveDockItem(kFirstRemovedTeam + i);
	row->view->LayoutItems();
	BList* items = row->view->GetItemList();
	// Live items grow from nothing to an icon, removed ones sink: a frame of
	// real work for every item.
	for (int i = 0; i < items->CountItems(); i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		item->ResizeTo(0, 0);
		row->stepX.push_back((item->GetTargetPosition()->x - item->Frame().left) / 4);
		row->stepY.push_back(19.0f / 4);
		row->stepW.push_back(item->GetTargetSize()->x / 4);
		row->stepH.push_back(item->GetTargetSize()->y / 4);
	}
	row->view->ResizeTo(row->view->GetTargetWidth(), 39);
	row->window->UnlockLooper();
	return row;
}

// One frame as the dock's animation does it; `sign` runs it backwards, so
// that alternate frames keep the geometry bounded.
void Frame(Row* row, float sign)
{
	BList* items = row->view->GetItemList();
	int n = items->CountItems();
	for (int i = 0; i < n; i++) {
		DockItem* item = (DockItem*)items->ItemAt(i);
		item->MoveBy(sign * row->stepX[i], sign * row->stepY[i]);
		item->ResizeBy(sign * row->stepW[i], sign * row->stepH[i]);
	}
	row->view->ResizeBy(sign * 9, 0);
	BRect b = row->view->Bounds();
	row->window->ResizeTo(b.right + 10, b.bottom + 10);
	row->window->MoveTo(row->anchor.x - (b.right + 10) / 2, row->anchor.y - 60);
	row->view->Invalidate();
	row->window->UpdateIfNeeded();
}

void BM_AnimationFrame(benchmark::State& state)
{
	int live = int(state.range(0));
	int removed = int(state.range(1));
	Row* row = MakeRow(live, removed);
	row->window->LockLooper();
	// Quarter steps forward twice then back twice: a live icon's whole growth.
	const float signs[] = {1, 1, -1, -1};
	int f = 0;
	for (auto _ : state)
		Frame(row, signs[f++ % 4]);
	state.counters["items"] = row->view->GetItemList()->CountItems();
	row->window->UnlockLooper();
	row->window->PostMessage(B_QUIT_REQUESTED);
	Idle();
	delete row->icon;
	delete row;
}

// Five repetitions each, summarised: the machine may be busy with others.
BENCHMARK(BM_ListTeamWindows)->Unit(benchmark::kMillisecond)
	->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_KitTokensAndRecords)->Unit(benchmark::kMillisecond)
	->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_AnimationFrame)->Args({5, 0})->Args({5, kRemovedItems})
	->Args({200, kRemovedItems})->Unit(benchmark::kMillisecond)
	->Repetitions(5)->ReportAggregatesOnly(true);

// --- 4. the dock's own animation over 1,000 removed items ---

void DockAnimationWithRemoved(int runs)
{
	BWindow* dock = DockAppTestAccess::Dock();
	BBitmap* icon = new BBitmap(BRect(0, 0, 31, 31), B_RGBA32);
	dock->LockLooper();
	DockView* view = static_cast<DockView*>(dock->ChildAt(0));
	BString name("removed");
	for (int i = 0; i < kRemovedItems; i++)
		view->AddDockItem(dock, &name, kFirstRemovedTeam + i, icon);
	for (int i = 0; i < kRemovedItems; i++)
		view->RemoveDockItem(kFirstRemovedTeam + i);
	dock->UnlockLooper();

	vd->ClearRecords();
	// A team with no item: the full animation over every item, nothing else.
	for (int i = 0; i < runs; i++) {
		BMessage remove(REMOVE_TEAM);
		remove.AddInt32("team", -1);
		dock->PostMessage(&remove);
		Idle();
	}
	std::vector<double> intervals = AnimationIntervals(vd->History(DockHandle()));
	std::vector<double> beyond;
	for (double ms : intervals)
		beyond.push_back(ms - 50);
	std::sort(beyond.begin(), beyond.end());
	if (!beyond.empty())
		printf("dock animation, %d live + %d removed items: %zu frame intervals, beyond the "
			"50 ms pause: median %.3f ms, worst %.3f ms\n", kStartApps, kRemovedItems,
			beyond.size(), beyond[beyond.size() / 2], beyond.back());
	Print("animation frames, 200 live + 1,000 removed items", Measure(intervals, 50), 50);
}

void SetUpListedTeam()
{
	vd->AddApp(MakeApp(kListedTeam));
	std::vector<VirtualDesktop::Window> windows;
	for (int i = 0; i < kListedWindows; i++) {
		VirtualDesktop::Window w;
		w.id = 100000 + i;
		w.title = "window " + std::to_string(i) + " of a busy application";
		w.minimised = i % 7 == 0;
		w.showLevel = i % 11 == 0 ? 1 : 0;
		windows.push_back(w);
	}
	vd->SetWindows(kListedTeam, windows);
}

}  // namespace

int main(int argc, char** argv)
{
	benchmark::Initialize(&argc, argv);
	auto owned = std::make_unique<VirtualDesktop>();
	vd = owned.get();
	vd->SetMainScreen(BRect(0, 0, 1023, 767));
	desktop::Install(std::move(owned));

	StartWith200Apps();
	Fidelity("start, 200 icons animating in");
	vd->ClearRecords();
	Slides(10);
	Fidelity("10 hides and shows, 200 icons");

	SetUpListedTeam();
	benchmark::RunSpecifiedBenchmarks();

	DockAnimationWithRemoved(5);

	be_app->PostMessage(B_QUIT_REQUESTED);
	appThread.join();
	desktop::Uninstall();
	benchmark::Shutdown();
	return 0;
}
