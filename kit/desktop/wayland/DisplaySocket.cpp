// Waiting for a compositor's socket that is not there yet, or not listening
// yet: a session's autostart can run the dock before the compositor has
// made its socket, or in the moment between its bind and its listen.
#include "Display.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace wayland {

namespace {

// How often a socket that refuses is tried again: no event tells us when
// it starts to listen.
const int kRefusedRetryMs = 20;

enum class SocketState { kAccepting, kAbsent, kRefusing, kBroken };

SocketState Probe(const std::string& path)
{
	sockaddr_un address = {};
	address.sun_family = AF_UNIX;
	if (path.size() >= sizeof(address.sun_path))
		return SocketState::kBroken;
	memcpy(address.sun_path, path.c_str(), path.size() + 1);
	int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return SocketState::kBroken;
	int result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
	int error = errno;
	close(fd);
	if (result == 0)
		return SocketState::kAccepting;
	if (error == ENOENT)
		return SocketState::kAbsent;
	return error == ECONNREFUSED ? SocketState::kRefusing : SocketState::kBroken;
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

bool Display::Accepting(const std::string& path)
{
	return !path.empty() && Probe(path) == SocketState::kAccepting;
}

bool Display::WaitForCompositor(const std::string& path, int timeoutMs)
{
	if (path.empty())
		return false;
	SocketState state = Probe(path);
	if (state == SocketState::kAccepting || state == SocketState::kBroken)
		return true;
	size_t slash = path.rfind('/');
	std::string dir = slash == 0 ? "/" : path.substr(0, slash);
	int fd = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
	if (fd < 0)
		return false;
	// The directory's creations wake us; the socket is tried after each, and
	// once after the watch is set, so none is missed.
	if (inotify_add_watch(fd, dir.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
		close(fd);
		return false;
	}
	state = Probe(path);
	int64_t end = NowMs() + timeoutMs;
	for (int64_t left = timeoutMs; left > 0 && state != SocketState::kAccepting
		 && state != SocketState::kBroken; left = end - NowMs()) {
		int wait = state == SocketState::kRefusing ? int(std::min<int64_t>(left, kRefusedRetryMs))
												   : int(left);
		pollfd p = {fd, POLLIN, 0};
		if (poll(&p, 1, wait) < 0 && errno != EINTR)
			break;
		char events[4096];
		while (read(fd, events, sizeof(events)) > 0) {
		}
		state = Probe(path);
	}
	close(fd);
	return state == SocketState::kAccepting || state == SocketState::kBroken;
}

}  // namespace wayland
