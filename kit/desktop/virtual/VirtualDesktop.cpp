// The in-memory desktop: what tests script and read back (see
// VirtualDesktop.h; its state and locks in VirtualState.h).
#include "VirtualState.h"

#include "AppDefs.h"

#include <algorithm>

namespace desktop {

uint32 VirtualDesktop::Frame::Pixel(int32 x, int32 y) const
{
	if (x < 0 || y < 0 || x >= width || y >= height)
		return 0;
	size_t index = size_t(y) * size_t(width) + size_t(x);
	return index < pixels.size() ? pixels[index] : 0;
}

VirtualDesktop::VirtualDesktop()
	: impl(std::make_unique<Impl>())
{
	impl->notices.ScreenKnown(impl->screen);
}

// Remaining windows are dropped with the state; they were leaks while it lived.
VirtualDesktop::~VirtualDesktop() = default;

// --- scripting ---

void VirtualDesktop::SetMainScreen(BRect frame)
{
	std::lock_guard<std::mutex> ordered(impl->screenOrder);
	{
		std::lock_guard<std::mutex> lock(impl->state);
		impl->screen = frame;
	}
	impl->notices.Screen(frame);
}

void VirtualDesktop::AddApp(const App& app)
{
	std::lock_guard<std::mutex> lock(impl->state);
	impl->Add(app);
}

void VirtualDesktop::LaunchApp(const App& app)
{
	{
		std::lock_guard<std::mutex> lock(impl->state);
		impl->Add(app);
	}
	impl->Notify(Delivery::kLaunched, app.team, app.signature);
}

void VirtualDesktop::QuitApp(team_id team)
{
	std::string signature;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		auto& live = impl->live;
		live.erase(std::remove(live.begin(), live.end(), team), live.end());
		// A team that has quit has no windows, as on a real desktop; one
		// launched again under the same number starts with none.
		impl->teamWindows.erase(team);
		impl->missingTokens.erase(team);
		signature = impl->Signature(team);
	}
	impl->Notify(Delivery::kQuit, team, signature);
}

void VirtualDesktop::ActivateApp(team_id team)
{
	std::string signature;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		signature = impl->Signature(team);
	}
	impl->Notify(Delivery::kActivated, team, signature);
}

void VirtualDesktop::SendNotice(uint32 what, team_id team)
{
	Delivery::Kind notice;
	switch (what) {
		case B_SOME_APP_LAUNCHED: notice = Delivery::kLaunched; break;
		case B_SOME_APP_QUIT: notice = Delivery::kQuit; break;
		case B_SOME_APP_ACTIVATED: notice = Delivery::kActivated; break;
		default: {
			std::lock_guard<std::mutex> lock(impl->state);
			impl->faults.push_back("SendNotice: unknown notice code " + std::to_string(what));
			return;
		}
	}
	std::string signature;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		signature = impl->Signature(team);
	}
	impl->Notify(notice, team, signature);
}

void VirtualDesktop::SetWindows(team_id team, const std::vector<Window>& windows)
{
	std::lock_guard<std::mutex> lock(impl->state);
	impl->teamWindows[team] = windows;
}

void VirtualDesktop::SetMissingTokens(team_id team, const std::vector<int32>& tokens)
{
	std::lock_guard<std::mutex> lock(impl->state);
	impl->missingTokens[team] = tokens;
}

void VirtualDesktop::MovePointer(float x, float y)
{
	std::vector<Delivery> deliveries;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		BPoint p(x, y);
		impl->pointer = p;
		WindowHandle under = impl->Topmost(p);
		WindowHandle prev = impl->over;
		uint32 buttons = impl->buttons;
		std::set<WindowHandle> told;
		if (prev != 0 && prev != under && impl->windows.count(prev) != 0) {
			deliveries.push_back(Impl::Pointer(prev, PointerEvent::kMoved, p, false, buttons));
			told.insert(prev);
		}
		if (under != 0) {
			deliveries.push_back(Impl::Pointer(under, PointerEvent::kMoved, p, true, buttons));
			told.insert(under);
		}
		for (const auto& [handle, window] : impl->windows) {
			if (window.native.watching && told.count(handle) == 0)
				deliveries.push_back(Impl::Pointer(handle, PointerEvent::kMoved, p, false, buttons));
		}
		impl->over = under;
	}
	impl->Deliver(deliveries);
}

