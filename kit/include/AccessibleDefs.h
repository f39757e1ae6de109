// What a window or a view is to a screen reader. A view or window left at
// B_ACCESSIBLE_NONE is not in the accessible tree: its children with a role
// take its place, so layout-only views add no levels.
#pragma once

enum accessible_role {
	B_ACCESSIBLE_NONE = 0,
	B_ACCESSIBLE_FRAME,
	B_ACCESSIBLE_TOOL_BAR,
	B_ACCESSIBLE_PUSH_BUTTON,
	B_ACCESSIBLE_MENU,
	B_ACCESSIBLE_MENU_ITEM,
	B_ACCESSIBLE_LABEL,
};

// Sent to a push button's MessageReceived when a screen reader asks it to
// take the focus (AT-SPI's GrabFocus). The view decides how: a window that
// never takes the focus may have to ask for the keyboard first. Ignored by
// default.
enum : unsigned int { B_ACCESSIBLE_FOCUS_REQUESTED = '_AFR' };
