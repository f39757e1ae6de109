// Lists the globals the compositor offers this client, one "NAME VERSION"
// a line, then "end". A compositor that grants interfaces per client (KWin)
// decides from the probe's own executable, which is why it is a program of
// its own and not a connection from the test. Usage: no arguments.
#include <wayland-client.h>

#include <cstdio>

namespace {

void Global(void*, wl_registry*, uint32_t, const char* interface, uint32_t version)
{
	printf("%s %u\n", interface, version);
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kListener = {Global, GlobalRemove};

}  // namespace

int main()
{
	wl_display* display = wl_display_connect(nullptr);
	if (display == nullptr) {
		fprintf(stderr, "no Wayland display\n");
		return 1;
	}
	wl_registry* registry = wl_display_get_registry(display);
	wl_registry_add_listener(registry, &kListener, nullptr);
	int ok = wl_display_roundtrip(display);
	wl_registry_destroy(registry);
	wl_display_disconnect(display);
	if (ok < 0) {
		fprintf(stderr, "the display failed\n");
		return 1;
	}
	printf("end\n");
	return 0;
}
