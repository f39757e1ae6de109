// corvane-dock-ctl: shows or hides the dock running on this display, for key
// bindings. It sends SHOW_DOCK or HIDE_DOCK through the dock's control port.
#include "constants.h"

#include <Message.h>
#include <Messenger.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const char* kSignature = "application/x-vnd.corvane-dock-tev";

int Usage()
{
	fprintf(stderr, "usage: corvane-dock-ctl show|hide\n");
	return 2;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2)
		return Usage();
	int32 what;
	if (strcmp(argv[1], "show") == 0)
		what = SHOW_DOCK;
	else if (strcmp(argv[1], "hide") == 0)
		what = HIDE_DOCK;
	else
		return Usage();

	const char* display = getenv("WAYLAND_DISPLAY");
	if (display == NULL || display[0] == '\0')
		display = getenv("DISPLAY");
	if (display == NULL || display[0] == '\0') {
		fprintf(stderr, "corvane-dock-ctl: DISPLAY is not set\n");
		return 1;
	}
	status_t status;
	BMessenger dock(kSignature, -1, &status);
	BMessage message(what);
	if (status != B_OK || dock.SendMessage(&message) != B_OK) {
		fprintf(stderr, "corvane-dock-ctl: no dock is running on display %s\n", display);
		return 1;
	}
	return 0;
}
