// The fixture of the seam's shared cases: one driver per case, a roster
// sink on its desktop from the start, and the helpers the cases share.
// Each desktop's test program instantiates it with its drivers.
#pragma once

#include "Deadline.h"
#include "Driver.h"
#include "RecordingSinks.h"

#include <gtest/gtest.h>

#include <deque>
#include <ostream>

namespace contract {

inline std::ostream& operator<<(std::ostream& out, const DriverKind& kind)
{
	return out << kind.name;
}

// The colour of pixel (x, y) of the frames the cases present: one colour a
// quarter, so that a frame shown shifted or cut on the wrong side shows.
uint32_t PatternAt(int x, int y, int width, int height);

class ContractTest : public ::testing::TestWithParam<DriverKind> {
protected:
	static constexpr int kWaitMs = deadline::Scaled(20000);

	void SetUp() override;
	void TearDown() override;

	// A window of `look` at `frame`, showing the pattern, shown unless told not.
	desktop::WindowHandle Open(BRect frame, recording::Window* sink,
		desktop::WindowLook look = desktop::WindowLook::kBordered, bool show = true);
	void Present(desktop::WindowHandle window, BRect frame);
	// A sink that outlives the desktop, so that a case that stops early
	// leaves none of its windows telling a sink that has gone.
	recording::Window& NewSink() { return sinks.emplace_back(); }
	bool ScreenShows(const std::function<bool(const Screen&)>& check);
	bool Wait(const std::function<bool()>& condition)
	{
		return deadline::WaitUntil(condition, kWaitMs);
	}
	// The team whose signature is "application/x-vnd." + name, or -1.
	team_id TeamOf(const std::string& name);
	std::vector<std::string> Titles(team_id team);
	// The screen's bottom row (every desktop's watchers hear it).
	int Bottom() { return int(desk->MainScreenFrame().bottom); }

	std::deque<recording::Window> sinks;
	std::unique_ptr<Driver> driver;
	desktop::Desktop* desk = nullptr;
	recording::Roster roster;
};

}  // namespace contract

// Skips the rest of the case, saying why, when the driver lacks `what`.
#define CONTRACT_NEEDS(what)                                            \
	do {                                                                \
		std::string lacking = driver->Lacks(contract::Lack::what);      \
		if (!lacking.empty())                                           \
			GTEST_SKIP() << GetParam().name << ": " << lacking;          \
	} while (false)
