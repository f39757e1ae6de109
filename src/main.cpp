// The program: --help and --version answer without a display, as a user
// trying the command out expects; any other argument is ignored and the dock
// starts.
#include "DockApp.h"

#include <cstdio>
#include <cstring>

#ifndef CORVANE_DOCK_VERSION
#error "the build defines CORVANE_DOCK_VERSION"
#endif

namespace {

const char kUsage[] =
	"usage: corvane-dock [--help | --version]\n"
	"\n"
	"Shows a bar of the running applications at the bottom of the screen on the\n"
	"X display named by DISPLAY. It takes no other options and reads no settings.\n"
	"\n"
	"  --help     print this help and exit\n"
	"  --version  print the version and exit\n"
	"\n"
	"corvane-dock-ctl show|hide slides the running dock in or away.\n";

const char kVersion[] = "corvane-dock " CORVANE_DOCK_VERSION "\n";

// A write that fails (a full disk, a closed descriptor) must not look like
// success to a script.
int Print(const char* text)
{
	if (fputs(text, stdout) == EOF || fflush(stdout) == EOF) {
		fprintf(stderr, "corvane-dock: cannot write to standard output\n");
		return 1;
	}
	return 0;
}

}  // namespace

int
main(int argc, char** argv)
{
	for (int i = 1; i < argc; i++) {
		if (strcmp(argv[i], "--help") == 0)
			return Print(kUsage);
		if (strcmp(argv[i], "--version") == 0)
			return Print(kVersion);
	}
	new DockApp();
	be_app->Run();
	delete be_app;
	return 0;
}
