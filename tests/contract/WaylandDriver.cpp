// The contract on the Wayland desktop: a private headless sway per case
// (run as an unprivileged user, as the Wayland tests do), a virtual pointer
// and keyboard, screenshots through grim, applications as test clients with
// the app id asked for, and another client's overlay surface to hold the
// keyboard.
#include "Contract.h"
#include "KeyboardHolder.h"
#include "Session.h"
#include "VirtualKeyboard.h"
#include "TeamTable.h"
#include "WaylandDesktop.h"

namespace contract {
namespace {

const int kWidth = 1280, kHeight = 720;

class WaylandClient : public Client {
public:
	explicit WaylandClient(std::unique_ptr<xtest::Process> process) : process(std::move(process)) {}
	// Once the compositor has mapped each of its `count` toplevels.
	bool Mapped(size_t count)
	{
		for (size_t i = 0; i < count; i++) {
			std::string line;
			while (process->ReadLine(&line, wltest::Scaled(10000)) && line.rfind("mapped", 0) != 0) {
			}
			if (line.rfind("mapped", 0) != 0)
				return false;
		}
		return true;
	}
	bool CloseWindow(int index) override
	{
		return process->WriteLine("close " + std::to_string(index));
	}
	bool Quit() override { return process->WriteLine("quit"); }

private:
	std::unique_ptr<xtest::Process> process;
};

class WaylandDriver : public Driver {
public:
	bool Begin(std::string* error);
	desktop::Desktop& Desk() override { return *desk; }
	// Twice: what the compositor sends back to the first can itself be a
	// batch the desktop tells its sinks of after the next.
	bool CatchUp() override { return desk->Sync() && desk->Sync(); }
	void MovePointer(int x, int y) override { pointer->MoveTo(x, y); }
	void Click() override { pointer->Click(); }
	void Wheel() override { pointer->Scroll(1); }
	bool Snapshot(Screen* screen) override
	{
		wltest::Image image;
		if (!sway->Screenshot(&image))
			return false;
		screen->width = image.width;
		screen->height = image.height;
		screen->pixels = std::move(image.pixels);
		return true;
	}
	std::unique_ptr<Client> Start(const std::string& name,
		const std::vector<std::string>& titles) override
	{
		std::vector<std::string> argv{client, name};
		argv.insert(argv.end(), titles.begin(), titles.end());
		auto started = std::make_unique<WaylandClient>(sway->Run(argv));
		if (!started->Mapped(titles.size()))
			return nullptr;
		return started;
	}
	void CheckRecord(const desktop::AppRecord& record, const std::string& name) override
	{
		EXPECT_EQ(record.ref.device, desktop::kTeamDevice);
		EXPECT_EQ(record.ref.name, name);   // no desktop entry: the app id
		EXPECT_EQ(record.launch, desktop::LaunchFlags());
	}
	bool PressKey(const std::string& name, bool shift) override
	{
		return keyboard->Press(name, shift);
	}
	bool HoldKeyboardElsewhere(bool held) override
	{
		std::string error;
		holder.reset();
		if (held)
			holder = wltest::KeyboardHolder::Hold(Socket(), &error);
		EXPECT_EQ(error, "");
		return !held || holder != nullptr;
	}
	std::string Lacks(Lack what) override;

private:
	std::string Socket() const { return sway->RuntimeDir() + "/" + sway->DisplayName(); }

	std::unique_ptr<wltest::Sway> sway;
	std::string client;
	std::unique_ptr<wayland::WaylandDesktop> desk;
	std::unique_ptr<wltest::Pointer> pointer;
	std::unique_ptr<wltest::VirtualKeyboard> keyboard;
	std::unique_ptr<wltest::KeyboardHolder> holder;
};

bool WaylandDriver::Begin(std::string* error)
{
	// Sway not starting is a failure, never a skip: CI must not pass silently.
	sway = wltest::Sway::Start(error, kWidth, kHeight);
	if (!sway)
		return false;
	client = sway->Stage(WAYLAND_TEST_CLIENT);
	// Headless sway has no keyboard of its own: the seat gets this one.
	keyboard = wltest::VirtualKeyboard::Connect(Socket(), error);
	if (!keyboard)
		return false;
	desk = wayland::WaylandDesktop::Open(Socket().c_str(), {}, error);
	if (!desk)
		return false;
	pointer = wltest::Pointer::Connect(*sway, kWidth, kHeight);
	if (!pointer) {
		*error = "no virtual pointer";
		return false;
	}
	// The screenshots hold the cursor, which starts over the cases' windows:
	// its tip alone on the top right pixel, where no case looks.
	pointer->MoveTo(kWidth - 1, 0);
	return true;
}

std::string WaylandDriver::Lacks(Lack what)
{
	switch (what) {
		case Lack::kStacking:
			return "the compositor does not tell how surfaces stack";
		case Lack::kWholeScreenWatch:
			return "a client sees the pointer only over its own surfaces: watchers hear the "
				   "bottom row, through the input strip";
		case Lack::kMotionOutside:
			return "a client is told only that the pointer left its surface";
		case Lack::kKeys:
		case Lack::kClientPixels:
		case Lack::kWheel:
		case Lack::kBorderPixels:
		case Lack::kActivation:
			return std::string();
	}
	return std::string();
}

std::unique_ptr<Driver> Make(std::string* error)
{
	auto driver = std::make_unique<WaylandDriver>();
	if (!driver->Begin(error))
		return nullptr;
	return driver;
}

}  // namespace

INSTANTIATE_TEST_SUITE_P(Desktops, ContractTest,
	::testing::Values(DriverKind{"sway", Make}), [](const auto& info) { return info.param.name; });

}  // namespace contract
