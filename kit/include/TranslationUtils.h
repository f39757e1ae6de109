// Loading images from files.
#pragma once

class BBitmap;
class BTranslatorRoster;

class BTranslationUtils {
public:
	// Decodes a PNG file into a new B_RGBA32 bitmap owned by the caller, or
	// returns NULL for a missing, truncated or corrupt file. A relative name
	// is looked up in the working directory, then beside the executable, then
	// in the installed data directory.
	static BBitmap* GetBitmap(const char* name, BTranslatorRoster* roster = nullptr);
};
