// A wl_shm buffer of ours, reused until its size changes. The loop thread's.
#pragma once

#include "Protocols.h"
#include "SupportDefs.h"

#include <cstddef>

namespace wayland {

struct Buffer {
	wl_buffer* buffer = nullptr;
	uint32* pixels = nullptr;
	size_t bytes = 0;
	int32 width = 0, height = 0;
	bool busy = false;   // the compositor holds it
};

// A buffer of width x height ARGB pixels in a memfd; false (and `buffer`
// untouched) when no memory could be had.
bool MakeBuffer(wl_shm* shm, int32 width, int32 height, Buffer* buffer);
void FreeBuffer(Buffer* buffer);

}  // namespace wayland
