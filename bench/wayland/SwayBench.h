// What the Wayland benchmarks share: a private headless sway with the dock,
// its images and the test client staged in it, and the dock's bar as a
// screenshot shows it.
#pragma once

#include "Session.h"

#include <cstdio>
#include <memory>
#include <string>

namespace bench {

struct StagedSway {
	std::unique_ptr<wltest::Sway> sway;
	std::string dock;     // the staged paths, runnable by sway's user
	std::string client;
};

// Starts sway and stages the dock at `dockBuild` (with the images beside it)
// and the client; false, with the reason printed, when sway does not start.
inline bool StartStaged(const std::string& dockBuild, const std::string& client,
	StagedSway* out)
{
	std::string error;
	out->sway = wltest::Sway::Start(&error);
	if (!out->sway) {
		fprintf(stderr, "%s\n", error.c_str());
		return false;
	}
	out->dock = out->sway->Stage(dockBuild);
	out->sway->Stage(dockBuild.substr(0, dockBuild.rfind('/')) + "/images");
	out->client = out->sway->Stage(client);
	return true;
}

// The bar's width on the screen (its border's bottom row), 0 when none.
inline int BarWidth(wltest::Sway& sway)
{
	wltest::Image image;
	if (!sway.Screenshot(&image))
		return 0;
	for (int y = image.height - 1; y >= image.height - 80; y--) {
		int count = 0;
		for (int x = 0; x < image.width; x++)
			count += image.At(x, y) == 0x505050;
		if (count >= 3)
			return count;
	}
	return 0;
}

}  // namespace bench
