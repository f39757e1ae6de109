// The application's local message port: a UNIX socket under its signature,
// one per display, in a directory only the user can enter. It takes
// flattened messages from peers of the same user and posts them to the
// application; its own thread does the reading, so the application thread
// never blocks on a peer.
//
// Frame: a 4-byte little-endian length, then that many bytes of a flattened
// BMessage. One command per connection: the port answers it with one frame
// of its own (kControlAnswer: "status" int32, "reason" string) once the
// application has handled it, or at once with why not, and then closes. A
// peer is dropped unanswered at a frame over kMaxFrame bytes or that does
// not unflatten, and when it sends no whole frame within kFrameDeadlineMs,
// so that idle peers cannot hold the port.
//
// kControlSync is answered by the port itself, once every looper is idle
// and the desktop has caught up: what a test or a script uses to know that
// the application has finished reacting. The wait runs on a thread of its
// own, so neither the application nor other peers wait behind it.
#pragma once

#include "Messenger.h"

#include <csignal>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class BLooper;

namespace kit {

enum : uint32 {
	kMaxFrame = 64 * 1024,
	kControlAnswer = 0x43504161,   // 'CPAa'
	kControlSync = 0x43504173,     // 'CPAs'
};

const int kFrameDeadlineMs = 1000;        // for a peer to send its frame
const int kHandleDeadlineMs = 10000;      // for the application to handle it
const int kAnswerTimeoutMs = 5000;        // for a sender to get its answer

// The soft limit on open descriptors raised to the hard one: each watched
// application holds one, and the default soft limit is low.
void RaiseDescriptorLimit();

// The socket's path for `signature` on `display`, after checking (and
// making) its directory. False with a reason when no safe directory exists.
bool ControlSocketPath(const char* signature, const std::string& display, std::string* path,
	std::string* error);

// Connects to `path`, sends one message and waits up to kAnswerTimeoutMs
// for the answer. B_OK only when the application has handled it;
// B_BAD_PORT_ID when nothing listens there; B_TIMED_OUT without an answer
// in time; otherwise the port's refusal or B_ERROR, with `reason` saying why.
status_t SendToControlSocket(const std::string& path, const BMessage& message,
	std::string* reason = NULL);

class ControlPort {
public:
	enum Outcome { kOpened, kOtherRunning, kFailed };

	// Binds the socket for `signature` on `display` and starts serving it;
	// commands go to `application`, whose thread also says when each one
	// has been handled. Called on the application's thread before its loop.
	static std::unique_ptr<ControlPort> Open(const char* signature, const std::string& display,
		BLooper* application, Outcome* outcome, std::string* error);
	~ControlPort();

	const std::string& Path() const { return path; }

private:
	class Handled;
	class SyncWaiter;

	ControlPort();
	void Serve();
	// `ticket` is settled with `status`: by the application's thread once it
	// has handled it, or by the sync waiter.
	void Done(uint64 ticket, status_t status = B_OK);

	std::string path;
	int listenFd = -1;
	int wakeRead = -1;
	int wakeWrite = -1;
	int doneFd = -1;      // an eventfd: tickets in `done`
	dev_t device = 0;
	ino_t inode = 0;
	BLooper* application = nullptr;
	BMessenger target;
	std::unique_ptr<Handled> handled;
	BMessenger handledTarget;
	std::mutex doneMutex;
	std::vector<std::pair<uint64, status_t>> done;   // under doneMutex
	std::unique_ptr<SyncWaiter> syncWaiter;
	std::thread thread;
};

// SIGINT and SIGTERM become B_QUIT_REQUESTED for `target`: they are blocked
// (BlockQuitSignals, on the main thread before any other thread exists, so
// that every thread inherits it) and read from a signalfd by a thread.
void BlockQuitSignals(sigset_t* previous);
void QuitOnSignals(const BMessenger& target);
void StopQuitOnSignals();

}  // namespace kit
