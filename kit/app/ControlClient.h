// The sending end of a control socket: what corvane-dock-ctl and a
// BMessenger for another process's signature use.
#pragma once

#include "ControlFrame.h"

#include <string>

namespace kit {

// Connects to `path`, sends one message with its deadline, and waits up to
// kAnswerTimeoutMs for the answer. B_OK only when the application has
// handled it; B_BAD_PORT_ID when nothing listens there; B_TIMED_OUT without
// an answer in time, or when the application could not act in time (and so
// never will); otherwise the port's refusal or B_ERROR, with `reason`
// saying why. `answered`, when given, tells whether the port answered at
// all: a B_TIMED_OUT the port gave (too busy to act in time) is not one of
// a port that said nothing. Blocks the calling thread, never longer than
// the time-out.
status_t SendToControlSocket(const std::string& path, const BMessage& message,
	std::string* reason = NULL, bool* answered = NULL);

}  // namespace kit
