// Text as other programs write it for the desktops to read: resource
// lines, theme indexes, desktop settings.
#pragma once

#include <string>

namespace desktop {

// `text` without the spaces, tabs and carriage returns at either end.
std::string Trim(const std::string& text);

}  // namespace desktop
