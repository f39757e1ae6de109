// The display's scale from GDK_SCALE and Xft.dpi.
#include "DisplayScale.h"

#include "Text.h"
#include "X11Internal.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace x11 {

using desktop::Trim;

namespace {

// Digits, optionally a point and more digits; nothing else.
bool IsDecimal(const std::string& text)
{
	size_t digits = 0, points = 0;
	for (char c : text) {
		if (c >= '0' && c <= '9')
			digits++;
		else if (c == '.' && points++ == 0)
			continue;
		else
			return false;
	}
	// A lone "." has no digit and fails. Signs, exponents, hex and "inf", which strtod would
	// accept, were refused above.
	return digits > 0 && digits <= 12;
}

}  // namespace

// The last well-formed Xft.dpi line wins; a malformed one leaves the earlier value standing. 0
// when there is none, which ScaleForDpi turns into 1.
double XftDpi(const std::string& resources)
{
	double dpi = 0;
	std::istringstream lines(resources);
	std::string line;
	while (std::getline(lines, line)) {
		size_t colon = line.find(':');
		if (colon == std::string::npos || Trim(line.substr(0, colon)) != "Xft.dpi")
			continue;
		std::string value = Trim(line.substr(colon + 1));
		if (IsDecimal(value))
			dpi = std::strtod(value.c_str(), nullptr);
	}
	return dpi;
}

int32_t ScaleForDpi(double dpi)
{
	if (!(dpi >= 144))   // also NaN
		return 1;
	// Rounds to the nearest whole scale, halves up: 144 gives 2, 216 gives 2.25 + 0.5, so 2, and
	// 240 gives 3.
	double scale = std::floor(dpi / 96 + 0.5);
	// Compared while still a double: twelve digits of dpi would not fit an int32_t.
	return scale >= kMaxDisplayScale ? kMaxDisplayScale : int32_t(scale);
}

// 0 means no usable scale: null, empty, a leading zero, "1.5" or a number above kMaxDisplayScale.
int32_t ParseGdkScale(const char* text)
{
	if (text == nullptr || text[0] < '1' || text[0] > '9')
		return 0;
	int32_t value = 0;
	for (const char* c = text; *c != '\0'; c++) {
		if (*c < '0' || *c > '9')
			return 0;
		value = value * 10 + (*c - '0');
		// Checked after each digit, so that a long run of digits cannot overflow `value`.
		if (value > kMaxDisplayScale)
			return 0;
	}
	return value;
}

int32_t ChooseScale(const char* gdkScale, const std::string& resources)
{
	int32_t forced = ParseGdkScale(gdkScale);
	if (forced > 0)
		return forced;
	if (gdkScale != nullptr && gdkScale[0] != '\0') {
		std::string shown(gdkScale, strnlen(gdkScale, 32));
		fprintf(stderr, "%s: GDK_SCALE \"%s\" is not a whole number from 1 to %d; ignored\n",
			program_invocation_short_name, desktop::CleanUtf8(reinterpret_cast<const uint8_t*>(
				shown.data()), shown.size()).c_str(), int(kMaxDisplayScale));
	}
	return ScaleForDpi(XftDpi(resources));
}

int32_t ReadDisplayScale(xcb_connection_t* connection, xcb_window_t root, const char* gdkScale)
{
	std::string resources;
	// A valid GDK_SCALE decides alone, which spares the round trip.
	if (ParseGdkScale(gdkScale) == 0) {
		// The length is asked for in 4-byte units, hence the division.
		Property text = TakeProperty(connection, AskProperty(connection, root,
			XCB_ATOM_RESOURCE_MANAGER, kMaxResourceBytes / 4));
		if (text.Is(XCB_ATOM_ANY, 8))
			resources.assign(text.bytes.begin(), text.bytes.end());
	}
	return ChooseScale(gdkScale, resources);
}

}  // namespace x11
