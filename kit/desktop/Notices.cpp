// The notices a real desktop tells the kit (see Notices.h).
#include "Notices.h"

#include "app/StandardErrorRelay.h"

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace desktop {

void Notices::SetScreenSink(ScreenSink* sink)
{
	std::lock_guard<std::mutex> delivering(mutex);
	screenSink = sink;
}

void Notices::SetRosterSink(RosterSink* sink)
{
	std::lock_guard<std::mutex> delivering(mutex);
	rosterSink = sink;
}

void Notices::ScreenKnown(BRect frame)
{
	toldScreen = frame;
}

void Notices::Screen(BRect frame)
{
	if (frame == toldScreen)
		return;
	// Recorded even when no sink is set, so a sink installed later hears nothing of this frame
	// until a different one comes.
	toldScreen = frame;
	std::lock_guard<std::mutex> delivering(mutex);
	if (screenSink != nullptr)
		screenSink->MainScreenChanged(frame);
}

void Notices::TellRoster(const Delivery& d)
{
	// Tell already holds the mutex here; locking it again would deadlock, since std::mutex is not
	// recursive.
	if (rosterSink == nullptr)
		return;
	if (d.kind == Delivery::kLaunched)
		rosterSink->AppLaunched(d.team, d.signature);
	else if (d.kind == Delivery::kQuit)
		rosterSink->AppQuit(d.team, d.signature);
	else
		rosterSink->AppActivated(d.team, d.signature);
}

void DisplayLost(const std::function<void()>& lost, const std::string& display)
{
	// A handler that returns leaves the process running.
	if (lost) {
		lost();
		return;
	}
	// _exit skips the flushing of stdio buffers, so text still waiting in stdout is written out
	// first.
	fflush(stdout);
	fprintf(stderr, "%s: lost the connection to the %s\n", program_invocation_short_name,
		display.c_str());
	kit::FlushStandardError();
	_exit(1);
}

}  // namespace desktop
