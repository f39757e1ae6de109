// Shared-memory buffers: a memfd mapped here and handed to the compositor.
#include "ShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>

namespace wayland {

bool MakeBuffer(wl_shm* shm, int32 width, int32 height, Buffer* buffer)
{
	// Widened before multiplying, so the product is not computed in int32. At 4 bytes a pixel,
	// 1920 x 1080 takes 8294400 bytes.
	size_t bytes = size_t(width) * size_t(height) * 4;
	int fd = memfd_create("corvane-dock-frame", MFD_CLOEXEC);
	if (fd < 0)
		return false;
	if (ftruncate(fd, off_t(bytes)) != 0) {
		close(fd);
		return false;
	}
	void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (data == MAP_FAILED) {
		close(fd);
		return false;
	}
	wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32(bytes));
	buffer->buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4,
		WL_SHM_FORMAT_ARGB8888);
	// The buffer keeps the pool's memory alive, and our mapping outlasts the descriptor, so
	// neither is needed from here on.
	wl_shm_pool_destroy(pool);
	close(fd);
	buffer->pixels = static_cast<uint32*>(data);
	buffer->bytes = bytes;
	buffer->width = width;
	buffer->height = height;
	buffer->busy = false;
	return true;
}

// Takes an empty Buffer too, and leaves one behind, so a second call does nothing.
void FreeBuffer(Buffer* buffer)
{
	if (buffer->buffer != nullptr)
		wl_buffer_destroy(buffer->buffer);
	if (buffer->pixels != nullptr)
		munmap(buffer->pixels, buffer->bytes);
	*buffer = Buffer();
}

}  // namespace wayland
