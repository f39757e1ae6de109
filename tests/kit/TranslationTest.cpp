// BTranslationUtils::GetBitmap: PNG decoding, the look-up order of relative
// names, and refusal of missing, truncated, corrupt and oversized files.
#include "Bitmap.h"
#include "TranslationUtils.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The common form for what a test writes and what it expects: WritePng multiplies the colours by
// alpha for cairo, and At puts a bitmap's bytes back into this order.
struct Pixel {
	uint8 r, g, b, a;   // straight alpha
};

std::string ExecutableDirectory()
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	// readlink does not end the path with a NUL, so its returned length sets the string's size. A
	// failure (-1) gives an empty string.
	std::string exe(path, size_t(length > 0 ? length : 0));
	return exe.substr(0, exe.rfind('/'));
}

// Writes a width x height PNG whose pixels are all `fill`, except `first`
// at the top-left corner.
void WritePng(const std::string& path, int width, int height, Pixel fill,
	std::vector<Pixel> first = {})
{
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
	ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
	// Cairo wants a flush before its pixels are touched directly and a mark_dirty afterwards, or
	// it may write out stale contents.
	cairo_surface_flush(surface);
	uint8* data = cairo_image_surface_get_data(surface);
	// Rows are stepped by cairo's stride, in bytes, which may be larger than width * 4.
	int stride = cairo_image_surface_get_stride(surface);
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			// `first` runs on row by row: in an image 3 wide, its fourth entry (i = 3) lands at x
			// 0, y 1.
			size_t i = size_t(y) * width + x;
			Pixel p = i < first.size() ? first[i] : fill;
			// ARGB32 holds premultiplied colour. 200 at alpha 128 is stored as (200 * 128 + 127) /
			// 255 = 100, and dividing the alpha out again gives about 199, so translucent pixels
			// do not come back exact.
			auto pre = [&](uint8 c) { return uint32((c * p.a + 127) / 255); };
			reinterpret_cast<uint32*>(data + y * stride)[x]
				= uint32(p.a) << 24 | pre(p.r) << 16 | pre(p.g) << 8 | pre(p.b);
		}
	}
	cairo_surface_mark_dirty(surface);
	ASSERT_EQ(cairo_surface_write_to_png(surface, path.c_str()), CAIRO_STATUS_SUCCESS);
	cairo_surface_destroy(surface);
}

std::vector<char> ReadFile(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::vector<char>& bytes)
{
	// The file is created even when `bytes` is empty, which is how the zero-length PNG comes
	// about.
	std::ofstream out(path, std::ios::binary | std::ios::trunc);
	out.write(bytes.data(), std::streamsize(bytes.size()));
}

Pixel At(const BBitmap& bitmap, int x, int y)
{
	// B_RGBA32 lies in memory as blue, green, red, alpha, hence the swapped indices below. x and y
	// must be inside the bitmap, as nothing here checks them.
	const uint8* p = static_cast<const uint8*>(bitmap.Bits()) + y * bitmap.BytesPerRow() + x * 4;
	return {p[2], p[1], p[0], p[3]};
}

// Each test works in a directory of its own, which is also the working directory.
class GetBitmapTest : public testing::Test {
protected:
	void SetUp() override
	{
		// mkdtemp writes the generated name over the X's, so this has to be a writable array, not
		// a pointer to a literal.
		char pattern[] = "/tmp/corvane-translation-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		dir = pattern;
		char cwd[PATH_MAX];
		ASSERT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
		// Kept before the chdir below, since TearDown needs it to find the way back.
		oldCwd = cwd;
		ASSERT_EQ(chdir(dir.c_str()), 0);
	}

	void TearDown() override
	{
		// Leave the directory before removing it, so that the process is not left with a deleted
		// working directory.
		EXPECT_EQ(chdir(oldCwd.c_str()), 0);
		for (const std::string& file : besideExecutable)
			std::remove(file.c_str());
		std::string command = "rm -rf '" + dir + "'";
		EXPECT_EQ(std::system(command.c_str()), 0);
	}

