// The Wayland tests' harness: a private headless sway per test, run (with
// its clients and the dock) as an unprivileged user when the tests run as
// root, since sway refuses root; screenshots through grim; a virtual pointer.
//
// Nothing here sleeps for a fixed time: Wait polls a condition until a
// deadline, scaled for sanitizer builds.
#pragma once

#include "Harness.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct wl_display;

namespace wltest {

// Deadlines in milliseconds, longer under a sanitizer.
int Scaled(int ms);
bool Wait(const std::function<bool()>& condition, int timeoutMs = 10000);

struct Image {
	int width = 0, height = 0;
	std::vector<uint32_t> pixels;   // 0xRRGGBB
	uint32_t At(int x, int y) const
	{
		return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * width + x]
														   : 0xff000000u;
	}
};

class Sway {
public:
	// Starts sway headless on one output of width x height pixels at
	// `scale` (its logical size is the pixels over the scale). Null with a
	// reason in `error` when it cannot start.
	static std::unique_ptr<Sway> Start(std::string* error, int width = 1280, int height = 720,
		int scale = 1);
	~Sway();

	const std::string& RuntimeDir() const { return runtimeDir; }
	const std::string& DisplayName() const { return display; }
	// The environment of a client of this session.
	std::vector<std::string> Environment() const;
	// Runs `argv` as the session's user, with the session's environment.
	std::unique_ptr<xtest::Process> Run(const std::vector<std::string>& argv,
		const std::vector<std::string>& env = {});
	// A copy of `path` (a file or a directory) the session's user can read
	// and run, inside the runtime directory.
	std::string Stage(const std::string& path);
	// The whole output, through grim. False when grim fails.
	bool Screenshot(Image* image);
	// Ends the compositor.
	void Kill();

private:
	std::unique_ptr<xtest::Process> sway;
	std::string runtimeDir, display;
	uid_t uid = 0;
	gid_t gid = 0;
	int shots = 0;
};

// A pointer the compositor takes for a real one.
class Pointer {
public:
	static std::unique_ptr<Pointer> Connect(const Sway& sway, int width, int height);
	~Pointer();
	void MoveTo(int x, int y);
	void Click(uint32_t button = 0x110);
	void Press(uint32_t button, bool down);

private:
	wl_display* display = nullptr;
	struct Objects;
	std::unique_ptr<Objects> objects;
	int width = 0, height = 0;
	uint32_t time = 0;
};

}  // namespace wltest
