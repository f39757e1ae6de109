// x11-probe: the default desktop on its own. Prints "ready" with the team
// count once it runs, a line per roster notice, and stops at "quit" on its
// standard input; the desktop itself decides what happens when the display
// goes away.
#include "Desktop.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace {

class Printer : public desktop::RosterSink {
public:
	void AppLaunched(team_id team, const std::string& signature) override
	{
		printf("launched %d %s\n", int(team), signature.c_str());
		fflush(stdout);
	}
	void AppQuit(team_id team, const std::string& signature) override
	{
		printf("quit %d %s\n", int(team), signature.c_str());
		fflush(stdout);
	}
	void AppActivated(team_id team, const std::string& signature) override
	{
		printf("activated %d\n", int(team));
		fflush(stdout);
	}
};

}  // namespace

int main()
{
	std::unique_ptr<desktop::Desktop> desk = desktop::CreateDefaultDesktop();
	if (!desk)
		return 1;
	Printer printer;
	desk->SetRosterSink(&printer);
	printf("ready %zu\n", desk->Teams().size());
	fflush(stdout);
	std::string line;
	while (std::getline(std::cin, line)) {
		if (line == "quit")
			break;
		if (line == "teams") {
			printf("teams %zu\n", desk->Teams().size());
			fflush(stdout);
		}
	}
	desk->SetRosterSink(nullptr);
	return 0;
}
