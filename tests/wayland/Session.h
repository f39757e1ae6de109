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
#include <ostream>
#include <string>
#include <vector>

#include <sys/types.h>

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

// What every compositor session of the tests does alike.
// The unprivileged user a session runs as when we are root; made once.
bool TestUser(uid_t* uid, gid_t* gid, std::string* error);
// A new runtime directory under /tmp, 0700 and the user's; RemoveTree ends it.
bool MakeRuntimeDir(uid_t uid, gid_t gid, std::string* dir, std::string* error);
void RemoveTree(const std::string& dir);
// True when a client can connect to the socket at `path` now.
bool Connectable(const std::string& path);
// The last "wayland-N" socket in `dir`, or empty.
std::string FindSocket(const std::string& dir);
bool ReadPpm(const std::string& path, Image* image);
// The PPM file `path` that `tool` writes, once it exits 0; removed once read.
// Its errors in `why`, if not NULL, when it fails.
bool ReadShot(std::unique_ptr<xtest::Process> tool, const std::string& path, Image* image,
	std::string* why = nullptr);
// Reads `p`'s lines until one is `expected`; false at a deadline or its end.
bool SawLine(xtest::Process* p, const std::string& expected);
// Runs `argv` as `uid` (when we are root) in `directory`, with the
// environment `base` whose entries `extra` replaces or adds to.
std::unique_ptr<xtest::Process> RunAs(uid_t uid, gid_t gid, const std::vector<std::string>& argv,
	const std::vector<std::string>& base, const std::vector<std::string>& extra,
	const std::string& directory);
// A copy of `path` in `dir`/staged that `uid` owns; its path.
std::string StageIn(const std::string& dir, uid_t uid, gid_t gid, const std::string& path);

// A data directory (for XDG_DATA_DIRS) under `parent` holding one
// application: the desktop entry org.example.Foo.desktop, which runs
// bin/foo-app beside it, and its icon, a square of kFooColour in the hicolor
// theme. Its path; the files are readable by everyone.
const uint32_t kFooColour = 0xff00ff;
std::string MakeAppData(const std::string& parent);

// The compositors offering the wlroots protocols the tests run the dock on.
enum class Compositor { kSway, kPhoc, kMir };
const char* NameOf(Compositor compositor);
inline void PrintTo(Compositor compositor, std::ostream* out) { *out << NameOf(compositor); }

// A session of one of them (sway's own calls, Message and StartNested, need
// sway).
class Sway {
public:
	// Starts `compositor` on one output of width x height pixels: sway and
	// phoc headless, Mir in a window of its own Xvfb.
	static std::unique_ptr<Sway> StartOn(Compositor compositor, std::string* error,
		int width = 1280, int height = 720);
	// Starts sway headless on one output of width x height pixels at
	// `scale` (its logical size is the pixels over the scale). Null with a
	// reason in `error` when it cannot start.
	static std::unique_ptr<Sway> Start(std::string* error, int width = 1280, int height = 720,
		int scale = 1);
	// Starts sway nested in `outer`: each of its outputs is a window of the
	// outer session, so outputs can go (sway 1.7 cannot disable a headless
	// one). Its first output fills the outer one.
	static std::unique_ptr<Sway> StartNested(Sway* outer, std::string* error);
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
	// Runs the IPC command `command` (swaymsg) in this session; true when
	// sway says it succeeded. Its answer in `reply`, if not NULL.
	bool Message(const std::string& command, std::string* reply = nullptr,
		const std::string& type = "command");
	// The whole layout, or one output, through grim. False when grim fails.
	bool Screenshot(Image* image, const std::string& output = "");
	// Ends the compositor.
	void Kill();

private:
	bool Launch(const std::string& configText, const std::vector<std::string>& env,
		std::string* error);
	// Runs `argv` as the compositor and waits for its socket.
	bool RunCompositor(const std::string& name, const std::vector<std::string>& argv,
		const std::vector<std::string>& env, std::string* error);
	bool Prepare(std::string* error);
	std::unique_ptr<xtest::Process> sway;
	std::unique_ptr<xtest::XServer> xserver;   // Mir's
	std::string pidFile;   // the compositor's pid, when a wrapper runs it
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
	// The wheel turned `notches` (down when positive), as a mouse's wheel.
	void Scroll(int notches);

private:
	wl_display* display = nullptr;
	struct Objects;
	std::unique_ptr<Objects> objects;
	int width = 0, height = 0;
	uint32_t time = 0;
};

}  // namespace wltest
