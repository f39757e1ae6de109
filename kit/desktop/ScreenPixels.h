// Screen pixels in units `scale` times as large (Desktop::Scale): the kit's
// pixels on one side of the seam, a compositor's logical pixels on the other.
#pragma once

#include "Rect.h"

namespace desktop {

// The whole units a frame in screen pixels covers, its edges floored (right
// and bottom inclusive); at scale 1 the frame itself.
BRect FromScreenPixels(BRect frame, int32 scale);

}  // namespace desktop
