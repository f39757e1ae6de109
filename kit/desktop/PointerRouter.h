// The pointer rules both real desktops follow when they turn their input
// events into the kit's PointerEvents: which buttons count, when a window
// hears that the pointer left it, and which watching windows hear of
// movements elsewhere. Each desktop keeps only what its protocol makes
// different (X11's crossings and grabs, Wayland's leave without a position).
//
// Pure rules over records the desktop owns: a PointerTrack lives in the
// desktop's record of each window, and every call here runs under the lock
// that guards that record (the desktop loop's thread, in practice). What is
// to be told is appended to a list of Deliveries, told later with no lock
// held (Notices.h). No call here fails.
#pragma once

#include "Notices.h"

#include <vector>

namespace desktop {

// How a desktop's protocol numbers the three buttons the kit knows.
struct ButtonCodes {
	uint32 primary, secondary, tertiary;
};

// The kit's bit (PointerEvent::buttons) for a button's code; 0 for wheels
// and extra buttons, which are no clicks.
uint32 ButtonBit(uint32 code, const ButtonCodes& codes);

// The pixel just outside the window (`x`, `y`, `width` x `height`) nearest
// to `lastInside`, for a leave that carries no position of its own: the kit
// wants the first point outside. A point already outside stays as it is.
BPoint FirstPointOutside(BPoint lastInside, int32 x, int32 y, int32 width, int32 height);

// What the router remembers of one window.
struct PointerTrack {
	bool watching = false;               // hears of movements anywhere
	bool inside = false;                 // last told that the pointer is over it
	BPoint lastInside;                   // the last point told over it
	BPoint lastOutside{-1e9f, -1e9f};    // the last point told outside it
};

class PointerRouter {
public:
	explicit PointerRouter(std::vector<Delivery>* out) : out(out) {}

	// Watching on or off; either way the next movement is told afresh.
	static void Watch(PointerTrack* track, bool watch);

	// The window's own events put the pointer at `where`, over the window or
	// not. False when nothing is told.
	bool Moved(WindowHandle window, PointerTrack* track, BPoint where, bool over,
		uint32 buttons);
	// The pointer left the window at `firstOutside`: told once, if it was in.
	void Left(WindowHandle window, PointerTrack* track, BPoint firstOutside, uint32 buttons);
	// A click on the window that has (or holds) the pointer; `buttons` are
	// those held after it.
	void Button(WindowHandle window, bool down, BPoint where, bool over, uint32 buttons);

	// Tells each watching window of `natives` (a map from handle to a
	// pointer to a record with a PointerTrack `pointer`) where the pointer
	// is, except those `skip(record)` names: over its own window (the
	// window's events tell it) or going. A point told already is not told
	// again.
	template <typename Natives, typename Skip>
	void TellWatchers(Natives& natives, BPoint where, uint32 buttons, Skip skip)
	{
		for (auto& [handle, native] : natives) {
			if (!native->pointer.watching || skip(*native))
				continue;
			Watcher(handle, &native->pointer, where, buttons);
		}
	}

private:
	void Watcher(WindowHandle window, PointerTrack* track, BPoint where, uint32 buttons);
	void Tell(WindowHandle window, PointerEvent::Kind kind, BPoint where, bool over,
		uint32 buttons);

	std::vector<Delivery>* out;
};

}  // namespace desktop
