// The descriptor limit.
#include "DescriptorLimit.h"

#include <sys/resource.h>

namespace kit {

// Queries the soft RLIMIT_NOFILE limit and raises it; a failed raise goes unreported, and a failed
// query reads as 0.
void RaiseDescriptorLimit()
{
	rlimit limit;
	if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
		return;
	limit.rlim_cur = limit.rlim_max;
	setrlimit(RLIMIT_NOFILE, &limit);
}

uint64_t DescriptorLimit()
{
	rlimit limit;
	return getrlimit(RLIMIT_NOFILE, &limit) == 0 ? uint64_t(limit.rlim_cur) : 0;
}

}  // namespace kit
