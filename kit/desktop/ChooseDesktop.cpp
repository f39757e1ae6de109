// The process's default desktop when both real ones are linked, chosen as
// GTK and Qt choose: a Wayland session (WAYLAND_DISPLAY set, a compositor
// there) runs on Wayland, anything else on X11.
//
// A Wayland compositor without the layer shell or foreign-toplevel
// management (GNOME, or KDE without it) is an error, not a reason to fall
// back to X11: through XWayland the dock would see only the applications
// that happen to run on X, a wrong picture of the desktop.
#include "Text.h"
#include "WaylandDesktop.h"
#include "X11Desktop.h"

#include <cstdio>
#include <cstdlib>

std::unique_ptr<desktop::Desktop> desktop::CreateDefaultDesktop()
{
	std::string error;
	const char* session = getenv("WAYLAND_DISPLAY");
	if (session != nullptr && session[0] != '\0') {
		std::vector<std::string> missing;
		std::unique_ptr<wayland::WaylandDesktop> desktop =
			wayland::WaylandDesktop::Open(nullptr, {}, &error, &missing);
		if (desktop)
			return desktop;
		if (!missing.empty()) {
			std::string list = desktop::JoinNames(missing);
			fprintf(stderr,
				"%s: the Wayland compositor on %s does not offer %s; the dock runs on "
				"compositors with the wlroots layer shell and foreign-toplevel management "
				"(sway, Hyprland, labwc, Wayfire, river, niri)\n",
				program_invocation_short_name, session, list.c_str());
			exit(1);
		}
		// No compositor answers there: a stale variable, so X11 as before.
	}
	std::unique_ptr<x11::X11Desktop> desktop = x11::X11Desktop::Open(nullptr, {}, &error);
	if (!desktop) {
		fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
		return nullptr;
	}
	return desktop;
}
