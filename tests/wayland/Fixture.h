// A sway session with the Wayland desktop connected to it, recording sinks
// and test clients: the fixture of the desktop tests.
#pragma once

#include "DesktopReads.h"
#include "RecordingSinks.h"
#include "Session.h"
#include "WaylandDesktop.h"

#include <gtest/gtest.h>

#include <mutex>

namespace wltest {

using RecordingRoster = recording::Roster;
using RecordingWindow = recording::Window;
using RecordingScreen = recording::Screen;

class WaylandFixture : public ::testing::Test {
protected:
	static const int kWidth = 1280, kHeight = 720;

	void SetUp() override
	{
		std::string error;
		sway = Sway::Start(&error, kWidth, kHeight);
		// Sway not starting is a failure, never a skip: CI must not pass silently.
		ASSERT_TRUE(sway) << error;
		client = sway->Stage(WAYLAND_TEST_CLIENT);
	}

	// The desktop on `session`, by default the fixture's sway.
	void OpenDesktop(Sway* session = nullptr)
	{
		std::string error;
		if (session == nullptr)
			session = sway.get();
		std::string socket = session->RuntimeDir() + "/" + session->DisplayName();
		wayland::WaylandDesktop::Options options;
		options.displayLost = [this] { lost = true; };
		desk = wayland::WaylandDesktop::Open(socket.c_str(), options, &error);
		ASSERT_TRUE(desk) << error;
		desk->SetRosterSink(&roster);
	}

	void TearDown() override
	{
		if (desk) {
			desk->SetRosterSink(nullptr);
			desk->SetScreenSink(nullptr);
		}
		desk.reset();
		clients.clear();
		nested.reset();
		sway.reset();
	}

	// A test client with `appId` and one toplevel per title, once all are mapped.
	xtest::Process* StartClient(const std::string& appId, const std::vector<std::string>& titles)
	{
		std::vector<std::string> argv{client, appId};
		argv.insert(argv.end(), titles.begin(), titles.end());
		clients.push_back(sway->Run(argv));
		xtest::Process* p = clients.back().get();
		for (size_t i = 0; i < titles.size(); i++) {
			std::string line;
			while (p->ReadLine(&line, Scaled(10000)) && line.rfind("mapped", 0) != 0) {
			}
			EXPECT_EQ(line.rfind("mapped", 0), 0u) << p->Errors();
		}
		return p;
	}

	team_id TeamOf(const std::string& signature) { return reads::TeamOf(*desk, signature); }
	std::vector<std::string> Titles(team_id team) { return reads::Titles(*desk, team); }

	std::unique_ptr<Sway> sway;
	std::unique_ptr<Sway> nested;   // a session inside sway's, when a test needs one
	std::string client;
	std::unique_ptr<wayland::WaylandDesktop> desk;
	RecordingRoster roster;
	std::vector<std::unique_ptr<xtest::Process>> clients;
	std::atomic<bool> lost{false};
};

}  // namespace wltest
