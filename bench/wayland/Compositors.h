// The compositors the dock's Wayland figures are taken on, behind one face:
// start it headless with the dock, its images and the test client staged,
// run a program there, and read the bar's width off a screenshot.
#pragma once

#include "KWin.h"
#include "Session.h"
#include "Shapes.h"
#include "SwayBench.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace bench {

struct Compositor {
	std::string name;
	std::string dock, client;   // staged, runnable by the compositor's user
	std::function<std::unique_ptr<xtest::Process>(const std::vector<std::string>&)> run;
	// The bar's width on the screen, 0 when none.
	std::function<int()> barWidth;
	// Owners of the session; the functions above point into them.
	StagedSway sway;
	std::unique_ptr<wltest::KWin> kwin;
};

// "sway", or "kwin" with its screenshot tool at `kwinShot`. False, with
// the reason printed, when the compositor does not start.
inline bool StartCompositor(const std::string& name, const std::string& dockBuild,
	const std::string& client, const std::string& kwinShot, Compositor* out)
{
	out->name = name;
	if (name == "sway") {
		if (!StartStaged(dockBuild, client, &out->sway))
			return false;
		wltest::Sway* sway = out->sway.sway.get();
		out->dock = out->sway.dock;
		out->client = out->sway.client;
		out->run = [sway](const std::vector<std::string>& argv) { return sway->Run(argv); };
		out->barWidth = [sway] { return BarWidth(*sway); };
		return true;
	}
	if (name != "kwin" || kwinShot.empty()) {
		fprintf(stderr, "unknown compositor %s (sway, or kwin with its screenshot tool)\n",
			name.c_str());
		return false;
	}
	std::string error;
	// The window list without desktop entries: trust is tested, not timed.
	out->kwin = wltest::KWin::Start(&error);
	if (!out->kwin) {
		fprintf(stderr, "%s\n", error.c_str());
		return false;
	}
	wltest::KWin* kwin = out->kwin.get();
	out->dock = kwin->Stage(dockBuild);
	kwin->Stage(dockBuild.substr(0, dockBuild.rfind('/')) + "/images");
	out->client = kwin->Stage(client);
	std::string shot = kwin->Stage(kwinShot);
	out->run = [kwin](const std::vector<std::string>& argv) { return kwin->Run(argv); };
	out->barWidth = [kwin, shot] {
		wltest::Image image;
		return kwin->Screenshot(shot, &image) ? wltest::BarIn(image).width : 0;
	};
	return true;
}

}  // namespace bench
