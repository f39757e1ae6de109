// A private headless KWin for the tests, beside the sway session: run as
// the unprivileged test user when we are root, under dbus-run-session with
// its own runtime directory and home, on one virtual output.
//
// Quirks of KWin 5.27 that shape it:
// - the installed kwin_wayland carries a file capability that a container
//   may refuse to exec, so a copy without it runs; the copy must keep the
//   name kwin_wayland, or KWin's own Qt platform plugin declines to load;
// - the window list (org_kde_plasma_window_management, version 16) and
//   fake input are offered only to clients KWin trusts, from their desktop
//   entries; a test that is not about trust starts KWin without the checks.
//   Even then a client whose executable KWin cannot read (one of root's,
//   such as the test itself) is never offered them: such clients run as
//   the session's user;
// - org.kde.KWin.ScreenShot2 comes on the bus after the socket takes
//   clients, so the screenshot tool waits for it;
// - with Xwayland, the X display is found from a command KWin starts once
//   Xwayland is up, as a session's own autostart would see it.
#pragma once

#include "Session.h"

#include <memory>
#include <string>
#include <vector>

namespace wltest {

class KWin {
public:
	struct Options {
		int width = 1280, height = 800;
		// KWin grants restricted interfaces from desktop entries only.
		bool permissionChecks = false;
		bool xwayland = false;
	};

	// The runtime directory and home, made and owned by the test user, so
	// that files can be put there before KWin starts (Launch).
	static std::unique_ptr<KWin> Prepare(std::string* error);
	// Prepare and Launch at once. Null with a reason in `error`.
	static std::unique_ptr<KWin> Start(std::string* error, const Options& options);
	static std::unique_ptr<KWin> Start(std::string* error) { return Start(error, Options()); }
	~KWin();

	// Starts KWin and waits until it takes clients (and Xwayland is up).
	bool Launch(const Options& options, std::string* error);

	const std::string& RuntimeDir() const { return runtimeDir; }
	const std::string& DisplayName() const { return display; }
	std::string Socket() const { return runtimeDir + "/" + display; }
	// The test user's home in this session (its ~/.local/share holds the
	// desktop entries KWin reads).
	std::string Home() const { return runtimeDir + "/home"; }
	// The Xwayland display (":N"), when launched with one.
	const std::string& XDisplay() const { return xDisplay; }
	std::vector<std::string> Environment() const;
	std::unique_ptr<xtest::Process> Run(const std::vector<std::string>& argv,
		const std::vector<std::string>& env = {});
	// The staged test client `client` with `appId` and one toplevel per
	// title; a failure is added for each toplevel not mapped.
	std::unique_ptr<xtest::Process> RunClient(const std::string& client, const std::string& appId,
		const std::vector<std::string>& titles);
	std::string Stage(const std::string& path);
	// Writes `text` to `relative` under Home(), owned by the test user.
	bool WriteHomeFile(const std::string& relative, const std::string& text);
	// The whole workspace through org.kde.KWin.ScreenShot2, by `tool` (the
	// staged wayland-test-kwin-shot). False when it fails, with the tool's
	// words in `why` if not NULL.
	bool Screenshot(const std::string& tool, Image* image, std::string* why = nullptr);
	bool Running();
	// Ends the compositor (and its session bus).
	void Kill();
	// KWin's standard error so far.
	std::string Errors();

private:
	KWin() = default;
	std::unique_ptr<xtest::Process> kwin;
	std::string runtimeDir, display, xDisplay, bus;
	uid_t uid = 0;
	gid_t gid = 0;
	int shots = 0;
};

}  // namespace wltest
