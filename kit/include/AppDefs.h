// Message codes of the platform itself.
#pragma once

#include "SupportDefs.h"

enum : uint32 {
	B_QUIT_REQUESTED = '_QRQ',
	B_SOME_APP_LAUNCHED = 'BRAS',
	B_SOME_APP_QUIT = 'BRAQ',
	B_SOME_APP_ACTIVATED = 'BRAW',
	B_MOUSE_MOVED = '_MMV',
	B_MOUSE_DOWN = '_MDN',
	B_MOUSE_UP = '_MUP',
	B_KEY_DOWN = '_KYD',   // to the focus view: "bytes" (string), "modifiers" (int32)
	B_WINDOW_ACTIVATED = '_ACT',
	B_READY_TO_RUN = '_RTR',
	B_SCREEN_CHANGED = '_SCH',   // to the application: "frame", the main screen's new frame
	B_MESSAGE_NOT_UNDERSTOOD = '_NUN',
};
