// Watches the first output through screencopy, one capture per frame the
// compositor shows with something changed, and prints for each the longest
// run of the border colour on row ROW ("frame WIDTH"), so that a test can
// count the widths an animation shows. Runs until killed. Usage: ROW
#include "Protocols.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Compared with the low 24 bits of a pixel, so the top byte of a 32-bit pixel makes no difference
// to a match.
const uint32_t kBorder = 0x505050;

// Global fills these three during the first roundtrip. One that stays null was not announced, and
// main gives up before it captures anything.
wl_shm* shm = nullptr;
wl_output* output = nullptr;
zwlr_screencopy_manager_v1* manager = nullptr;

// One Capture serves all the frames main asks for: the buffer, its mapping and `first` carry over
// from frame to frame, while `done` and `failed` are cleared before each.
struct Capture {
	int row = 0;
	wl_buffer* buffer = nullptr;
	uint32_t* pixels = nullptr;
	uint32_t width = 0, height = 0, stride = 0, format = 0;
	size_t bytes = 0;
	bool yInvert = false;
	bool first = true;
	bool done = false;   // this frame is ready or has failed
	bool failed = false;
};

// The first shm and the first output announced are kept. The manager is bound at no more than
// version 3, the last whose events kFrame handles, and no higher than the compositor offers, which
// would be a protocol error.
void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t version)
{
	if (strcmp(interface, wl_shm_interface.name) == 0 && shm == nullptr)
		shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
	else if (strcmp(interface, wl_output_interface.name) == 0 && output == nullptr)
		output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
	else if (strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0)
		manager = static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(registry, name,
			&zwlr_screencopy_manager_v1_interface, version < 3 ? version : 3));
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistry = {Global, GlobalRemove};

bool MakeBuffer(Capture* c)
{
	if (c->buffer != nullptr)
		return true;
	// Widened before multiplying, so the product is not cut to 32 bits: a stride of 5120 and 720
	// rows give 3686400 bytes.
	c->bytes = size_t(c->stride) * c->height;
	int fd = memfd_create("frame-tool", MFD_CLOEXEC);
	if (fd < 0 || ftruncate(fd, off_t(c->bytes)) != 0)
		return false;
	void* data = mmap(nullptr, c->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
	if (data == MAP_FAILED)
		return false;
	wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int32_t(c->bytes));
	c->buffer = wl_shm_pool_create_buffer(pool, 0, int32_t(c->width), int32_t(c->height),
		int32_t(c->stride), c->format);
	// The buffer keeps the pool's memory alive, and the mapping outlasts the descriptor, so both
	// can go here.
	wl_shm_pool_destroy(pool);
	close(fd);
	c->pixels = static_cast<uint32_t*>(data);
	return true;
}

void Copy(zwlr_screencopy_frame_v1* frame, Capture* c)
{
	// No copy is requested in this case, so no ready or failed event would follow: `done` has to
	// be set here or main would wait forever.
	if (!MakeBuffer(c)) {
		c->failed = c->done = true;
		return;
	}
	// The first at once, then each one when the screen has changed.
	if (c->first || zwlr_screencopy_frame_v1_get_version(frame) < 2)
		zwlr_screencopy_frame_v1_copy(frame, c->buffer);
	else
		zwlr_screencopy_frame_v1_copy_with_damage(frame, c->buffer);
}

// Before version 3 this event is the whole offer, so the copy is requested here. From version 3 on
// it only records the layout, and BufferDone requests the copy.
void Buffer(void* data, zwlr_screencopy_frame_v1* frame, uint32_t format, uint32_t width,
	uint32_t height, uint32_t stride)
{
	auto* c = static_cast<Capture*>(data);
	c->format = format;
	c->width = width;
	c->height = height;
	c->stride = stride;
	if (zwlr_screencopy_frame_v1_get_version(frame) < 3)
		Copy(frame, c);
}

void BufferDone(void* data, zwlr_screencopy_frame_v1* frame)
{
	Copy(frame, static_cast<Capture*>(data));
}

void Flags(void* data, zwlr_screencopy_frame_v1*, uint32_t flags)
{
	static_cast<Capture*>(data)->yInvert = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
}

void Ready(void* data, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t)
{
	auto* c = static_cast<Capture*>(data);
	int y = c->yInvert ? int(c->height) - 1 - c->row : c->row;
	int best = 0;
	if (y >= 0 && y < int(c->height)) {
		// The stride is in bytes and the pointer steps by 4-byte pixels.
		const uint32_t* row = c->pixels + size_t(y) * (c->stride / 4);
		for (uint32_t x = 0; x < c->width;) {
			uint32_t run = 0;
			while (x < c->width && (row[x] & 0xffffff) == kBorder) {
				run++;
				x++;
			}
			best = int(run) > best ? int(run) : best;
			// Steps over a pixel only when it began no run; after a run, x is already past it.
			// Border, border, other, border gives runs of 2, 0 and 1, so 2 is printed.
			x += run == 0;
		}
	}
	printf("frame %d\n", best);
	// Output to a pipe is held back in a block buffer, so without this the reader would get the
	// frames late.
	fflush(stdout);
	c->first = false;
	c->done = true;
}

void Failed(void* data, zwlr_screencopy_frame_v1*)
{
	auto* c = static_cast<Capture*>(data);
	c->failed = c->done = true;
}

void Damage(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void Dmabuf(void*, zwlr_screencopy_frame_v1*, uint32_t, uint32_t, uint32_t) {}

// The order is that of the protocol's events. The empty handlers are needed too, since libwayland
// aborts on an event whose handler is null.
const zwlr_screencopy_frame_v1_listener kFrame = {Buffer, Flags, Ready, Failed, Damage, Dmabuf,
	BufferDone};

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s ROW\n", argv[0]);
		return 2;
	}
	wl_display* display = wl_display_connect(nullptr);
	if (display == nullptr) {
		fprintf(stderr, "frame tool: no Wayland display\n");
		return 1;
	}
	wl_registry* registry = wl_display_get_registry(display);
	wl_registry_add_listener(registry, &kRegistry, nullptr);
	wl_display_roundtrip(display);
	if (shm == nullptr || output == nullptr || manager == nullptr) {
		fprintf(stderr, "frame tool: no screencopy here\n");
		return 1;
	}
	Capture capture;
	capture.row = atoi(argv[1]);
	// Failures add up over the whole run, as a good frame does not reset the count; the hundredth
	// ends the tool.
	for (int failures = 0; failures < 100;) {
		zwlr_screencopy_frame_v1* frame = zwlr_screencopy_manager_v1_capture_output(manager, 0,
			output);
		capture.done = capture.failed = false;
		// Events are delivered only inside the dispatch below, so a listener added after the
		// request misses none.
		zwlr_screencopy_frame_v1_add_listener(frame, &kFrame, &capture);
		while (!capture.done)
			if (wl_display_dispatch(display) < 0)
				return 1;
		zwlr_screencopy_frame_v1_destroy(frame);
		failures += capture.failed;
	}
	fprintf(stderr, "frame tool: screencopy keeps failing\n");
	return 1;
}
