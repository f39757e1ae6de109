// One object of the accessible tree as the bridge holds it: a copy taken on
// its window's thread, so that D-Bus calls are answered without any looper.
#pragma once

#include "AccessibleDefs.h"
#include "Rect.h"
#include "SupportDefs.h"

#include <memory>
#include <string>
#include <vector>

namespace kit {

class LooperPort;

struct AccessibleNode {
	std::string path;     // the object path's last element: "root", "w3", "v17"
	std::string parent;   // "root" for a window
	accessible_role role = B_ACCESSIBLE_NONE;
	std::string name;
	BRect extents;        // in screen pixels, edges inclusive
	bool showing = false;
	bool focused = false;
	// A window holding the focused view: screen readers speak the focus only
	// inside the active window.
	bool active = false;
	std::vector<std::string> children;
	// Where a press is carried out: the window's queue, and the view's serial.
	std::weak_ptr<LooperPort> port;
	uint64 serial = 0;

	bool Pressable() const
	{
		return role == B_ACCESSIBLE_PUSH_BUTTON || role == B_ACCESSIBLE_MENU_ITEM;
	}
};

// A window's part of the tree: the window first, then its views depth first.
// Empty when the window is not in the tree.
using WindowSnapshot = std::vector<AccessibleNode>;

// A change a screen reader hears of, as the bridge sends it.
struct AccessibleEvent {
	std::string path;
	std::string interface;   // "Object" or "Window", under org.a11y.atspi.Event.
	std::string member;      // "ChildrenChanged", "PropertyChange", ...
	std::string detail;      // "add", "accessible-name", "showing", ...
	int32 detail1 = 0;
	std::string child;       // the value, when it is an object
	std::string text;        // the value, when it is a string

	bool operator==(const AccessibleEvent&) const = default;
};

}  // namespace kit
