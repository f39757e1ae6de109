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
const int32 ADD_TEAM = 137;
const int32 REMOVE_TEAM = 138;

// Values of DockApp::status. STATE_HIDDEN is reserved: whether the bar is up
// is the dock window's own business (IsHidden).
const int32 STATE_HIDDEN = 116;
const int32 STATE_SHOWING = 117;
const int32 STATE_SHOWING_POPUP = 118;
