// Flattened messages arrive on the control port from other programs: any
// bytes must either be refused or round-trip unchanged.
#include "Message.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	BMessage message;
	if (message.Unflatten(data, size) != B_OK)
		return 0;
	std::vector<uint8> flat = message.Flatten();
	BMessage again;
	if (again.Unflatten(flat.data(), flat.size()) != B_OK || again.Flatten() != flat)
		abort();
	int32 value;
	const char* text;
	message.FindInt32("be:team", &value);
	message.FindString("name", &text);
	return 0;
}
