// Text as other programs write it (see Text.h).
#include "Text.h"

namespace desktop {

std::string Trim(const std::string& text)
{
	size_t begin = text.find_first_not_of(" \t\r");
	if (begin == std::string::npos)
		return std::string();
	size_t end = text.find_last_not_of(" \t\r");
	return text.substr(begin, end - begin + 1);
}

}  // namespace desktop
