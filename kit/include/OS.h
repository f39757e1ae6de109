// Kernel kit: thread, team and port numbers, pauses and the clock.
#pragma once

#include "SupportDefs.h"

typedef int32 team_id;
typedef int32 thread_id;
typedef int32 port_id;

// Sleeps the calling thread for `microseconds`, keeping every lock it holds.
void snooze(bigtime_t microseconds);

// Microseconds on a monotonic clock.
bigtime_t system_time();

// The calling thread's number (never 0).
thread_id find_thread(const char* name);
