// The X11 desktop: the connection, its set-up and the loop thread. Our own
// windows are in X11Windows.cpp, the other clients in X11Clients.cpp and
// X11Actions.cpp.
#include "X11Desktop.h"

#include "AppIcons.h"
#include "DisplayScale.h"
#include "Fullscreen.h"
#include "ManagerSelection.h"
#include "Wakeups.h"
#include "X11Internal.h"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xinput.h>

#include <algorithm>
#include <iterator>
#include <csignal>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace x11 {

namespace {

uint32 EventTime(const xcb_generic_event_t* event)
{
	switch (event->response_type & 0x7f) {
		case XCB_MOTION_NOTIFY:
		case XCB_BUTTON_PRESS:
		case XCB_BUTTON_RELEASE:
		case XCB_KEY_PRESS:
		case XCB_KEY_RELEASE:
			return reinterpret_cast<const xcb_motion_notify_event_t*>(event)->time;
		case XCB_ENTER_NOTIFY:
		case XCB_LEAVE_NOTIFY:
			return reinterpret_cast<const xcb_enter_notify_event_t*>(event)->time;
		case XCB_PROPERTY_NOTIFY:
			return reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
		default:
			return 0;
	}
}

}  // namespace

xcb_get_property_cookie_t AskProperty(xcb_connection_t* c, xcb_window_t window,
	xcb_atom_t property, uint32_t maxLongs)
{
	return xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, maxLongs);
}

Property TakeProperty(xcb_connection_t* c, xcb_get_property_cookie_t cookie)
{
	Property property;
	auto reply = TakeReply(xcb_get_property_reply, c, cookie);
	if (!reply || reply->type == XCB_ATOM_NONE)
		return property;
	uint8_t format = reply->format;
	if (format != 8 && format != 16 && format != 32)
		return property;
	int length = xcb_get_property_value_length(reply.reply);
	if (length <= 0)
		return property;
	// The server's count is trusted only as far as the reply really reaches.
	size_t unit = format / 8;
	size_t usable = size_t(length) - size_t(length) % unit;
	const uint8_t* value = static_cast<const uint8_t*>(xcb_get_property_value(reply.reply));
	property.type = reply->type;
	property.format = format;
	property.bytes.assign(value, value + usable);
	return property;
}

