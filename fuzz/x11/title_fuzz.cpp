// _NET_WM_NAME (UTF8_STRING) and WM_NAME (STRING, or any 8-bit type) as a
// client sets them: any bytes at all. The first byte picks the byte limit, so
// cuts at every position are tried.
#include "FuzzCheck.h"
#include "Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	size_t maxBytes = data[0] == 0 ? desktop::kMaxTitleBytes : data[0];
	const uint8_t* text = data + 1;
	size_t length = size - 1;
	for (const std::string& out : {desktop::CleanUtf8(text, length, maxBytes),
			 desktop::Latin1ToUtf8(text, length, maxBytes)}) {
		if (out.size() > maxBytes)
			fuzzcheck::Fail("title longer than its limit", out);
		if (!fuzzcheck::CleanText(out))
			fuzzcheck::Fail("title not clean UTF-8", out);
	}
	// Plain ASCII without controls or NUL comes through unchanged.
	bool plain = length <= maxBytes;
	for (size_t i = 0; i < length && plain; i++)
		plain = text[i] >= 0x20 && text[i] < 0x7f;
	if (plain && desktop::CleanUtf8(text, length, maxBytes) != std::string(text, text + length))
		fuzzcheck::Fail("plain title changed", std::string(text, text + length));
	return 0;
}
