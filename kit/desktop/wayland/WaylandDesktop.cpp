// The seam over the three parts: each call goes to the part whose job it
// is; the loop's settling tells the sinks what the parts collected.
#include "WaylandDesktop.h"

#include "ForeignToplevels.h"
#include "PlasmaWindows.h"
#include "SurfaceHost.h"
#include "Text.h"

namespace wayland {

namespace {

// Icons are this many logical pixels wide.
const int32 kIconSize = 32;

}  // namespace

WaylandDesktop::WaylandDesktop(std::unique_ptr<Display> display, Options options)
	: display(std::move(display)), options(std::move(options))
{
	host = std::make_unique<SurfaceHost>(*this->display);
	SetWindows(host.get());
	roster = std::make_unique<ForeignToplevels>(this->display->Loop());
	plasma = std::make_unique<PlasmaWindows>(this->display->Loop());
}

std::unique_ptr<WaylandDesktop> WaylandDesktop::Open(const char* name, Options options,
	std::string* error, std::vector<std::string>* missing)
{
	std::unique_ptr<Display> display = Display::Connect(name, error);
	if (!display)
		return nullptr;
	std::unique_ptr<WaylandDesktop> desktop(
		new WaylandDesktop(std::move(display), std::move(options)));
	if (!desktop->Start(error, missing))
		return nullptr;
	return desktop;
}

bool WaylandDesktop::Start(std::string* error, std::vector<std::string>* missing)
{
	if (!display->Start(this, error))
		return false;
	// The start-up round trips have listed the globals: one roster stays.
	if (!roster->Listening() && plasma->Listening())
		roster = std::move(plasma);
	std::vector<std::string> lacking = display->Lacking();
	if (!roster->Listening())
		lacking.push_back(onKWin ? plasma->Interface() : roster->Interface());
	plasma.reset();
	if (!lacking.empty()) {
		*error = "the Wayland compositor on " + display->Name() + " lacks "
			+ desktop::JoinNames(lacking);
		if (missing != nullptr)
			*missing = lacking;
		return false;
	}
	// Deliveries of the start-up picture are none: the roster is read, not told.
	roster->TakeDeliveries();
	roster->Table().OrderByStart();
	notices.ScreenKnown(MainScreenFrame());
	return display->Run(error);
}

WaylandDesktop::~WaylandDesktop()
{
	// The parts' objects go with the loop stopped, before the display.
	display->Stop();
	roster.reset();
	host.reset();
}

bool WaylandDesktop::Offer(wl_registry* registry, uint32 name, const std::string& interface,
	uint32 version)
{
	if (interface.rfind("org_kde_kwin_", 0) == 0)
		onKWin = true;
	if (roster->Offer(registry, name, interface, version))
		return true;
	return plasma && plasma->Offer(registry, name, interface, version);
}

void WaylandDesktop::SeatPointer(wl_seat* seat, bool has)
{
	host->SeatPointer(seat, has);
}

void WaylandDesktop::SeatKeyboard(wl_seat* seat, bool has)
{
	host->SeatKeyboard(seat, has);
}

void WaylandDesktop::OutputsChanged(bool mainGone)
{
	host->OutputsChanged(mainGone);
}

void WaylandDesktop::Lost()
{
	desktop::DisplayLost(options.displayLost, "Wayland display " + display->Name());
}

void WaylandDesktop::ProcessesEnded(const std::vector<pid_t>& ended)
{
	roster->ProcessesEnded(ended);
}

void WaylandDesktop::Settle()
{
	display->Loop().AssertOnLoop("WaylandDesktop::Settle");
	// After a whole batch of the compositor's events, and only when the main
	// screen's frame differs from the one last told: an output's position,
	// size and the choice of main output change together.
	notices.Screen(MainScreenFrame());
	std::vector<desktop::Delivery> deliveries = host->TakeDeliveries();
	for (desktop::Delivery& d : roster->TakeDeliveries())
		deliveries.push_back(std::move(d));
	// The host works in the compositor's logical pixels.
	Tell(deliveries, float(display->Scale()));
}

bool WaylandDesktop::Sync(bigtime_t timeout)
{
	return display->Sync(timeout);
}

BRect WaylandDesktop::MainScreenFrame()
{
	PixelRect f = display->MainFrame();
	if (f.width <= 0 || f.height <= 0)
		f = {0, 0, 1024, 768};   // no output yet: a size to lay out against
	float s = float(display->Scale());
	return BRect(f.x * s, f.y * s, (f.x + f.width) * s - 1, (f.y + f.height) * s - 1);
}

uint64 WaylandDesktop::CommittedFrames(desktop::WindowHandle window)
{
	return host->CommittedFrames(window);
}

std::vector<team_id> WaylandDesktop::Teams()
{
	return roster->Table().Teams();
}

bool WaylandDesktop::GetApp(team_id team, desktop::AppRecord* record)
{
	return roster->Table().GetApp(team, record);
}

std::vector<int32> WaylandDesktop::WindowTokens(team_id team)
{
	return roster->Table().WindowTokens(team);
}

bool WaylandDesktop::GetWindow(int32 token, desktop::WindowRecord* record)
{
	return roster->Table().GetWindow(token, record);
}

void WaylandDesktop::BringWindowToFront(int32 id)
{
	display->Post([this, id] { roster->BringWindowToFront(id, display->Seat()); });
}

void WaylandDesktop::BringTeamToFront(team_id team)
{
	display->Post([this, team] { roster->BringTeamToFront(team, display->Seat()); });
}

status_t WaylandDesktop::TakeKeyboard(desktop::WindowHandle window)
{
	return host->TakeKeyboard(window);
}

status_t WaylandDesktop::ReleaseKeyboard(desktop::WindowHandle window)
{
	return host->ReleaseKeyboard(window);
}

bool WaylandDesktop::AppIcon(const entry_ref& executable, desktop::Icon* icon)
{
	// At the screen's scale, so that a HiDPI output gets the larger image.
	return roster->Table().AppIcon(executable, kIconSize * Scale(), icon);
}

}  // namespace wayland