void VirtualDesktop::PressButton()
{
	std::vector<Delivery> deliveries;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		impl->buttons |= 1;
		WindowHandle under = impl->Topmost(impl->pointer);
		if (under != 0)
			deliveries.push_back(Impl::Pointer(under, PointerEvent::kButtonDown, impl->pointer,
				true, impl->buttons));
	}
	impl->Deliver(deliveries);
}

void VirtualDesktop::ReleaseButton()
{
	std::vector<Delivery> deliveries;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		impl->buttons &= ~uint32(1);
		WindowHandle under = impl->Topmost(impl->pointer);
		if (under != 0)
			deliveries.push_back(Impl::Pointer(under, PointerEvent::kButtonUp, impl->pointer,
				true, impl->buttons));
	}
	impl->Deliver(deliveries);
}

void VirtualDesktop::Close(WindowHandle window)
{
	{
		std::lock_guard<std::mutex> lock(impl->state);
		if (impl->Find(window, "Close") == nullptr)
			return;
	}
	auto delivering = impl->notices.Hold();
	WindowSink* sink = impl->SinkOf(window);
	if (sink != nullptr)
		sink->CloseRequested();
}

void VirtualDesktop::PressKey(const KeyEvent& key)
{
	std::vector<Delivery> deliveries;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		if (impl->keyboard == 0) {
			if (!impl->keyboardElsewhere)
				impl->focusKeys.push_back(key);
			return;
		}
		Delivery d(Delivery::kKey, impl->keyboard);
		d.key = key;
		deliveries.push_back(std::move(d));
	}
	impl->Deliver(deliveries);
}

void VirtualDesktop::PressKey(KeyEvent::Key key)
{
	KeyEvent event;
	event.key = key;
	PressKey(event);
}

void VirtualDesktop::TypeText(const std::string& text)
{
	KeyEvent event;
	event.text = text;
	PressKey(event);
}

void VirtualDesktop::GrabKeyboardElsewhere(bool held)
{
	std::vector<Delivery> lost;
	{
		std::lock_guard<std::mutex> lock(impl->state);
		impl->keyboardElsewhere = held;
		if (held && impl->keyboard != 0) {
			lost.push_back(Delivery(Delivery::kKeyboardLost, impl->keyboard));
			impl->keyboard = 0;
		}
	}
	impl->Deliver(lost);
}

WindowHandle VirtualDesktop::KeyboardHolder() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->keyboard;
}

std::vector<KeyEvent> VirtualDesktop::FocusKeys() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->focusKeys;
}

BPoint VirtualDesktop::Pointer() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->pointer;
}

// --- reading back ---

std::vector<VirtualDesktop::NativeWindow> VirtualDesktop::Windows() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	std::vector<NativeWindow> out;
	for (const auto& [handle, window] : impl->windows)
		out.push_back(window.native);
	return out;
}

bool VirtualDesktop::FindWindow(const std::string& title, NativeWindow* out) const
{
	std::lock_guard<std::mutex> lock(impl->state);
	for (const auto& [handle, window] : impl->windows) {
		if (window.native.title == title) {
			if (out != nullptr)
				*out = window.native;
			return true;
		}
	}
	return false;
}

std::vector<VirtualDesktop::Event> VirtualDesktop::History() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->history;
}

std::vector<VirtualDesktop::Event> VirtualDesktop::History(WindowHandle window) const
{
	std::lock_guard<std::mutex> lock(impl->state);
	std::vector<Event> out;
	for (const Event& event : impl->history) {
		if (event.window == window)
			out.push_back(event);
	}
	return out;
}

std::vector<VirtualDesktop::Frame> VirtualDesktop::Presented(WindowHandle window) const
{
	std::lock_guard<std::mutex> lock(impl->state);
	auto it = impl->presented.find(window);
	if (it == impl->presented.end())
		return {};
	return std::vector<Frame>(it->second.frames.begin(), it->second.frames.end());
}

std::vector<VirtualDesktop::Action> VirtualDesktop::Actions() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->actions;
}

void VirtualDesktop::ClearRecords()
{
	std::lock_guard<std::mutex> lock(impl->state);
	impl->history.clear();
	impl->presented.clear();
	impl->actions.clear();
	impl->focusKeys.clear();
}

std::vector<std::string> VirtualDesktop::Faults() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return impl->faults;
}

int32 VirtualDesktop::Leaks() const
{
	std::lock_guard<std::mutex> lock(impl->state);
	return int32(impl->windows.size());
}

}  // namespace desktop
