// The idle registry behind kit::WaitForIdle and kit::WaitForRunning: how
// many loopers have work and how many applications are still starting. Any
// thread may call these; its mutex is a leaf under a queue's or a lock's.
#pragma once

#include "SupportDefs.h"

namespace kit {

void IdleAdd(int32 delta);        // busy loopers
void StartingAdd(int32 delta);    // applications still in their constructor
void RunStarted(bool started);    // an application's loop began (true) or the desktop changed (false)

}  // namespace kit
