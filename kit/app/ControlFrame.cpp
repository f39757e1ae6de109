// Framing of control messages.
#include "ControlFrame.h"

namespace kit {

const char* const kDeadlineField = "kit:deadline";

namespace {

// Each byte is widened before its shift, so a high last byte cannot run into the sign of an int.
// The bytes 2C 01 00 00 give 300.
uint32 FrameLength(const uint8* header)
{
	return uint32(header[0]) | uint32(header[1]) << 8 | uint32(header[2]) << 16
		| uint32(header[3]) << 24;
}

}  // namespace

std::vector<uint8> EncodeFrame(const BMessage& message)
{
	std::vector<uint8> body = message.Flatten();
	if (body.size() > kMaxFrame)
		return {};
	std::vector<uint8> frame(kFrameHeader);
	for (uint32 i = 0; i < kFrameHeader; i++)
		frame[i] = uint8(body.size() >> (8 * i));
	frame.insert(frame.end(), body.begin(), body.end());
	return frame;
}

FrameReader::State FrameReader::Append(const uint8* data, size_t size)
{
	// A finished or refused frame takes no more bytes until Clear.
	if (state != kPartial)
		return state;
	bytes.insert(bytes.end(), data, data + size);
	if (bytes.size() < kFrameHeader)
		return state;
	uint32 length = FrameLength(bytes.data());
	// Judged as soon as the header is there, before the body is waited for. Exactly kMaxFrame
	// still passes. Bytes beyond the frame are kept, but Take goes by the length and ignores them.
	if (length > kMaxFrame)
		state = kBad;
	else if (bytes.size() >= kFrameHeader + size_t(length))
		state = kWhole;
	return state;
}

status_t FrameReader::Take(BMessage* message) const
{
	if (state != kWhole)
		return B_BAD_VALUE;
	return message->Unflatten(bytes.data() + kFrameHeader, FrameLength(bytes.data()));
}

void FrameReader::Clear()
{
	bytes.clear();
	state = kPartial;
}

}  // namespace kit
