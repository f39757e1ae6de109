// The display on the shared desktop loop: before each sleep, prepare to
// read and flush; after it, read (or cancel) and dispatch; after the jobs,
// settle. Sync's round trips go through the loop's tickets.
#include "Display.h"

#include <cerrno>
#include <sys/epoll.h>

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
	int fd = wl_display_get_fd(display);
	if (!loop.Usable() || !loop.Add(fd, EPOLLIN, [this](uint32 events) { Readable(events); })) {
		*error = "the desktop loop cannot be woken (no epoll set or eventfd)";
		return false;
	}
	desktop::Loop::Hooks hooks;
	hooks.beforeSleep = [this] { return BeforeSleep(); };
	hooks.afterWait = [this] { AfterWait(); };
	hooks.pass = [this](const std::vector<pid_t>& ended) {
		if (!ended.empty())
			listener->ProcessesEnded(ended);
		listener->Settle();
	};
	hooks.lost = [this] { listener->Lost(); };
	loop.Start("wayland desktop", std::move(hooks));
	return true;
}

void Display::Stop()
{
	loop.Stop();
	// Stopped between its prepare and its read.
	if (reading)
		wl_display_cancel_read(display);
	reading = false;
}

bool Display::OnLoopThread() const
{
	return std::this_thread::get_id() == loopThread.load();
}

void Display::Post(std::function<void()> job)
{
	// Once the loop has ended the Loop runs a job at once on its caller's
	// thread: the loop's objects are no kit thread's, so it is dropped.
	loop.Post([this, job = std::move(job)] {
		if (OnLoopThread())
			job();
	});
}

// The loop ends after this step.
void Display::Lose()
{
	loop.DisplayLost();
}

// True to sleep: nothing was dispatched, the read is prepared and what we
// asked is on its way (a full socket is written again when it drains).
bool Display::BeforeSleep()
{
	loop.AssertOnLoop("Display::BeforeSleep");
	loopThread = std::this_thread::get_id();
	int dispatched = 0;
	while (wl_display_prepare_read(display) != 0) {
		int n = wl_display_dispatch_pending(display);
		if (n < 0) {
			Lose();
			return false;
		}
		dispatched += n;
	}
	reading = true;
	bool full = false;
	if (wl_display_flush(display) < 0) {
		if (errno != EAGAIN) {
			wl_display_cancel_read(display);
			reading = false;
			Lose();
			return false;
		}
		full = true;
	}
	if (full != wantOut && loop.SetEvents(wl_display_get_fd(display),
							   full ? EPOLLIN | EPOLLOUT : EPOLLIN))
		wantOut = full;
	// Events dispatched here may have answered a Sync: the turn goes on
	// without sleeping, so that it is told this turn.
	return dispatched == 0;
}

void Display::AfterWait()
{
	loop.AssertOnLoop("Display::AfterWait");
	uint32 events = readable;
	readable = 0;
	if (!reading)
		return;
	reading = false;
	if (events & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
		if (wl_display_read_events(display) < 0) {
			Lose();
			return;
		}
	} else {
		wl_display_cancel_read(display);
	}
	if (wl_display_dispatch_pending(display) < 0)
		Lose();
}

bool Display::Sync(bigtime_t timeout)
{
	return loop.Sync(timeout, [this](desktop::Loop::Answer answer) {
		// Once the loop has ended the Loop runs this on the caller, and no
		// answer can come.
		if (!OnLoopThread())
			return;
		wl_callback* callback = wl_display_sync(display);
		syncCallbacks[callback] = std::move(answer);
		wl_callback_add_listener(callback, &kSyncListener, this);
	});
}

void Display::SyncAnswered(wl_callback* callback)
{
	loop.AssertOnLoop("Display::SyncAnswered");
	auto found = syncCallbacks.find(callback);
	desktop::Loop::Answer answer;
	if (found != syncCallbacks.end()) {
		answer = std::move(found->second);
		syncCallbacks.erase(found);
	}
	wl_callback_destroy(callback);
	if (answer)
		answer();
}

}  // namespace wayland
