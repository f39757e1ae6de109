// Shared scaffolding of the kit's tests: a virtual desktop, an application
// running its loop on a thread of its own, and small helpers to call into a
// window under its lock and to wait until everything is idle.
#pragma once

#include "Application.h"
#include "Deadline.h"
#include "LooperIdle.h"
#include "Looper.h"
#include "Message.h"
#include "VirtualDesktop.h"
#include "View.h"
#include "Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <mutex>
#include <thread>
#include <vector>

// Readable points and rectangles in failure messages.
inline void PrintTo(const BPoint& p, std::ostream* out)
{
	*out << "BPoint(" << p.x << ", " << p.y << ")";
}

inline void PrintTo(const BRect& r, std::ostream* out)
{
	*out << "BRect(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace kittest {

constexpr bigtime_t kWait = deadline::Scaled<bigtime_t>(10000000);

// Runs `f` with the looper locked, as the dock's application thread does.
template<typename F>
void Locked(BLooper* looper, F f)
{
	ASSERT_TRUE(looper->Lock());
	f();
	looper->Unlock();
}

// Quits a window from another thread, as the application does: under its
// lock, which goes with the window (Quit joins its thread and deletes it).
inline void QuitWindow(BWindow* window)
{
	ASSERT_TRUE(window->Lock());
	window->Quit();
}

inline void WaitIdle()
{
	ASSERT_TRUE(kit::WaitForIdle(kWait)) << "the kit did not become idle";
}

// A value written on one thread and read on another.
template<typename T>
class Shared {
public:
	void Add(const T& value)
	{
		std::lock_guard<std::mutex> lock(mutex);
		values.push_back(value);
	}
	std::vector<T> Get() const
	{
		std::lock_guard<std::mutex> lock(mutex);
		return values;
	}
	void Clear()
	{
		std::lock_guard<std::mutex> lock(mutex);
		values.clear();
	}

private:
	mutable std::mutex mutex;
	std::vector<T> values;
};

// A virtual desktop with an application whose loop runs on `appThread`.
// Windows left open are quit with the application; at the end no window may
// be left behind and the desktop must have seen no misuse.
class AppTest : public testing::Test {
protected:
	void SetUp() override
	{
		auto owned = std::make_unique<desktop::VirtualDesktop>();
		virt = owned.get();
		virt->SetScale(scale);
		desktop::Install(std::move(owned));
		app = new BApplication("application/x-vnd.corvane-kit-test");
		appThread = std::thread([this] { app->Run(); });
		ASSERT_TRUE(kit::WaitForRunning(kWait));
	}

	void TearDown() override
	{
		app->PostMessage(B_QUIT_REQUESTED);
		appThread.join();
		delete app;
		EXPECT_EQ(be_app, nullptr);
		EXPECT_EQ(virt->Leaks(), 0);
		EXPECT_EQ(virt->Faults(), std::vector<std::string>());
		desktop::Uninstall();
	}

	// The native window of `window` on the desktop.
	desktop::VirtualDesktop::NativeWindow Native(BWindow* window)
	{
		desktop::VirtualDesktop::NativeWindow native;
		EXPECT_TRUE(virt->FindWindow(window->Title(), &native)) << window->Title();
		return native;
	}

	desktop::VirtualDesktop* virt = nullptr;
	int32 scale = 1;   // the desktop's: a fixture's constructor may change it
	BApplication* app = nullptr;
	std::thread appThread;
};

}  // namespace kittest
