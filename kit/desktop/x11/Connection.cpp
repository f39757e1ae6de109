// The X11 desktop's connection: set-up, the atoms, replies and properties,
// the event queue and the Sync handshake.
#include "Connection.h"

#include <xcb/randr.h>
#include <xcb/res.h>
#include <xcb/xinput.h>

#include <sys/epoll.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <iterator>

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

// An extension's version major.minor against the least one we use.
bool AtLeast(uint32 major, uint32 minor, uint32 leastMajor, uint32 leastMinor)
{
	return major > leastMajor || (major == leastMajor && minor >= leastMinor);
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

void Atoms::Intern(xcb_connection_t* c)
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

Connection::Connection(xcb_connection_t* connection, int screenNumber)
	: connection(connection), screenNumber(screenNumber)
{
}

Connection::~Connection()
{
	xcb_disconnect(connection);
}

std::unique_ptr<Connection> Connection::Open(const char* name, std::string* error)
{
	// xcb writes with writev: a request sent as the server goes would end
	// the process with SIGPIPE before the loop can tell the display is
	// lost. Ignored, the write fails and the connection reports its error.
	signal(SIGPIPE, SIG_IGN);
	int screenNumber = 0;
	xcb_connection_t* c = xcb_connect(name, &screenNumber);
	if (xcb_connection_has_error(c)) {
		xcb_disconnect(c);
		*error = std::string("cannot open the X display ") + name;
		return nullptr;
	}
	std::unique_ptr<Connection> connection(new Connection(c, screenNumber));
	if (!connection->ChooseScreen(error))
		return nullptr;
	connection->atoms.Intern(c);
	connection->ProbeExtensions();

	// The control window: a property to change when we need the server's time.
	connection->control = xcb_generate_id(c);
	uint32 controlValues[] = {1, XCB_EVENT_MASK_PROPERTY_CHANGE};
	xcb_create_window(c, XCB_COPY_FROM_PARENT, connection->control, connection->Root(), -1, -1,
		1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT,
		XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, controlValues);
	connection->lastTime = connection->ServerTime();

	uint32 rootMask = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
	xcb_change_window_attributes(c, connection->Root(), XCB_CW_EVENT_MASK, &rootMask);
	xcb_flush(c);
	if (xcb_connection_has_error(c)) {
		*error = "the X connection broke while setting up";
		return nullptr;
	}
	// The descriptor only wakes the loop: each pass takes what xcb holds.
	connection->loop = std::make_unique<desktop::Loop>();
	if (!connection->loop->Usable()
		|| !connection->loop->Add(xcb_get_file_descriptor(c), EPOLLIN, {})) {
		*error = "cannot make an eventfd to wake the X desktop's loop";
		return nullptr;
	}
	return connection;
}

bool Connection::ChooseScreen(std::string* error)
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

void Connection::ProbeExtensions()
{
	// Extensions: XInput 2 for pointer motion anywhere, XRes for the process
	// behind a window, RandR 1.5 for the primary monitor.
	const xcb_query_extension_reply_t* xi = xcb_get_extension_data(connection, &xcb_input_id);
	if (xi != nullptr && xi->present) {
		auto version = TakeReply(xcb_input_xi_query_version_reply, connection,
			xcb_input_xi_query_version(connection, 2, 2));
		if (version && AtLeast(version->major_version, version->minor_version, 2, 1))
			xinputOpcode = xi->major_opcode;
	}
	const xcb_query_extension_reply_t* res = xcb_get_extension_data(connection, &xcb_res_id);
	if (res != nullptr && res->present) {
		auto version = TakeReply(xcb_res_query_version_reply, connection,
			xcb_res_query_version(connection, 1, 2));
		hasRes = version && AtLeast(version->server_major, version->server_minor, 1, 2);
	}
	const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
	if (randr != nullptr && randr->present) {
		auto version = TakeReply(xcb_randr_query_version_reply, connection,
			xcb_randr_query_version(connection, 1, 5));
		hasRandr15 = version && AtLeast(version->major_version, version->minor_version, 1, 5);
		randrEvents = randr->first_event;
		xcb_randr_select_input(connection, screen->root, XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE
			| XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE | XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
	}
}

bool Connection::IsRandrEvent(uint8 type) const
{
	return randrEvents != 0 && (type == randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY
		|| type == randrEvents + XCB_RANDR_NOTIFY);
}

uint32 Connection::ServerTime()
{
	// Before the loop runs only: the property change's notice carries the time.
	xcb_change_property(connection, XCB_PROP_MODE_APPEND, control, atoms.corvaneTime,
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

void Connection::NoteTime(const xcb_generic_event_t* event)
{
	uint32 time = EventTime(event);
	if (time != 0)
		lastTime = time;
}

uint32 Connection::FreshTime()
{
	// Our own property change comes back with the server's time; Sync waits
	// until the loop has seen it.
	xcb_change_property(connection, XCB_PROP_MODE_APPEND, control, atoms.corvaneTime,
		XCB_ATOM_CARDINAL, 32, 0, nullptr);
	Sync(1000000);
	return lastTime;
}

Property Connection::Read(xcb_window_t window, xcb_atom_t property, uint32 maxLongs)
{
	Property read;
	RunOnLoop([&] { read = TakeProperty(connection, AskProperty(connection, window, property,
		maxLongs)); });
	return read;
}

void Connection::AskWindowManager(xcb_window_t window, xcb_atom_t type,
	std::initializer_list<uint32> data)
{
	SendClientMessage(connection, screen->root, window, type, data);
}

BRect Connection::MainScreenFrame()
{
	// BScreen asks on every popup: off the loop, the loop makes the round trip.
	BRect frame;
	RunOnLoop([&] { frame = AskMainScreenFrame(); });
	return frame;
}

BRect Connection::AskMainScreenFrame()
{
	// The monitors alone when they are there: one reply to sleep for, not two
	// (the popup asks for this every time it shows).
	if (hasRandr15) {
		auto reply = TakeReply(xcb_randr_get_monitors_reply, connection,
			xcb_randr_get_monitors(connection, screen->root, 1));
		BRect first;
		bool haveFirst = false;
		for (xcb_randr_monitor_info_iterator_t it = reply
				 ? xcb_randr_get_monitors_monitors_iterator(reply.reply)
				 : xcb_randr_monitor_info_iterator_t{};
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
		if (haveFirst)
			return first;
	}
	// The root's size now, not the one at connection time: RandR resizes it.
	BRect whole(0, 0, screen->width_in_pixels - 1, screen->height_in_pixels - 1);
	auto root = TakeReply(xcb_get_geometry_reply, connection,
		xcb_get_geometry(connection, screen->root));
	if (root)
		whole.Set(0, 0, root->width - 1, root->height - 1);
	return whole;
}

bool Connection::Collect(bool read)
{
	std::lock_guard<std::mutex> guard(queueMutex);
	while (xcb_generic_event_t* event = read ? xcb_poll_for_event(connection)
											 : xcb_poll_for_queued_event(connection))
		queued.emplace_back(event);
	return !queued.empty();
}

std::vector<Event> Connection::TakeEvents()
{
	loop->AssertOnLoop("Connection::TakeEvents");
	std::vector<Event> events;
	std::lock_guard<std::mutex> guard(queueMutex);
	events.swap(queued);
	return events;
}

void Connection::HandOver()
{
	if (Collect(false))
		loop->Wake();
}

void Connection::Flush()
{
	xcb_flush(connection);
	HandOver();
}

bool Connection::Sync(bigtime_t timeout)
{
	// After a round trip everything the server had for us when Sync was
	// called is in xcb's queue: the loop's next pass takes it, then answers.
	TakeReply(xcb_get_input_focus_reply, connection, xcb_get_input_focus(connection));
	Collect(false);
	return loop->Sync(timeout);
}

}  // namespace x11
