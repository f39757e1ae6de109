// Image files are decoded from disk; a corrupt, truncated or enormous one
// must give NULL, never a crash or a huge allocation.
#include "Bitmap.h"
#include "TranslationUtils.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	static int fd = memfd_create("png-fuzz", 0);
	if (fd < 0)
		abort();
	if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != (ssize_t)size)
		abort();
	char path[64];
	snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
	BBitmap* bitmap = BTranslationUtils::GetBitmap(path);
	if (bitmap != NULL) {
		if (bitmap->PixelWidth() > 4096 || bitmap->PixelHeight() > 4096)
			abort();
		delete bitmap;
	}
	return 0;
}
