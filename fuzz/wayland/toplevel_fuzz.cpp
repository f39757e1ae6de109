// What a compositor relays about other clients' toplevels: titles, app ids
// and icon names of any bytes, state arrays of any length, the stat line of
// the process it names; and the geometry our surfaces
// are placed by, from any frame. The first byte picks which.
#include "Decode.h"
#include "FuzzCheck.h"

#include <cstring>
#include <string>

namespace {

int32_t Int(const uint8_t* data, size_t size, size_t at)
{
	uint32_t v = 0;
	for (size_t i = 0; i < 4; i++)
		v = v << 8 | (at + i < size ? data[at + i] : 0);
	return int32_t(v);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	const uint8_t* rest = data + 1;
	size_t length = size - 1;
	switch (data[0] % 3) {
		case 0: {
			// A string argument stops at its NUL, as libwayland hands it over.
			std::string text(reinterpret_cast<const char*>(rest), length);
			std::string title = wayland::CleanTitle(text.c_str());
			std::string appId = wayland::CleanAppId(text.c_str());
			if (title.size() > 1024 || !fuzzcheck::CleanText(title))
				fuzzcheck::Fail("title not clean", title);
			if (appId.size() > wayland::kMaxAppIdBytes || !fuzzcheck::CleanText(appId))
				fuzzcheck::Fail("app id not clean", appId);
			std::string signature = wayland::SignatureFromAppId(appId);
			if (signature.rfind("application/x-vnd.", 0) != 0)
				fuzzcheck::Fail("signature without its prefix", signature);
			std::string leaf = wayland::TeamLeaf(text, appId);
			if (leaf.find('/') != std::string::npos)
				fuzzcheck::Fail("leaf name with a slash", leaf);
			// An icon name reaches the icon loader: never a path, never hidden.
			std::string icon = wayland::CleanIconName(text.c_str());
			if (icon.size() > wayland::kMaxAppIdBytes || icon.find('/') != std::string::npos
				|| (!icon.empty() && icon[0] == '.'))
				fuzzcheck::Fail("icon name that is no bare name", icon);
			break;
		}
		case 1:
			wayland::ParseToplevelState(rest, length);
			// The same bytes as a /proc/PID/stat line, which a pid we are told names.
			wayland::StatStartTime(reinterpret_cast<const char*>(rest), length);
			break;
		default: {
			wayland::PixelRect window = wayland::GeometryFor(BRect(float(Int(rest, length, 0)),
				float(Int(rest, length, 4)), float(Int(rest, length, 8)),
				float(Int(rest, length, 12))));
			wayland::PixelRect output{Int(rest, length, 16) % 100000, Int(rest, length, 20) % 100000,
				int32_t(uint32_t(Int(rest, length, 24)) % 20000),
				int32_t(uint32_t(Int(rest, length, 28)) % 20000)};
			wayland::Crop crop = wayland::CropToOutput(window, output);
			if (crop.shown.width > 0) {
				if (crop.shown.x < output.x || crop.shown.y < output.y
					|| int64_t(crop.shown.x) + crop.shown.width > int64_t(output.x) + output.width
					|| int64_t(crop.shown.y) + crop.shown.height
						> int64_t(output.y) + output.height)
					fuzzcheck::Fail("crop leaves the output", "");
				if (crop.offsetX < 0 || crop.offsetY < 0
					|| crop.offsetX + crop.shown.width > window.width
					|| crop.offsetY + crop.shown.height > window.height)
					fuzzcheck::Fail("crop leaves the window", "");
			}
			BPoint inside(float(window.x), float(window.y));
			if (window.Contains(inside.x, inside.y)) {
				BPoint out = wayland::FirstPointOutside(inside, window);
				if (window.Contains(out.x, out.y))
					fuzzcheck::Fail("leave point inside the window", "");
			}
			break;
		}
	}
	return 0;
}
