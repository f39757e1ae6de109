// The application's local message port: a UNIX socket under its signature,
// one per display, in a directory only the user can enter. It takes
// flattened messages from peers of the same user and posts them to the
// application; its own thread does the reading, so the application thread
// never blocks on a peer.
//
// Frame: a 4-byte little-endian length, then that many bytes of a flattened
// BMessage. A peer is dropped at its first frame over kMaxFrame bytes or
// that does not unflatten.
#pragma once

#include "Messenger.h"

#include <csignal>
#include <memory>
#include <string>
#include <thread>

namespace kit {

enum : uint32 { kMaxFrame = 64 * 1024 };

// The socket's path for `signature` on `display`, after checking (and
// making) its directory. False with a reason when no safe directory exists.
bool ControlSocketPath(const char* signature, const std::string& display, std::string* path,
	std::string* error);

// Connects to `path` and sends one message. Fails closed: B_ERROR when
// nothing listens there.
status_t SendToControlSocket(const std::string& path, const BMessage& message);

class ControlPort {
public:
	enum Outcome { kOpened, kOtherRunning, kFailed };

	// Binds the socket for `signature` on `display` and starts serving it.
	static std::unique_ptr<ControlPort> Open(const char* signature, const std::string& display,
		const BMessenger& target, Outcome* outcome, std::string* error);
	~ControlPort();

	const std::string& Path() const { return path; }

private:
	ControlPort() = default;
	void Serve();

	std::string path;
	int listenFd = -1;
	int wakeRead = -1;
	int wakeWrite = -1;
	dev_t device = 0;
	ino_t inode = 0;
	BMessenger target;
	std::thread thread;
};

// SIGINT and SIGTERM become B_QUIT_REQUESTED for `target`: they are blocked
// (BlockQuitSignals, on the main thread before any other thread exists, so
// that every thread inherits it) and read from a signalfd by a thread.
void BlockQuitSignals(sigset_t* previous);
void QuitOnSignals(const BMessenger& target);
void StopQuitOnSignals();

}  // namespace kit
