// Copies a window's part of the accessible tree, on the window's thread
// under its lock. A hidden bar stays (showing nothing) to come back; a
// hidden popup or menu is gone, as it is for the user.
#pragma once

#include "AccessibleNode.h"

class BWindow;

namespace kit {

// `id` names the window's node; `scale` is screen pixels per kit pixel.
WindowSnapshot CaptureWindow(const BWindow* window, uint64 id,
	std::weak_ptr<LooperPort> port, int32 scale);

}  // namespace kit
