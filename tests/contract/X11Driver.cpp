// The contract on the X11 desktop: a private Xvfb and a real window manager
// per case, the pointer through XTest, the screen read from the root, and
// applications as test clients whose windows carry the class asked for.
#include "Contract.h"
#include "Harness.h"
#include "X11Desktop.h"

#include <algorithm>

namespace contract {
namespace {

using xtest::Display;
using xtest::TestClient;

// Keeps the windows by index, in the order of the titles, with 0 for one that was closed. It
// borrows the driver's connection, so it must not outlive the driver.
class X11Client : public Client {
public:
	X11Client(std::unique_ptr<TestClient> process, Display& look)
		: process(std::move(process)), look(look)
	{
	}
	// Makes every window first and then waits for all of them together. False when one could not
	// be made or they were not all up in time; with no titles there is nothing to wait for.
	bool Open(const std::string& name, const std::vector<std::string>& titles)
	{
		std::string cls = name;
		// The class is the name with its first letter raised: "alpha" sends "alpha Alpha" after
		// the window in the class command.
		cls[0] = char(std::toupper((unsigned char)cls[0]));
		for (const std::string& title : titles) {
			xcb_window_t w = process->Prepared(title, {"class %w " + name + " " + cls});
			if (w == 0)
				return false;
			windows.push_back(w);
		}
		// Up: mapped and in the manager's list, which the desktop reads.
		return xtest::WaitFor([&] {
			// Read anew at each try, since the manager may list a window only after it is mapped.
			// Being viewable alone would not show that the desktop can find it.
			std::vector<uint32_t> listed = look.Cardinals(look.Root(), "_NET_CLIENT_LIST");
			return std::all_of(windows.begin(), windows.end(), [&](xcb_window_t w) {
				return look.Viewable(w)
					&& std::find(listed.begin(), listed.end(), w) != listed.end();
			});
		});
	}
	bool CloseWindow(int index) override
	{
		if (index < 0 || size_t(index) >= windows.size() || windows[index] == 0)
			return false;
		// The window must be named before its slot is cleared below. The slot is cleared whatever
		// the answer, so a second close of the same index returns false without asking the client.
		std::string answer = process->Command("destroy " + xtest::Hex(windows[index]));
		windows[index] = 0;   // gone; the others keep their numbers
		return answer.rfind("ok", 0) == 0;
	}
	bool Quit() override
	{
		process->Quit();
		return true;
	}
	// Gives the middle of the window: x 100 and width 200 make 200. When it returns false, x and y
	// are left untouched.
	bool Inside(int index, int* x, int* y) override
	{
		Display::Rect rect;
		if (index < 0 || size_t(index) >= windows.size() || windows[index] == 0
			|| !look.Geometry(windows[index], &rect))
			return false;
		*x = rect.x + rect.width / 2;
		*y = rect.y + rect.height / 2;
		return true;
	}
	const std::vector<xcb_window_t>& Windows() const { return windows; }

private:
	std::unique_ptr<TestClient> process;
	Display& look;
	std::vector<xcb_window_t> windows;
};

class X11Driver : public Driver {
public:
	bool Begin(const std::string& manager, std::string* error);
	desktop::Desktop& Desk() override { return *desk; }
	// Two connections are involved. Ours goes first, so that the input made on it has reached the
	// server before the desktop is asked to handle what has come.
	bool CatchUp() override
	{
		look->Sync();
		return desk->Sync();
	}
	void MovePointer(int x, int y) override { look->MovePointer(x, y); }
	void Click() override { look->Click(); }
	void Wheel() override { look->Click(4); }
	bool Snapshot(Screen* screen) override
	{
		// The size Begin starts the server with; the two must change together.
		screen->width = 1024;
		screen->height = 768;
		screen->pixels = look->Pixels(0, 0, screen->width, screen->height);
		// A failed or partial read gives another count than 1024 * 768 = 786432. Screen::At relies
		// on the full count, as it checks only width and height.
		return screen->pixels.size() == size_t(screen->width) * screen->height;
	}
	std::unique_ptr<Client> Start(const std::string& name,
		const std::vector<std::string>& titles) override;
	void CheckRecord(const desktop::AppRecord& record, const std::string& name) override
	{
		// The record carries the test client's executable, the same for every application started
		// here, so the name asked for serves only to label a failure.
		EXPECT_STREQ(record.ref.name, "x11-test-client") << name;
		EXPECT_EQ(record.launch, desktop::LaunchFlags());
	}
	bool AboveClients(desktop::WindowHandle ours) override;
	bool PressKey(const std::string& name, bool shift) override { return look->Key(name, shift); }
	bool HoldKeyboardElsewhere(bool held) override { return look->GrabKeyboard(held); }
	// Nothing is lacking, so CONTRACT_NEEDS skips no case on this desktop.
	std::string Lacks(Lack what) override { return std::string(); }

private:
	// Declared in the order Begin fills them. Members are destroyed in reverse, so the desktop and
	// our connection go before the manager and the server they work with.
	std::unique_ptr<xtest::XServer> server;
	std::unique_ptr<xtest::Process> wm;
	std::unique_ptr<Display> look;
	std::unique_ptr<x11::X11Desktop> desk;
	std::vector<X11Client*> clients;   // owned by the case; listed for stacking
};

// Each step needs the one before: the manager and both connections use the server's name, and the
// manager is started before the desktop opens. On failure the reason is in error, and Make drops
// the half-built driver.
bool X11Driver::Begin(const std::string& manager, std::string* error)
{
	server = xtest::XServer::Start(1024, 768);
	if (!server) {
		*error = "Xvfb did not start";
		return false;
	}
	wm = xtest::StartWindowManager(manager, server->Name());
	if (!wm) {
		*error = manager + " did not start";
		return false;
	}
	look = std::make_unique<Display>(server->Name());
	if (!look->Ok()) {
		*error = "no connection of our own";
		return false;
	}
	desk = x11::X11Desktop::Open(server->Name().c_str(), {}, error);
	return desk != nullptr;
}

std::unique_ptr<Client> X11Driver::Start(const std::string& name,
	const std::vector<std::string>& titles)
{
	std::unique_ptr<TestClient> process = TestClient::Start(server->Name());
	if (!process)
		return nullptr;
	auto client = std::make_unique<X11Client>(std::move(process), *look);
	if (!client->Open(name, titles))
		return nullptr;
	// Listed only once its windows are up. AboveClients follows this bare pointer, so the case
	// must keep the client alive for as long as it asks about stacking.
	clients.push_back(client.get());
	return client;
}

// Compares places in the stacking list, where a later place counts as higher: with a client at 0
// and ours at 1 the answer is true. A window of ours that is not in the list is above nothing.
bool X11Driver::AboveClients(desktop::WindowHandle ours)
{
	std::vector<xcb_window_t> stack = look->Stacking();
	auto mine = std::find(stack.begin(), stack.end(), desk->XWindow(ours));
	if (mine == stack.end())
		return false;
	for (X11Client* client : clients)
		for (xcb_window_t w : client->Windows()) {
			if (w == 0)
				continue;
			// A manager may put a client's window inside a frame of its own, and then the frame is
			// what stacks among the top-level windows. One not found fails the check instead of
			// being passed over.
			auto theirs = std::find(stack.begin(), stack.end(), look->TopLevel(w));
			if (theirs == stack.end() || theirs > mine)
				return false;
		}
	return true;
}

std::unique_ptr<Driver> Make(const std::string& manager, std::string* error)
{
	auto driver = std::make_unique<X11Driver>();
	if (!driver->Begin(manager, error))
		return nullptr;
	return driver;
}

}  // namespace

// Each kind runs the whole suite once under its own manager, whose name also ends the test's name.
INSTANTIATE_TEST_SUITE_P(Desktops, ContractTest,
	::testing::Values(DriverKind{"openbox", [](std::string* e) { return Make("openbox", e); }},
		DriverKind{"xfwm4", [](std::string* e) { return Make("xfwm4", e); }}),
	[](const auto& info) { return info.param.name; });

}  // namespace contract
