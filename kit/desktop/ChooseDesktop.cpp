// The process's default desktop when both real ones are linked, chosen as
// GTK and Qt choose: a Wayland session (WAYLAND_DISPLAY set, a compositor
// there) runs on Wayland, anything else on X11. A WAYLAND_DISPLAY whose
// socket is not there yet, or refuses, is waited for a few seconds, as an
// autostart can run before its compositor listens.
//
// Unless the X display answers first: with no compositor at WAYLAND_DISPLAY
// and a reachable DISPLAY, the variable is a stale one in an X session, and
// waiting would only delay the start. A Wayland session's own Xwayland comes
// after its compositor listens (it is one of its clients, and KWin and sway
// make their X sockets after their Wayland one), so there DISPLAY answering
// means the compositor is up and we never get here.
//
// A Wayland compositor without the layer shell or a window list we read
// (GNOME, or KWin that does not trust us with its list) is an error, not a
// reason to fall back to X11: through XWayland the dock would see only the
// applications that happen to run on X, a wrong picture of the desktop.
#include "Display.h"
#include "Text.h"
#include "WaylandDesktop.h"
#include "X11Desktop.h"

#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>

// How long a session's autostart may run us ahead of its compositor.
const int kSocketWaitMs = 5000;

namespace {

// KWin keeps its window list for programs it trusts: say what it trusts.
void SayWhatKWinNeeds(const char* session)
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	path[length > 0 ? length : 0] = '\0';
	fprintf(stderr,
		"%s: KWin on %s offers its window list (org_kde_plasma_window_management) only to a "
		"program whose desktop entry lists it under X-KDE-Wayland-Interfaces with Exec=%s; "
		"install the dock's desktop entry (corvane-dock.desktop, into share/applications or "
		"~/.local/share/applications) or run the installed dock\n",
		program_invocation_short_name, session, path);
}

void SayWhatIsMissing(const char* session, const std::vector<std::string>& missing)
{
	if (std::find(missing.begin(), missing.end(), "org_kde_plasma_window_management")
		!= missing.end()) {
		SayWhatKWinNeeds(session);
		return;
	}
	std::string list = desktop::JoinNames(missing);
	fprintf(stderr,
		"%s: the Wayland compositor on %s does not offer %s; the dock runs on compositors "
		"with the wlroots layer shell and a window list, wlroots' foreign-toplevel management "
		"or KDE Plasma's window management (tested on sway and KWin; others offering the same "
		"protocols should work); GNOME offers neither without a shell extension\n",
		program_invocation_short_name, session, list.c_str());
}

bool IsSet(const char* variable)
{
	const char* value = getenv(variable);
	return value != nullptr && value[0] != '\0';
}

std::string DidNotCome(const char* session, const std::string& path)
{
	std::string why = path.empty() ? "XDG_RUNTIME_DIR is not set"
		: access(path.c_str(), F_OK) == 0 ? path + " refuses connections"
										  : "no socket " + path;
	return "the Wayland display " + std::string(session) + " did not come (" + why + " after "
		+ std::to_string(kSocketWaitMs / 1000) + " s)";
}

}  // namespace

std::unique_ptr<desktop::Desktop> desktop::CreateDefaultDesktop()
{
	std::string error, waylandError;
	const char* session = getenv("WAYLAND_DISPLAY");
	if (session != nullptr && session[0] != '\0') {
		std::string path = wayland::Display::SocketPath(session);
		if (!wayland::Display::Accepting(path) && IsSet("DISPLAY")) {
			if (std::unique_ptr<x11::X11Desktop> x = x11::X11Desktop::Open(nullptr, {}, &error))
				return x;
		}
		if (!wayland::Display::WaitForCompositor(path, kSocketWaitMs)) {
			waylandError = DidNotCome(session, path);
		} else {
			std::vector<std::string> missing;
			std::unique_ptr<wayland::WaylandDesktop> desktop =
				wayland::WaylandDesktop::Open(nullptr, {}, &error, &missing);
			if (desktop)
				return desktop;
			if (!missing.empty()) {
				SayWhatIsMissing(session, missing);
				exit(1);
			}
			waylandError = error;
		}
		// No compositor answers there: a stale variable, so X11 as before.
	}
	std::unique_ptr<x11::X11Desktop> desktop = x11::X11Desktop::Open(nullptr, {}, &error);
	if (!desktop) {
		if (!waylandError.empty())
			error = waylandError + ", and " + error;
		fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
		return nullptr;
	}
	return desktop;
}