void X11Desktop::Atoms::Intern(xcb_connection_t* c)
{
#define X11_ATOM_NAME(field, name) name,
#define X11_ATOM_ADDRESS(field, name) &field,
	const char* names[] = {X11_ATOMS(X11_ATOM_NAME)};
	xcb_atom_t* fields[] = {X11_ATOMS(X11_ATOM_ADDRESS)};
#undef X11_ATOM_NAME
#undef X11_ATOM_ADDRESS
	xcb_intern_atom_cookie_t cookies[std::size(names)];
	for (size_t i = 0; i < std::size(names); i++)
		cookies[i] = xcb_intern_atom(c, 0, strlen(names[i]), names[i]);
	for (size_t i = 0; i < std::size(names); i++) {
		auto reply = TakeReply(xcb_intern_atom_reply, c, cookies[i]);
		*fields[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
	}
}

X11Desktop::X11Desktop(xcb_connection_t* connection, int screenNumber, std::string displayName,
	Options options)
	: connection(connection), screenNumber(screenNumber), displayName(std::move(displayName)),
	  options(std::move(options)), atoms(std::make_unique<Atoms>()),
	  icons(std::make_unique<freedesktop::AppIcons>(freedesktop::IconTheme::FromEnvironment()))
{
}
std::unique_ptr<X11Desktop> X11Desktop::Open(const char* display, Options options,
	std::string* error)
{
	const char* name = display != nullptr ? display : getenv("DISPLAY");
	if (name == nullptr || name[0] == '\0') {
		*error = "DISPLAY is not set";
		return nullptr;
	}
	// xcb writes with writev: a request sent as the server goes would end
	// the process with SIGPIPE before the loop can tell the display is
	// lost. Ignored, the write fails and the connection reports its error.
	signal(SIGPIPE, SIG_IGN);
	int screenNumber = 0;
	xcb_connection_t* connection = xcb_connect(name, &screenNumber);
	if (xcb_connection_has_error(connection)) {
		xcb_disconnect(connection);
		*error = std::string("cannot open the X display ") + name;
		return nullptr;
	}
	std::unique_ptr<X11Desktop> desktop(
		new X11Desktop(connection, screenNumber, name, std::move(options)));
	if (!desktop->Setup(error))
		return nullptr;
	desktop->scale = ReadDisplayScale(connection, desktop->screen->root, getenv("GDK_SCALE"));
	return desktop;
}

bool X11Desktop::ChooseScreen(std::string* error)
{
	const xcb_setup_t* setup = xcb_get_setup(connection);
	xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
	for (int i = 0; i < screenNumber && it.rem > 0; i++)
		xcb_screen_next(&it);
	if (it.rem == 0) {
		*error = "the display has no screen " + std::to_string(screenNumber);
		return false;
	}
	screen = it.data;
	swapPixels = setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST;
	canPresent = false;
	for (xcb_format_iterator_t f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0;
		 xcb_format_next(&f)) {
		if (f.data->depth == screen->root_depth && f.data->bits_per_pixel == 32)
			canPresent = screen->root_depth == 24 || screen->root_depth == 32;
	}
	if (!canPresent)
		fprintf(stderr, "%s: the X screen's depth %d is not 24 or 32 bits; windows stay blank\n",
			program_invocation_short_name, screen->root_depth);
	maxRequestBytes = xcb_get_maximum_request_length(connection) * 4;
	return true;
}

void X11Desktop::ProbeExtensions()
{
	// Extensions: XInput 2 for pointer motion anywhere, XRes for the process
	// behind a window, RandR 1.5 for the primary monitor.
	const xcb_query_extension_reply_t* xi = xcb_get_extension_data(connection, &xcb_input_id);
	if (xi != nullptr && xi->present) {
		auto version = TakeReply(xcb_input_xi_query_version_reply, connection,
			xcb_input_xi_query_version(connection, 2, 2));
		if (version && (version->major_version > 2
				|| (version->major_version == 2 && version->minor_version >= 1)))
			xinputOpcode = xi->major_opcode;
	}
	const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection, &xcb_res_id);
	if (res != nullptr && res->present) {
		auto version = TakeReply(xcb_res_query_version_reply, connection,
			xcb_res_query_version(connection, 1, 2));
		hasRes = version && (version->server_major > 1
			|| (version->server_major == 1 && version->server_minor >= 2));
	}
	const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
	if (randr != nullptr && randr->present) {
		auto version = TakeReply(xcb_randr_query_version_reply, connection,
			xcb_randr_query_version(connection, 1, 5));
		hasRandr15 = version && (version->major_version > 1
			|| (version->major_version == 1 && version->minor_version >= 5));
		randrEvents = randr->first_event;
		xcb_randr_select_input(connection, screen->root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE
			| XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
	}
}

bool X11Desktop::Setup(std::string* error)
{
	if (!ChooseScreen(error))
		return false;
	atoms->Intern(connection);
	stateAtoms = {atoms->stateHidden, atoms->stateFullscreen, atoms->stateSkipTaskbar};
	// Kinds of window the taskbar leaves out, and dialogs, which it may not.
	typeAtoms = {
		{atoms->typeNormal, kNormalType}, {atoms->typeDialog, kDialogType},
		{atoms->typeUtility, kUtilityType}, {atoms->typeToolbar, kUtilityType},
		{atoms->typeMenu, kMenuType}, {atoms->typeDropdownMenu, kMenuType},
		{atoms->typePopupMenu, kMenuType}, {atoms->typeTooltip, kMenuType},
		{atoms->typeCombo, kMenuType}, {atoms->typeDnd, kMenuType},
		{atoms->typeSplash, kSplashType}, {atoms->typeNotification, kNotificationType},
		{atoms->typeDock, kDockType}, {atoms->typeDesktop, kDockType},
	};

	ProbeExtensions();

	// The control window: a property to change when we need the server's time.
	control = xcb_generate_id(connection);
	uint32 controlValues[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
	xcb_create_window(connection, XCB_COPY_FROM_PARENT, control, screen->root, -1, -1, 1, 1, 0,
		XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
		XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, controlValues);
	lastTime = ServerTime();

	uint32 rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
	xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &rootMask);
	xcb_flush(connection);
	if (xcb_connection_has_error(connection)) {
		*error = "the X connection broke while setting up";
		return false;
	}

	wakeups = std::make_unique<Wakeups>(xcb_get_file_descriptor(connection));
	if (!wakeups->Usable()) {
		*error = "cannot make an eventfd to wake the X desktop's loop";
		return false;
	}

	// The first picture, before the loop starts: Teams() is right at once.
	Batch batch;
	batch.clientList = true;
	batch.active = true;
	batch.wmCheck = true;
	RunBatch(&batch);
	toldScreen = MainScreenFrame();
	loop = std::thread([this] { Loop(); });
	return true;
}

X11Desktop::~X11Desktop()
{
	if (loop.joinable()) {
		stopping = true;
		wakeups->Wake();
		loop.join();
	}
	// Before the connection, which its window lives on.
	selection.reset();
	for (auto& [handle, native] : natives) {
		if (native->pixmap != 0)
			xcb_free_pixmap(connection, native->pixmap);
		if (native->gc != 0)
			xcb_free_gc(connection, native->gc);
		xcb_destroy_window(connection, native->window);
	}
	xcb_disconnect(connection);
}

uint32 X11Desktop::ServerTime()
{
	// Before the loop runs only: the property change's notice carries the time.
	xcb_change_property(connection, XCB_PROP_MODE_APPEND, control, atoms->corvaneTime,
		XCB_ATOM_CARDINAL, 32, 0, nullptr);
	xcb_flush(connection);
	while (xcb_generic_event_t* event = xcb_wait_for_event(connection)) {
		uint32 time = 0;
		if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
			&& reinterpret_cast<xcb_property_notify_event_t*>(event)->window == control)
			time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
		free(event);
		if (time != 0)
			return time;
	}
	return XCB_CURRENT_TIME;
}

