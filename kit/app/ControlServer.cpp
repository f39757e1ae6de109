// The control port's loop and its table of peers.
#include "ControlServer.h"

#include "AppDefs.h"
#include "ControlGate.h"
#include "ControlTickets.h"
#include "DescriptorLimit.h"
#include "Message.h"
#include "SyncWaiter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>

#include <algorithm>

namespace kit {

namespace {

const size_t kMaxPeers = 16;
const int kRetryAcceptMs = 250;   // out of descriptors, with none of ours to free
const char* kTooBusy = "the application was too busy to do it in time; it will not";

// The fixed slots of the poll set; the peers follow.
enum Slot { kStopSlot, kSettledSlot, kSignalSlot, kListenSlot, kPeerSlots };

bool PeerIsUs(int fd)
{
	ucred credentials;
	socklen_t length = sizeof(credentials);
	if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0
		|| length != sizeof(credentials))
		return false;
	return credentials.uid == getuid();
}

// Until when the sender waits: what it says, within what we allow, or our
// own time-out for a sender that says nothing.
ControlServer::Clock::time_point SenderDeadline(BMessage* message,
	ControlServer::Clock::time_point now)
{
	using namespace std::chrono;
	int64 said;
	bool present = message->FindInt64(kDeadlineField, &said) == B_OK;
	message->RemoveName(kDeadlineField);
	if (!present)
		return now + milliseconds(kAnswerTimeoutMs);
	int64 from = duration_cast<microseconds>(now.time_since_epoch()).count();
	int64 longest = from + duration_cast<microseconds>(milliseconds(kHandleDeadlineMs)).count();
	said = std::clamp(said, from, longest);
	return ControlServer::Clock::time_point(microseconds(said));
}

}  // namespace

ControlServer::ControlServer(const Parts& parts) : parts(parts) {}

ControlServer::~ControlServer()
{
	// Commands still with the application will find their tickets gone.
	for (auto& [ticket, fd] : waiting)
		parts.tickets->Cancel(ticket);
}

void ControlServer::Run()
{
	std::vector<pollfd> fds;
	while (true) {
		Clock::time_point now = Clock::now();
		KeepSpare();
		Expire(now);
		int timeout = PollSet(now, &fds);
		if (poll(fds.data(), fds.size(), timeout) < 0) {
			if (errno == EINTR)
				continue;
			return;
		}
		if (fds[kStopSlot].revents != 0)
			return;
		Serve(fds, Clock::now());
	}
}

// The descriptors to watch, and how long to sleep: for good unless a peer
// or a retry has a deadline.
int ControlServer::PollSet(Clock::time_point now, std::vector<pollfd>* fds) const
{
	// At the peer limit new connections wait in the backlog.
	bool room = peers.size() < kMaxPeers;
	bool listening = room && now >= listenAgain;
	fds->assign({{parts.stopFd, POLLIN, 0}, {parts.tickets->SettledFd(), POLLIN, 0},
		{parts.signalFd, POLLIN, 0}, {listening ? parts.listenFd : -1, POLLIN, 0}});
	Clock::time_point wakeAt = Clock::time_point::max();
	for (auto& [fd, peer] : peers) {
		// While a command is with the application, only its peer hanging up counts.
		fds->push_back({fd, short(peer.stage == kReading ? POLLIN : 0), 0});
		wakeAt = std::min(wakeAt, peer.deadline);
	}
	if (room && !listening)
		wakeAt = std::min(wakeAt, listenAgain);
	if (wakeAt == Clock::time_point::max())
		return -1;
	auto wait = std::chrono::ceil<std::chrono::milliseconds>(wakeAt - now).count();
	return int(std::max<int64_t>(0, wait));
}

void ControlServer::Serve(const std::vector<pollfd>& fds, Clock::time_point now)
{
	if (fds[kSettledSlot].revents != 0)
		Settled();
	if (fds[kSignalSlot].revents != 0)
		QuitSignals();
	if ((fds[kListenSlot].revents & POLLIN) != 0)
		Accept(now);
	for (size_t i = kPeerSlots; i < fds.size(); i++) {
		if (fds[i].revents == 0)
			continue;
		auto found = peers.find(fds[i].fd);
		if (found == peers.end())
			continue;
		if (found->second.stage != kReading) {
			// Gone while waiting: nothing is done for it, nobody is answered.
			if (found->second.stage == kPosted)
				parts.tickets->Cancel(found->second.ticket);
			Drop(fds[i].fd);
			continue;
		}
		Read(fds[i].fd, found->second, now);
	}
}

void ControlServer::KeepSpare()
{
	if (!spare.Valid() && std::none_of(peers.begin(), peers.end(),
			[](const auto& p) { return p.second.spare; }))
		spare.Reset(open("/dev/null", O_RDONLY | O_CLOEXEC));
}

void ControlServer::Accept(Clock::time_point now)
{
	bool usedSpare = false;
	int fd = AcceptWithSpare(&usedSpare);
	if (fd < 0) {
		// Out of descriptors or memory: the connection waits in the backlog
		// while we sleep, until a peer of ours goes or a while has passed.
		if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
			listenAgain = now + std::chrono::milliseconds(kRetryAcceptMs);
		return;
	}
	UniqueFd owned(fd);
	if (!PeerIsUs(fd))
		return;
	Peer& added = peers[fd];
	added.fd = std::move(owned);
	added.deadline = now + std::chrono::milliseconds(kFrameDeadlineMs);
	added.spare = usedSpare;
}

