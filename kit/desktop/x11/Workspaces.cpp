// Switching to a window's workspace before it is activated.
#include "Workspaces.h"

#include "X11Internal.h"

#include <cstring>

namespace x11 {

namespace {

const uint32 kAllDesktops = 0xffffffff;

xcb_atom_t AtomOf(xcb_connection_t* c, xcb_intern_atom_cookie_t cookie)
{
	Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookie, nullptr));
	return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

xcb_intern_atom_cookie_t AskAtom(xcb_connection_t* c, const char* name)
{
	return xcb_intern_atom(c, 1, uint16_t(strlen(name)), name);
}

}  // namespace

bool WorkspaceToShow(const uint32* windowDesktop, const uint32* current, const uint32* count,
	uint32* target)
{
	if (windowDesktop == nullptr || current == nullptr || *windowDesktop == kAllDesktops
		|| *windowDesktop == *current || (count != nullptr && *windowDesktop >= *count))
		return false;
	*target = *windowDesktop;
	return true;
}

bool ShowWorkspaceOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, uint32 time)
{
	xcb_intern_atom_cookie_t askDesktop = AskAtom(c, "_NET_WM_DESKTOP");
	xcb_intern_atom_cookie_t askCurrent = AskAtom(c, "_NET_CURRENT_DESKTOP");
	xcb_intern_atom_cookie_t askCount = AskAtom(c, "_NET_NUMBER_OF_DESKTOPS");
	xcb_atom_t desktopAtom = AtomOf(c, askDesktop);
	xcb_atom_t currentAtom = AtomOf(c, askCurrent);
	xcb_atom_t countAtom = AtomOf(c, askCount);
	// Atoms nobody made: no manager with workspaces.
	if (desktopAtom == XCB_ATOM_NONE || currentAtom == XCB_ATOM_NONE)
		return false;
	xcb_get_property_cookie_t askWindow = AskProperty(c, window, desktopAtom, 1);
	xcb_get_property_cookie_t askShown = AskProperty(c, root, currentAtom, 1);
	xcb_get_property_cookie_t askNumber = AskProperty(c, root, countAtom, 1);
	Property windowDesktop = TakeProperty(c, askWindow);
	Property current = TakeProperty(c, askShown);
	Property number = TakeProperty(c, askNumber);
	auto value = [](const Property& p) {
		return p.Is(XCB_ATOM_CARDINAL, 32) ? p.Longs() : nullptr;
	};
	uint32 target = 0;
	if (!WorkspaceToShow(value(windowDesktop), value(current),
			countAtom != XCB_ATOM_NONE ? value(number) : nullptr, &target))
		return false;
	SendClientMessage(c, root, root, currentAtom, {target, time});
	return true;
}

}  // namespace x11
