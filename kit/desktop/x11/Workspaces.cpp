// Switching to a window's workspace before it is activated.
#include "Workspaces.h"

#include "X11Internal.h"

namespace x11 {

namespace {

// Decides whether the shown workspace must change before a window is activated, and asks the
// manager for the change. ShowWorkspaceOf reads the three properties, hands null to
// WorkspaceToShow for each one absent or of the wrong type, and sends the root a client message
// only when that function yields a target.
const uint32 kAllDesktops = 0xffffffff;

}  // namespace

bool WorkspaceToShow(const uint32* windowDesktop, const uint32* current, const uint32* count,
	uint32* target)
{
	// Numbering starts at 0: with a count of 4, a window on 4 is refused. Without a count, no
	// upper bound applies.
	if (windowDesktop == nullptr || current == nullptr || *windowDesktop == kAllDesktops
		|| *windowDesktop == *current || (count != nullptr && *windowDesktop >= *count))
		return false;
	*target = *windowDesktop;
	return true;
}

bool ShowWorkspaceOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, uint32 time,
	const WorkspaceAtoms& atoms)
{
	// A manager without workspaces sets none of these: nothing to switch.
	xcb_get_property_cookie_t askWindow = AskProperty(c, window, atoms.windowDesktop, 1);
	xcb_get_property_cookie_t askShown = AskProperty(c, root, atoms.currentDesktop, 1);
	xcb_get_property_cookie_t askNumber = AskProperty(c, root, atoms.desktopCount, 1);
	Property windowDesktop = TakeProperty(c, askWindow);
	Property current = TakeProperty(c, askShown);
	Property number = TakeProperty(c, askNumber);
	auto value = [](const Property& p) {
		return p.Is(XCB_ATOM_CARDINAL, 32) ? p.Longs() : nullptr;
	};
	uint32 target = 0;
	if (!WorkspaceToShow(value(windowDesktop), value(current), value(number), &target))
		return false;
	SendClientMessage(c, root, root, atoms.currentDesktop, {target, time});
	return true;
}

}  // namespace x11
