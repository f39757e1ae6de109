// Waiting for a compositor's socket that is not there yet: a session's
// autostart can run the dock before the compositor has made it.
#include "Display.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace wayland {

namespace {

bool Exists(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0;
}

int64_t NowMs()
{
	timespec now;
	clock_gettime(CLOCK_MONOTONIC, &now);
	return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

std::string Display::SocketPath(const char* name)
{
	if (name == nullptr || name[0] == '\0')
		name = "wayland-0";
	if (name[0] == '/')
		return name;
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime == nullptr || runtime[0] == '\0')
		return "";
	return std::string(runtime) + "/" + name;
}

bool Display::WaitForSocket(const std::string& path, int timeoutMs)
{
	if (path.empty())
		return false;
	if (Exists(path))
		return true;
	size_t slash = path.rfind('/');
	std::string dir = slash == 0 ? "/" : path.substr(0, slash);
	int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
	if (fd < 0)
		return false;
	// The directory's creations wake us; the socket's own name is checked
	// after each, and once after the watch is set, so none is missed.
	bool there = inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO) >= 0 && Exists(path);
	int64_t end = NowMs() + timeoutMs;
	for (int64_t left = timeoutMs; !there && left > 0; left = end - NowMs()) {
		pollfd p = {fd, POLLIN, 0};
		if (poll(&p, 1, int(left)) < 0 && errno != EINTR)
			break;
		char events[4096];
		while (read(fd, events, sizeof(events)) > 0) {
		}
		there = Exists(path);
	}
	close(fd);
	return there;
}

}  // namespace wayland
