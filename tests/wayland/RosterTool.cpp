// The Wayland desktop's roster in a process of its own, for compositors that
// grant the window list per client (KWin reads a client's executable, which
// it cannot for a test running as root). Prints "launched|quit|activated
// TEAM SIGNATURE" as the roster tells them, and takes commands on standard
// input, one a line:
//   list        "team TEAM SIGNATURE FLAGS" per team, each followed by its
//               "window TOKEN MINIMISED KIND TITLE" lines, then "end"
//   front TOKEN BringWindowToFront
//   team TEAM   BringTeamToFront
//   icon TEAM   "icon WIDTH HEIGHT PIXEL": the team's icon and its centre
//               pixel (hex, straight alpha), or "icon none"
// It prints "ready" once the desktop is open; an error and status 1 if not.
#include "WaylandDesktop.h"

#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>

namespace {

std::mutex outputLock;

void Say(const std::string& line)
{
	std::lock_guard<std::mutex> guard(outputLock);
	fputs((line + "\n").c_str(), stdout);
	fflush(stdout);
}

class PrintingRoster : public desktop::RosterSink {
public:
	void AppLaunched(team_id team, const std::string& s) override { Tell("launched", team, s); }
	void AppQuit(team_id team, const std::string& s) override { Tell("quit", team, s); }
	void AppActivated(team_id team, const std::string& s) override { Tell("activated", team, s); }

private:
	static void Tell(const char* what, team_id team, const std::string& signature)
	{
		Say(std::string(what) + " " + std::to_string(team) + " " + signature);
	}
};

void List(wayland::WaylandDesktop* desk)
{
	std::ostringstream out;
	for (team_id team : desk->Teams()) {
		desktop::AppRecord app;
		if (!desk->GetApp(team, &app))
			continue;
		out << "team " << team << " " << app.signature << " " << app.launch.Bits() << "\n";
		for (int32 token : desk->WindowTokens(team)) {
			desktop::WindowRecord w;
			if (desk->GetWindow(token, &w))
				out << "window " << token << " " << w.minimised << " " << int(w.kind) << " "
					<< w.title << "\n";
		}
	}
	out << "end";
	Say(out.str());
}

void Icon(wayland::WaylandDesktop* desk, team_id team)
{
	desktop::AppRecord app;
	desktop::Icon icon;
	if (!desk->GetApp(team, &app) || !desk->AppIcon(app.ref, &icon) || icon.width <= 0
		|| icon.pixels.size() != size_t(icon.width) * size_t(icon.height)) {
		Say("icon none");
		return;
	}
	char pixel[16];
	snprintf(pixel, sizeof(pixel), "%08x",
		unsigned(icon.pixels[size_t(icon.height / 2) * size_t(icon.width) + size_t(icon.width / 2)]));
	Say("icon " + std::to_string(icon.width) + " " + std::to_string(icon.height) + " " + pixel);
}

}  // namespace

int main()
{
	std::string error;
	std::unique_ptr<wayland::WaylandDesktop> desk =
		wayland::WaylandDesktop::Open(nullptr, {}, &error);
	if (!desk) {
		fprintf(stderr, "%s\n", error.c_str());
		return 1;
	}
	PrintingRoster roster;
	desk->SetRosterSink(&roster);
	Say("ready");
	std::string line;
	while (std::getline(std::cin, line)) {
		std::istringstream in(line);
		std::string verb;
		long value = 0;
		in >> verb >> value;
		if (verb == "list")
			List(desk.get());
		else if (verb == "front")
			desk->BringWindowToFront(int32(value));
		else if (verb == "team")
			desk->BringTeamToFront(team_id(value));
		else if (verb == "icon")
			Icon(desk.get(), team_id(value));
	}
	desk->SetRosterSink(nullptr);
	return 0;
}
