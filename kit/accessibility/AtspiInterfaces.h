// The AT-SPI interfaces the bridge serves, as D-Bus introspection data.
#pragma once

#include <gio/gio.h>

namespace kit {

// Parsed once and kept for the process; null for a name not served.
GDBusInterfaceInfo* AtspiInterface(const char* name);

}  // namespace kit
