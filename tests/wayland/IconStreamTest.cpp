// The icon a KDE Plasma compositor sends (a QDataStream'd QIcon), built
// here byte by byte as Qt 5 writes it, whole, cut short and hostile.
#include "IconStream.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace wayland {
namespace {

void PutU32(std::string* out, uint32_t v)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out->push_back(char((v >> shift) & 0xff));
}

void PutString(std::string* out, const std::string& ascii)
{
	PutU32(out, uint32_t(ascii.size() * 2));
	for (char c : ascii) {
		out->push_back('\0');
		out->push_back(c);
	}
}

// A PNG as far as its framing goes: the signature, an IHDR naming `width`,
// and the end; `tag` in a private chunk tells the images apart.
std::string Png(int width, char tag)
{
	std::string png = "\x89PNG\r\n\x1a\n";
	std::string header;
	PutU32(&header, uint32_t(width));
	PutU32(&header, uint32_t(width));
	header += std::string("\x08\x06\0\0\0", 5);
	PutU32(&png, uint32_t(header.size()));
	png += "IHDR" + header + "CRC!";
	PutU32(&png, 1);
	png += std::string("tgAa") + tag + "CRC!";
	PutU32(&png, 0);
	png += "IENDCRC!";
	return png;
}

struct Entry {
	int width;
	char tag;   // 0: a null image
	uint32_t mode = 0, state = 1;
};

std::string Stream(const std::vector<Entry>& entries, const std::string& key = "QPixmapIconEngine",
	std::optional<uint32_t> count = std::nullopt)
{
	std::string out;
	PutString(&out, key);
	PutU32(&out, count.value_or(uint32_t(entries.size())));
	for (const Entry& e : entries) {
		PutU32(&out, e.tag != 0 ? 1 : 0);
		if (e.tag != 0)
			out += Png(e.width, e.tag);
		PutString(&out, "");
		PutU32(&out, uint32_t(e.width));
		PutU32(&out, uint32_t(e.width));
		PutU32(&out, e.mode);
		PutU32(&out, e.state);
	}
	return out;
}

TEST(IconStreamTest, TheBestWholeImageIsTaken)
{
	struct Case {
		const char* what;
		std::string stream;
		int32_t size;
		char tag;   // the image expected, 0: none
	} cases[] = {
		{"one image", Stream({{32, 'a'}}), 64, 'a'},
		{"the smallest as wide as asked", Stream({{16, 'a'}, {128, 'b'}, {64, 'c'}}), 64, 'c'},
		{"else the widest", Stream({{16, 'a'}, {48, 'b'}, {32, 'c'}}), 64, 'b'},
		{"a null image is passed over", Stream({{64, 0}, {32, 'b'}}), 64, 'b'},
		{"only normal, off images", Stream({{64, 'a', 1, 1}, {64, 'b', 0, 0}, {16, 'c'}}), 64, 'c'},
		{"a count past the entries", Stream({{32, 'a'}}, "QPixmapIconEngine", 0x7fffffff), 64,
			'a'},
		{"a negative count", Stream({{32, 'a'}}, "QPixmapIconEngine", 0x80000000u), 64, 0},
		{"a themed icon's engine", Stream({{32, 'a'}}, "QIconLoaderEngine"), 64, 0},
		{"no entries", Stream({}), 64, 0},
		{"nothing", std::string(), 64, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		std::string png = "untouched";
		EXPECT_EQ(BestIconPng(c.stream, c.size, &png), c.tag != 0);
		if (c.tag != 0) {
			EXPECT_NE(png.find(std::string("tgAa") + c.tag), std::string::npos);
			EXPECT_EQ(png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0);
			EXPECT_EQ(png.compare(png.size() - 8, 8, "IENDCRC!"), 0);
		} else {
			EXPECT_EQ(png, "untouched");
		}
	}
}

// Cut anywhere, a stream of one image gives it whole or not at all.
TEST(IconStreamTest, AStreamCutShortGivesNoPartialImage)
{
	std::string whole = Stream({{32, 'a'}});
	size_t pngEnd = 4 + 34 + 4 + 4 + Png(32, 'a').size();
	for (size_t length = 0; length < whole.size(); length++) {
		std::string png;
		bool got = BestIconPng(whole.substr(0, length), 32, &png);
		EXPECT_FALSE(got && png.size() != Png(32, 'a').size()) << length;
		EXPECT_FALSE(got && length < pngEnd) << length;
	}
}

TEST(IconStreamTest, HostileLengthsAreRefused)
{
	std::string lyingChunk = Stream({{32, 'a'}});
	// The IHDR chunk's length, just after the key, the count, the flag and
	// the signature, claims nearly 4 GiB.
	size_t at = 4 + 34 + 4 + 4 + 8;
	lyingChunk.replace(at, 4, "\xff\xff\xff\xf0");
	std::string png;
	EXPECT_FALSE(BestIconPng(lyingChunk, 32, &png));
	std::string lyingKey = Stream({{32, 'a'}});
	lyingKey.replace(0, 4, "\x7f\xff\xff\xfe");
	EXPECT_FALSE(BestIconPng(lyingKey, 32, &png));
	std::string huge = Stream({{32, 'a'}});
	huge.resize(kMaxIconStreamBytes + 1, '\0');
	EXPECT_FALSE(BestIconPng(huge, 32, &png));
}

}  // namespace
}  // namespace wayland