void X11Desktop::DisplayLost()
{
	if (options.displayLost) {
		options.displayLost();
		return;
	}
	fflush(stdout);
	fprintf(stderr, "%s: lost the connection to the X display %s\n",
		program_invocation_short_name, displayName.c_str());
	fflush(stderr);
	_exit(1);
}

void X11Desktop::Loop()
{
	while (!stopping) {
		std::vector<pid_t> ended;
		if (!Collect(false) && !xcb_connection_has_error(connection))
			ended = wakeups->Wait();
		if (stopping)
			return;
		uint32 asked;
		{
			std::lock_guard<std::mutex> guard(syncMutex);
			asked = syncAsked;
		}
		Batch batch;
		batch.ended.assign(ended.begin(), ended.end());
		// Everything already here is one pass: motion floods collapse into
		// one pointer query, property storms into one refresh.
		Collect(true);
		std::vector<Event> events;
		{
			std::lock_guard<std::mutex> guard(queueMutex);
			events.swap(queued);
		}
		for (Event& event : events)
			Handle(event.get(), &batch);
		if (xcb_connection_has_error(connection)) {
			if (!stopping)
				DisplayLost();
			return;
		}
		RunBatch(&batch);
		Deliver(batch.deliveries);
		if (batch.screen)
			ScreenChanged();
		xcb_flush(connection);
		if (asked != syncAnswered) {
			std::lock_guard<std::mutex> guard(syncMutex);
			syncAnswered = asked;
			syncDone.notify_all();
		}
	}
}

bool X11Desktop::Collect(bool read)
{
	// Under one lock, so that events keep the server's order whichever
	// thread takes them out of xcb.
	std::lock_guard<std::mutex> guard(queueMutex);
	while (xcb_generic_event_t* event = read ? xcb_poll_for_event(connection)
											 : xcb_poll_for_queued_event(connection))
		queued.emplace_back(event);
	return !queued.empty();
}

void X11Desktop::HandOver()
{
	// Off the loop, xcb reads events off the socket into its queue while it
	// waits for a reply or to write: no poll of the loop would see them.
	if (Collect(false))
		wakeups->Wake();
}

void X11Desktop::Flush()
{
	xcb_flush(connection);
	HandOver();
}

void X11Desktop::Handle(xcb_generic_event_t* event, Batch* batch)
{
	uint8 type = event->response_type & 0x7f;
	uint32 time = EventTime(event);
	if (time != 0)
		lastTime = time;
	switch (type) {
		case 0:
			// An error for a window that vanished under us: expected.
			return;
		case XCB_MOTION_NOTIFY:
		case XCB_ENTER_NOTIFY:
		case XCB_LEAVE_NOTIFY:
		case XCB_BUTTON_PRESS:
		case XCB_BUTTON_RELEASE:
			HandlePointer(event, batch);
			return;
		case XCB_EXPOSE: {
			auto* expose = reinterpret_cast<xcb_expose_event_t*>(event);
			std::lock_guard<std::mutex> guard(mutex);
			Native* native = FindNativeByWindow(expose->window);
			if (native == nullptr)
				return;
			if (native->pixmap != 0)
				xcb_copy_area(connection, native->pixmap, native->window, native->gc, expose->x,
					expose->y, expose->x, expose->y, expose->width, expose->height);
			else if (expose->count == 0)
				batch->deliveries.push_back(Delivery(Delivery::kExposed, native->handle));
			return;
		}
		case XCB_SELECTION_REQUEST:
		case XCB_SELECTION_CLEAR: {
			std::lock_guard<std::mutex> guard(mutex);
			if (selection)
				selection->Handle(event);
			return;
		}
		case XCB_GE_GENERIC: {
			auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
			if (xinputOpcode != 0 && generic->extension == xinputOpcode
				&& generic->event_type == XCB_INPUT_RAW_MOTION)
				batch->pointer = true;
			return;
		}
		default:
			if (randrEvents != 0 && (type == randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY
					|| type == randrEvents + XCB_RANDR_NOTIFY)) {
				batch->screen = true;
				return;
			}
			HandleClientEvent(event, batch);
			return;
	}
}

