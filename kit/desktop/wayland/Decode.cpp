// Decoding of toplevel data and our surfaces' geometry.
#include "Decode.h"

#include "PointerRouter.h"
#include "Text.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace wayland {

namespace {

// Foreign-toplevel state values.
const uint32_t kMaximised = 0, kMinimised = 1, kActivated = 2, kFullScreen = 3;
const int32_t kMaxSide = 16384;
// Within what a float holds exactly, edges and the point past them included.
const int32_t kMaxCoordinate = 1 << 23;

// `text` must end in a NUL, as its whole length is measured before `maxBytes` is applied.
std::string Clean(const char* text, size_t maxBytes)
{
	if (text == nullptr)
		return std::string();
	return desktop::CleanUtf8(reinterpret_cast<const uint8_t*>(text), strlen(text), maxBytes);
}

}  // namespace

std::string CleanTitle(const char* text)
{
	return Clean(text, desktop::kMaxTitleBytes);
}

std::string CleanAppId(const char* text)
{
	return Clean(text, kMaxAppIdBytes);
}

std::string CleanIconName(const char* text)
{
	if (text == nullptr || text[0] == '.')
		return std::string();
	// Looks one byte past the limit to tell a name that fits from one that is too long: 255 bytes
	// pass, while 256 are refused rather than cut, since a shortened name could match another
	// icon.
	size_t length = strnlen(text, kMaxAppIdBytes + 1);
	if (length > kMaxAppIdBytes)
		return std::string();
	for (size_t i = 0; i < length; i++) {
		char c = text[i];
		bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
			|| c == '.' || c == '-' || c == '_' || c == '+';
		// One bad byte rejects the whole name. '/' and all non-ASCII bytes fall outside the ranges
		// above.
		if (!plain)
			return std::string();
	}
	return std::string(text, length);
}

uint64_t StatStartTime(const char* text, size_t length)
{
	if (text == nullptr)
		return 0;
	// Bounded by `length`, so the buffer need not end in a NUL; the copy does, which the pointer
	// walk below relies on.
	std::string line(text, strnlen(text, length));
	size_t close = line.rfind(')');
	if (close == std::string::npos || line.find('(') > close)
		return 0;
	// After the name: state (field 3) ... starttime (field 22).
	const char* at = line.c_str() + close + 1;
	// Each round skips spaces, then one field. In "7 (a) b) S 1", counting starts after the last
	// ')', so S is field 3 and 1 is field 4.
	for (int field = 3; field <= 22; field++) {
		while (*at == ' ')
			at++;
		if (*at == '\0')
			return 0;
		if (field == 22) {
			char* end = nullptr;
			// strtoull leaves errno alone on success, so an old error would otherwise pass for an
			// overflow.
			errno = 0;
			unsigned long long value = strtoull(at, &end, 10);
			bool whole = end != at && (*end == ' ' || *end == '\0' || *end == '\n');
			// The '-' test is needed because strtoull accepts a negative number and wraps it to a
			// huge positive one.
			return whole && errno == 0 && *at != '-' ? uint64_t(value) : 0;
		}
		while (*at != ' ' && *at != '\0')
			at++;
	}
	return 0;
}

ToplevelState ParseToplevelState(const void* data, size_t bytes)
{
	ToplevelState state;
	if (data == nullptr)
		return state;
	const uint8_t* p = static_cast<const uint8_t*>(data);
	for (size_t at = 0; at + 4 <= bytes; at += 4) {
		uint32_t value;
		// Copied out because the array's bytes need not be aligned for a 32-bit read.
		memcpy(&value, p + at, 4);
		switch (value) {
			case kMaximised: state.maximised = true; break;
			case kMinimised: state.minimised = true; break;
			case kActivated: state.activated = true; break;
			case kFullScreen: state.fullScreen = true; break;
			default: break;
		}
	}
	return state;
}

std::string SignatureFromAppId(const std::string& appId)
{
	std::string signature = desktop::SignatureFromClass(appId);
	return signature.empty() ? "application/x-vnd.wayland-unknown" : signature;
}

std::string TeamLeaf(const std::string& executable, const std::string& appId)
{
	std::string leaf = executable;
	size_t slash = leaf.rfind('/');
	if (slash != std::string::npos)
		leaf.erase(0, slash + 1);
	// Also reached when the path ends in '/': "/usr/bin/" leaves nothing after the cut.
	if (leaf.empty())
		leaf = appId;
	// Matters for the app id, which may hold slashes: "a/b" becomes "a_b".
	std::replace(leaf.begin(), leaf.end(), '/', '_');
	return leaf;
}

PixelRect GeometryFor(BRect frame)
{
	return desktop::PixelsCovered(frame, {-kMaxCoordinate, kMaxCoordinate, kMaxSide});
}

Crop CropToOutput(const PixelRect& window, const PixelRect& output)
{
	Crop crop;
	// Intersects the two in 64 bits, since position plus size can exceed 32. A window at x -20,
	// 100 wide, on an output at 0, 80 wide, gives left 0 and right 80: 80 pixels shown from offset
	// 20.
	int64_t left = std::max<int64_t>(window.x, output.x);
	int64_t top = std::max<int64_t>(window.y, output.y);
	int64_t right = std::min<int64_t>(int64_t(window.x) + window.width,
		int64_t(output.x) + output.width);
	int64_t bottom = std::min<int64_t>(int64_t(window.y) + window.height,
		int64_t(output.y) + output.height);
	// Rectangles that merely touch share no pixel, so they give the empty crop too.
	if (right <= left || bottom <= top)
		return crop;
	crop.shown = {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
	crop.offsetX = int32_t(left - window.x);
	crop.offsetY = int32_t(top - window.y);
	return crop;
}

BPoint FirstPointOutside(BPoint last, const PixelRect& w)
{
	return desktop::FirstPointOutside(last, w.x, w.y, w.width, w.height);
}

}  // namespace wayland
