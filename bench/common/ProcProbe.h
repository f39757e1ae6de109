// What the benchmarks read about a process from /proc: its CPU time, its
// context switches (every thread's) and its resident memory. One reader for
// every bench, so that the X11 and Wayland figures count the same things.
//
// A process that has gone, or a file that cannot be read or parsed, gives -1
// (never an exception), so a figure comes out as visibly wrong, not as a
// crash in the middle of a run.
#pragma once

#include <sys/types.h>

namespace procprobe {

// User + system CPU of the process (all its threads), in milliseconds.
double CpuMs(pid_t pid);
// Voluntary and involuntary context switches of every thread of the process.
long ContextSwitches(pid_t pid);
// Resident set size (VmRSS), in KiB.
long RssKib(pid_t pid);

}  // namespace procprobe
