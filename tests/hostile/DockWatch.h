// Watching the real dock from outside: a private Xvfb, a window manager and
// corvane-dock on it, and the dock's bar read back through X. The bar is
// 39 pixels per icon plus 11 (its margins and inclusive edge), so its width
// says how many icons it shows.
#pragma once

#include "Harness.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

namespace hostile {

// The dock's CPU time so far (user + system, all threads), in seconds.
double CpuSeconds(pid_t pid);
double Milliseconds(std::chrono::steady_clock::time_point since);

// Sanitizer and crash reports in a process's standard error.
bool HasSanitizerReport(const std::string& errors);

class DockSession {
public:
	// False (with a message) when any part does not come up. A
	// `descriptorLimit` is the dock's (soft and hard) limit on open files.
	bool Start(const std::string& wm = "openbox", int descriptorLimit = 0);
	// The same in two steps, for clients that are there before the dock.
	bool StartDisplay(const std::string& wm);
	// `errorsTo`: a path the dock's standard error is opened on instead.
	bool StartDock(int descriptorLimit = 0, const std::string& errorsTo = "");
	xtest::XServer& Server() { return *server; }
	xtest::Display& Look() { return *look; }
	xtest::Process& Dock() { return *dock; }
	const std::string& Name() const { return server->Name(); }

	std::unique_ptr<xtest::Process>& Manager() { return wm; }
	// The bar's window, 0 when none is there.
	xcb_window_t Bar();
	// Icons shown at rest, -1 while the bar is between sizes or gone.
	int Icons();
	bool WaitForIcons(int count, int timeoutMs = xtest::kWaitMs);
	// Starts a client with one normal window and waits for its icon.
	std::unique_ptr<xtest::TestClient> LaunchNormal(int iconsAfter, double* reactionMs = nullptr);
	// SIGTERM, then: exited by itself, status 0, and nothing a sanitizer said.
	void ExpectCleanQuit();

private:
	std::unique_ptr<xtest::XServer> server;
	std::unique_ptr<xtest::Process> wm;
	std::unique_ptr<xtest::Display> look;
	std::unique_ptr<xtest::Process> dock;
	xcb_window_t bar = 0;
};

}  // namespace hostile
