// SIGINT, SIGTERM and SIGHUP as quit requests. They get no handler: they are
// blocked in every thread (BlockQuitSignals, on the main thread before any
// other thread exists, so that all inherit it) and read from a signalfd by
// the control port's loop. SIGHUP is among them because a terminal closed
// under a dock started from it should end it as cleanly as the others.
#pragma once

#include "UniqueFd.h"

#include <csignal>
#include <pthread.h>
#include <thread>

namespace kit {

sigset_t QuitSignalSet();
void BlockQuitSignals(sigset_t* previous);
// A signalfd for the quit signals; not Valid when the system refuses one.
UniqueFd OpenQuitSignals();

// A thread that never takes a quit signal, so that a thread blocked in a
// read of its own never holds one back from the signalfd.
template<typename F>
std::thread ThreadWithoutQuitSignals(F body)
{
	sigset_t quit = QuitSignalSet(), previous;
	pthread_sigmask(SIG_BLOCK, &quit, &previous);
	std::thread thread(std::move(body));
	pthread_sigmask(SIG_SETMASK, &previous, NULL);
	return thread;
}

}  // namespace kit
