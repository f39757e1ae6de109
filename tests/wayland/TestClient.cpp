// A Wayland client for the tests: xdg-shell toplevels with a chosen app id
// and titles, each a plain coloured surface. Reports on standard output
// ("mapped N", "activated N" and "deactivated N" as a toplevel gains and
// loses the activated state, "activated N" also when N gets it back after
// another of ours had it since, for compositors that never take it away) and
// takes commands on standard input, one a line:
//   open TITLE            another toplevel
//   close N               destroys toplevel N (from 0)
//   title N HEX           sets N's title to the bytes HEX spells (any bytes)
//   flash HEX             opens and destroys a toplevel with app id HEX in one batch
//   minimise N            asks to minimise toplevel N
//   fullscreen N          asks for toplevel N to fill the screen
//   quit
#include "Protocols.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

wl_compositor* compositor = nullptr;
wl_shm* shm = nullptr;
xdg_wm_base* wmBase = nullptr;
std::string appId;
wl_display* display = nullptr;

struct Window {
	int index = 0;
	wl_surface* surface = nullptr;
	xdg_surface* xdgSurface = nullptr;
	xdg_toplevel* toplevel = nullptr;
	wl_buffer* buffer = nullptr;
	bool mapped = false, activated = false, pendingActivated = false;
	// Fullscreen, the size asked for: the window then covers the output.
	int fullWidth = 0, fullHeight = 0, bufferWidth = 200, bufferHeight = 150;
};
std::vector<std::unique_ptr<Window>> windows;
// The toplevel most recently told it is activated, or -1.
int lastActivated = -1;

// Lines held back, in order, from a "mapped N" on until the compositor has
// taken the commit that maps N: whatever is asked of the compositor after the
// line then sees the toplevel.
std::string held;

void Tell(const std::string& line, bool mapping)
{
	if (mapping || !held.empty()) {
		held += line + "\n";
		return;
	}
	printf("%s\n", line.c_str());
}

wl_buffer* MakeBuffer(int width, int height, uint32_t colour)
{
	size_t bytes = size_t(width) * height * 4;
	int fd = memfd_create("test-client", MFD_CLOEXEC);
	if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0)
		return nullptr;
	auto* pixels = static_cast<uint32_t*>(
		mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0));
	for (size_t i = 0; i < bytes / 4; i++)
		pixels[i] = colour;
	munmap(pixels, bytes);
	wl_shm_pool* pool = wl_shm_create_pool(shm, fd, int(bytes));
	wl_buffer* buffer = wl_shm_pool_create_buffer(pool, 0, width, height, width * 4,
		WL_SHM_FORMAT_XRGB8888);
	wl_shm_pool_destroy(pool);
	close(fd);
	return buffer;
}

void Configure(void* data, xdg_surface* surface, uint32_t serial)
{
	auto* w = static_cast<Window*>(data);
	xdg_surface_ack_configure(surface, serial);
	if (!w->mapped) {
		w->buffer = MakeBuffer(200, 150, 0xff2050a0);
		wl_surface_attach(w->surface, w->buffer, 0, 0);
		wl_surface_damage_buffer(w->surface, 0, 0, 200, 150);
		w->mapped = true;
		Tell("mapped " + std::to_string(w->index), true);
	} else if (w->fullWidth > 0 && w->fullHeight > 0
		&& (w->fullWidth != w->bufferWidth || w->fullHeight != w->bufferHeight)) {
		wl_buffer* old = w->buffer;
		w->buffer = MakeBuffer(w->fullWidth, w->fullHeight, 0xff2050a0);
		if (w->buffer != nullptr) {
			w->bufferWidth = w->fullWidth;
			w->bufferHeight = w->fullHeight;
			wl_surface_attach(w->surface, w->buffer, 0, 0);
			wl_surface_damage_buffer(w->surface, 0, 0, w->bufferWidth, w->bufferHeight);
			if (old != nullptr)
				wl_buffer_destroy(old);
		} else {
			w->buffer = old;
		}
	}
	wl_surface_commit(w->surface);
	if (w->pendingActivated && (!w->activated || lastActivated != w->index))
		Tell("activated " + std::to_string(w->index), false);
	else if (!w->pendingActivated && w->activated)
		Tell("deactivated " + std::to_string(w->index), false);
	w->activated = w->pendingActivated;
	if (w->activated)
		lastActivated = w->index;
	fflush(stdout);
}