	std::string Path(const std::string& name) const { return dir + "/" + name; }

	std::string dir;
	std::string oldCwd;
	// Full paths of files written outside `dir`, which the rm in TearDown would not reach. Add a
	// path before writing the file, so that it is removed even if the test stops early.
	std::vector<std::string> besideExecutable;
};

}  // namespace

TEST_F(GetBitmapTest, DecodesIntoStraightAlphaRgba32)
{
	std::vector<Pixel> first = {
		{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
		{200, 100, 50, 128}, {0, 0, 0, 0},
	};
	WritePng(Path("image.png"), 3, 2, {255, 255, 255, 255}, first);
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap("image.png"));
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(bitmap->ColorSpace(), B_RGBA32);
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 2, 1));
	// `slack` is how far a colour may be off. It is 2 for the translucent pixel, whose colours are
	// rounded when multiplied by alpha, and 0 for the others. Alpha itself must match exactly.
	struct Case { int x, y; Pixel want; int slack; } cases[] = {
		{0, 0, {255, 0, 0, 255}, 0}, {1, 0, {0, 255, 0, 255}, 0},
		{2, 0, {0, 0, 255, 255}, 0}, {0, 1, {200, 100, 50, 128}, 2},
		{1, 1, {0, 0, 0, 0}, 0}, {2, 1, {255, 255, 255, 255}, 0},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
		Pixel got = At(*bitmap, c.x, c.y);
		EXPECT_NEAR(got.r, c.want.r, c.slack);
		EXPECT_NEAR(got.g, c.want.g, c.slack);
		EXPECT_NEAR(got.b, c.want.b, c.slack);
		EXPECT_EQ(got.a, c.want.a);
	}
}

TEST_F(GetBitmapTest, AbsoluteNameIsUsedAsIs)
{
	WritePng(Path("abs.png"), 4, 4, {1, 2, 3, 255});
	// Away from the test's directory, the absolute path still loads while the bare name of the
	// same file, tried last, finds nothing.
	ASSERT_EQ(chdir("/"), 0);
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(Path("abs.png").c_str()));
	ASSERT_NE(bitmap, nullptr);
	EXPECT_EQ(At(*bitmap, 3, 3).b, 3);
	EXPECT_EQ(BTranslationUtils::GetBitmap("abs.png"), nullptr);
}

TEST_F(GetBitmapTest, RelativeNameWorkingDirectoryFirstThenBesideTheExecutable)
{
	// The executable's directory is shared between runs, so the process id keeps two runs at once
	// from using the same file.
	std::string name = "corvane-lookup-" + std::to_string(getpid()) + ".png";
	std::string beside = ExecutableDirectory() + "/" + name;
	besideExecutable.push_back(beside);
	// Same name, different colours: red beside the executable, blue in the working directory. The
	// colour that comes back tells which file was opened.
	WritePng(beside, 2, 2, {255, 0, 0, 255});
	WritePng(Path(name), 2, 2, {0, 0, 255, 255});

	std::unique_ptr<BBitmap> fromCwd(BTranslationUtils::GetBitmap(name.c_str()));
	ASSERT_NE(fromCwd, nullptr);
	EXPECT_EQ(At(*fromCwd, 0, 0).b, 255);

	std::remove(Path(name).c_str());
	std::unique_ptr<BBitmap> fromExe(BTranslationUtils::GetBitmap(name.c_str()));
	ASSERT_NE(fromExe, nullptr);
	EXPECT_EQ(At(*fromExe, 0, 0).r, 255);

	// With both copies gone the name must fail, so an earlier result is not served again.
	std::remove(beside.c_str());
	EXPECT_EQ(BTranslationUtils::GetBitmap(name.c_str()), nullptr);
}

TEST_F(GetBitmapTest, SubdirectoryNames)
{
	ASSERT_EQ(mkdir(Path("images").c_str(), 0755), 0);
	WritePng(Path("images/dock_team_button.png"), 5, 3, {9, 9, 9, 255});
	std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap("images/dock_team_button.png"));
	ASSERT_NE(bitmap, nullptr);
	// BRect's edges are inclusive: 5 x 3 pixels give right 4 and bottom 2.
	EXPECT_EQ(bitmap->Bounds(), BRect(0, 0, 4, 2));
}

