// What the seam's shared cases need from a desktop under test: the desktop
// itself, and a hand on the world around it (the pointer, the screen's
// pixels, applications with windows). One driver per desktop; the cases
// (Cases.cpp) run unchanged on each.
//
// A driver that cannot give something returns, from the matching Lacks
// method, why not; a case needing it skips with that reason, so that no case
// passes on a desktop where it checked nothing.
#pragma once

#include "Desktop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace contract {

// The screen as a user sees it, 0xRRGGBB per pixel.
struct Screen {
	int width = 0, height = 0;
	std::vector<uint32_t> pixels;
	// A colour no pixel has (bit 24 set) outside the screen.
	uint32_t At(int x, int y) const
	{
		return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * width + x]
														   : 0x1000000u;
	}
};

// An application the driver started: one team, its windows in the order of
// the titles it was started with.
class Client {
public:
	virtual ~Client() = default;
	// Its window `index` (from 0, in the order started) goes; the
	// application keeps running.
	virtual bool CloseWindow(int index) = 0;
	// The application ends.
	virtual bool Quit() = 0;
	// A point of the screen inside its window `index`; false when its
	// windows are not on the screen.
	virtual bool Inside(int index, int* x, int* y) { return false; }
};

enum class Lack {
	kWheel,             // a wheel turned as a button
	kStacking,          // reading where our windows stack against others
	kClientPixels,      // applications' windows drawn on its screen
	kBorderPixels,      // a bordered window's border drawn on the screen
	kWholeScreenWatch,  // watchers hear motion away from the bottom row
	kActivation,        // bringing an application forward makes it the active one
	kMotionOutside,     // motion off our windows seen where it is
	kKeys,              // pressing keys, and another client holding the keyboard
};

class Driver {
public:
	virtual ~Driver() = default;

	virtual desktop::Desktop& Desk() = 0;
	// Returns once the desktop has handled everything asked of it and every
	// input the driver made before the call: the desktop's Sync, behind
	// whatever the driver's own connection must flush first.
	virtual bool CatchUp() = 0;

	virtual void MovePointer(int x, int y) = 0;
	virtual void Click() = 0;   // the primary button, down and up
	virtual void Wheel() = 0;   // one notch down
	virtual bool Snapshot(Screen* screen) = 0;
	// Presses and releases the key that types the X keysym `name` ("Left",
	// "Return", "a"), with Shift held when asked. Unneeded by a driver that
	// lacks kKeys.
	virtual bool PressKey(const std::string& name, bool shift = false) { return false; }
	// Another client takes the keyboard (an active grab, where the desktop
	// has one) or gives it back.
	virtual bool HoldKeyboardElsewhere(bool held) { return false; }

	// An application called `name` (its class or app id: a signature's last
	// part) with one window per title, once the windows are up: shown, and
	// where the desktop reads its window list (the manager's client list,
	// the compositor's toplevels).
	virtual std::unique_ptr<Client> Start(const std::string& name,
		const std::vector<std::string>& titles) = 0;
	// What this desktop alone says in the record of an application it
	// started (its executable, its launch flags), checked by the driver.
	virtual void CheckRecord(const desktop::AppRecord& record, const std::string& name) = 0;
	// Whether our window `ours` stands above every window of the clients started.
	virtual bool AboveClients(desktop::WindowHandle ours) { return false; }

	// Empty when the desktop can; else why not.
	virtual std::string Lacks(Lack what) { return std::string(); }
};

struct DriverKind {
	std::string name;   // as the test's name shows it
	std::function<std::unique_ptr<Driver>(std::string* error)> make;
};

}  // namespace contract
