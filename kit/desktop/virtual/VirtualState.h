// The in-memory desktop's state, shared by its two files: VirtualDesktop.cpp
// (scripting and reading back) and VirtualSeam.cpp (the seam's calls).
//
// State under one mutex, sinks called under the delivery lock of
// desktop::Notices, as on the real desktops. Every scripting call works out
// what to deliver while holding `state`, lets it go, and only then tells it
// through `notices`. The sink of a window is looked up again under `state`
// just before each call, and DestroyWindow holds the delivery lock too, so
// once DestroyWindow has returned no sink of that window is called again.
// Lock order: the delivery lock, then state; both are leaves towards the kit
// (sinks only post messages).
#pragma once

#include "VirtualDesktop.h"

#include "Notices.h"
#include "PixelCover.h"

#include <deque>
#include <map>
#include <mutex>
#include <set>

namespace desktop {

struct VirtualDesktop::Impl {
	static constexpr size_t kMaxPresents = 4096;                  // kept per window
	static constexpr size_t kMaxPresentBytes = 64u * 1024 * 1024;  // per window, the newest kept
	// Nothing to express as on a real display: the limits are what a float
	// holds exactly.
	static constexpr PixelLimits kPixelLimits{-(1 << 23), 1 << 23, 1 << 24};

	static bool Covers(BRect frame, BPoint p)
	{
		return PixelsCovered(frame, kPixelLimits).Contains(p.x, p.y);
	}

	static size_t Bytes(const Frame& frame)
	{
		return frame.pixels.size() * sizeof(uint32);
	}

	struct Live {
		NativeWindow native;
		WindowSink* sink = nullptr;
	};
	struct Presents {
		std::deque<Frame> frames;
		size_t bytes = 0;
	};
	mutable std::mutex state;
	Notices notices;
	// Taken before the delivery lock: screens set from two threads are told
	// in the order they were set.
	std::mutex screenOrder;

	BRect screen{0, 0, 1023, 767};
	WindowHandle nextHandle = 1;
	int32 stackCounter = 0;
	std::map<WindowHandle, Live> windows;            // by handle: creation order
	std::map<WindowHandle, Presents> presented;      // kept after destruction
	std::vector<Event> history;
	std::vector<Action> actions;
	std::vector<std::string> faults;

	WindowHandle keyboard = 0;       // the kit window holding the keyboard
	bool keyboardElsewhere = false;  // another client holds it (scripted)
	std::vector<KeyEvent> focusKeys; // what the focused application was typed

	BPoint pointer{0, 0};
	uint32 buttons = 0;
	WindowHandle over = 0;   // the window the pointer was last over

	std::vector<App> apps;         // every app ever added, in order
	std::vector<team_id> live;     // running teams, in the order added
	std::map<team_id, std::vector<Window>> teamWindows;
	std::map<team_id, std::vector<int32>> missingTokens;

	// --- helpers; callers hold `state` ---

	Live* Find(WindowHandle handle, const char* call)
	{
		auto it = windows.find(handle);
		if (it != windows.end())
			return &it->second;
		bool destroyed = handle > 0 && handle < nextHandle;
		faults.push_back(std::string(call) + ": " + (destroyed ? "destroyed" : "unknown")
			+ " window " + std::to_string(handle));
		return nullptr;
	}

	void Record(Event::Kind kind, WindowHandle handle, BRect frame)
	{
		history.push_back(Event{kind, handle, frame, system_time()});
	}

	WindowHandle Topmost(BPoint p) const
	{
		WindowHandle best = 0;
		int32 bestStack = 0;
		for (const auto& [handle, window] : windows) {
			const NativeWindow& n = window.native;
			if (!n.shown || !Covers(n.frame, p))
				continue;
			if (best == 0 || n.stack > bestStack) {
				best = handle;
				bestStack = n.stack;
			}
		}
		return best;
	}

	const App* LatestApp(team_id team) const
	{
		for (auto it = apps.rbegin(); it != apps.rend(); ++it) {
			if (it->team == team)
				return &*it;
		}
		return nullptr;
	}

	std::string Signature(team_id team) const
	{
		const App* app = LatestApp(team);
		return app != nullptr ? app->signature : std::string();
	}

	bool IsLive(team_id team) const
	{
		return std::find(live.begin(), live.end(), team) != live.end();
	}

	void Add(const App& app)
	{
		apps.push_back(app);
		if (!IsLive(app.team))
			live.push_back(app.team);
	}

	void Keep(WindowHandle handle, Frame frame)
	{
		Presents& p = presented[handle];
		p.bytes += Bytes(frame);
		p.frames.push_back(std::move(frame));
		while (p.frames.size() > 1
			&& (p.frames.size() > kMaxPresents || p.bytes > kMaxPresentBytes)) {
			p.bytes -= Bytes(p.frames.front());
			p.frames.pop_front();
		}
	}

	// --- delivery; callers hold nothing ---

	void Deliver(const std::vector<Delivery>& deliveries)
	{
		notices.Tell(deliveries, [this](const Delivery& d) {
			WindowSink* sink = SinkOf(d.window);
			if (sink == nullptr)
				return;
			if (d.kind == Delivery::kKey)
				sink->Key(d.key);
			else if (d.kind == Delivery::kKeyboardLost)
				sink->KeyboardLost();
			else
				sink->Pointer(d.pointer);
		});
	}

	WindowSink* SinkOf(WindowHandle handle)
	{
		std::lock_guard<std::mutex> lock(state);
		auto it = windows.find(handle);
		return it != windows.end() ? it->second.sink : nullptr;
	}

	void Notify(Delivery::Kind kind, team_id team, const std::string& signature)
	{
		Delivery notice(kind);
		notice.team = team;
		notice.signature = signature;
		// Roster notices never reach the window teller.
		notices.Tell({notice}, [](const Delivery&) {});
	}

	// A pointer event for `window`'s sink.
	static Delivery Pointer(WindowHandle window, PointerEvent::Kind kind, BPoint where,
		bool overWindow, uint32 buttons)
	{
		Delivery d(Delivery::kPointer, window);
		d.pointer = {kind, where, overWindow, buttons};
		return d;
	}
};

}  // namespace desktop
