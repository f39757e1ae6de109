// A virtual pointer for scripts: joins the compositor's seat, moves to the
// point given (in an output of the size given) and stays until standard input
// closes, so that the seat keeps a pointer. Usage: WIDTH HEIGHT X Y
#include "Protocols.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

wl_seat* seat = nullptr;
zwlr_virtual_pointer_manager_v1* manager = nullptr;

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
	if (strcmp(interface, wl_seat_interface.name) == 0 && seat == nullptr)
		seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
	else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
		manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
			wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener = {Global, GlobalRemove};

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 5) {
		fprintf(stderr, "usage: %s WIDTH HEIGHT X Y\n", argv[0]);
		return 2;
	}
	wl_display* display = wl_display_connect(nullptr);
	if (display == nullptr) {
		fprintf(stderr, "no Wayland display\n");
		return 1;
	}
	wl_registry* registry = wl_display_get_registry(display);
	wl_registry_add_listener(registry, &kListener, nullptr);
	wl_display_roundtrip(display);
	if (manager == nullptr) {
		fprintf(stderr, "the compositor offers no virtual pointer\n");
		return 1;
	}
	zwlr_virtual_pointer_v1* pointer =
		zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
	zwlr_virtual_pointer_v1_motion_absolute(pointer, 1, uint32_t(atoi(argv[3])),
		uint32_t(atoi(argv[4])), uint32_t(atoi(argv[1])), uint32_t(atoi(argv[2])));
	zwlr_virtual_pointer_v1_frame(pointer);
	wl_display_roundtrip(display);
	char buffer[64];
	while (read(0, buffer, sizeof(buffer)) > 0) {
	}
	zwlr_virtual_pointer_v1_destroy(pointer);
	wl_display_roundtrip(display);
	wl_display_disconnect(display);
	return 0;
}
