/*
 * Runs a small Wayland compositor inside the test process, on an event loop thread of its own, and
 * plays the user and the window list for the client under test. Most test calls wrap their work in
 * a job for Run, which wakes the loop through an eventfd and waits until the job has run there, so
 * protocol objects are touched from one thread. Recorded cursors and requests are read under the
 * mutex instead. On the protocol side a surface commit settles buffer and input region first, then
 * hands over to the layer role, which arranges, configures and records it. Toplevels stay listed
 * after they close, because client handles still point at them.
 */
#include "TestCompositorImpl.h"

#include "wlr-foreign-toplevel-management-unstable-v1-server-protocol.h"
#include "xdg-output-unstable-v1-server-protocol.h"
// The layer shell protocol names a request argument "namespace", a C++ keyword, so the word is
// renamed while its header is read.
#define namespace namespace_
#include "wlr-layer-shell-unstable-v1-server-protocol.h"
#undef namespace

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <thread>

namespace wltest {

using namespace served;

namespace {

// The seat: a pointer and a keyboard, driven by the test.

void SeatRelease(wl_client*, wl_resource* resource)
{
	wl_resource_destroy(resource);
}

// Destructor of the seat resource. It runs after a release request and on a disconnect alike, so
// SetPointerCapability does not send to a seat that is gone.
void SeatGone(wl_resource* seat)
{
	auto& seats = ImplOf(seat)->seats;
	seats.erase(std::remove(seats.begin(), seats.end(), seat), seats.end());
}

// Stands in the get_touch slot of kSeat. Capabilities does not offer touch, so asking for it is a
// protocol error, which ends the client's connection.
void SeatNoDevice(wl_client*, wl_resource* resource, uint32_t)
{
	wl_resource_post_error(resource, WL_SEAT_ERROR_MISSING_CAPABILITY, "a seat with no touch");
}


void PointerSetCursor(wl_client*, wl_resource* pointer, uint32_t, wl_resource* surface,
	int32_t, int32_t)
{
	// A null surface hides the cursor and is recorded as the untouched default CursorSet.
	TestCompositor::CursorSet set;
	if (surface != nullptr) {
		// The size is that of the last commit, so a client has to commit the cursor's buffer
		// before set_cursor for it to show here. With no buffer the record says 0 by 0.
		const Surface* s = SurfaceOf(surface);
		set.bufferWidth = s->hasBuffer ? s->bufferWidth : 0;
		set.bufferHeight = s->hasBuffer ? s->bufferHeight : 0;
	}
	Impl* impl = ImplOf(pointer);
	// Cursors() reads this list straight from the test's thread, without a job, hence the lock.
	std::lock_guard<std::mutex> guard(impl->mutex);
	impl->cursors.push_back(set);
}

void PointerRelease(wl_client*, wl_resource* resource)
{
	wl_resource_destroy(resource);
}

const struct wl_pointer_interface kPointer = {PointerSetCursor, PointerRelease};

void PointerGone(wl_resource* pointer)
{
	auto& pointers = ImplOf(pointer)->pointers;
	pointers.erase(std::remove(pointers.begin(), pointers.end(), pointer), pointers.end());
}

void SeatPointer(wl_client* client, wl_resource* seat, uint32_t id)
{
	Impl* impl = ImplOf(seat);
	wl_resource* pointer =
		NewResource(client, &wl_pointer_interface, wl_resource_get_version(seat), id);
	if (pointer == nullptr)
		return;
	wl_resource_set_implementation(pointer, &kPointer, impl, PointerGone);
	impl->pointers.push_back(pointer);
}

const struct wl_seat_interface kSeat = {SeatPointer, SeatKeyboard, SeatNoDevice, SeatRelease};

// Bits for the devices present now: pointer is 1 and keyboard is 2, so a seat with both sends 3
// and one with neither sends 0.
uint32_t Capabilities(const Impl* impl)
{
	return (impl->hasPointer ? WL_SEAT_CAPABILITY_POINTER : 0)
		| (impl->hasKeyboard ? WL_SEAT_CAPABILITY_KEYBOARD : 0);
}

void BindSeat(wl_client* client, void* data, uint32_t version, uint32_t id)
{
	wl_resource* seat = wl_resource_create(client, &wl_seat_interface, int(version), id);
	wl_resource_set_implementation(seat, &kSeat, data, SeatGone);
	Impl* impl = static_cast<Impl*>(data);
	impl->seats.push_back(seat);
	wl_seat_send_capabilities(seat, Capabilities(impl));
	// An event newer than the version bound would be unknown to the client, so each later addition
	// is gated by its version.
	if (version >= WL_SEAT_NAME_SINCE_VERSION)
		wl_seat_send_name(seat, TestCompositor::kSeatName);
}

// The output: one, at 0,0 in logical pixels, scale 1.

void OutputRelease(wl_client*, wl_resource* resource)
{
	wl_resource_destroy(resource);
}

const struct wl_output_interface kOutputImpl = {OutputRelease};

// Describes the output in one burst as soon as it is bound. The closing done, from version 2 on,
// tells the client that the set is complete and may be applied.
void BindOutput(wl_client* client, void* data, uint32_t version, uint32_t id)
{
	Impl* impl = static_cast<Impl*>(data);
	wl_resource* output = wl_resource_create(client, &wl_output_interface, int(version), id);
	wl_resource_set_implementation(output, &kOutputImpl, impl, nullptr);
	wl_output_send_geometry(output, 0, 0, 0, 0, WL_OUTPUT_SUBPIXEL_UNKNOWN, "test", "test",
		WL_OUTPUT_TRANSFORM_NORMAL);
	wl_output_send_mode(output, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, impl->width,
		impl->height, 60000);
	if (version >= WL_OUTPUT_SCALE_SINCE_VERSION)
		wl_output_send_scale(output, 1);
	if (version >= WL_OUTPUT_NAME_SINCE_VERSION) {
		wl_output_send_name(output, "TEST-1");
		wl_output_send_description(output, "the test compositor's output");
	}
	if (version >= WL_OUTPUT_DONE_SINCE_VERSION)
		wl_output_send_done(output);
}

void XdgOutputDestroy(wl_client*, wl_resource* resource)
{
	wl_resource_destroy(resource);
}

const struct zxdg_output_v1_interface kXdgOutput = {XdgOutputDestroy};

void GetXdgOutput(wl_client* client, wl_resource* manager, uint32_t id, wl_resource* output)
{
	Impl* impl = ImplOf(manager);
	int version = wl_resource_get_version(manager);
	wl_resource* xdg = wl_resource_create(client, &zxdg_output_v1_interface, version, id);
	wl_resource_set_implementation(xdg, &kXdgOutput, impl, nullptr);
	zxdg_output_v1_send_logical_position(xdg, 0, 0);
	// With a scale of 1 the logical size equals the mode's size in pixels, so both come from the
	// same two fields.
	zxdg_output_v1_send_logical_size(xdg, impl->width, impl->height);
	if (version >= ZXDG_OUTPUT_V1_NAME_SINCE_VERSION) {
		zxdg_output_v1_send_name(xdg, "TEST-1");
		zxdg_output_v1_send_description(xdg, "the test compositor's output");
	}
	// From version 3 the output's own done ends xdg-output's changes too.
	if (version >= 3)
		wl_output_send_done(output);
	else
		zxdg_output_v1_send_done(xdg);
}

void XdgManagerDestroy(wl_client*, wl_resource* resource)
{
	wl_resource_destroy(resource);
}

const struct zxdg_output_manager_v1_interface kXdgManager = {XdgManagerDestroy, GetXdgOutput};

void BindXdgManager(wl_client* client, void* data, uint32_t version, uint32_t id)
{
	wl_resource* manager =
		wl_resource_create(client, &zxdg_output_manager_v1_interface, int(version), id);
	wl_resource_set_implementation(manager, &kXdgManager, data, nullptr);
}

// The pointer over the layer surfaces.

LayerRole* LayerUnder(Impl* impl, int x, int y)
{
	// The list is in order of creation, and the >= below lets a later surface win a tie. With
	// surfaces on layers 2, 3 and 2, in that order, the second is picked: the third has 2 >= 3
	// false.
	LayerRole* top = nullptr;
	for (LayerRole* l : impl->layers) {
		const auto& record = impl->layerRecords[l->record];
		if (l->surface == nullptr || !record.mapped || !record.at.Contains(x, y))
			continue;
		const Surface* s = l->surface;
		// Input regions are in surface coordinates. A box at x 100 with the pointer at 130 is
		// tested at 30. A surface with no region set takes input over its whole box.
		if (s->input && !s->input->Contains(x - record.at.x, y - record.at.y))
			continue;
		// Made later within the same layer, or in a higher one: above.
		if (top == nullptr || l->current.layer >= top->current.layer)
			top = l;
	}
	return top;
}

// Calls send for each pointer object of the client that owns the surface, as one client may hold
// several. From version 5 on events are grouped, so each is closed by a frame. The surface's
// resource must still be alive.
template <typename Send>
void ToPointers(Impl* impl, const Surface* surface, Send send)
{
	wl_client* client = wl_resource_get_client(surface->resource);
	for (wl_resource* p : impl->pointers)
		if (wl_resource_get_client(p) == client) {
			send(p);
			if (wl_resource_get_version(p) >= WL_POINTER_FRAME_SINCE_VERSION)
				wl_pointer_send_frame(p);
		}
}

void Leave(Impl* impl)
{
	Surface* focus = impl->focus;
	if (focus == nullptr)
		return;
	// Cleared before the events go out, but the local copy is still needed to name the surface
	// being left. Without focus the function does nothing, so callers need not check.
	impl->focus = nullptr;
	uint32_t serial = wl_display_next_serial(impl->display);
	ToPointers(impl, focus,
		[&](wl_resource* p) { wl_pointer_send_leave(p, serial, focus->resource); });
}

void MovePointer(Impl* impl, int x, int y)
{
	// Any step forward will do: clients expect event times that grow.
	impl->time += 10;
	LayerRole* under = LayerUnder(impl, x, y);
	Surface* surface = under != nullptr ? under->surface : nullptr;
	wl_fixed_t sx = 0, sy = 0;
	if (under != nullptr) {
		// Pointer events carry surface coordinates, so the box's origin is taken off: output x 130
		// over a box at 100 is sent as 30.
		const Rect& at = impl->layerRecords[under->record].at;
		sx = wl_fixed_from_int(x - at.x);
		sy = wl_fixed_from_int(y - at.y);
	}
	// On a change of surface the old one gets its leave before the new one gets its enter. The
	// enter carries the position, so no motion follows it. Moving off every surface ends after the
	// leave.
	if (surface != impl->focus) {
		Leave(impl);
		if (surface == nullptr)
			return;
		impl->focus = surface;
		uint32_t serial = wl_display_next_serial(impl->display);
		ToPointers(impl, surface,
			[&](wl_resource* p) { wl_pointer_send_enter(p, serial, surface->resource, sx, sy); });
	} else if (surface != nullptr) {
		ToPointers(impl, surface,
			[&](wl_resource* p) { wl_pointer_send_motion(p, impl->time, sx, sy); });
	}
}

// Layer surfaces: placed by anchors and margins, as a compositor arranges them.

LayerRole* LayerOf(wl_resource* resource)
{
	return static_cast<LayerRole*>(wl_resource_get_user_data(resource));
}

// The surface's box on the output: stretched between opposite anchors when
// its size is 0, centred on an axis anchored on neither or both sides.
Rect Arrange(const LayerState& l, int width, int height)
{
	// Each axis is solved alone by the same lambda. The results are not clamped, so margins larger
	// than the output give a negative length.
	const uint32_t top = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP;
	const uint32_t bottom = ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM;
	const uint32_t left = ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT;
	const uint32_t right = ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
	// On an extent of 1280 with margins 10 and 20: size 0 with both anchors gives length 1250 at
	// 10. Size 200 with both is centred between the margins, at 10 + (1250 - 200) / 2 = 535. Size
	// 200 on the second side alone sits at 1280 - 200 - 20 = 1060. With no anchor the margins are
	// ignored and it sits at 540.
	auto axis = [](bool first, bool second, int32_t marginFirst, int32_t marginSecond,
					int size, int extent, int* at, int* length) {
		*length = size;
		if (size == 0 && first && second)
			*length = extent - marginFirst - marginSecond;
		if (first && !second)
			*at = marginFirst;
		else if (second && !first)
			*at = extent - *length - marginSecond;
		else if (first && second)
			*at = marginFirst + (extent - marginFirst - marginSecond - *length) / 2;
		else
			*at = (extent - *length) / 2;
	};
	// The margins are stored as top, right, bottom, left, so the horizontal axis takes 3 and 1 and
	// the vertical one 0 and 2.
	Rect r;
	axis(l.anchor & left, l.anchor & right, l.margin[3], l.margin[1], int(l.width), width, &r.x,
		&r.width);
	axis(l.anchor & top, l.anchor & bottom, l.margin[0], l.margin[2], int(l.height), height, &r.y,
		&r.height);
	return r;
}

// Sends the size and remembers both it and the serial. LayerAck accepts this newest serial alone,
// and LayerCommit compares later boxes with the size to see whether another configure is due.
void Configure(LayerRole* l, const Rect& box)
{
	l->lastSerial = wl_display_next_serial(l->owner->display);
	l->configuredWidth = uint32_t(box.width);
	l->configuredHeight = uint32_t(box.height);
	l->configureSent = true;
	zwlr_layer_surface_v1_send_configure(l->resource, l->lastSerial, l->configuredWidth,
		l->configuredHeight);
}

// The layer surface's part of a commit on its wl_surface.
void LayerCommit(LayerRole* l)
{
	Impl* impl = l->owner;
	Surface* s = l->surface;
	auto& record = impl->layerRecords[l->record];
	// The requests only change pending, and a commit makes it current as a whole. Pending is kept,
	// so values the client does not set again carry over to the next commit.
	l->current = l->pending;
	const uint32_t both = ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT;
	const uint32_t tall = ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM;
	if ((l->current.width == 0 && (l->current.anchor & both) != both)
		|| (l->current.height == 0 && (l->current.anchor & tall) != tall)) {
		wl_resource_post_error(l->resource, ZWLR_LAYER_SURFACE_V1_ERROR_INVALID_SIZE,
			"a size of 0 needs the opposite anchors");
		return;
	}
	Rect box = Arrange(l->current, impl->width, impl->height);
	// The record follows the commit even before the surface is mapped, so a test can see what was
	// asked for from the first commit on.
	record.layer = l->current.layer;
	record.keyboard = l->current.keyboard;
	record.at = box;
	// The first commit must come without a buffer and is answered with a configure. The surface
	// cannot be mapped on this pass, as the client has yet to acknowledge that configure.
	if (!l->configureSent) {
		if (s->hasBuffer) {
			wl_resource_post_error(l->resource, ZWLR_LAYER_SURFACE_V1_ERROR_INVALID_SURFACE_STATE,
				"a buffer before the first configure");
			return;
		}
		Configure(l, box);
		return;
	}
	bool was = record.mapped;
	// Mapping takes both a buffer and an acknowledged configure. A buffer committed before the
	// acknowledgement leaves the surface unmapped.
	record.mapped = s->hasBuffer && l->acked;
	record.bufferWidth = s->bufferWidth;
	record.bufferHeight = s->bufferHeight;
	if (record.mapped) {
		// One entry for each commit while mapped, even if the box did not move, so the list shows
		// the path a surface took and how often it was committed.
		record.placed.push_back(box);
		// A box of new size needs a new configure. A surface stretched over 1280 that gains a left
		// margin of 10 becomes 1270 wide and is told so. The earlier acknowledgement still counts,
		// so it stays mapped meanwhile.
		if (uint32_t(box.width) != l->configuredWidth || uint32_t(box.height) != l->configuredHeight)
			Configure(l, box);
	} else if (was) {
		// Unmapped by a null buffer: the next commit starts over.
		l->configureSent = l->acked = false;
		if (impl->focus == s)
			Leave(impl);
	}
	// Mapping, layer and keyboard mode may all have changed above, so the keyboard focus is worked
	// out after them.
	FocusKeyboard(impl);
}

void LayerSetSize(wl_client*, wl_resource* r, uint32_t width, uint32_t height)
{
	LayerOf(r)->pending.width = width;
	LayerOf(r)->pending.height = height;
}

void LayerSetAnchor(wl_client*, wl_resource* r, uint32_t anchor)
{
	LayerOf(r)->pending.anchor = anchor;
}

// Exclusive zones are ignored: Arrange gives each surface the full output, whatever the others
// reserve.
void LayerSetZone(wl_client*, wl_resource*, int32_t) {}

void LayerSetMargin(wl_client*, wl_resource* r, int32_t top, int32_t right, int32_t bottom,
	int32_t left)
{
	int32_t* m = LayerOf(r)->pending.margin;
	m[0] = top;
	m[1] = right;
	m[2] = bottom;
	m[3] = left;
}

void LayerSetKeyboard(wl_client*, wl_resource* r, uint32_t interactivity)
{
	// On demand (2) came with version 4.
	uint32_t most = wl_resource_get_version(r) >= 4 ? 2 : 1;
	if (interactivity > most) {
		wl_resource_post_error(r, ZWLR_LAYER_SURFACE_V1_ERROR_INVALID_KEYBOARD_INTERACTIVITY,
			"no such keyboard interactivity");
		return;
	}
	LayerOf(r)->pending.keyboard = interactivity;
}

void LayerGetPopup(wl_client*, wl_resource* r, wl_resource*)
{
	wl_resource_post_error(r, ZWLR_LAYER_SURFACE_V1_ERROR_INVALID_SURFACE_STATE,
		"the test compositor has no popups");
}

void LayerAck(wl_client*, wl_resource* r, uint32_t serial)
{
	LayerRole* l = LayerOf(r);
	// An acknowledgement of an older configure is ignored. So is one that arrives after an unmap,
	// since configureSent is then false until the next commit starts over.
	if (serial == l->lastSerial && l->configureSent)
		l->acked = true;
}

void LayerDestroy(wl_client*, wl_resource* r)
{
	wl_resource_destroy(r);
}

void LayerSetLayer(wl_client*, wl_resource* r, uint32_t layer)
{
	LayerOf(r)->pending.layer = layer;
}

// libwayland calls these by position, so they must stay in the order in which the protocol lists
// its requests.
const struct zwlr_layer_surface_v1_interface kLayerSurface = {LayerSetSize, LayerSetAnchor,
	LayerSetZone, LayerSetMargin, LayerSetKeyboard, LayerGetPopup, LayerAck, LayerDestroy,
	LayerSetLayer};

// Destructor of the layer surface, by request or disconnect. The wl_surface may go before or after
// it, so each side clears the other's pointer. The record stays, marked destroyed, for the test to
// read.
void LayerGone(wl_resource* r)
{
	LayerRole* l = LayerOf(r);
	Impl* impl = l->owner;
	auto& record = impl->layerRecords[l->record];
	record.mapped = false;
	record.destroyed = true;
	if (l->surface != nullptr) {
		// While the surface is alive the client is still owed a leave, which names that surface.
		if (impl->focus == l->surface)
			Leave(impl);
		l->surface->layer = nullptr;
	}
	auto& layers = impl->layers;
	// Out of the list before it is freed, or LayerUnder would follow a dangling pointer.
	layers.erase(std::remove(layers.begin(), layers.end(), l), layers.end());
	delete l;
	FocusKeyboard(impl);
}

void GetLayerSurface(wl_client* client, wl_resource* shell, uint32_t id, wl_resource* surface,
	wl_resource*, uint32_t layer, const char* nameSpace)
{
	Impl* impl = ImplOf(shell);
	auto* s = static_cast<Surface*>(wl_resource_get_user_data(surface));
	// Checked before anything is created, so a refused request leaves no role and no record
	// behind.
	if (s->layer != nullptr || s->hasBuffer) {
		wl_resource_post_error(shell, ZWLR_LAYER_SHELL_V1_ERROR_ALREADY_CONSTRUCTED,
			"the surface has a role or a buffer already");
		return;
	}
	if (layer > ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY) {
		wl_resource_post_error(shell, ZWLR_LAYER_SHELL_V1_ERROR_INVALID_LAYER, "no such layer");
		return;
	}
	wl_resource* resource = NewResource(client, &zwlr_layer_surface_v1_interface,
		wl_resource_get_version(shell), id);
	if (resource == nullptr)
		return;
	auto* l = new LayerRole;
	l->owner = impl;
	l->resource = resource;
	l->surface = s;
	l->pending.layer = layer;
	l->current = l->pending;
	// The role keeps its index into layerRecords, not a pointer, because the vector may move as it
	// grows. The index is taken before the push: the first surface has index 0 and the id 1.
	l->record = impl->layerRecords.size();
	TestCompositor::LayerSurface record;
	record.id = int(impl->layerRecords.size()) + 1;
	record.nameSpace = nameSpace != nullptr ? nameSpace : "";
	record.layer = layer;
	impl->layerRecords.push_back(record);
	impl->layers.push_back(l);
	s->layer = l;
	wl_resource_set_implementation(resource, &kLayerSurface, l, LayerGone);
}

void LayerShellDestroy(wl_client*, wl_resource* resource)
{
	wl_resource_destroy(resource);
}

const struct zwlr_layer_shell_v1_interface kLayerShell = {GetLayerSurface, LayerShellDestroy};

void BindLayerShell(wl_client* client, void* data, uint32_t version, uint32_t id)
{
	wl_resource* shell = wl_resource_create(client, &zwlr_layer_shell_v1_interface, int(version), id);
	wl_resource_set_implementation(shell, &kLayerShell, data, nullptr);
}

// Surfaces and regions.

void Detach(Attached* a)
{
	// The listener is linked only while a buffer is set. Removing a link that is not in a list
	// would corrupt memory, so the buffer pointer doubles as the flag.
	if (a->buffer != nullptr)
		wl_list_remove(&a->gone.link);
	a->buffer = nullptr;
}

// The client destroyed a buffer between attach and commit. The attach flag stays set, so the next
// commit acts as if a null buffer had been attached.
void AttachedGone(wl_listener* listener, void*)
{
	Attached* a = wl_container_of(listener, a, gone);
	Detach(a);
}

void SurfaceDestroy(wl_client*, wl_resource* r)
{
	wl_resource_destroy(r);
}

void SurfaceAttach(wl_client*, wl_resource* r, wl_resource* buffer, int32_t, int32_t)
{
	Surface* s = SurfaceOf(r);
	// Drops the listener of an earlier attach that was never committed, as the same link cannot
	// sit in two lists.
	Detach(&s->pending);
	// Tells a commit after attaching null, which unmaps, from a commit with no attach at all,
	// which keeps the present buffer.
	s->attach = true;
	if (buffer != nullptr) {
		s->pending.buffer = buffer;
		s->pending.gone.notify = AttachedGone;
		wl_resource_add_destroy_listener(buffer, &s->pending.gone);
	}
}

void SurfaceDamage(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}

void SurfaceFrame(wl_client* client, wl_resource* r, uint32_t id)
{
	wl_resource* callback = NewResource(client, &wl_callback_interface, 1, id);
	if (callback == nullptr)
		return;
	wl_resource_set_implementation(callback, nullptr, nullptr, nullptr);
	SurfaceOf(r)->frames.push_back(callback);
}

void SurfaceOpaque(wl_client*, wl_resource*, wl_resource*) {}

void SurfaceInput(wl_client*, wl_resource* r, wl_resource* region)
{
	Surface* s = SurfaceOf(r);
	s->inputSet = true;
	// The region is copied, so the client may change or destroy its own right after this. A null
	// region goes back to input everywhere.
	if (region != nullptr)
		s->pendingInput = *static_cast<Region*>(wl_resource_get_user_data(region));
	else
		s->pendingInput.reset();
}

void SurfaceCommit(wl_client*, wl_resource* r)
{
	Surface* s = SurfaceOf(r);
	wl_resource* buffer = nullptr;
	if (s->attach) {
		buffer = s->pending.buffer;
		// Forgets the pending buffer and its listener. The local pointer lasts for this call,
		// which is as long as it is needed for the size and the release.
		Detach(&s->pending);
		s->attach = false;
		s->hasBuffer = buffer != nullptr;
		// The size stays 0 by 0 for a null buffer and for one that is not shared memory.
		s->bufferWidth = s->bufferHeight = 0;
		if (wl_shm_buffer* shm = buffer != nullptr ? wl_shm_buffer_get(buffer) : nullptr) {
			s->bufferWidth = wl_shm_buffer_get_width(shm);
			s->bufferHeight = wl_shm_buffer_get_height(shm);
		}
	}
	if (s->inputSet) {
		s->input = s->pendingInput;
		s->inputSet = false;
	}
	// After the buffer and input state above, because LayerCommit decides on mapping from
	// hasBuffer and the size.
	if (s->layer != nullptr)
		LayerCommit(s->layer);
	// Nothing is drawn: the pixels are read on commit, as far as a test cares.
	if (buffer != nullptr)
		wl_buffer_send_release(buffer);
	s->owner->time += 1;
	// Frame callbacks are answered at once, on the commit that carries them, so a client that
	// draws on each callback runs as fast as the loop turns. They have no destructor, so
	// destroying them does not alter the list being walked.
	for (wl_resource* callback : s->frames) {
		wl_callback_send_done(callback, s->owner->time);
		wl_resource_destroy(callback);
	}
	s->frames.clear();
}

void SurfaceTransform(wl_client*, wl_resource*, int32_t) {}

void SurfaceScale(wl_client*, wl_resource* r, int32_t scale)
{
	// Sizes are the layer surface's, whatever the buffer's scale.
	if (scale < 1)
		wl_resource_post_error(r, WL_SURFACE_ERROR_INVALID_SCALE, "a scale below 1");
}

void SurfaceDamageBuffer(wl_client*, wl_resource*, int32_t, int32_t, int32_t, int32_t) {}

const struct wl_surface_interface kSurface = {SurfaceDestroy, SurfaceAttach, SurfaceDamage,
	SurfaceFrame, SurfaceOpaque, SurfaceInput, SurfaceCommit, SurfaceTransform, SurfaceScale,
	SurfaceDamageBuffer, nullptr};

void SurfaceGone(wl_resource* r)
{
	Surface* s = SurfaceOf(r);
	Impl* impl = s->owner;
	if (impl->focus == s)
		impl->focus = nullptr;   // gone: no leave to send
	// Before the surface is freed at the end, so that the keyboard side can let go of it.
	KeyboardSurfaceGone(impl, s);
	if (s->layer != nullptr) {
		// The role outlives its surface until the client destroys it or disconnects. LayerUnder
		// skips a role whose surface is null.
		s->layer->surface = nullptr;
		impl->layerRecords[s->layer->record].mapped = false;
		FocusKeyboard(impl);
	}
	// The listener lives inside the Surface, so it must be unlinked before the delete, or a buffer
	// destroyed later would call into freed memory.
	Detach(&s->pending);
	for (wl_resource* callback : s->frames)
		wl_resource_destroy(callback);
	delete s;
}

void RegionDestroy(wl_client*, wl_resource* r)
{
	wl_resource_destroy(r);
}

void RegionStep(wl_resource* r, bool add, int32_t x, int32_t y, int32_t width, int32_t height)
{
	// Steps are kept in the order asked, as an add followed by a subtract covers a different area
	// from the same two reversed.
	static_cast<Region*>(wl_resource_get_user_data(r))->steps.push_back({add, {x, y, width, height}});
}

void RegionAdd(wl_client*, wl_resource* r, int32_t x, int32_t y, int32_t w, int32_t h)
{
	RegionStep(r, true, x, y, w, h);
}

void RegionSubtract(wl_client*, wl_resource* r, int32_t x, int32_t y, int32_t w, int32_t h)
{
	RegionStep(r, false, x, y, w, h);
}

const struct wl_region_interface kRegion = {RegionDestroy, RegionAdd, RegionSubtract};

void RegionGone(wl_resource* r)
{
	delete static_cast<Region*>(wl_resource_get_user_data(r));
}

void CreateSurface(wl_client* client, wl_resource* compositor, uint32_t id)
{
	wl_resource* resource = NewResource(client, &wl_surface_interface,
		wl_resource_get_version(compositor), id);
	if (resource == nullptr)
		return;
	auto* s = new Surface;
	s->owner = ImplOf(compositor);
	s->resource = resource;
	wl_resource_set_implementation(resource, &kSurface, s, SurfaceGone);
}

void CreateRegion(wl_client* client, wl_resource*, uint32_t id)
{
	wl_resource* resource = NewResource(client, &wl_region_interface, 1, id);
	if (resource == nullptr)
		return;
	wl_resource_set_implementation(resource, &kRegion, new Region, RegionGone);
}

const struct wl_compositor_interface kCompositorImpl = {CreateSurface, CreateRegion};

void BindCompositor(wl_client* client, void* data, uint32_t version, uint32_t id)
{
	wl_resource* compositor = wl_resource_create(client, &wl_compositor_interface, int(version), id);
	wl_resource_set_implementation(compositor, &kCompositorImpl, data, nullptr);
}

// Toplevel handles: every request recorded, and answered.

Toplevel* ToplevelOf(wl_resource* handle)
{
	return static_cast<Toplevel*>(wl_resource_get_user_data(handle));
}

// Sends the list of states that hold. One that is absent is off, so an empty array means neither
// minimised nor activated. The caller sends the done that makes it take effect.
void SendState(wl_resource* handle, const Toplevel* t)
{
	wl_array states;
	wl_array_init(&states);
	auto add = [&](uint32_t value) {
		*static_cast<uint32_t*>(wl_array_add(&states, sizeof(uint32_t))) = value;
	};
	if (t->state.minimised)
		add(ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED);
	if (t->state.activated)
		add(ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED);
	zwlr_foreign_toplevel_handle_v1_send_state(handle, &states);
	wl_array_release(&states);
}

void SendState(const Toplevel* t)
{
	for (wl_resource* h : t->handles) {
		SendState(h, t);
		zwlr_foreign_toplevel_handle_v1_send_done(h);
	}
}

// One toplevel activated: every other one loses it.
void TakeActivation(Impl* impl, const Toplevel* from)
{
	// The toplevel that gains activation need not be in the list yet: Add calls this before it
	// stores the new one. Closed ones are skipped, as their handles have had their last event.
	for (auto& other : impl->toplevels)
		if (other.get() != from && !other->closed && other->state.activated) {
			other->state.activated = false;
			SendState(other.get());
		}
}

void ChangeState(Toplevel* t, TestCompositor::State state)
{
	// The others lose activation first, so a client does not see two activated toplevels between
	// the events.
	if (state.activated)
		TakeActivation(t->owner, t);
	t->state = state;
	SendState(t);
}

// Notes the request and leaves the toplevel's state as it is. Even a close request closes nothing:
// the test does that through TestCompositor::Close.
void Plain(wl_resource* handle, const char* what)
{
	Toplevel* t = ToplevelOf(handle);
	t->owner->Record(t, what);
}

void SetMaximised(wl_client*, wl_resource* h) { Plain(h, "set_maximized"); }
void UnsetMaximised(wl_client*, wl_resource* h) { Plain(h, "unset_maximized"); }
void Close(wl_client*, wl_resource* h) { Plain(h, "close"); }
void SetRectangle(wl_client*, wl_resource* h, wl_resource*, int32_t, int32_t, int32_t, int32_t)
{
	Plain(h, "set_rectangle");
}
void SetFullscreen(wl_client*, wl_resource* h, wl_resource*) { Plain(h, "set_fullscreen"); }
void UnsetFullscreen(wl_client*, wl_resource* h) { Plain(h, "unset_fullscreen"); }

void Minimise(wl_resource* handle, bool minimised)
{
	Toplevel* t = ToplevelOf(handle);
	t->owner->Record(t, minimised ? "set_minimized" : "unset_minimized");
	// The request is recorded above in any case, but a state event follows only a real change.
	if (t->closed || t->state.minimised == minimised)
		return;
	TestCompositor::State state = t->state;
	state.minimised = minimised;
	ChangeState(t, state);
}
void SetMinimised(wl_client*, wl_resource* h) { Minimise(h, true); }
void UnsetMinimised(wl_client*, wl_resource* h) { Minimise(h, false); }

void Activate(wl_client*, wl_resource* handle, wl_resource* seat)
{
	Toplevel* t = ToplevelOf(handle);
	// The seat must be one of this compositor's own, recognised by its kSeat table, and belong to
	// the client that sent the request. Otherwise the test reads "activate ?" among the requests.
	bool ours = seat != nullptr && wl_resource_instance_of(seat, &wl_seat_interface, &kSeat)
		&& wl_resource_get_client(seat) == wl_resource_get_client(handle);
	t->owner->Record(t, std::string("activate ") + (ours ? TestCompositor::kSeatName : "?"));
	// Activating leaves a minimised toplevel minimised: showing it is asked apart.
	if (t->closed || t->state.activated)
		return;
	TestCompositor::State state = t->state;
	state.activated = true;
	ChangeState(t, state);
}

void HandleDestroy(wl_client*, wl_resource* handle)
{
	// Set here and not in HandleGone, which also runs on a disconnect: Released is to report that
	// the client let go of the handle itself. It must come before the destroy, after which the
	// handle cannot be read.
	ToplevelOf(handle)->released = true;
	wl_resource_destroy(handle);
}

const struct zwlr_foreign_toplevel_handle_v1_interface kHandle = {SetMaximised, UnsetMaximised,
	SetMinimised, UnsetMinimised, Activate, Close, SetRectangle, HandleDestroy, SetFullscreen,
	UnsetFullscreen};

void HandleGone(wl_resource* handle)
{
	auto& handles = ToplevelOf(handle)->handles;
	handles.erase(std::remove(handles.begin(), handles.end(), handle), handles.end());
}

void Announce(Toplevel* t, wl_resource* manager)
{
	// The handle is born from an event and not from a request, so the client supplies no id. The 0
	// has libwayland pick one from the server's range.
	wl_resource* handle = NewResource(wl_resource_get_client(manager),
		&zwlr_foreign_toplevel_handle_v1_interface, wl_resource_get_version(manager), 0);
	if (handle == nullptr)
		return;
	wl_resource_set_implementation(handle, &kHandle, t, HandleGone);
	t->handles.push_back(handle);
	// The client learns of the handle through this event, so it has to come before the title, app
	// id and state sent on it. The done then closes the first batch.
	zwlr_foreign_toplevel_manager_v1_send_toplevel(manager, handle);
	zwlr_foreign_toplevel_handle_v1_send_title(handle, t->title.c_str());
	zwlr_foreign_toplevel_handle_v1_send_app_id(handle, t->appId.c_str());
	SendState(handle, t);
	zwlr_foreign_toplevel_handle_v1_send_done(handle);
}

void ManagerStop(wl_client*, wl_resource* manager)
{
	Impl* impl = ImplOf(manager);
	auto& managers = impl->managers;
	// Toplevels added from now on are not announced to this manager. Handles it already has go on
	// getting events. ManagerGone removes it again later, which then finds nothing.
	managers.erase(std::remove(managers.begin(), managers.end(), manager), managers.end());
	zwlr_foreign_toplevel_manager_v1_send_finished(manager);
}

const struct zwlr_foreign_toplevel_manager_v1_interface kManager = {ManagerStop};

void ManagerGone(wl_resource* manager)
{
	auto& managers = ImplOf(manager)->managers;
	managers.erase(std::remove(managers.begin(), managers.end(), manager), managers.end());
}

void BindManager(wl_client* client, void* data, uint32_t version, uint32_t id)
{
	Impl* impl = static_cast<Impl*>(data);
	wl_resource* manager =
		wl_resource_create(client, &zwlr_foreign_toplevel_manager_v1_interface, int(version), id);
	wl_resource_set_implementation(manager, &kManager, impl, ManagerGone);
	impl->managers.push_back(manager);
	// A manager bound late is told of the toplevels already open, and Add covers those that
	// follow.
	for (auto& t : impl->toplevels)
		if (!t->closed)
			Announce(t.get(), manager);
}

// Runs on the loop's thread when Run has written to the eventfd. One read resets the counter, so
// several writes may end in a single call, which then takes the whole queue.
int Woken(int fd, uint32_t, void* data)
{
	Impl* impl = static_cast<Impl*>(data);
	uint64_t count;
	(void)!read(fd, &count, sizeof(count));
	std::vector<std::function<void()>> jobs;
	uint64_t taken;
	{
		std::lock_guard<std::mutex> guard(impl->mutex);
		jobs.swap(impl->jobs);
		// Read under the same lock as the swap, so it counts exactly the jobs taken so far. If
		// jobs 2 and 3 are in this batch, ran becomes 3 and both callers go on.
		taken = impl->asked;
	}
	// Run without the lock, so that other threads can queue more in the meantime and a job may
	// take the mutex itself.
	for (auto& job : jobs)
		job();
	// What a job sent is on its way before its caller goes on.
	wl_display_flush_clients(impl->display);
	{
		std::lock_guard<std::mutex> guard(impl->mutex);
		impl->ran = taken;
	}
	impl->answered.notify_all();
	return 0;
}

}  // namespace

TestCompositor::TestCompositor(unsigned globals, int width, int height)
	: impl(std::make_unique<Impl>())
{
	// An array and not a literal, as mkdtemp writes the chosen name over the X's.
	char pattern[] = "/tmp/corvane-compositor-XXXXXX";
	dir = mkdtemp(pattern);
	// Set for the whole process, so that clients in it and programs started later look for the
	// socket in this directory.
	setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
	Start(globals, width, height, "");
}

// Serves in a directory the caller names and on a socket of its choosing. The destructor removes
// this directory too, with all it holds.
TestCompositor::TestCompositor(unsigned globals, const std::string& runtimeDir,
	const std::string& socket)
	: dir(runtimeDir), impl(std::make_unique<Impl>())
{
	setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
	Start(globals, 1280, 720, socket);
}

// Creates the globals whose bits are set, so a test can leave one out and see how a client copes.
// The thread starts last: until then this thread may use the display freely, and afterwards work
// on it goes through Run.
void TestCompositor::Start(unsigned globals, int width, int height, const std::string& socket)
{
	Impl* i = impl.get();
	i->display = wl_display_create();
	i->width = width;
	i->height = height;
	i->keymap.text = kKeymap;
	if (globals & kCompositor)
		wl_global_create(i->display, &wl_compositor_interface, 4, i, BindCompositor);
	if (globals & kShm)
		wl_display_init_shm(i->display);
	if (globals & kSeat)
		wl_global_create(i->display, &wl_seat_interface, 7, i, BindSeat);
	if (globals & kOutput) {
		wl_global_create(i->display, &wl_output_interface, 4, i, BindOutput);
		wl_global_create(i->display, &zxdg_output_manager_v1_interface, 3, i, BindXdgManager);
	}
	if (globals & kLayerShell)
		wl_global_create(i->display, &zwlr_layer_shell_v1_interface, 4, i, BindLayerShell);
	if (globals & kToplevels)
		wl_global_create(i->display, &zwlr_foreign_toplevel_manager_v1_interface, 3, i,
			BindManager);
	i->wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
	wl_event_loop* loop = wl_display_get_event_loop(i->display);
	i->wakeSource = wl_event_loop_add_fd(loop, i->wake, WL_EVENT_READABLE, Woken, i);
	if (socket.empty()) {
		const char* made = wl_display_add_socket_auto(i->display);
		// An empty name means that no socket could be opened.
		name = made != nullptr ? made : "";
	} else {
		name = wl_display_add_socket(i->display, socket.c_str()) == 0 ? socket : "";
	}
	i->thread = std::thread([i, loop] {
		// The dispatch waits without a timeout, so stop is noticed only after an event. It is set
		// by a job on this same thread, which provides that event and needs no lock.
		while (!i->stop) {
			wl_event_loop_dispatch(loop, -1);
			wl_display_flush_clients(i->display);
		}
	});
}

TestCompositor::~TestCompositor()
{
	Impl* i = impl.get();
	// Run returns once the job has been answered. The loop then leaves after its current pass, and
	// from the join on this thread has the display to itself.
	Run([i] { i->stop = true; });
	i->thread.join();
	// A client whose hang-up the loop had not read yet is still ours.
	wl_display_destroy_clients(i->display);
	// The source goes while both the loop and its descriptor still exist: the loop goes with the
	// display, and the descriptor is closed last.
	wl_event_source_remove(i->wakeSource);
	wl_display_destroy(i->display);
	close(i->wake);
	std::string command = "rm -rf '" + dir + "'";
	(void)!system(command.c_str());
}

// Runs the job on the loop's thread and returns when it is done and its events are flushed, so
// jobs may refer to the caller's locals. It must not be called from within a job: the loop would
// wait for itself forever.
void TestCompositor::Run(std::function<void()> job)
{
	uint64_t mine;
	{
		std::lock_guard<std::mutex> guard(impl->mutex);
		impl->jobs.push_back(std::move(job));
		mine = ++impl->asked;
	}
	uint64_t one = 1;
	(void)!write(impl->wake, &one, sizeof(one));
	std::unique_lock<std::mutex> guard(impl->mutex);
	// The count is compared with >=, as one batch may have gone past this job. If the answer came
	// before the wait began, the condition is already true and nothing blocks.
	impl->answered.wait(guard, [&] { return impl->ran >= mine; });
}

void TestCompositor::SetPointerCapability(bool has)
{
	Impl* i = impl.get();
	Run([i, has] {
		i->hasPointer = has;
		// The leave goes out before the capability is withdrawn, while the client still expects
		// pointer events. Its pointer objects stay until it releases them, which Pointers() lets a
		// test watch.
		if (!has)
			Leave(i);
		for (wl_resource* seat : i->seats)
			wl_seat_send_capabilities(seat, Capabilities(i));
	});
}

size_t TestCompositor::Pointers()
{
	size_t count = 0;
	Impl* i = impl.get();
	Run([i, &count] { count = i->pointers.size(); });
	return count;
}

std::vector<TestCompositor::CursorSet> TestCompositor::Cursors()
{
	std::lock_guard<std::mutex> guard(impl->mutex);
	return impl->cursors;
}

void TestCompositor::Add(const std::string& appId, const std::string& title, State state)
{
	Impl* i = impl.get();
	Run([=] {
		auto t = std::make_unique<Toplevel>();
		t->owner = i;
		t->appId = appId;
		t->title = title;
		t->state = state;
		if (state.activated)
			TakeActivation(i, t.get());
		// Announced first and stored afterwards, all in one job, so no manager can bind in between
		// and miss it or hear of it twice.
		for (wl_resource* manager : i->managers)
			Announce(t.get(), manager);
		i->toplevels.push_back(std::move(t));
	});
}

void TestCompositor::SetState(const std::string& title, State state)
{
	Impl* i = impl.get();
	Run([=] {
		if (Toplevel* t = i->Find(title))
			ChangeState(t, state);
	});
}

void TestCompositor::Close(const std::string& title)
{
	Impl* i = impl.get();
	Run([=] {
		Toplevel* t = i->Find(title);
		if (t == nullptr)
			return;
		// Only marked. The entry stays because the client's handles point at it until they are
		// destroyed, and because Released is asked after the close.
		t->closed = true;
		for (wl_resource* h : t->handles)
			zwlr_foreign_toplevel_handle_v1_send_closed(h);
	});
}

// Sends many changes in one job, so no client request is handled between them. With two rounds, a
// gets "flood 0" and activation while b loses it, then b gets "flood 1" and takes it back. The
// stored titles do not change, so the test still finds both by their old names.
void TestCompositor::Flood(const std::string& a, const std::string& b, int rounds)
{
	Impl* i = impl.get();
	Run([=] {
		Toplevel* pair[2] = {i->Find(a), i->Find(b)};
		if (pair[0] == nullptr || pair[1] == nullptr)
			return;
		for (int round = 0; round < rounds; round++) {
			Toplevel* on = pair[round % 2];
			std::string title = "flood " + std::to_string(round);
			for (wl_resource* h : on->handles)
				zwlr_foreign_toplevel_handle_v1_send_title(h, title.c_str());
			ChangeState(on, {on->state.minimised, true});
		}
	});
}

TestCompositor::State TestCompositor::StateOf(const std::string& title)
{
	Impl* i = impl.get();
	// Returned with its defaults when no toplevel has the title.
	State state;
	Run([&] {
		if (Toplevel* t = i->Find(title))
			state = t->state;
	});
	return state;
}

std::vector<std::string> TestCompositor::Requests()
{
	std::lock_guard<std::mutex> guard(impl->mutex);
	return impl->requests;
}

void TestCompositor::ClearRequests()
{
	std::lock_guard<std::mutex> guard(impl->mutex);
	impl->requests.clear();
}

std::vector<TestCompositor::LayerSurface> TestCompositor::LayerSurfaces()
{
	Impl* i = impl.get();
	std::vector<LayerSurface> records;
	// Copied in a job, as the loop's thread writes these records without taking the mutex.
	Run([&] { records = i->layerRecords; });
	return records;
}

void TestCompositor::PointerTo(int x, int y)
{
	Impl* i = impl.get();
	Run([=] { MovePointer(i, x, y); });
}

void TestCompositor::Button(bool pressed)
{
	Impl* i = impl.get();
	Run([=] {
		// A press or release away from every layer surface reaches nobody and is dropped.
		if (i->focus == nullptr)
			return;
		Surface* focus = i->focus;
		uint32_t serial = wl_display_next_serial(i->display);
		i->time += 10;
		const uint32_t kLeft = 0x110;
		ToPointers(i, focus, [&](wl_resource* p) {
			wl_pointer_send_button(p, serial, i->time, kLeft,
				pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
		});
	});
}

bool TestCompositor::Released(const std::string& title)
{
	Impl* i = impl.get();
	bool released = false;
	Run([&] {
		// Closed toplevels are looked at too. If several share a title, the one added last
		// decides, and an unknown title gives false.
		for (auto& t : i->toplevels)
			if (t->title == title)
				released = t->released;
	});
	return released;
}

}  // namespace wltest
