// One output as the display keeps it (Display.h), shared by Display.cpp and
// Outputs.cpp. The loop thread's, no lock.
#pragma once

#include "Display.h"

namespace wayland {

struct Display::Output {
	Display* display = nullptr;
	uint32 name = 0;                   // the registry's
	wl_output* output = nullptr;
	zxdg_output_v1* xdgOutput = nullptr;
	PixelRect mode;                    // from wl_output, the fallback
	PixelRect logical;                 // from xdg-output
	bool haveLogical = false;
	int32 scale = 1;                   // wl_output.scale
	// What came since the last done.
	PixelRect pendingMode, pendingLogical;
	bool pendingHaveLogical = false;

	PixelRect Frame() const { return haveLogical ? logical : mode; }
	void Apply()
	{
		mode = pendingMode;
		logical = pendingLogical;
		haveLogical = pendingHaveLogical;
	}
	void Destroy()
	{
		if (xdgOutput != nullptr)
			zxdg_output_v1_destroy(xdgOutput);
		if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
			wl_output_release(output);
		else
			wl_output_destroy(output);
	}
};

}  // namespace wayland
