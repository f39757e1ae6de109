// Prints whether the bitmap loader finds each image named on the command
// line, as the dock asks for them: by relative name.
#include "Bitmap.h"
#include "TranslationUtils.h"

#include <cstdio>

int main(int argc, char** argv)
{
	int missing = 0;
	for (int i = 1; i < argc; i++) {
		BBitmap* bitmap = BTranslationUtils::GetBitmap(argv[i]);
		if (bitmap != NULL)
			printf("%s %dx%d\n", argv[i], (int)bitmap->PixelWidth(), (int)bitmap->PixelHeight());
		else {
			printf("%s missing\n", argv[i]);
			missing++;
		}
		delete bitmap;
	}
	return missing == 0 ? 0 : 1;
}
