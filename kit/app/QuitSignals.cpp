// The quit signals, blocked and read from a descriptor.
#include "QuitSignals.h"

#include <sys/signalfd.h>

namespace kit {

sigset_t QuitSignalSet()
{
	sigset_t quit;
	sigemptyset(&quit);
	sigaddset(&quit, SIGINT);
	sigaddset(&quit, SIGTERM);
	sigaddset(&quit, SIGHUP);
	return quit;
}

void BlockQuitSignals(sigset_t* previous)
{
	sigset_t quit = QuitSignalSet();
	pthread_sigmask(SIG_BLOCK, &quit, previous);
}

UniqueFd OpenQuitSignals()
{
	sigset_t quit = QuitSignalSet();
	return UniqueFd(signalfd(-1, &quit, SFD_CLOEXEC | SFD_NONBLOCK));
}

}  // namespace kit
