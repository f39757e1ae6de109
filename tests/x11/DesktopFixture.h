// A private X server and window manager per test, and the X11 desktop on it,
// with sinks that record what the desktop tells the kit.
#pragma once

#include "Harness.h"
#include "RecordingSinks.h"
#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>

namespace xtest {

using RecordingSink = recording::Window;
using RecordingRoster = recording::Roster;

// Parameter: the window manager.
class DesktopTest : public ::testing::TestWithParam<std::string> {
protected:
	void SetUp() override
	{
		server = XServer::Start(1024, 768, tcp);
		ASSERT_TRUE(server) << "Xvfb did not start";
		wm = StartWindowManager(GetParam(), server->Name());
		ASSERT_TRUE(wm) << GetParam() << " did not start";
		look = std::make_unique<Display>(server->Name());
		ASSERT_TRUE(look->Ok());
		OpenDesktop();
	}
	void TearDown() override
	{
		desk.reset();
		wm.reset();
		look.reset();
		server.reset();
	}
	void OpenDesktop()
	{
		std::string error;
		x11::X11Desktop::Options options;
		options.displayLost = [this] { lost = true; };
		desk = x11::X11Desktop::Open(server->Name().c_str(), options, &error);
		ASSERT_TRUE(desk) << error;
		desk->SetRosterSink(&roster);
	}
	std::unique_ptr<TestClient> Client(const std::vector<std::string>& args = {})
	{
		return TestClient::Start(server->Name(), args);
	}
	// The team of a client process, once the desktop lists it.
	bool HasTeam(pid_t pid)
	{
		for (team_id team : desk->Teams())
			if (team == pid)
				return true;
		return false;
	}
	bool WaitForTeam(pid_t pid)
	{
		if (WaitFor([&] { return HasTeam(pid); }))
			return true;
		std::string teams;
		for (team_id team : desk->Teams()) {
			teams += ' ';
			teams += std::to_string(team);
		}
		ADD_FAILURE() << "no team " << pid << "; teams:" << teams;
		return false;
	}
	bool WaitForRecord(xcb_window_t window, desktop::WindowRecord* record,
		const std::function<bool(const desktop::WindowRecord&)>& condition)
	{
		return WaitFor([&] { return desk->GetWindow(int32(window), record) && condition(*record); });
	}

	bool tcp = false;   // the server also takes clients over TCP
	std::unique_ptr<XServer> server;
	std::unique_ptr<Process> wm;
	std::unique_ptr<Display> look;
	std::unique_ptr<x11::X11Desktop> desk;
	RecordingRoster roster;
	std::atomic<bool> lost{false};
};

}  // namespace xtest
