// Sending one command to a control socket and waiting for its answer.
#include "ControlClient.h"

#include "ControlSocketPath.h"
#include "UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>

namespace kit {

namespace {

using Clock = std::chrono::steady_clock;

// Loops because send may take only part of the data. MSG_NOSIGNAL turns a peer that has hung up
// into an error return instead of a SIGPIPE, which would end the process by default. On failure
// errno is left as send set it, and SendToControlSocket reads it to tell a time-out from a closed
// connection.
bool WriteAll(int fd, const uint8* data, size_t size)
{
	while (size > 0) {
		ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		data += n;
		size -= (size_t)n;
	}
	return true;
}

status_t Connect(const sockaddr_un& address, UniqueFd* fd, std::string* reason)
{
	fd->Reset(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
	if (!fd->Valid()) {
		*reason = strerror(errno);
		return B_ERROR;
	}
	// A full backlog would block connect and send for good: bounded here.
	timeval bound = {kAnswerTimeoutMs / 1000, (kAnswerTimeoutMs % 1000) * 1000};
	setsockopt(fd->Get(), SOL_SOCKET, SO_SNDTIMEO, &bound, sizeof(bound));
	if (connect(fd->Get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0)
		return B_OK;
	// Kept apart from the refusals below, because ControlListener::Bind takes B_BAD_PORT_ID to
	// mean that nobody listens and then removes the socket file. A busy port must not look like
	// that.
	if (errno == EAGAIN || errno == EINPROGRESS) {
		*reason = "the port takes no connection";
		return B_TIMED_OUT;
	}
	*reason = strerror(errno);
	return B_BAD_PORT_ID;
}

// The answer frame, read until `deadline`.
status_t ReadAnswer(int fd, Clock::time_point deadline, BMessage* reply, std::string* reason)
{
	FrameReader reader;
	while (reader.Current() == FrameReader::kPartial) {
		// Rounded up, so 0.4 ms left polls for 1 ms instead of giving up early. Once the deadline
		// has passed poll is not called at all, since a negative time-out would make it wait for
		// good.
		auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
		pollfd pfd = {fd, POLLIN, 0};
		int ready = left > 0 ? poll(&pfd, 1, int(left)) : 0;
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready == 0) {
			*reason = "no answer";
			return B_TIMED_OUT;
		}
		uint8 chunk[4096];
		ssize_t n = ready > 0 ? read(fd, chunk, sizeof(chunk)) : -1;
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			*reason = "the port closed the connection without an answer";
			return B_ERROR;
		}
		reader.Append(chunk, size_t(n));
	}
	// The loop also ends on kBad, which Take refuses, so `what` is read only from a message that
	// unflattened.
	if (reader.Take(reply) != B_OK || reply->what != kControlAnswer) {
		*reason = "the answer makes no sense";
		return B_ERROR;
	}
	return B_OK;
}

}  // namespace

status_t SendToControlSocket(const std::string& path, const BMessage& message,
	std::string* reason, bool* answered)
{
	std::string ignored;
	if (reason == NULL)
		reason = &ignored;
	bool ignoredAnswer;
	if (answered == NULL)
		answered = &ignoredAnswer;
	*answered = false;
	// Fixed before connecting, so the time spent on connecting and sending comes off the wait for
	// the answer.
	auto deadline = Clock::now() + std::chrono::milliseconds(kAnswerTimeoutMs);
	BMessage request(message);
	// The caller's message may already carry a deadline, for instance when it is passed on; only
	// the new one may go out.
	request.RemoveName(kDeadlineField);
	request.AddInt64(kDeadlineField,
		std::chrono::duration_cast<std::chrono::microseconds>(deadline.time_since_epoch()).count());
	std::vector<uint8> frame = EncodeFrame(request);
	sockaddr_un address;
	if (!FillAddress(path, &address) || frame.empty()) {
		*reason = "the message cannot be sent";
		return B_BAD_VALUE;
	}
	UniqueFd fd;
	status_t status = Connect(address, &fd, reason);
	if (status != B_OK)
		return status;
	if (!WriteAll(fd.Get(), frame.data(), frame.size())) {
		// EAGAIN here means that the send time-out set in Connect ran out.
		bool late = errno == EAGAIN;
		*reason = late ? "the port takes nothing" : "the port closed the connection";
		return late ? B_TIMED_OUT : B_ERROR;
	}
	BMessage reply;
	status = ReadAnswer(fd.Get(), deadline, &reply, reason);
	if (status != B_OK)
		return status;
	int32 answer;
	const char* text;
	if (reply.FindInt32("status", &answer) != B_OK || reply.FindString("reason", &text) != B_OK) {
		*reason = "the answer makes no sense";
		return B_ERROR;
	}
	*reason = text;
	*answered = true;
	return answer;
}

}  // namespace kit