const xdg_surface_listener kSurfaceListener = {Configure};

void ToplevelConfigure(void* data, xdg_toplevel*, int32_t width, int32_t height,
	wl_array* states)
{
	auto* w = static_cast<Window*>(data);
	w->pendingActivated = false;
	w->fullWidth = w->fullHeight = 0;
	auto* values = static_cast<uint32_t*>(states->data);
	for (size_t i = 0; i < states->size / 4; i++) {
		if (values[i] == XDG_TOPLEVEL_STATE_ACTIVATED)
			w->pendingActivated = true;
		if (values[i] == XDG_TOPLEVEL_STATE_FULLSCREEN && width > 0 && height > 0
			&& width <= 16384 && height <= 16384) {
			w->fullWidth = width;
			w->fullHeight = height;
		}
	}
}

void ToplevelClose(void*, xdg_toplevel*) {}
void ToplevelBounds(void*, xdg_toplevel*, int32_t, int32_t) {}
void ToplevelCapabilities(void*, xdg_toplevel*, wl_array*) {}

const xdg_toplevel_listener kToplevelListener = {ToplevelConfigure, ToplevelClose,
	ToplevelBounds, ToplevelCapabilities};

void Ping(void*, xdg_wm_base* base, uint32_t serial)
{
	xdg_wm_base_pong(base, serial);
}

const xdg_wm_base_listener kWmBaseListener = {Ping};

void Global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
	if (strcmp(interface, wl_compositor_interface.name) == 0)
		compositor = static_cast<wl_compositor*>(
			wl_registry_bind(registry, name, &wl_compositor_interface, 4));
	else if (strcmp(interface, wl_shm_interface.name) == 0)
		shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
	else if (strcmp(interface, xdg_wm_base_interface.name) == 0) {
		wmBase = static_cast<xdg_wm_base*>(
			wl_registry_bind(registry, name, &xdg_wm_base_interface, 1));
		xdg_wm_base_add_listener(wmBase, &kWmBaseListener, nullptr);
	}
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {Global, GlobalRemove};

std::string FromHex(const std::string& hex)
{
	std::string out;
	for (size_t i = 0; i + 1 < hex.size(); i += 2)
		out += char(std::stoi(hex.substr(i, 2), nullptr, 16));
	return out;
}

Window* Open(const std::string& title, const std::string& id)
{
	auto w = std::make_unique<Window>();
	w->index = int(windows.size());
	w->surface = wl_compositor_create_surface(compositor);
	w->xdgSurface = xdg_wm_base_get_xdg_surface(wmBase, w->surface);
	xdg_surface_add_listener(w->xdgSurface, &kSurfaceListener, w.get());
	w->toplevel = xdg_surface_get_toplevel(w->xdgSurface);
	xdg_toplevel_add_listener(w->toplevel, &kToplevelListener, w.get());
	xdg_toplevel_set_app_id(w->toplevel, id.c_str());
	xdg_toplevel_set_title(w->toplevel, title.c_str());
	wl_surface_commit(w->surface);
	windows.push_back(std::move(w));
	return windows.back().get();
}

void Close(Window* w)
{
	if (w->toplevel == nullptr)
		return;
	// Closed in the batch that maps it: nothing to wait for.
	fputs(held.c_str(), stdout);
	held.clear();
	if (lastActivated == w->index)
		lastActivated = -1;
	xdg_toplevel_destroy(w->toplevel);
	xdg_surface_destroy(w->xdgSurface);
	wl_surface_destroy(w->surface);
	if (w->buffer != nullptr)
		wl_buffer_destroy(w->buffer);
	w->toplevel = nullptr;
}

