// _NET_WM_ICON as a client sets it: (width, height, pixels...) entries whose
// sizes may overflow, be zero, be huge or run past the data. The first byte
// picks the wanted size; the rest is the property's 32-bit items.
#include "FuzzCheck.h"
#include "Properties.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	int32_t wanted = 1 + data[0] % 64;
	std::vector<uint32_t> items((size - 1) / 4);
	if (!items.empty())
		memcpy(items.data(), data + 1, items.size() * 4);
	desktop::Icon icon;
	icon.width = -7;
	bool found = x11::BestIcon(items.data(), items.size(), wanted, &icon);
	if (found && (icon.width != wanted || icon.height != wanted
			|| icon.pixels.size() != size_t(wanted) * size_t(wanted)))
		fuzzcheck::Fail("icon of the wrong size", std::string());
	if (!found && icon.width != -7)
		fuzzcheck::Fail("no icon, yet the output was written", std::string());
	// An entry that is well formed on its own is always found.
	if (items.size() >= 2 && items[0] > 0 && items[1] > 0 && items[0] <= 1024
		&& items[1] <= 1024 && uint64_t(items[0]) * items[1] <= items.size() - 2 && !found)
		fuzzcheck::Fail("a well-formed first entry was refused", std::string());
	return 0;
}
