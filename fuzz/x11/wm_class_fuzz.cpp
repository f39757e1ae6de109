// WM_CLASS as a client sets it: two NUL-terminated strings, or a missing,
// unterminated or padded version of them; and the signature made from it.
#include "FuzzCheck.h"
#include "Properties.h"
#include "Text.h"

#include <cctype>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	// The starting values are not empty, so a parser that returns without writing its outputs is
	// caught by the check for empty input below.
	std::string instance = "stale", className = "stale";
	x11::ParseWmClass(data, size, &instance, &className);
	for (const std::string* part : {&instance, &className}) {
		if (part->size() > 256)
			fuzzcheck::Fail("class part over 256 bytes", *part);
		if (!fuzzcheck::CleanText(*part))
			fuzzcheck::Fail("class part not clean UTF-8", *part);
	}
	if (size == 0 && !(instance.empty() && className.empty()))
		fuzzcheck::Fail("empty WM_CLASS gave a class", instance + className);
	std::string signature = desktop::SignatureFromClass(className);
	const std::string prefix = "application/x-vnd.";
	if (!signature.empty()) {
		// The prefix has 18 characters, so a signature that is not empty must have 19 to 218
		// bytes: a bare prefix fails too.
		if (signature.compare(0, prefix.size(), prefix) != 0 || signature.size() == prefix.size()
			|| signature.size() > prefix.size() + 200)
			fuzzcheck::Fail("malformed signature", signature);
		for (size_t i = prefix.size(); i < signature.size(); i++) {
			// The cast keeps bytes from 0x80 up from becoming negative, which islower and isdigit
			// are not defined for.
			unsigned char c = (unsigned char)signature[i];
			if (!(std::islower(c) || std::isdigit(c) || c == '.' || c == '-' || c == '_'))
				fuzzcheck::Fail("signature character outside its set", signature);
		}
	}
	return 0;
}
