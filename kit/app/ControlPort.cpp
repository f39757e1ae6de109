// Opening and closing the control port: the parts made, the loop's thread.
#include "ControlPort.h"

#include "ControlGate.h"
#include "ControlListener.h"
#include "ControlServer.h"
#include "Looper.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/eventfd.h>

namespace kit {

namespace {

// Path returns a reference, so the empty answer needs an object that outlives the call.
const std::string kNoPath;

}  // namespace

ControlPort::ControlPort(BLooper* application) : application(application) {}

std::unique_ptr<ControlPort> ControlPort::Open(const char* signature, const std::string& display,
	BLooper* application, UniqueFd quitSignals, Outcome* outcome, std::string* error)
{
	std::unique_ptr<ControlPort> port(new ControlPort(application));
	std::string path;
	bool otherRunning = false;
	if (ControlSocketPath(signature, display, &path, error))
		port->listener = ControlListener::Bind(path, &otherRunning, error);
	// Returns before Start, so no gate has been added to the application and no thread runs.
	if (otherRunning) {
		*outcome = kOtherRunning;
		return nullptr;
	}
	*outcome = port->listener ? kOpened : kFailed;
	std::string failed;
	// Reached without a listener too: the port is then returned with kFailed and still serves the
	// quit signals. A null port with kFailed means that Start itself failed.
	if (!port->Start(std::move(quitSignals), &failed)) {
		*outcome = kFailed;
		*error = failed;
		return nullptr;
	}
	return port;
}

bool ControlPort::Start(UniqueFd quitSignals, std::string* error)
{
	stopFd.Reset(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
	if (!stopFd.Valid() || !tickets.Valid()) {
		*error = strerror(errno);
		return false;
	}
	// Without a signalfd the application gives the signals back (their
	// default ends the process): said, not fatal.
	signalFd = quitSignals.Valid() ? std::move(quitSignals) : OpenQuitSignals();
	if (!signalFd.Valid())
		fprintf(stderr, "%s: quit signals are not watched: %s\n", program_invocation_short_name,
			strerror(errno));
	// Made before the server, whose messenger for commands points at it. Its constructor adds it
	// to the application's looper.
	gate = std::make_unique<ControlGate>(application, &tickets);
	ControlServer::Parts parts;
	// poll skips a negative descriptor, so the loop runs unchanged without a socket, and likewise
	// without a signalfd.
	parts.listenFd = listener ? listener->Fd() : -1;
	parts.signalFd = signalFd.Get();
	parts.stopFd = stopFd.Get();
	parts.tickets = &tickets;
	parts.sync = &sync;
	parts.gate = BMessenger(gate.get(), application);
	parts.quit = BMessenger(application);
	server = std::make_unique<ControlServer>(parts);
	ControlServer* serving = server.get();
	// Started last, when all that the loop uses is in place. The plain pointer stays good because
	// the destructor joins the thread before it frees the server.
	thread = ThreadWithoutQuitSignals([serving] { serving->Run(); });
	return true;
}

ControlPort::~ControlPort()
{
	// Not joinable when Start failed before making the thread. Otherwise the write makes stopFd
	// readable, which wakes the loop even from a poll without a time-out, and Run returns. Only
	// after the join may the server go, since until then the loop may be using its peers.
	if (thread.joinable()) {
		uint64 one = 1;
		ssize_t ignored = write(stopFd.Get(), &one, sizeof(one));
		(void)ignored;
		thread.join();
	}
	// The rest goes in order: the peers, the waiter, the gate, the socket.
	server.reset();
}

const std::string& ControlPort::Path() const
{
	return listener ? listener->Path() : kNoPath;
}

}  // namespace kit
