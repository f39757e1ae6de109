// Constants of windows and views.
#pragma once

#include "SupportDefs.h"

enum window_type {
	B_TITLED_WINDOW = 1,
	B_BORDERED_WINDOW = 20,   // a thin border, no title tab
};

enum window_feel {
	B_NORMAL_WINDOW_FEEL = 0,
	B_FLOATING_ALL_WINDOW_FEEL = 6,   // above every application's windows
};

// window flags
enum : uint32 {
	B_NOT_MOVABLE = 0x00000001,
	B_NOT_RESIZABLE = 0x00000002,
	B_NOT_CLOSABLE = 0x00000020,
	B_NO_WORKSPACE_ACTIVATION = 0x00000100,
	B_AVOID_FOCUS = 0x00002000,
};

enum : uint32 {
	B_CURRENT_WORKSPACE = 0,
};

// view resizing modes
enum : uint32 {
	B_FOLLOW_NONE = 0,
	B_FOLLOW_LEFT = 0x0202,
	B_FOLLOW_TOP = 0x2020,
	B_FOLLOW_ALL_SIDES = 0x1212,
};

// view flags
enum : uint32 {
	B_WILL_DRAW = 0x20000000,
};

// event masks
enum : uint32 {
	B_POINTER_EVENTS = 0x00000001,
};

// pointer transit codes
enum : uint32 {
	B_ENTERED_VIEW = 0,
	B_INSIDE_VIEW = 1,
	B_EXITED_VIEW = 2,
	B_OUTSIDE_VIEW = 3,
};

// The bytes of the keys that type no character, as KeyDown gets them.
enum : uchar {
	B_TAB = 0x09,
	B_ENTER = 0x0a,
	B_ESCAPE = 0x1b,
	B_LEFT_ARROW = 0x1c,
	B_RIGHT_ARROW = 0x1d,
	B_UP_ARROW = 0x1e,
	B_DOWN_ARROW = 0x1f,
};

// modifier keys held, in B_KEY_DOWN's "modifiers"
enum : uint32 {
	B_SHIFT_KEY = 0x00000001,
};

enum icon_size {
	B_MINI_ICON = 16,
	B_LARGE_ICON = 32,
};
