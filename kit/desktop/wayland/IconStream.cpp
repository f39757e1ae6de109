// Reading a QDataStream'd QIcon without Qt: a cursor that never reads past
// the end, and a PNG walked chunk by chunk to find where it ends.
#include "IconStream.h"

#include <cstring>

namespace wayland {

namespace {

const char kPixmapEngine[] = "QPixmapIconEngine";
const unsigned char kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// A QString's byte count that means a null string.
const uint32_t kNullString = 0xffffffffu;
// Longest file name (in bytes of UTF-16) an entry may carry.
const uint32_t kMaxNameBytes = 8192;
// QIcon::Normal and QIcon::Off.
const uint32_t kNormal = 0, kOff = 1;

class Cursor {
public:
	explicit Cursor(const std::string& data) : data(data) {}
	bool U32(uint32_t* value)
	{
		if (data.size() - at < 4)
			return false;
		const auto* p = reinterpret_cast<const unsigned char*>(data.data() + at);
		*value = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
		at += 4;
		return true;
	}
	bool I32(int32_t* value)
	{
		uint32_t u;
		if (!U32(&u))
			return false;
		*value = int32_t(u);
		return true;
	}
	bool Skip(size_t bytes)
	{
		if (data.size() - at < bytes)
			return false;
		at += bytes;
		return true;
	}
	// A QString as its UTF-16 bytes; null and empty both give "".
	bool String(std::string* utf16, uint32_t cap)
	{
		uint32_t bytes;
		if (!U32(&bytes))
			return false;
		if (bytes == kNullString)
			bytes = 0;
		if (bytes > cap || bytes % 2 != 0 || data.size() - at < bytes)
			return false;
		utf16->assign(data, at, bytes);
		at += bytes;
		return true;
	}
	// A whole PNG from here: its signature, then chunks up to IEND.
	bool Png(std::string* png)
	{
		size_t start = at;
		if (data.size() - at < sizeof(kPngSignature)
			|| memcmp(data.data() + at, kPngSignature, sizeof(kPngSignature)) != 0)
			return false;
		at += sizeof(kPngSignature);
		for (;;) {
			uint32_t length;
			if (!U32(&length) || data.size() - at < 4)
				return false;
			bool end = data.compare(at, 4, "IEND") == 0;
			// Its type, its data and its CRC.
			if (length > data.size() || !Skip(4) || !Skip(length) || !Skip(4))
				return false;
			if (end)
				break;
		}
		png->assign(data, start, at - start);
		return true;
	}

private:
	const std::string& data;
	size_t at = 0;
};

// The engine's key, UTF-16BE, compared with an ASCII name.
bool IsKey(const std::string& utf16, const char* name)
{
	size_t length = strlen(name);
	if (utf16.size() != 2 * length)
		return false;
	for (size_t i = 0; i < length; i++)
		if (utf16[2 * i] != 0 || utf16[2 * i + 1] != name[i])
			return false;
	return true;
}

// Better for `size` than the best so far (`bestWidth`, 0: none yet).
bool Better(int32_t width, int32_t bestWidth, int32_t size)
{
	if (bestWidth == 0)
		return true;
	bool fits = width >= size, bestFits = bestWidth >= size;
	if (fits != bestFits)
		return fits;
	return fits ? width < bestWidth : width > bestWidth;
}

}  // namespace

bool BestIconPng(const std::string& stream, int32_t size, std::string* png)
{
	if (stream.size() > kMaxIconStreamBytes)
		return false;
	Cursor in(stream);
	std::string key, name, candidate;
	int32_t entries;
	if (!in.String(&key, 256) || !IsKey(key, kPixmapEngine) || !in.I32(&entries))
		return false;
	int32_t bestWidth = 0;
	for (int32_t i = 0; i < entries && i < kMaxIconStreamEntries; i++) {
		int32_t present, width, height;
		uint32_t mode, state;
		// A null image is its marker alone, its name and size still follow.
		if (!in.I32(&present) || (present != 0 && present != 1)
			|| (present == 1 && !in.Png(&candidate)) || !in.String(&name, kMaxNameBytes)
			|| !in.I32(&width) || !in.I32(&height) || !in.U32(&mode) || !in.U32(&state))
			break;
		// Only a normal, off image: the others are drawn for states we do not show.
		if (present == 0 || mode != kNormal || state != kOff || width <= 0 || height <= 0)
			continue;
		if (Better(width, bestWidth, size)) {
			bestWidth = width;
			png->swap(candidate);
		}
	}
	return bestWidth > 0;
}

}  // namespace wayland
