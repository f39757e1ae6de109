// What a desktop tells the kit, and the lock it tells it under; shared by the
// three desktops: the X11 and Wayland ones tell from their loops, the virtual
// one from whichever thread scripts it (one at a time for the screen). Also
// what the real two tell when the display itself goes (DisplayLost).
//
// The desktop's thread collects deliveries under its own locks and tells
// them with none of those held. The delivery lock here is held while a sink
// runs, so that SetRosterSink, SetScreenSink and a DestroyWindow that takes
// Hold() can promise no call of the sink they replace or free after they
// return. It is taken before any lock of the desktop's own, never inside one.
#pragma once

#include "Desktop.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace desktop {

// A notice for a sink, in the order the desktop saw it.
struct Delivery {
	enum Kind { kPointer, kExposed, kKey, kKeyboardLost, kLaunched, kQuit, kActivated };
	explicit Delivery(Kind kind, WindowHandle window = 0) : kind(kind), window(window) {}
	bool ForRoster() const { return kind == kLaunched || kind == kQuit || kind == kActivated; }

	Kind kind;
	WindowHandle window = 0;   // kPointer, kExposed, kKey, kKeyboardLost
	PointerEvent pointer{};    // kPointer
	KeyEvent key;              // kKey
	team_id team = -1;         // the roster's kinds
	std::string signature;
};

class Notices {
public:
	// Any thread; no sink call follows the return but to the new sink.
	void SetScreenSink(ScreenSink* sink);
	void SetRosterSink(RosterSink* sink);

	// The main screen's frame when the desktop starts, known and told to no
	// one. Before the desktop's thread runs.
	void ScreenKnown(BRect frame);
	// Tells the screen sink of `frame` unless it is the frame last told (or
	// known). The desktop's thread alone.
	void Screen(BRect frame);

	// Tells `deliveries` in order: the roster's kinds to the roster sink (if
	// any), the rest to `tellWindow(const Delivery&)`, which finds the
	// window's sink and calls it. Of the activations only the batch's last
	// is told: one that a later one undoes is no news, and a compositor or
	// client that throws the active window about thousands of times a
	// second costs the kit one notice a batch. All under the delivery lock.
	// The desktop's thread.
	template <typename TellWindow>
	void Tell(const std::vector<Delivery>& deliveries, TellWindow tellWindow)
	{
		if (deliveries.empty())
			return;
		size_t lastActivation = deliveries.size();
		for (size_t i = 0; i < deliveries.size(); i++)
			if (deliveries[i].kind == Delivery::kActivated)
				lastActivation = i;
		std::lock_guard<std::mutex> delivering(mutex);
		for (size_t i = 0; i < deliveries.size(); i++) {
			const Delivery& d = deliveries[i];
			if (d.kind == Delivery::kActivated && i != lastActivation)
				continue;
			if (d.ForRoster())
				TellRoster(d);
			else
				tellWindow(d);
		}
	}

	// The delivery lock, held until the returned lock goes: waits out a
	// sink call in progress (DestroyWindow, before the window's sink goes).
	std::unique_lock<std::mutex> Hold() { return std::unique_lock<std::mutex>(mutex); }

private:
	void TellRoster(const Delivery& d);   // under the lock

	std::mutex mutex;
	RosterSink* rosterSink = nullptr;
	ScreenSink* screenSink = nullptr;
	BRect toldScreen;   // the desktop's thread
};

// A desktop lost its display (`display`: "X display :1"). Calls `lost` when
// there is one; else writes a line on standard error and ends the process at
// once with status 1 (_exit: this runs on the desktop's own thread, which its
// destructor joins). The desktop's thread.
void DisplayLost(const std::function<void()>& lost, const std::string& display);

}  // namespace desktop
