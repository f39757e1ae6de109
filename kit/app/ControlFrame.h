// The control port's protocol, written and read in one place. A frame is a
// 4-byte little-endian length, then that many bytes of a flattened BMessage.
// Both ends take bytes from a peer they do not trust, so reading refuses a
// length over kMaxFrame before it buffers that much.
//
// One command per connection, answered with one kControlAnswer frame
// ("status" int32, "reason" string). The sender says until when it waits
// (kDeadlineField: the steady clock, CLOCK_MONOTONIC on Linux, which every
// process of the machine shares, in microseconds); a command whose sender
// has stopped waiting is never carried out.
#pragma once

#include "Message.h"

#include <vector>

namespace kit {

enum : uint32 {
	kMaxFrame = 64 * 1024,
	kFrameHeader = 4,
	kControlAnswer = 0x43504161,   // 'CPAa'
	kControlSync = 0x43504173,     // 'CPAs'
};

extern const char* const kDeadlineField;

const int kAnswerTimeoutMs = 5000;        // for a sender to get its answer

// `message` framed; empty when it is over kMaxFrame.
std::vector<uint8> EncodeFrame(const BMessage& message);

// Collects one frame from the bytes a peer sends, in whatever pieces.
class FrameReader {
public:
	enum State { kPartial, kWhole, kBad };

	// Takes the next bytes; kBad for a length over kMaxFrame.
	State Append(const uint8* data, size_t size);
	State Current() const { return state; }
	// Once kWhole: the message, or an error when it does not unflatten.
	status_t Take(BMessage* message) const;
	void Clear();

private:
	std::vector<uint8> bytes;
	State state = kPartial;
};

}  // namespace kit
