// BString: an owned copy of a text, kept in a std::string.
#include "String.h"

#include <cstring>

BString::BString() = default;

BString::BString(const char* text)
	: text(text != nullptr ? text : "")
{
}

BString::BString(const char* text, int32 maxLength)
{
	// strnlen reads at most maxLength bytes, so a full field without a terminator is fine:
	// "abcdef" with 3 gives "abc". Otherwise the string stays empty.
	if (text != nullptr && maxLength > 0)
		this->text.assign(text, strnlen(text, size_t(maxLength)));
}

BString::BString(const BString& other) = default;

BString::~BString() = default;

BString& BString::operator=(const BString& other) = default;

BString& BString::operator=(const char* text)
{
	return SetTo(text);
}

BString& BString::SetTo(const char* text)
{
	// `text` may point into this string.
	this->text = std::string(text != nullptr ? text : "");
	return *this;
}

const char* BString::String() const
{
	// The pointer lasts only until this string is changed or destroyed.
	return text.c_str();
}

bool BString::operator==(const BString& other) const
{
	return text == other.text;
}

bool BString::operator==(const char* other) const
{
	// Null equals the empty string, as in SetTo.
	return text == (other != nullptr ? other : "");
}
