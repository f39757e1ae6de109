// The contract on the virtual desktop: input is scripted on it, the screen
// is composed from its windows' last frames, and applications are its
// scripted apps with their window records.
#include "Contract.h"
#include "VirtualDesktop.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace contract {
namespace {

using desktop::VirtualDesktop;

class VirtualClient : public Client {
public:
	VirtualClient(VirtualDesktop& virt, team_id team, std::vector<VirtualDesktop::Window> windows)
		: virt(virt), team(team), windows(std::move(windows))
	{
	}
	bool CloseWindow(int index) override
	{
		if (index < 0 || size_t(index) >= windows.size() || windows[index].id == 0)
			return false;
		windows[index].id = 0;   // gone; the others keep their numbers
		std::vector<VirtualDesktop::Window> left;
		for (const VirtualDesktop::Window& w : windows)
			if (w.id != 0)
				left.push_back(w);
		virt.SetWindows(team, left);
		return true;
	}
	// Its windows are left as they are: the desktop must drop them with
	// the team, as a real one does when the process ends.
	bool Quit() override
	{
		virt.QuitApp(team);
		return true;
	}

private:
	VirtualDesktop& virt;
	team_id team;
	std::vector<VirtualDesktop::Window> windows;
};

class VirtualDriver : public Driver {
public:
	desktop::Desktop& Desk() override { return virt; }
	// Input is delivered on the calling thread: the desktop has nothing
	// left, and says so at once.
	bool CatchUp() override { return Desk().Sync(); }
	void MovePointer(int x, int y) override { virt.MovePointer(float(x), float(y)); }
	void Click() override { virt.Click(); }
	void Wheel() override {}
	bool Snapshot(Screen* screen) override;
	bool PressKey(const std::string& name, bool shift) override;
	bool HoldKeyboardElsewhere(bool held) override
	{
		virt.GrabKeyboardElsewhere(held);
		return true;
	}
	std::unique_ptr<Client> Start(const std::string& name,
		const std::vector<std::string>& titles) override;
	void CheckRecord(const desktop::AppRecord& record, const std::string& name) override
	{
		EXPECT_EQ(record.ref, entry_ref(1, record.team, name.c_str()));
		EXPECT_EQ(record.launch, desktop::LaunchFlags());
	}
	std::string Lacks(Lack what) override;

private:
	VirtualDesktop virt;
	team_id nextTeam = 100;
	int32 nextWindow = 1000;
};

bool VirtualDriver::Snapshot(Screen* screen)
{
	BRect main = virt.MainScreenFrame();
	screen->width = int(main.right - main.left) + 1;
	screen->height = int(main.bottom - main.top) + 1;
	screen->pixels.assign(size_t(screen->width) * screen->height, 0);
	std::vector<VirtualDesktop::NativeWindow> windows = virt.Windows();
	std::stable_sort(windows.begin(), windows.end(),
		[](const auto& a, const auto& b) { return a.stack < b.stack; });
	for (const VirtualDesktop::NativeWindow& w : windows) {
		if (!w.shown)
			continue;
		// The virtual desktop's cover rule (its header): at least one pixel.
		int left = int(std::floor(w.frame.left)), top = int(std::floor(w.frame.top));
		int width = std::max(1, int(std::floor(w.frame.right - w.frame.left)) + 1);
		int height = std::max(1, int(std::floor(w.frame.bottom - w.frame.top)) + 1);
		for (int y = std::max(top, 0); y < std::min(top + height, screen->height); y++)
			for (int x = std::max(left, 0); x < std::min(left + width, screen->width); x++)
				screen->pixels[size_t(y) * screen->width + x] =
					w.last.Pixel(x - left, y - top) & 0xffffff;
	}
	return true;
}

std::unique_ptr<Client> VirtualDriver::Start(const std::string& name,
	const std::vector<std::string>& titles)
{
	VirtualDesktop::App app;
	app.team = nextTeam++;
	app.leafName = name;
	app.signature = "application/x-vnd." + name;
	virt.LaunchApp(app);
	std::vector<VirtualDesktop::Window> windows;
	for (const std::string& title : titles)
		windows.push_back({nextWindow++, desktop::WindowKind::kNormal, 0, false, title});
	virt.SetWindows(app.team, windows);
	return std::make_unique<VirtualClient>(virt, app.team, windows);
}

// The virtual desktop takes keys in the kit's terms: the keysyms the cases
// press, as a keyboard layout would type them.
bool VirtualDriver::PressKey(const std::string& name, bool shift)
{
	static const struct {
		const char* name;
		desktop::KeyEvent::Key key;
	} kNamed[] = {
		{"Left", desktop::KeyEvent::kLeft}, {"Right", desktop::KeyEvent::kRight},
		{"Up", desktop::KeyEvent::kUp}, {"Down", desktop::KeyEvent::kDown},
		{"Return", desktop::KeyEvent::kReturn}, {"KP_Enter", desktop::KeyEvent::kReturn},
		{"Escape", desktop::KeyEvent::kEscape}, {"Tab", desktop::KeyEvent::kTab},
	};
	desktop::KeyEvent event;
	event.shift = shift;
	for (const auto& named : kNamed)
		if (name == named.name)
			event.key = named.key;
	if (event.key == desktop::KeyEvent::kText) {
		if (name == "space")
			event.text = " ";
		else if (name.size() == 1)
			event.text = shift ? std::string(1, char(std::toupper((unsigned char)name[0]))) : name;
		else
			return true;   // a key that types nothing: a keyboard tells nothing
	}
	virt.PressKey(event);
	return true;
}

std::string VirtualDriver::Lacks(Lack what)
{
	switch (what) {
		case Lack::kWheel:
			return "the virtual desktop has a primary button and no wheel";
		case Lack::kStacking:
		case Lack::kClientPixels:
			return "applications' windows are records here, not windows on its screen";
		case Lack::kBorderPixels:
			return "the virtual desktop draws no border: it records each window's look";
		case Lack::kActivation:
			return "the virtual desktop records bring-to-front requests and activates "
				   "nothing by itself (its window-server case checks the record)";
		case Lack::kWholeScreenWatch:
		case Lack::kMotionOutside:
		case Lack::kKeys:
			return std::string();
	}
	return std::string();
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Desktops, ContractTest,
	::testing::Values(DriverKind{"virtual",
		[](std::string*) -> std::unique_ptr<Driver> { return std::make_unique<VirtualDriver>(); }}),
	[](const auto& info) { return info.param.name; });

}  // namespace contract
