// The test compositor's records, shared by its files (TestCompositor.cpp:
// the globals, surfaces, layer surfaces, the pointer and the toplevels;
// TestKeyboard.cpp: the keyboard). The compositor thread's, but the record
// of requests and the cursors, under Impl::mutex.
#pragma once

#include "TestCompositor.h"

#include <wayland-server.h>

#include <optional>
#include <thread>

namespace wltest {
namespace served {

struct Toplevel {
	TestCompositor::Impl* owner = nullptr;
	std::string appId, title;
	TestCompositor::State state;
	bool closed = false, released = false;
	std::vector<wl_resource*> handles;   // one per client bound to the manager
};

using Rect = TestCompositor::Rect;

// A region as the client built it: whether a point is in it is the last
// add or subtract that covers it.
struct Region {
	std::vector<std::pair<bool, Rect>> steps;
	bool Contains(int x, int y) const
	{
		bool in = false;
		for (const auto& [add, rect] : steps)
			if (rect.Contains(x, y))
				in = add;
		return in;
	}
};

struct LayerRole;

// A buffer attached and not yet committed: it may be destroyed in between.
struct Attached {
	wl_resource* buffer = nullptr;
	wl_listener gone;
};

struct Surface {
	TestCompositor::Impl* owner = nullptr;
	wl_resource* resource = nullptr;
	// Double-buffered, applied on commit.
	bool attach = false;
	Attached pending;
	bool inputSet = false;
	std::optional<Region> pendingInput;
	std::vector<wl_resource*> frames;
	// What the last commit made current.
	bool hasBuffer = false;
	int bufferWidth = 0, bufferHeight = 0;
	std::optional<Region> input;   // none: the whole surface
	LayerRole* layer = nullptr;
};

struct LayerState {
	uint32_t width = 0, height = 0, anchor = 0, layer = 0;
	int32_t margin[4] = {0, 0, 0, 0};   // top, right, bottom, left
	uint32_t keyboard = 0;               // keyboard interactivity
};

struct LayerRole {
	TestCompositor::Impl* owner = nullptr;
	wl_resource* resource = nullptr;
	Surface* surface = nullptr;   // none once the client destroyed it
	size_t record = 0;            // in Impl::layerRecords
	LayerState pending, current;
	bool configureSent = false, acked = false;
	uint32_t lastSerial = 0, configuredWidth = 0, configuredHeight = 0;
};

}  // namespace served

struct TestCompositor::Impl {
	using Toplevel = served::Toplevel;
	using LayerRole = served::LayerRole;
	using Surface = served::Surface;

	wl_display* display = nullptr;
	std::thread thread;
	int wake = -1;
	wl_event_source* wakeSource = nullptr;
	bool stop = false;   // compositor thread

	std::mutex mutex;
	std::vector<std::function<void()>> jobs;
	std::condition_variable answered;
	uint64_t asked = 0, ran = 0;
	std::vector<std::string> requests;

	// The compositor thread's; toplevels stay, closed, for the record.
	std::vector<std::unique_ptr<Toplevel>> toplevels;
	std::vector<wl_resource*> managers;

	// Surfaces (the compositor thread's).
	int width = 0, height = 0;
	std::vector<LayerRole*> layers;   // live ones, in the order made
	std::vector<TestCompositor::LayerSurface> layerRecords;
	std::vector<wl_resource*> pointers;
	std::vector<wl_resource*> seats;
	bool hasPointer = true;
	std::vector<TestCompositor::CursorSet> cursors;
	Surface* focus = nullptr;
	// The keyboard: the wl_keyboard objects, the keymap they are sent, the
	// surface they are on, another client holding it (HoldKeyboardElsewhere).
	std::vector<wl_resource*> keyboards;
	bool hasKeyboard = true;
	TestCompositor::KeymapSent keymap;
	Surface* keyboardFocus = nullptr;
	bool keyboardElsewhere = false;
	uint32_t modifiers = 0;   // depressed, as last sent
	uint32_t time = 0;

	Toplevel* Find(const std::string& title)
	{
		for (auto& t : toplevels)
			if (t->title == title && !t->closed)
				return t.get();
		return nullptr;
	}

	void Record(const Toplevel* t, const std::string& what)
	{
		std::lock_guard<std::mutex> guard(mutex);
		requests.push_back((t->closed ? "closed " : "") + t->title + " " + what);
	}
};

namespace served {

using Impl = TestCompositor::Impl;

inline Impl* ImplOf(wl_resource* resource)
{
	return static_cast<Impl*>(wl_resource_get_user_data(resource));
}

// A new object for `client`; null, with the client told it is out of memory,
// when none can be had.
inline wl_resource* NewResource(wl_client* client, const wl_interface* interface, int version,
	uint32_t id)
{
	wl_resource* resource = wl_resource_create(client, interface, version, id);
	if (resource == nullptr)
		wl_client_post_no_memory(client);
	return resource;
}

inline Surface* SurfaceOf(wl_resource* resource)
{
	return static_cast<Surface*>(wl_resource_get_user_data(resource));
}

// The keyboard (TestKeyboard.cpp). The seat's get_keyboard.
void SeatKeyboard(wl_client* client, wl_resource* seat, uint32_t id);
// The keyboard goes to the topmost mapped layer surface that asks for it
// (exclusive interactivity) unless another client holds it; enter and leave
// when that changes. After every change to the layer surfaces.
void FocusKeyboard(Impl* impl);
// `surface` is going: the keyboard leaves it without a leave.
void KeyboardSurfaceGone(Impl* impl, Surface* surface);

}  // namespace served
}  // namespace wltest
