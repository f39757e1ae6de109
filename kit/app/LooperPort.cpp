// A looper's shared state: handlers, thread and its end.
#include "LooperPort.h"

#include "Handler.h"

#include <algorithm>

namespace kit {

void LooperPort::MarkDead()
{
	lock.MarkDead();
	looper = nullptr;
}

bool LooperPort::AddHandler(BHandler* handler)
{
	if (std::find(handlers.begin(), handlers.end(), handler) != handlers.end())
		return false;
	handlers.push_back(handler);
	return true;
}

bool LooperPort::RemoveHandler(BHandler* handler)
{
	auto found = std::find(handlers.begin(), handlers.end(), handler);
	if (found == handlers.end())
		return false;
	handlers.erase(found);
	return true;
}

BHandler* LooperPort::FindHandler(int32 token) const
{
	auto found = std::find_if(handlers.begin(), handlers.end(),
		[token](BHandler* h) { return h->Token() == token; });
	return found != handlers.end() ? *found : nullptr;
}

std::vector<BHandler*> LooperPort::TakeHandlers()
{
	std::vector<BHandler*> taken;
	taken.swap(handlers);
	return taken;
}

void LooperPort::StartThread(std::function<void()> body)
{
	thread = std::thread(std::move(body));
}

bool LooperPort::JoinableHere() const
{
	return thread.joinable() && thread.get_id() != std::this_thread::get_id();
}

void LooperPort::JoinThread()
{
	if (JoinableHere())
		thread.join();
}

void LooperPort::DetachThread()
{
	thread.detach();
}

void LooperPort::SetDone()
{
	std::lock_guard<std::mutex> guard(doneMutex);
	done = true;
	doneChanged.notify_all();
}

void LooperPort::WaitDone()
{
	std::unique_lock<std::mutex> guard(doneMutex);
	doneChanged.wait(guard, [this] { return done; });
}

}  // namespace kit
