// The X11 desktop: the seam over the three parts, and the loop thread that
// takes every event, hands it to the part it concerns, does the pass's work
// and tells the kit.
#include "X11Desktop.h"

#include "ClientRoster.h"
#include "Connection.h"
#include "DisplayScale.h"
#include "Fullscreen.h"
#include "KeyboardGrab.h"
#include "ManagerSelection.h"

#include <xcb/xinput.h>

#include <cstdio>
#include <unistd.h>

namespace x11 {

X11Desktop::X11Desktop(std::unique_ptr<Connection> connection, std::string displayName,
	Options options)
	: connection(std::move(connection)), displayName(std::move(displayName)),
	  options(std::move(options))
{
	host = std::make_unique<WindowHost>(*this->connection);
	SetWindows(host.get());
	roster = std::make_unique<ClientRoster>(*this->connection);
	keyboard = std::make_unique<KeyboardGrab>(*this->connection);
}

std::unique_ptr<X11Desktop> X11Desktop::Open(const char* display, Options options,
	std::string* error)
{
	const char* name = display != nullptr ? display : getenv("DISPLAY");
	if (name == nullptr || name[0] == '\0') {
		*error = "DISPLAY is not set";
		return nullptr;
	}
	std::unique_ptr<Connection> connection = Connection::Open(name, error);
	if (!connection)
		return nullptr;
	std::unique_ptr<X11Desktop> desktop(
		new X11Desktop(std::move(connection), name, std::move(options)));
	desktop->scale = ReadDisplayScale(desktop->connection->Get(), desktop->connection->Root(),
		getenv("GDK_SCALE"));
	// The first picture, before the loop starts: Teams() is right at once.
	Pass pass;
	pass.clientList = true;
	pass.active = true;
	pass.wmCheck = true;
	desktop->RunPass(&pass);
	desktop->notices.ScreenKnown(desktop->MainScreenFrame());
	desktop->StartLoop();
	return desktop;
}

X11Desktop::~X11Desktop()
{
	connection->Loop().Stop();
	// Before the connection, which their windows live on.
	selection.reset();
	keyboard.reset();
	roster.reset();
	host.reset();
}

void X11Desktop::DisplayLost()
{
	desktop::DisplayLost(options.displayLost, "X display " + displayName);
}

void X11Desktop::StartLoop()
{
	desktop::Loop::Hooks hooks;
	// Events xcb already holds are this turn's work: no sleep for them.
	hooks.beforeSleep = [this] { return !connection->Collect(false) && !connection->Broken(); };
	hooks.pass = [this](const std::vector<pid_t>& ended) { Turn(ended); };
	hooks.lost = [this] { DisplayLost(); };
	connection->Loop().Start("x11 desktop", std::move(hooks));
}

void X11Desktop::Turn(const std::vector<pid_t>& ended)
{
	connection->Loop().AssertOnLoop("X11Desktop::Turn");
	Pass pass;
	pass.ended.assign(ended.begin(), ended.end());
	// Everything already here is one pass: motion floods collapse into
	// one pointer query, property storms into one refresh.
	connection->Collect(true);
	for (Event& event : connection->TakeEvents())
		Handle(event.get(), &pass);
	if (connection->Broken()) {
		connection->Loop().DisplayLost();
		return;
	}
	RunPass(&pass);
	Deliver(pass.deliveries);
	// Once a pass, and only when the main screen's frame differs.
	if (pass.screen)
		notices.Screen(MainScreenFrame());
	xcb_flush(connection->Get());
}

void X11Desktop::Handle(xcb_generic_event_t* event, Pass* pass)
{
	connection->Loop().AssertOnLoop("X11Desktop::Handle");
	uint8 type = event->response_type & 0x7f;
	connection->NoteTime(event);
	switch (type) {
		case 0:
			// An error for a window that vanished under us: expected.
			return;
		case XCB_MOTION_NOTIFY:
		case XCB_ENTER_NOTIFY:
		case XCB_LEAVE_NOTIFY:
		case XCB_BUTTON_PRESS:
		case XCB_BUTTON_RELEASE:
			host->HandlePointer(event, pass);
			return;
		case XCB_KEY_PRESS:
			keyboard->HandleKey(reinterpret_cast<xcb_key_press_event_t*>(event), pass);
			return;
		case XCB_FOCUS_OUT:
			keyboard->HandleFocusOut(reinterpret_cast<xcb_focus_out_event_t*>(event), pass);
			return;
		case XCB_EXPOSE:
			host->HandleExpose(reinterpret_cast<xcb_expose_event_t*>(event), pass);
			return;
		case XCB_SELECTION_REQUEST:
		case XCB_SELECTION_CLEAR: {
			std::lock_guard<std::mutex> guard(selectionMutex);
			if (selection)
				selection->Handle(event);
			return;
		}
		case XCB_GE_GENERIC: {
			auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(event);
			if (connection->XInputOpcode() != 0
				&& generic->extension == connection->XInputOpcode()
				&& generic->event_type == XCB_INPUT_RAW_MOTION) {
				pass->pointer = true;
				pass->pointerKnown = false;
			}
			return;
		}
		case XCB_MAP_NOTIFY:
		case XCB_CONFIGURE_NOTIFY:
		case XCB_CIRCULATE_NOTIFY:
			host->HandleStacking(event, pass);
			roster->HandleEvent(event, pass);
			return;
		default:
			if (connection->IsRandrEvent(type)) {
				pass->screen = true;
				return;
			}
			roster->HandleEvent(event, pass);
			return;
	}
}

void X11Desktop::RunPass(Pass* pass)
{
	connection->Loop().AssertOnLoop("X11Desktop::RunPass");
	roster->Run(pass);
	if (pass->pointer)
		host->GlobalPointer(pass);
	// A fullscreen window became active, or stopped being either.
	if (pass->active || pass->clientList || pass->restack || pass->cover) {
		xcb_window_t active = roster->FullscreenActive();
		xcb_window_t cover = active != 0
			? FullscreenCover(connection->Get(), connection->Root(), active, MainScreenFrame())
			: 0;
		if (host->SetCover(cover))
			pass->restack = true;
	}
	if (pass->restack)
		host->Restack();
}

void X11Desktop::Deliver(const std::vector<Delivery>& deliveries)
{
	connection->Loop().AssertOnLoop("X11Desktop::Deliver");
	Tell(deliveries);
}

bool X11Desktop::Sync(bigtime_t timeout)
{
	return connection->Sync(timeout);
}

BRect X11Desktop::MainScreenFrame()
{
	return connection->MainScreenFrame();
}

bool X11Desktop::ClaimDisplay(const std::string& signature)
{
	auto claim = std::make_unique<ManagerSelection>(connection->Get(), connection->Root(),
		connection->Names().manager);
	ManagerSelection::Outcome outcome = claim->Acquire(
		ManagerSelectionName(signature, connection->ScreenNumber()), connection->FreshTime());
	if (outcome == ManagerSelection::kHeld) {
		claim.reset();
		connection->HandOver();
		return false;
	}
	// The claim's round trips may have pulled events in.
	connection->HandOver();
	if (outcome == ManagerSelection::kFailed) {
		// The socket still guards the runtime directory: go on without.
		fprintf(stderr, "%s: could not claim the display %s; going on without the claim\n",
			program_invocation_short_name, displayName.c_str());
	}
	std::lock_guard<std::mutex> guard(selectionMutex);
	selection = std::move(claim);
	return true;
}

// The seam's calls, each to the part whose job it is.

uint32 X11Desktop::XWindow(desktop::WindowHandle window)
{
	return host->XWindow(window);
}

std::vector<team_id> X11Desktop::Teams()
{
	return roster->Teams();
}

bool X11Desktop::GetApp(team_id team, desktop::AppRecord* record)
{
	return roster->GetApp(team, record);
}

std::vector<int32> X11Desktop::WindowTokens(team_id team)
{
	return roster->WindowTokens(team);
}

bool X11Desktop::GetWindow(int32 token, desktop::WindowRecord* record)
{
	return roster->GetWindow(token, record);
}

void X11Desktop::BringWindowToFront(int32 id)
{
	if (roster->BringWindowToFront(id))
		host->Restack();
	connection->Flush();
}

void X11Desktop::BringTeamToFront(team_id team)
{
	if (roster->BringTeamToFront(team))
		host->Restack();
	connection->Flush();
}

status_t X11Desktop::TakeKeyboard(desktop::WindowHandle window)
{
	return keyboard->Take(window, host->XWindow(window));
}

status_t X11Desktop::ReleaseKeyboard(desktop::WindowHandle window)
{
	return keyboard->Release(window);
}

bool X11Desktop::AppIcon(const entry_ref& executable, desktop::Icon* icon)
{
	return roster->AppIcon(executable, scale, icon);
}

}  // namespace x11
