// The seam's window calls over a desktop's host, and the telling of what its
// loop collected.
#include "HostedDesktop.h"

namespace desktop {

WindowHandle HostedDesktop::CreateWindow(const WindowSpec& request, WindowSink* sink)
{
	return windows->Create(request, sink);
}

void HostedDesktop::DestroyWindow(WindowHandle window)
{
	// Waits out a call of the window's sink in progress, and keeps the next.
	auto delivering = notices.Hold();
	windows->Destroy(window);
}

void HostedDesktop::SetWindowFrame(WindowHandle window, BRect frame)
{
	windows->SetFrame(window, frame);
}

void HostedDesktop::ShowWindow(WindowHandle window)
{
	windows->Show(window);
}

void HostedDesktop::HideWindow(WindowHandle window)
{
	windows->Hide(window);
}

void HostedDesktop::PresentFrame(WindowHandle window, BRect, const uint32* pixels, int32 width,
	int32 height, int32 stride)
{
	windows->Present(window, pixels, width, height, stride);
}

void HostedDesktop::WatchPointer(WindowHandle window, bool watch)
{
	windows->WatchPointer(window, watch);
}

void HostedDesktop::SetScreenSink(ScreenSink* sink)
{
	notices.SetScreenSink(sink);
}

void HostedDesktop::SetRosterSink(RosterSink* sink)
{
	notices.SetRosterSink(sink);
}

void HostedDesktop::Tell(const std::vector<Delivery>& deliveries, float scale)
{
	notices.Tell(deliveries, [&](const Delivery& d) {
		WindowSink* sink = windows->SinkOf(d.window);
		if (sink == nullptr)
			return;
		switch (d.kind) {
			case Delivery::kExposed: sink->Exposed(); return;
			case Delivery::kKey: sink->Key(d.key); return;
			case Delivery::kKeyboardLost: sink->KeyboardLost(); return;
			default: break;
		}
		PointerEvent event = d.pointer;
		event.screen = BPoint(event.screen.x * scale, event.screen.y * scale);
		sink->Pointer(event);
	});
}

}  // namespace desktop
