// Descriptors to spare, tried by opening them (see Descriptors.h).
#include "Descriptors.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace freedesktop {

namespace {

std::atomic<unsigned long> shortfalls{0};
std::atomic<bool> told{false};

void TellOnce()
{
	if (told.exchange(true))
		return;
	rlimit limit{};
	getrlimit(RLIMIT_NOFILE, &limit);
	fprintf(stderr,
		"%s: too many open files (limit %llu): new applications get the generic icon "
		"until some are closed\n",
		program_invocation_short_name, (unsigned long long)limit.rlim_cur);
}

}  // namespace

bool DescriptorsFree(int count)
{
	int fds[16];
	int opened = 0;
	bool spare = true;
	for (; opened < count && opened < 16; opened++) {
		fds[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC);
		if (fds[opened] < 0) {
			// Another error (no /dev/null in a sandbox) is no shortage.
			spare = errno != EMFILE && errno != ENFILE;
			break;
		}
	}
	for (int i = 0; i < opened; i++)
		close(fds[i]);
	if (!spare) {
		shortfalls++;
		TellOnce();
	}
	return spare;
}

unsigned long Shortfalls()
{
	return shortfalls.load();
}

}  // namespace freedesktop
