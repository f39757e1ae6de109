// The looper's queue and its idle accounting.
#include "LooperQueue.h"

#include "IdleRegistry.h"

namespace kit {

status_t LooperQueue::Post(std::unique_ptr<BMessage> message, int32 target)
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		if (!open)
			return B_BAD_PORT_ID;
		queue.push_back(Envelope{std::move(message), target});
		if (started)
			SetBusy(true);
	}
	// Woken after the unlock, the loop thread finds the queue free instead
	// of sleeping again on our lock: two system calls fewer per message.
	// The caller's reference to the port keeps this queue alive.
	ready.notify_one();
	return B_OK;
}

bool LooperQueue::Next(Envelope* out)
{
	std::unique_lock<std::mutex> guard(mutex);
	while (queue.empty() && open) {
		SetBusy(false);
		ready.wait(guard);
	}
	if (!open) {
		// Whatever is still queued is dropped with the looper.
		queue.clear();
		SetBusy(false);
		return false;
	}
	*out = std::move(queue.front());
	queue.pop_front();
	return true;
}

bool LooperQueue::Start()
{
	std::lock_guard<std::mutex> guard(mutex);
	if (started)
		return false;
	started = true;
	if (!queue.empty() && open)
		SetBusy(true);
	return true;
}

void LooperQueue::ServeOn(std::thread::id thread)
{
	std::lock_guard<std::mutex> guard(mutex);
	loopThread = thread;
}

bool LooperQueue::OnLoopThread() const
{
	std::lock_guard<std::mutex> guard(mutex);
	return started && loopThread == std::this_thread::get_id();
}

void LooperQueue::Close()
{
	{
		std::lock_guard<std::mutex> guard(mutex);
		open = false;
	}
	ready.notify_all();
}

bool LooperQueue::IsOpen() const
{
	std::lock_guard<std::mutex> guard(mutex);
	return open;
}

void LooperQueue::Finish()
{
	std::lock_guard<std::mutex> guard(mutex);
	open = false;
	queue.clear();
	SetBusy(false);
}

BMessage* LooperQueue::FindWaiting(uint32 what, int32 index) const
{
	std::lock_guard<std::mutex> guard(mutex);
	for (const Envelope& envelope : queue) {
		if (envelope.message->what != what)
			continue;
		if (index-- == 0)
			return envelope.message.get();
	}
	return nullptr;
}

int32 LooperQueue::CountWaiting() const
{
	std::lock_guard<std::mutex> guard(mutex);
	return (int32)queue.size();
}

void LooperQueue::SetBusy(bool now)
{
	if (busy == now)
		return;
	busy = now;
	IdleAdd(now ? 1 : -1);
}

}  // namespace kit
