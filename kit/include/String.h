// An owned, NUL-terminated copy of a text.
#pragma once

#include "SupportDefs.h"

#include <string>

// Keeps its text in a std::string member and takes input from another BString or a C string.
class BString {
public:
	BString();
	// Not explicit, so a C string converts implicitly where a BString is expected.
	BString(const char* text);
	BString(const char* text, int32 maxLength);
	BString(const BString& other);
	~BString();

	BString& operator=(const BString& other);
	BString& operator=(const char* text);
	BString& SetTo(const char* text);

	const char* String() const;
	bool operator==(const BString& other) const;
	bool operator==(const char* text) const;
	bool operator!=(const BString& other) const { return !(*this == other); }

private:
	std::string text;
};