// A new peer's descriptor, or -1 with errno; the spare descriptor is given
// up for it when there is no other.
int ControlServer::AcceptWithSpare(bool* usedSpare)
{
	int fd = accept4(parts.listenFd, NULL, NULL, SOCK_CLOEXEC | SOCK_NONBLOCK);
	if (fd >= 0 || (errno != EMFILE && errno != ENFILE))
		return fd;
	if (!toldLimit) {
		toldLimit = true;
		fprintf(stderr, "%s: out of file descriptors (limit %llu); control connections "
			"wait until some are free\n", program_invocation_short_name,
			(unsigned long long)DescriptorLimit());
	}
	if (!spare.Valid())
		return -1;
	spare.Reset();
	fd = accept4(parts.listenFd, NULL, NULL, SOCK_CLOEXEC | SOCK_NONBLOCK);
	*usedSpare = fd >= 0;
	return fd;
}

void ControlServer::Read(int fd, Peer& peer, Clock::time_point now)
{
	uint8 chunk[16384];
	ssize_t n = read(fd, chunk, sizeof(chunk));
	if (n < 0 && (errno == EAGAIN || errno == EINTR))
		return;
	if (n <= 0) {
		Drop(fd);
		return;
	}
	FrameReader::State state = peer.reader.Append(chunk, size_t(n));
	if (state == FrameReader::kBad)
		Drop(fd);
	else if (state == FrameReader::kWhole)
		Command(fd, peer, now);
}

// A whole frame from `fd`: handed on, or answered with why not.
void ControlServer::Command(int fd, Peer& peer, Clock::time_point now)
{
	BMessage message;
	if (peer.reader.Take(&message) != B_OK) {
		Drop(fd);
		return;
	}
	peer.reader.Clear();
	peer.giveUp = SenderDeadline(&message, now);
	Clock::time_point actBy = peer.giveUp - std::chrono::milliseconds(kActMarginMs);
	// An empty message is a probe: somebody checking that we run.
	if (message.what == 0)
		Answer(fd, B_OK, "running");
	else if (message.what == kControlAnswer)
		Answer(fd, B_BAD_VALUE, "not a command");
	else if (now >= actBy)
		Answer(fd, B_TIMED_OUT, "it came too late to be done; it will not be");
	else
		Post(fd, peer, message, actBy);
}

void ControlServer::Post(int fd, Peer& peer, BMessage& message, Clock::time_point actBy)
{
	uint64 ticket = ++lastTicket;
	if (message.what == kControlSync) {
		parts.sync->Ask(ticket, actBy);
		peer.sync = true;
		peer.stage = kRunning;
		peer.deadline = peer.giveUp;
	} else {
		parts.tickets->Expect(ticket, actBy);
		message.AddInt64(ControlGate::kTicketField, int64(ticket));
		if (parts.gate.SendMessage(&message) != B_OK) {
			parts.tickets->Cancel(ticket);
			Answer(fd, B_NOT_ALLOWED, "the application is quitting");
			return;
		}
		peer.stage = kPosted;
		peer.deadline = actBy;
	}
	peer.ticket = ticket;
	waiting[ticket] = fd;
}

void ControlServer::Answer(int fd, status_t status, const char* reason)
{
	BMessage reply(kControlAnswer);
	reply.AddInt32("status", status);
	reply.AddString("reason", reason);
	std::vector<uint8> frame = EncodeFrame(reply);
	// Small, and the peer's buffer is empty: one send, never a wait.
	ssize_t ignored = send(fd, frame.data(), frame.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
	(void)ignored;
	Drop(fd);
}

void ControlServer::Drop(int fd)
{
	auto found = peers.find(fd);
	if (found == peers.end())
		return;
	if (found->second.ticket != 0)
		waiting.erase(found->second.ticket);
	peers.erase(found);
	// A descriptor is free again: listen at once.
	listenAgain = Clock::time_point{};
}

void ControlServer::Expire(Clock::time_point now)
{
	std::vector<int> late;
	for (auto& [fd, peer] : peers)
		if (now >= peer.deadline)
			late.push_back(fd);
	for (int fd : late) {
		Peer& peer = peers[fd];
		if (peer.stage == kReading) {
			Drop(fd);
		} else if (peer.stage == kPosted && parts.tickets->Cancel(peer.ticket)) {
			Answer(fd, B_TIMED_OUT, kTooBusy);
		} else if (now >= peer.giveUp) {
			// The sender has stopped waiting: whatever happens now, it is not told.
			Drop(fd);
		} else {
			// Claimed: the application is doing it, and answers when done.
			peer.stage = kRunning;
			peer.deadline = peer.giveUp;
		}
	}
}

void ControlServer::Settled()
{
	for (auto [ticket, status] : parts.tickets->TakeSettled()) {
		auto found = waiting.find(ticket);
		if (found == waiting.end())
			continue;
		bool sync = peers[found->second].sync;
		const char* reason = status == B_OK ? "done"
			: sync ? "the application was not idle in time"
			: status == B_TIMED_OUT ? kTooBusy
			: status == B_BUSY ? "another program holds what it needs (the keyboard, ...)"
			: status == B_UNSUPPORTED ? "this desktop cannot do it"
			: "the application could not do it";
		Answer(found->second, status, reason);
	}
}

void ControlServer::QuitSignals()
{
	signalfd_siginfo info;
	while (read(parts.signalFd, &info, sizeof(info)) == (ssize_t)sizeof(info))
		parts.quit.SendMessage(B_QUIT_REQUESTED);
}

}  // namespace kit
