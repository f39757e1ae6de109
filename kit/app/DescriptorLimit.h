// The process's limit on open descriptors. Each application the desktop
// watches holds one, and the default soft limit is low.
#pragma once

#include <cstdint>

namespace kit {

// The soft limit raised to the hard one.
void RaiseDescriptorLimit();
// The soft limit now.
uint64_t DescriptorLimit();

}  // namespace kit
