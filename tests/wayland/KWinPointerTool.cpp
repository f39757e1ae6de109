// A pointer for the KWin tests through org_kde_kwin_fake_input, which KWin
// takes for a real one. A program of its own, run as the session's user:
// KWin offers fake input only to clients whose executable it can read.
// Prints "ready" (or an error and status 1), then takes commands on
// standard input, one a line, answering "ok" once KWin has them:
//   move X Y      to that point of the workspace, in logical pixels
//   press B       button B (a Linux input code: 272 the left one) down
//   release B     and up
#include "ClientConnection.h"
#include "fake-input-client-protocol.h"

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>

int main()
{
	org_kde_kwin_fake_input* input = nullptr;
	std::string error;
	auto connection = wltest::ClientConnection::Open(nullptr,
		[&](wl_registry* registry, uint32_t name, const std::string& interface, uint32_t version) {
			// Absolute motion is in version 3.
			if (interface == org_kde_kwin_fake_input_interface.name && version >= 3)
				input = static_cast<org_kde_kwin_fake_input*>(
					wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 3));
		},
		&error);
	if (!connection) {
		fprintf(stderr, "%s\n", error.c_str());
		return 1;
	}
	wl_display* display = connection->Display();
	if (input == nullptr) {
		fprintf(stderr, "KWin offers no fake input (version 3) to this client\n");
		return 1;
	}
	org_kde_kwin_fake_input_authenticate(input, "corvane tests", "the tests' pointer");
	if (wl_display_roundtrip(display) < 0)
		return 1;
	printf("ready\n");
	fflush(stdout);
	std::string line;
	while (std::getline(std::cin, line)) {
		std::istringstream in(line);
		std::string verb;
		int a = 0, b = 0;
		in >> verb >> a >> b;
		if (verb == "move")
			org_kde_kwin_fake_input_pointer_motion_absolute(input, wl_fixed_from_int(a),
				wl_fixed_from_int(b));
		else if (verb == "press" || verb == "release")
			org_kde_kwin_fake_input_button(input, uint32_t(a),
				verb == "press" ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
		if (wl_display_roundtrip(display) < 0)
			return 1;
		printf("ok\n");
		fflush(stdout);
	}
	org_kde_kwin_fake_input_destroy(input);
	return 0;
}
