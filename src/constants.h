// Message codes and controller states shared by every part of the dock.
#pragma once

#include <SupportDefs.h>

// Message codes. RESET_DOCK_ITEM and SHOW_TITLE are reserved: nothing posts
// or handles them.
const int32 SHOW_DOCK = 100;
const int32 HIDE_DOCK = 101;
const int32 SHOW_POPUP = 102;
const int32 HIDE_POPUP = 103;
const int32 SHOW_WINDOW = 104;
const int32 SHOW_TEAM = 105;
const int32 RESET_DOCK_ITEM = 106;
const int32 SHOW_TITLE = 107;
const int32 HIDE_TITLE = 108;
// Keyboard mode: FOCUS_DOCK asks for it (corvane-dock-ctl focus); the bar
// sends POPUP_FOCUS ("delta": -1 up, 1 down, 0 the row nearest the icon) and
// POPUP_INVOKE through the application to the popup, which answers
// LEFT_POPUP when it is not shown; END_KEYBOARD_MODE asks the bar to give
// the keyboard back.
const int32 FOCUS_DOCK = 109;
const int32 POPUP_FOCUS = 110;
const int32 POPUP_INVOKE = 111;
const int32 LEFT_POPUP = 112;
const int32 END_KEYBOARD_MODE = 113;
const int32 ADD_TEAM = 137;
const int32 REMOVE_TEAM = 138;

// Values of DockApp::status. STATE_HIDDEN is reserved: whether the bar is up
// is the dock window's own business (IsHidden).
const int32 STATE_HIDDEN = 116;
const int32 STATE_SHOWING = 117;
const int32 STATE_SHOWING_POPUP = 118;
