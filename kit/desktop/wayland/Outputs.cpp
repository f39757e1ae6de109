// The outputs: wl_output for the mode and the scale, xdg-output for the
// logical geometry. An output's changes apply together at its done; the
// main output is the first announced one with a size, the next when it goes.
#include "Output.h"

#include <algorithm>

namespace wayland {

namespace {

using Output = Display::Output;

Output* Of(void* data)
{
	return static_cast<Output*>(data);
}

// Sides beyond this are a compositor's junk, not a screen.
bool Sane(int32 width, int32 height)
{
	return width > 0 && height > 0 && width <= 65536 && height <= 65536;
}

// Nothing here is used: the scale comes from the scale event, and the
// physical size is often 0 or -1 mm (virtual and headless outputs), no base
// for a dpi.
void OutputGeometry(void*, wl_output*, int32, int32, int32, int32, int32, const char*,
	const char*, int32)
{
}

void OutputMode(void* data, wl_output* output, uint32 flags, int32 width, int32 height, int32)
{
	Output* o = Of(data);
	if ((flags & WL_OUTPUT_MODE_CURRENT) && Sane(width, height)) {
		o->pendingMode = {0, 0, width, height};
		if (wl_output_get_version(output) < WL_OUTPUT_DONE_SINCE_VERSION) {
			o->Apply();   // no done will come
			o->display->OutputSettled();
		}
	}
}

// xdg-output 3 ends its changes with wl_output's done, older ones with their own.
void OutputDone(void* data, wl_output*)
{
	Output* o = Of(data);
	o->Apply();
	o->display->OutputSettled();
}

void OutputScale(void* data, wl_output*, int32 factor)
{
	Of(data)->scale = factor >= 1 && factor <= 8 ? factor : 1;
}

void OutputName(void*, wl_output*, const char*) {}
void OutputDescription(void*, wl_output*, const char*) {}

const wl_output_listener kOutputListener = {OutputGeometry, OutputMode, OutputDone, OutputScale,
	OutputName, OutputDescription};

void XdgPosition(void* data, zxdg_output_v1*, int32 x, int32 y)
{
	// Kept within reach of int32 arithmetic on edges: the numbers are the compositor's.
	Output* o = Of(data);
	o->pendingLogical.x = std::clamp(x, -(1 << 24), 1 << 24);
	o->pendingLogical.y = std::clamp(y, -(1 << 24), 1 << 24);
}

void XdgSize(void* data, zxdg_output_v1*, int32 width, int32 height)
{
	Output* o = Of(data);
	if (Sane(width, height)) {
		o->pendingLogical.width = width;
		o->pendingLogical.height = height;
		o->pendingHaveLogical = true;
	}
}

void XdgDone(void* data, zxdg_output_v1*)
{
	Output* o = Of(data);
	o->Apply();
	o->display->OutputSettled();
}

void XdgName(void*, zxdg_output_v1*, const char*) {}
void XdgDescription(void*, zxdg_output_v1*, const char*) {}

const zxdg_output_v1_listener kXdgOutputListener = {XdgPosition, XdgSize, XdgDone, XdgName,
	XdgDescription};

void WatchLogical(zxdg_output_manager_v1* manager, Output* o)
{
	if (manager == nullptr || o->xdgOutput != nullptr)
		return;
	o->xdgOutput = zxdg_output_manager_v1_get_xdg_output(manager, o->output);
	zxdg_output_v1_add_listener(o->xdgOutput, &kXdgOutputListener, o);
}

}  // namespace

void Display::AddOutput(uint32 global, uint32 version)
{
	auto o = std::make_unique<Output>();
	o->display = this;
	o->name = global;
	o->output = static_cast<wl_output*>(
		wl_registry_bind(registry, global, &wl_output_interface, std::min(version, 4u)));
	wl_output_add_listener(o->output, &kOutputListener, o.get());
	WatchLogical(xdgOutputs, o.get());
	outputs.push_back(std::move(o));
}

void Display::WatchOutputs(zxdg_output_manager_v1* manager)
{
	xdgOutputs = manager;
	for (auto& o : outputs)
		WatchLogical(xdgOutputs, o.get());
}

void Display::GlobalRemove(uint32 global)
{
	loop.AssertOnLoop("Display::GlobalRemove");
	auto found = std::find_if(outputs.begin(), outputs.end(),
		[&](const std::unique_ptr<Output>& o) { return o->name == global; });
	if (found == outputs.end())
		return;
	bool wasMain = found->get() == MainOf();
	std::unique_ptr<Output> gone = std::move(*found);
	outputs.erase(found);
	// Our surfaces on it go first, while its wl_output is still there.
	listener->OutputsChanged(wasMain);
	gone->Destroy();
	Publish();
}

void Display::OutputSettled()
{
	loop.AssertOnLoop("Display::OutputSettled");
	Publish();
	listener->OutputsChanged(false);
}

void Display::DestroyOutputs()
{
	for (auto& o : outputs)
		o->Destroy();
	outputs.clear();
}

Display::Output* Display::MainOf() const
{
	for (auto& o : outputs)
		if (o->Frame().width > 0 && o->Frame().height > 0)
			return o.get();
	return nullptr;
}

MainOutput Display::Main() const
{
	loop.AssertOnLoop("Display::Main");
	Output* o = MainOf();
	return o != nullptr ? MainOutput{o->output, o->Frame()} : MainOutput();
}

int32 Display::MainScale() const
{
	Output* o = MainOf();
	return o != nullptr ? o->scale : 1;
}

void Display::Publish()
{
	PixelRect frame = Main().frame;
	std::lock_guard<std::mutex> guard(publishedMutex);
	published = frame;
}

PixelRect Display::MainFrame()
{
	std::lock_guard<std::mutex> guard(publishedMutex);
	return published;
}

}  // namespace wayland
