// The icon image a KDE Plasma compositor writes into get_icon's pipe, of
// any bytes: what comes out is a whole PNG (its signature, chunks that add
// up, IEND last) cut from the input, or nothing.
#include "FuzzCheck.h"
#include "IconStream.h"

#include <cstring>
#include <string>

namespace {

uint32_t BigEndian(const std::string& s, size_t at)
{
	uint32_t v = 0;
	for (size_t i = 0; i < 4; i++)
		v = v << 8 | uint8_t(s[at + i]);
	return v;
}

// Chunk by chunk from the signature to an IEND that is the last chunk.
bool WholePng(const std::string& png)
{
	if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0)
		return false;
	for (size_t at = 8; at + 12 <= png.size();) {
		uint64_t next = at + 12 + uint64_t(BigEndian(png, at));
		if (next > png.size())
			return false;
		if (png.compare(at + 4, 4, "IEND") == 0)
			return next == png.size();
		at = size_t(next);
	}
	return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	// The first byte picks the width asked for.
	int32_t wanted = int32_t(data[0]) * 2;
	std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
	std::string png;
	if (wayland::BestIconPng(stream, wanted, &png)) {
		if (!WholePng(png))
			fuzzcheck::Fail("a partial PNG", png);
		if (stream.find(png) == std::string::npos)
			fuzzcheck::Fail("an image that is not in the stream", png);
	} else if (!png.empty()) {
		fuzzcheck::Fail("output without an image", png);
	}
	return 0;
}
