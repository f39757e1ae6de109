// A virtual pointer for scripts: joins the compositor's seat, moves to the
// point given (in an output of the size given) and stays until standard input
// closes, so that the seat keeps a pointer. Usage: WIDTH HEIGHT X Y
#include "ClientConnection.h"
#include "Protocols.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
	if (argc != 5) {
		fprintf(stderr, "usage: %s WIDTH HEIGHT X Y\n", argv[0]);
		return 2;
	}
	wl_seat* seat = nullptr;
	zwlr_virtual_pointer_manager_v1* manager = nullptr;
	std::string error;
	auto connection = wltest::ClientConnection::Open(nullptr,
		[&](wl_registry* registry, uint32_t name, const std::string& interface, uint32_t) {
			if (interface == wl_seat_interface.name && seat == nullptr)
				seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
			else if (interface == zwlr_virtual_pointer_manager_v1_interface.name)
				manager = static_cast<zwlr_virtual_pointer_manager_v1*>(wl_registry_bind(registry,
					name, &zwlr_virtual_pointer_manager_v1_interface, 1));
		},
		&error);
	if (!connection) {
		fprintf(stderr, "%s\n", error.c_str());
		return 1;
	}
	if (manager == nullptr) {
		fprintf(stderr, "the compositor offers no virtual pointer\n");
		return 1;
	}
	zwlr_virtual_pointer_v1* pointer =
		zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager, seat);
	zwlr_virtual_pointer_v1_motion_absolute(pointer, 1, uint32_t(atoi(argv[3])),
		uint32_t(atoi(argv[4])), uint32_t(atoi(argv[1])), uint32_t(atoi(argv[2])));
	zwlr_virtual_pointer_v1_frame(pointer);
	connection->Roundtrip();
	char buffer[64];
	while (read(0, buffer, sizeof(buffer)) > 0) {
	}
	zwlr_virtual_pointer_v1_destroy(pointer);
	return 0;
}