bool Command(const std::string& line)
{
	std::istringstream in(line);
	std::string verb;
	in >> verb;
	if (verb == "quit")
		return false;
	if (verb == "open") {
		std::string title;
		std::getline(in >> std::ws, title);
		Open(title, appId);
	} else if (verb == "close") {
		size_t n = 0;
		in >> n;
		if (n < windows.size())
			Close(windows[n].get());
	} else if (verb == "title") {
		size_t n = 0;
		std::string hex;
		in >> n >> hex;
		if (n < windows.size() && windows[n]->toplevel != nullptr)
			xdg_toplevel_set_title(windows[n]->toplevel, FromHex(hex).c_str());
		if (n < windows.size())
			wl_surface_commit(windows[n]->surface);
	} else if (verb == "minimise" || verb == "fullscreen") {
		size_t n = 0;
		in >> n;
		if (n < windows.size() && windows[n]->toplevel != nullptr) {
			if (verb == "minimise")
				xdg_toplevel_set_minimized(windows[n]->toplevel);
			else
				xdg_toplevel_set_fullscreen(windows[n]->toplevel, nullptr);
		}
	} else if (verb == "orphan") {
		// The process the compositor knows ends; a child keeps its
		// connection and windows, as a forking launcher's child would.
		fflush(stdout);
		pid_t child = fork();
		if (child > 0) {
			// Told before the exit, which ends what a reader takes from us.
			printf("orphan %d\n", int(child));
			fflush(stdout);
			_exit(0);
		}
		if (child < 0)
			fprintf(stderr, "fork: %s\n", strerror(errno));
	} else if (verb == "flash") {
		std::string hex;
		in >> hex;
		Window* w = Open("flash", FromHex(hex));
		// Mapped and gone in one batch: the compositor lists it and closes it at once.
		wl_display_roundtrip(display);
		Close(w);
	}
	printf("done\n");
	fflush(stdout);
	return true;
}

// Prints the held lines once the compositor has taken what was committed.
bool TellHeld()
{
	if (held.empty())
		return false;
	wl_display_roundtrip(display);
	fputs(held.c_str(), stdout);
	held.clear();
	fflush(stdout);
	return true;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: %s APP_ID [TITLE...]\n", argv[0]);
		return 2;
	}
	appId = argv[1];
	display = wl_display_connect(nullptr);
	if (display == nullptr) {
		fprintf(stderr, "no Wayland display\n");
		return 1;
	}
	wl_registry* registry = wl_display_get_registry(display);
	wl_registry_add_listener(registry, &kRegistryListener, nullptr);
	wl_display_roundtrip(display);
	if (compositor == nullptr || shm == nullptr || wmBase == nullptr) {
		fprintf(stderr, "missing globals\n");
		return 1;
	}
	for (int i = 2; i < argc; i++)
		Open(argv[i], appId);
	std::string pending;
	for (;;) {
		// A round trip can leave events read but not yet dispatched.
		do
			wl_display_dispatch_pending(display);
		while (TellHeld());
		wl_display_flush(display);
		pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {0, POLLIN, 0}};
		if (poll(fds, 2, -1) < 0)
			break;
		if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
			if (wl_display_dispatch(display) < 0)
				return 1;
		}
		if (fds[1].revents & (POLLIN | POLLHUP)) {
			char buffer[4096];
			ssize_t n = read(0, buffer, sizeof(buffer));
			if (n <= 0)
				break;
			pending.append(buffer, size_t(n));
			size_t end;
			while ((end = pending.find('\n')) != std::string::npos) {
				std::string line = pending.substr(0, end);
				pending.erase(0, end + 1);
				if (!Command(line)) {
					wl_display_disconnect(display);
					return 0;
				}
			}
		}
	}
	wl_display_disconnect(display);
	return 0;
}
