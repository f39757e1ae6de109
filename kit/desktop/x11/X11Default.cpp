// The X11 desktop as the process's default, for programs that run on X11
// alone. In a file of its own so that a program choosing between desktops
// (kit/desktop/ChooseDesktop.cpp) can link the X11 desktop without it.
#include "X11Desktop.h"

#include <cstdio>

std::unique_ptr<desktop::Desktop> desktop::CreateDefaultDesktop()
{
	std::string error;
	std::unique_ptr<x11::X11Desktop> desktop = x11::X11Desktop::Open(nullptr, {}, &error);
	if (!desktop) {
		fprintf(stderr, "%s: %s\n", program_invocation_short_name, error.c_str());
		return nullptr;
	}
	return desktop;
}
