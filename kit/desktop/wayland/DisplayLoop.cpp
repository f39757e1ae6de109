// The loop thread: prepare to read, dispatch what is pending, flush, poll
// the display and the wake-up eventfd, read, dispatch, run posted work;
// settle after each batch. Sync's round trips go through it.
#include "Display.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace wayland {

namespace {

void SyncDone(void* data, wl_callback* callback, uint32)
{
	static_cast<Display*>(data)->SyncAnswered(callback);
}

const wl_callback_listener kSyncListener = {SyncDone};

}  // namespace

bool Display::Run(std::string* error)
{
	wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	if (wakeFd < 0) {
		*error = std::string("eventfd: ") + strerror(errno);
		return false;
	}
	loop = std::thread([this] { Loop(); });
	return true;
}

void Display::Stop()
{
	if (loop.joinable()) {
		{
			std::lock_guard<std::mutex> guard(workMutex);
			stopping = true;
		}
		uint64_t one = 1;
		(void)!write(wakeFd, &one, sizeof(one));
		loop.join();
	}
	if (wakeFd >= 0)
		close(wakeFd);
	wakeFd = -1;
}

void Display::Post(std::function<void()> job)
{
	{
		std::lock_guard<std::mutex> guard(workMutex);
		work.push_back(std::move(job));
	}
	// After the lock: the loop does not wake only to wait on it.
	uint64_t one = 1;
	(void)!write(wakeFd, &one, sizeof(one));
}

void Display::Loop()
{
	pthread_setname_np(pthread_self(), "wayland desktop");
	int fd = wl_display_get_fd(display);
	while (Pass(fd, wakeFd)) {
	}
	{
		std::lock_guard<std::mutex> guard(workMutex);
		if (stopping)
			return;
	}
	listener->Lost();
}

// One wait and what it brought. False when the loop ends: stopping, or the
// connection broke.
bool Display::Pass(int fd, int wake)
{
	while (wl_display_prepare_read(display) != 0) {
		if (wl_display_dispatch_pending(display) < 0)
			break;
	}
	listener->Settle();
	// A full socket is written again when it drains.
	short wantOut = 0;
	if (wl_display_flush(display) < 0) {
		if (errno != EAGAIN) {
			wl_display_cancel_read(display);
			return false;
		}
		wantOut = POLLOUT;
	}
	pollfd fds[2] = {{fd, short(POLLIN | wantOut), 0}, {wake, POLLIN, 0}};
	int ready = poll(fds, 2, -1);
	if (ready < 0 && errno != EINTR) {
		wl_display_cancel_read(display);
		return false;
	}
	if (ready > 0 && (fds[0].revents & (POLLIN | POLLERR | POLLHUP))) {
		if (wl_display_read_events(display) < 0)
			return false;
	} else {
		wl_display_cancel_read(display);
	}
	if (wl_display_dispatch_pending(display) < 0)
		return false;
	if (ready > 0 && (fds[1].revents & POLLIN)) {
		uint64_t count;
		(void)!read(wake, &count, sizeof(count));
	}
	if (!RunPosted())
		return false;
	listener->Settle();
	return true;
}

// The work posted so far, in order; false when stopping.
bool Display::RunPosted()
{
	std::vector<std::function<void()>> jobs;
	{
		std::lock_guard<std::mutex> guard(workMutex);
		if (stopping)
			return false;
		jobs.swap(work);
	}
	for (auto& job : jobs)
		job();
	return true;
}

bool Display::Sync(bigtime_t timeout)
{
	uint64 serial;
	{
		std::lock_guard<std::mutex> guard(syncMutex);
		serial = ++syncAsked;
	}
	Post([this, serial] {
		wl_callback* callback = wl_display_sync(display);
		syncCallbacks[callback] = serial;
		wl_callback_add_listener(callback, &kSyncListener, this);
	});
	std::unique_lock<std::mutex> guard(syncMutex);
	return syncDone.wait_for(guard, std::chrono::microseconds(timeout),
		[&] { return syncAnswered >= serial; });
}

void Display::SyncAnswered(wl_callback* callback)
{
	auto found = syncCallbacks.find(callback);
	uint64 serial = found != syncCallbacks.end() ? found->second : 0;
	if (found != syncCallbacks.end())
		syncCallbacks.erase(found);
	wl_callback_destroy(callback);
	{
		std::lock_guard<std::mutex> guard(syncMutex);
		syncAnswered = std::max(syncAnswered, serial);
	}
	syncDone.notify_all();
}

}  // namespace wayland
