// BTranslationUtils::GetBitmap: PNG files into B_RGBA32 bitmaps, via cairo.
//
// The file is opened once: its header is checked first (a PNG signature and
// an IHDR chunk with a size we accept) so that no garbage and no huge image
// reaches the decoder, and the same open file is then decoded by cairo.
#include "TranslationUtils.h"

#include "Bitmap.h"

#include <cairo.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#ifndef CORVANE_DATA_DIR
#define CORVANE_DATA_DIR "/usr/share/corvane-dock"
#endif

namespace {

constexpr uint32 kMaxSide = 4096;
constexpr uint8 kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

struct FileCloser {
	void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

struct SurfaceDestroyer {
	void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDestroyer>;

uint32 BigEndian32(const uint8* p)
{
	return uint32(p[0]) << 24 | uint32(p[1]) << 16 | uint32(p[2]) << 8 | uint32(p[3]);
}

File OpenRegular(const std::string& path)
{
	struct stat info;
	if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
		return nullptr;
	return File(std::fopen(path.c_str(), "rb"));
}

std::string ExecutableDirectory()
{
	char path[PATH_MAX];
	ssize_t length = readlink("/proc/self/exe", path, sizeof(path) - 1);
	if (length <= 0)
		return std::string();
	std::string exe(path, size_t(length));
	size_t slash = exe.rfind('/');
	return slash == std::string::npos ? std::string() : exe.substr(0, slash);
}

// The first place that holds a regular file of that name.
File Open(const char* name)
{
	if (name[0] == '/')
		return OpenRegular(name);
	std::string candidates[] = {
		name,
		ExecutableDirectory() + "/" + name,
		// the data directory of the prefix the executable is installed in,
		// so that an installed tree can be moved
		ExecutableDirectory() + "/../share/corvane-dock/" + name,
		std::string(CORVANE_DATA_DIR) + "/" + name,
	};
	for (const std::string& candidate : candidates) {
		if (File file = OpenRegular(candidate))
			return file;
	}
	return nullptr;
}

// A PNG signature, then IHDR with a width and height from 1 to kMaxSide.
bool AcceptableHeader(FILE* file)
{
	uint8 header[24];
	if (std::fread(header, 1, sizeof(header), file) != sizeof(header))
		return false;
	if (std::memcmp(header, kSignature, sizeof(kSignature)) != 0
		|| std::memcmp(header + 12, "IHDR", 4) != 0)
		return false;
	uint32 width = BigEndian32(header + 16);
	uint32 height = BigEndian32(header + 20);
	return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide;
}

cairo_status_t ReadFile(void* closure, unsigned char* data, unsigned int length)
{
	FILE* file = static_cast<FILE*>(closure);
	return std::fread(data, 1, length, file) == length ? CAIRO_STATUS_SUCCESS
		: CAIRO_STATUS_READ_ERROR;
}

// Whatever format cairo decoded into, drawn onto premultiplied ARGB32.
Surface Decode(FILE* file)
{
	Surface decoded(cairo_image_surface_create_from_png_stream(ReadFile, file));
	if (cairo_surface_status(decoded.get()) != CAIRO_STATUS_SUCCESS)
		return nullptr;
	int width = cairo_image_surface_get_width(decoded.get());
	int height = cairo_image_surface_get_height(decoded.get());
	if (width < 1 || height < 1 || width > int(kMaxSide) || height > int(kMaxSide))
		return nullptr;
	Surface argb(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
	if (cairo_surface_status(argb.get()) != CAIRO_STATUS_SUCCESS)
		return nullptr;
	cairo_t* cr = cairo_create(argb.get());
	cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
	cairo_set_source_surface(cr, decoded.get(), 0, 0);
	cairo_paint(cr);
	cairo_status_t status = cairo_status(cr);
	cairo_destroy(cr);
	if (status != CAIRO_STATUS_SUCCESS)
		return nullptr;
	cairo_surface_flush(argb.get());
	return argb;
}

uint8 Unpremultiply(uint32 channel, uint32 alpha)
{
	uint32 value = (channel * 255 + alpha / 2) / alpha;
	return uint8(value > 255 ? 255 : value);
}

// Premultiplied native ARGB32 into straight B, G, R, A bytes.
BBitmap* ToBitmap(cairo_surface_t* surface)
{
	int width = cairo_image_surface_get_width(surface);
	int height = cairo_image_surface_get_height(surface);
	auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, width - 1, height - 1), B_RGBA32);
	if (bitmap->InitCheck() != B_OK)
		return nullptr;
	const uint8* source = cairo_image_surface_get_data(surface);
	int sourceStride = cairo_image_surface_get_stride(surface);
	uint8* target = static_cast<uint8*>(bitmap->Bits());
	for (int y = 0; y < height; y++) {
		const uint32* in = reinterpret_cast<const uint32*>(source + y * sourceStride);
		uint8* out = target + y * bitmap->BytesPerRow();
		for (int x = 0; x < width; x++, out += 4) {
			uint32 p = in[x];
			uint32 a = p >> 24;
			if (a == 0) {
				std::memset(out, 0, 4);
				continue;
			}
			out[0] = Unpremultiply(p & 0xff, a);
			out[1] = Unpremultiply((p >> 8) & 0xff, a);
			out[2] = Unpremultiply((p >> 16) & 0xff, a);
			out[3] = uint8(a);
		}
	}
	return bitmap.release();
}

}  // namespace

BBitmap* BTranslationUtils::GetBitmap(const char* name, BTranslatorRoster* roster)
{
	if (name == nullptr || name[0] == '\0')
		return nullptr;
	File file = Open(name);
	if (!file || !AcceptableHeader(file.get()) || std::fseek(file.get(), 0, SEEK_SET) != 0)
		return nullptr;
	Surface surface = Decode(file.get());
	return surface ? ToBitmap(surface.get()) : nullptr;
}
