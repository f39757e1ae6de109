// The control port's loop, on the port's own thread: one poll over the
// listening socket, the peers, the settled tickets, the quit signals and the
// stop descriptor. Each peer sends one command and gets one answer:
//
//   accept  -> a peer of the same user, else closed at once
//   read    -> one whole frame within kFrameDeadlineMs, else dropped
//   command -> a probe or a refusal answered at once; a sync handed to the
//              waiter; a command posted through the gate with a ticket
//   answer  -> once the ticket is settled, then the peer is closed
//   expire  -> a command not claimed in time is cancelled and answered so;
//              one whose sender's deadline has passed is dropped
//
// A peer that hangs up while its command waits has its ticket cancelled,
// so nothing is done for a sender that has gone. Every peer's bytes are
// untrusted: lengths, frames and deadlines are checked before use. The
// members run on the port's thread only.
#pragma once

#include "ControlFrame.h"
#include "Messenger.h"
#include "UniqueFd.h"

#include <poll.h>

#include <chrono>
#include <map>
#include <vector>

namespace kit {

class ControlTickets;
class SyncWaiter;

const int kFrameDeadlineMs = 1000;    // for a peer to send its frame
const int kHandleDeadlineMs = 10000;  // the longest a sender may ask us to try
const int kActMarginMs = 1000;        // acting this close to a sender's deadline is too late

class ControlServer {
public:
	using Clock = std::chrono::steady_clock;

	struct Parts {
		int listenFd = -1;   // -1: no socket, signals only
		int signalFd = -1;   // -1: signals are not watched
		int stopFd = -1;     // readable: the loop ends
		ControlTickets* tickets = nullptr;
		SyncWaiter* sync = nullptr;
		BMessenger gate;     // commands, with their tickets
		BMessenger quit;     // B_QUIT_REQUESTED for each quit signal
	};

	explicit ControlServer(const Parts& parts);
	~ControlServer();

	void Run();   // until stopFd is readable

private:
	enum Stage { kReading, kPosted, kRunning };

	struct Peer {
		UniqueFd fd;
		FrameReader reader;
		Stage stage = kReading;
		Clock::time_point deadline;   // of the current stage
		Clock::time_point giveUp;     // the sender's own deadline
		uint64 ticket = 0;
		bool sync = false;
		bool spare = false;           // accepted in place of the spare descriptor
	};

	int PollSet(Clock::time_point now, std::vector<pollfd>* fds) const;
	void Serve(const std::vector<pollfd>& fds, Clock::time_point now);
	void KeepSpare();
	void Accept(Clock::time_point now);
	int AcceptWithSpare(bool* usedSpare);
	void Read(int fd, Peer& peer, Clock::time_point now);
	void Command(int fd, Peer& peer, Clock::time_point now);
	void Post(int fd, Peer& peer, BMessage& message, Clock::time_point actBy);
	void Answer(int fd, status_t status, const char* reason);
	void Drop(int fd);
	void Expire(Clock::time_point now);
	void Settled();
	void QuitSignals();

	Parts parts;
	std::map<int, Peer> peers;       // by descriptor
	std::map<uint64, int> waiting;   // ticket to peer
	uint64 lastTicket = 0;
	// Kept to accept with when the process is out of descriptors, so that a
	// pending connection is taken off the backlog instead of waking us for ever.
	UniqueFd spare;
	Clock::time_point listenAgain{};   // after a failed accept, not before
	bool toldLimit = false;
};

}  // namespace kit
