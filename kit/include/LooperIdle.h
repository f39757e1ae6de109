// Waiting for the loopers: what tests and benchmarks use to know that the
// kit has finished reacting, instead of sleeping for a time.
#pragma once

#include "SupportDefs.h"

namespace kit {

// Waits until every running looper is idle (queue empty, nothing being
// dispatched), no application is still starting and the desktop has synced
// (desktop::Desktop::Sync: whatever it still held for the loopers has been
// told them), with no looper woken meanwhile. False on time-out, or when the
// desktop cannot sync (its display is lost).
bool WaitForIdle(bigtime_t timeout = 20000000);
// Waits until a BApplication has begun its Run loop (since the last desktop
// was installed), so that a test driving an application on another thread
// knows it exists.
bool WaitForRunning(bigtime_t timeout = 20000000);

}  // namespace kit