// Bad files give NULL, quietly: no crash, no output.
TEST_F(GetBitmapTest, MissingTruncatedCorruptAndOversizedGiveNull)
{
	WritePng(Path("good.png"), 16, 16, {10, 20, 30, 255});
	std::vector<char> good = ReadFile(Path("good.png"));
	// The cuts below count on this length: the header copy takes 33 bytes, and the flipping loop
	// runs from byte 40 to 20 before the end, a bound that would wrap round for a tiny file.
	ASSERT_GT(good.size(), 60u);

	std::vector<char> truncated(good.begin(), good.begin() + long(good.size() / 2));
	// The last 12 bytes are the closing IEND chunk: length, type and checksum, with no data.
	std::vector<char> noEnd(good.begin(), good.end() - 12);
	std::vector<char> flipped = good;
	// The signature, the header chunk and the end of the file stay intact, so the damage is met
	// after the header has been accepted.
	for (size_t i = 40; i < flipped.size() - 20; i++)
		flipped[i] = char(flipped[i] ^ 0x5a);
	std::vector<char> signatureOnly(good.begin(), good.begin() + 8);
	std::vector<char> garbage(1000);
	for (size_t i = 0; i < garbage.size(); i++)
		garbage[i] = char(i * 7919 % 251);
	// 33 bytes are the 8 of the signature and the 25 of the header chunk. Byte 16 is the top byte
	// of the big-endian width, so 16 becomes 0x7f000010; the chunk's checksum is left as it was.
	std::vector<char> hugeHeader(good.begin(), good.begin() + 33);
	hugeHeader[16] = 0x7f;   // width 2^31 - ...: the header lies about its size
	WriteFile(Path("truncated.png"), truncated);
	WriteFile(Path("noend.png"), noEnd);
	WriteFile(Path("flipped.png"), flipped);
	WriteFile(Path("signature.png"), signatureOnly);
	WriteFile(Path("garbage.png"), garbage);
	WriteFile(Path("huge.png"), hugeHeader);
	WriteFile(Path("empty.png"), {});
	ASSERT_EQ(mkdir(Path("directory.png").c_str(), 0755), 0);
	// One pixel wider than the 4096 accepted at the end of this test.
	WritePng(Path("wide.png"), 4097, 1, {0, 0, 0, 255});

	// Capturing starts once the files are written and ends before the checks, so what is caught
	// comes from the loads alone.
	testing::internal::CaptureStdout();
	testing::internal::CaptureStderr();
	std::vector<std::string> names = {"missing.png", "truncated.png", "flipped.png",
		"noend.png", "signature.png", "garbage.png", "huge.png", "empty.png", "directory.png",
		"wide.png", ""};
	std::vector<std::string> loaded;
	for (const std::string& name : names) {
		std::unique_ptr<BBitmap> bitmap(BTranslationUtils::GetBitmap(name.c_str()));
		// Names are collected, not checked here, because a failure printed now would land in the
		// captured output.
		if (bitmap != nullptr)
			loaded.push_back(name);
	}
	EXPECT_EQ(BTranslationUtils::GetBitmap(nullptr), nullptr);
	std::string out = testing::internal::GetCapturedStdout();
	std::string err = testing::internal::GetCapturedStderr();
	// front() is evaluated only when the check fails, and then the vector has an element.
	EXPECT_TRUE(loaded.empty()) << loaded.front();
	EXPECT_EQ(out, "");
	EXPECT_EQ(err, "");

	// The good file and the biggest accepted width still load.
	EXPECT_NE(std::unique_ptr<BBitmap>(BTranslationUtils::GetBitmap("good.png")), nullptr);
	WritePng(Path("widest.png"), 4096, 1, {0, 0, 0, 255});
	EXPECT_NE(std::unique_ptr<BBitmap>(BTranslationUtils::GetBitmap("widest.png")), nullptr);
}