void X11Desktop::Deliver(std::vector<Delivery>& deliveries)
{
	if (deliveries.empty())
		return;
	std::lock_guard<std::mutex> delivering(deliveryMutex);
	for (Delivery& d : deliveries) {
		if (d.kind == Delivery::kLaunched || d.kind == Delivery::kQuit
			|| d.kind == Delivery::kActivated) {
			if (rosterSink == nullptr)
				continue;
			if (d.kind == Delivery::kLaunched)
				rosterSink->AppLaunched(d.team, d.signature);
			else if (d.kind == Delivery::kQuit)
				rosterSink->AppQuit(d.team, d.signature);
			else
				rosterSink->AppActivated(d.team, d.signature);
			continue;
		}
		desktop::WindowSink* sink = nullptr;
		{
			std::lock_guard<std::mutex> guard(mutex);
			Native* native = FindNative(d.window);
			sink = native != nullptr ? native->sink : nullptr;
		}
		if (sink == nullptr)
			continue;
		if (d.kind == Delivery::kPointer)
			sink->Pointer(d.pointer);
		else
			sink->Exposed();
	}
}

bool X11Desktop::Sync(bigtime_t timeout)
{
	// After a round trip everything the server had for us when Sync was
	// called is in xcb's queue: the loop's next pass takes it, then answers.
	TakeReply(xcb_get_input_focus_reply, connection, xcb_get_input_focus(connection));
	Collect(false);
	uint32 serial;
	{
		std::lock_guard<std::mutex> guard(syncMutex);
		serial = ++syncAsked;
	}
	wakeups->Wake();
	std::unique_lock<std::mutex> guard(syncMutex);
	return syncDone.wait_for(guard, std::chrono::microseconds(timeout),
		[&] { return syncAnswered >= serial; });
}

void X11Desktop::SetScreenSink(desktop::ScreenSink* sink)
{
	std::lock_guard<std::mutex> delivering(deliveryMutex);
	screenSink = sink;
}

// Told once per loop pass, and only when the main screen's frame differs.
void X11Desktop::ScreenChanged()
{
	BRect frame = MainScreenFrame();
	if (frame == toldScreen)
		return;
	toldScreen = frame;
	std::lock_guard<std::mutex> delivering(deliveryMutex);
	if (screenSink != nullptr)
		screenSink->MainScreenChanged(frame);
}

BRect X11Desktop::MainScreenFrame()
{
	// The root's size now, not the one at connection time: RandR resizes it.
	BRect whole(0, 0, screen->width_in_pixels - 1, screen->height_in_pixels - 1);
	xcb_get_geometry_cookie_t askRoot = xcb_get_geometry(connection, screen->root);
	xcb_randr_get_monitors_cookie_t askMonitors{};
	if (hasRandr15)
		askMonitors = xcb_randr_get_monitors(connection, screen->root, 1);
	auto root = TakeReply(xcb_get_geometry_reply, connection, askRoot);
	if (root)
		whole.Set(0, 0, root->width - 1, root->height - 1);
	if (!hasRandr15) {
		HandOver();
		return whole;
	}
	auto reply = TakeReply(xcb_randr_get_monitors_reply, connection, askMonitors);
	HandOver();
	if (!reply)
		return whole;
	BRect first;
	bool haveFirst = false;
	for (xcb_randr_monitor_info_iterator_t it = xcb_randr_get_monitors_monitors_iterator(
			 reply.reply);
		 it.rem > 0; xcb_randr_monitor_info_next(&it)) {
		const xcb_randr_monitor_info_t* m = it.data;
		if (m->width == 0 || m->height == 0)
			continue;
		BRect frame(m->x, m->y, m->x + m->width - 1, m->y + m->height - 1);
		if (m->primary)
			return frame;
		if (!haveFirst) {
			first = frame;
			haveFirst = true;
		}
	}
	return haveFirst ? first : whole;
}

bool X11Desktop::ClaimDisplay(const std::string& signature)
{
	auto claim = std::make_unique<ManagerSelection>(connection, screen->root);
	ManagerSelection::Outcome outcome =
		claim->Acquire(ManagerSelectionName(signature, screenNumber), FreshTime());
	if (outcome == ManagerSelection::kHeld) {
		claim.reset();
		HandOver();
		return false;
	}
	// The claim's round trips may have pulled events in.
	HandOver();
	if (outcome == ManagerSelection::kFailed) {
		// The socket still guards the runtime directory: go on without.
		fprintf(stderr, "%s: could not claim the display %s; going on without the claim\n",
			program_invocation_short_name, displayName.c_str());
	}
	std::lock_guard<std::mutex> guard(mutex);
	selection = std::move(claim);
	return true;
}

}  // namespace x11
