// corvane-dock-ctl: shows or hides the dock running on this display or puts
// it in keyboard mode, for key bindings, or waits until it has caught up, for
// scripts and tests. It sends the command's message (kCommands) through the
// dock's control port and succeeds only when the dock answers that it has
// done it.
#include "constants.h"

#include "app/ControlClient.h"
#include "app/ControlSocketPath.h"

#include <Message.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Turns one command word into a message for a running dock and the outcome into an exit status.
// The argument is checked before the environment, so a bad word exits with 2 even when no display
// is set. The socket path is then derived from this signature and the display name, and the status
// of the send picks the line for standard error.
const char* kSignature = "application/x-vnd.corvane-dock-tev";

// main accepts whatever is listed here, but kUsage spells the commands out separately, so a new
// row needs its text there too.
const struct Command {
	const char* name;
	int32 what;
} kCommands[] = {
	{"show", SHOW_DOCK},
	{"hide", HIDE_DOCK},
	{"focus", FOCUS_DOCK},
	{"sync", kit::kControlSync},
};

const char* kUsage =
	"usage: corvane-dock-ctl show|hide|focus|sync\n"
	"\n"
	"Slides the corvane-dock running on this display in (show) or away (hide),\n"
	"puts it in keyboard mode (focus), or waits until it has handled everything\n"
	"it was sent and its display has caught up (sync). The display is\n"
	"$WAYLAND_DISPLAY when set, else $DISPLAY.\n"
	"\n"
	"Keyboard mode: the bar slides in and takes the keyboard; Left and Right\n"
	"move along the icons, Return brings the application to the front, Up opens\n"
	"its window list (Up and Down move among the windows, Return brings one to\n"
	"the front, Left or Escape go back to the icons), and Escape gives the\n"
	"keyboard back. Bind it to a key in the window manager or compositor:\n"
	"  openbox (rc.xml, in <keyboard>):\n"
	"    <keybind key=\"W-d\"><action name=\"Execute\">\n"
	"      <command>corvane-dock-ctl focus</command></action></keybind>\n"
	"  xfwm4:\n"
	"    xfconf-query -c xfce4-keyboard-shortcuts -n -t string \\\n"
	"      -p '/commands/custom/<Super>d' -s 'corvane-dock-ctl focus'\n"
	"  sway (config):\n"
	"    bindsym $mod+d exec corvane-dock-ctl focus\n"
	"\n"
	"Exit status: 0 when the dock has done it, 1 when no dock answered or it\n"
	"could not (the reason goes to standard error: for focus, another program\n"
	"may hold the keyboard), 2 on a bad argument.\n";

int Usage()
{
	fputs(kUsage, stderr);
	return 2;
}

}  // namespace

int main(int argc, char** argv)
{
	// Help that was asked for goes to standard output with status 0; Usage() prints the same text
	// to standard error and returns 2.
	if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
		fputs(kUsage, stdout);
		return 0;
	}
	if (argc != 2)
		return Usage();
	const Command* command = NULL;
	// Iterates by reference so that the pointer kept refers to the static table and stays valid
	// after the loop.
	for (const Command& c : kCommands)
		if (strcmp(argv[1], c.name) == 0)
			command = &c;
	if (command == NULL)
		return Usage();
	int32 what = command->what;

	// An empty variable counts as unset: WAYLAND_DISPLAY="" with DISPLAY=":0" gives ":0". When
	// both are filled, the Wayland one wins.
	const char* display = getenv("WAYLAND_DISPLAY");
	if (display == NULL || display[0] == '\0')
		display = getenv("DISPLAY");
	if (display == NULL || display[0] == '\0') {
		fprintf(stderr, "corvane-dock-ctl: neither WAYLAND_DISPLAY nor DISPLAY is set\n");
		return 1;
	}
	std::string path, reason;
	if (!kit::ControlSocketPath(kSignature, display, &path, &reason)) {
		fprintf(stderr, "corvane-dock-ctl: no dock is running on display %s (%s)\n", display,
			reason.c_str());
		return 1;
	}
	BMessage message(what);
	// Tells the two B_TIMED_OUT outcomes apart below, which the status alone cannot do. The branch
	// that also tests this flag has to come before the plain timeout, or it would never be
	// reached.
	bool answered = false;
	status_t status = kit::SendToControlSocket(path, message, &reason, &answered);
	if (status == B_OK)
		return 0;
	if (status == B_BAD_PORT_ID)
		fprintf(stderr, "corvane-dock-ctl: no dock is running on display %s\n", display);
	else if (status == B_TIMED_OUT && answered)
		fprintf(stderr, "corvane-dock-ctl: the dock on display %s was too busy to do it in time; "
			"it was not done and will not be\n", display);
	else if (status == B_TIMED_OUT)
		fprintf(stderr, "corvane-dock-ctl: the dock on display %s did not answer within %d s "
			"(%s); it will not do it later\n", display, kit::kAnswerTimeoutMs / 1000,
			reason.c_str());
	else
		fprintf(stderr, "corvane-dock-ctl: the dock on display %s did not act: %s\n", display,
			reason.c_str());
	return 1;
}
