// The application's local message port: a UNIX socket under its signature,
// one per display, in a directory only the user can enter. It takes
// flattened messages from peers of the same user and posts them to the
// application, and it turns the quit signals into quit requests. Its own
// thread runs the loop (ControlServer), so the application thread never
// blocks on a peer.
//
// The parts: the socket's path (ControlSocketPath), the frame and protocol
// (ControlFrame), the sending end (ControlClient), the listening socket
// (ControlListener), the loop with its table of peers (ControlServer), the
// commands between the port and the application (ControlTickets,
// ControlGate) and the sync requests (SyncWaiter).
//
// Threads: the port's own runs the loop; the sync waiter's runs the idle
// waits; the application's thread opens and closes the port and carries the
// commands out.
#pragma once

#include "ControlClient.h"
#include "ControlFrame.h"
#include "ControlSocketPath.h"
#include "ControlTickets.h"
#include "DescriptorLimit.h"
#include "QuitSignals.h"
#include "SyncWaiter.h"
#include "UniqueFd.h"

#include <memory>
#include <string>
#include <thread>

class BLooper;

namespace kit {

class ControlGate;
class ControlListener;
class ControlServer;

class ControlPort {
public:
	enum Outcome { kOpened, kOtherRunning, kFailed };

	// Binds the socket for `signature` on `display` and starts serving it;
	// commands go to `application`, whose thread also says when each one
	// has been handled. The quit signals (blocked before, BlockQuitSignals)
	// become B_QUIT_REQUESTED for `application` from now on: with kFailed,
	// `error` says why there is no socket and the port serves the signals
	// alone. Null with kOtherRunning. Called on the application's thread
	// before its loop. `quitSignals` is the signalfd made before the desktop
	// took the descriptors there were (OpenQuitSignals); when it is not
	// Valid, the port tries to make one itself.
	static std::unique_ptr<ControlPort> Open(const char* signature, const std::string& display,
		BLooper* application, UniqueFd quitSignals, Outcome* outcome, std::string* error);
	// On the application's thread: the loop stops, the socket goes.
	~ControlPort();

	// Empty without a socket.
	const std::string& Path() const;
	// Whether the port's loop reads the quit signals.
	bool WatchesQuitSignals() const { return server && signalFd.Valid(); }

private:
	explicit ControlPort(BLooper* application);
	bool Start(UniqueFd quitSignals, std::string* error);

	BLooper* application;
	ControlTickets tickets;
	SyncWaiter sync{&tickets};
	std::unique_ptr<ControlGate> gate;
	std::unique_ptr<ControlListener> listener;
	UniqueFd signalFd;
	UniqueFd stopFd;
	std::unique_ptr<ControlServer> server;
	std::thread thread;
};

}  // namespace kit
