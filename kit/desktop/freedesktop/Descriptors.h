// Whether the process has file descriptors to spare for a lookup of icons
// and desktop entries.
//
// A lookup opens files, and GLib aborts the whole process when it finds
// none free for a wake-up pipe it makes on first use; so what GLib needs is
// set up at start (AppIcons), and a lookup while none are free is not made
// at all: the icon falls back to the generic one, nothing is cached, and the
// next lookup tries again. Any thread.
#pragma once

namespace freedesktop {

// How many one lookup may hold at once: an index or desktop file, an image,
// a folder GLib reads, and one to spare for the rest of the program.
const int kLookupDescriptors = 4;

// True when `count` more descriptors can be opened now. The first time it is
// false the process says so once on standard error, with its limit.
bool DescriptorsFree(int count = kLookupDescriptors);

// How many times DescriptorsFree has been false: a miss made while this
// moved proves nothing and is not to be cached.
unsigned long Shortfalls();

}  // namespace freedesktop
