// The control socket's private directory and name.
#include "ControlSocketPath.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kit {

namespace {

// Builds one socket path per signature and display from a base directory, a subdirectory and a
// cleaned file name. Each directory is checked before the next one below it is made, and the
// finished path is measured against a socket address before success is reported. The first failure
// ends the work and leaves its reason in the error string.
const char* kDirectoryName = "corvane-dock";

// Only what names a file safely: letters, digits, '.', '-' and '_'.
std::string Sanitise(const std::string& text)
{
	// Never empty, never a dot file.
	std::string out = text.empty() || text[0] == '.' ? "_" : "";
	for (char c : text) {
		bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
			|| c == '.' || c == '-' || c == '_';
		out.push_back(plain ? c : '_');
	}
	return out;
}

// The screen number and the local transport's name are dropped.
std::string DisplayKey(const std::string& display)
{
	std::string key = display;
	size_t colon = key.rfind(':');
	size_t dot = key.rfind('.');
	if (colon != std::string::npos && dot != std::string::npos && dot > colon)
		key.erase(dot);
	if (colon == 4 && key.compare(0, 4, "unix") == 0)
		key.erase(0, 4);
	return Sanitise(key);
}

// A directory of ours that nobody else can enter; made when `create`.
bool PrivateDirectory(const std::string& dir, bool create, std::string* error)
{
	if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
		*error = dir + ": " + strerror(errno);
		return false;
	}
	struct stat st;
	// lstat does not follow a symbolic link, so a link at this name fails S_ISDIR even when it
	// points at a directory.
	if (lstat(dir.c_str(), &st) != 0) {
		*error = dir + ": " + strerror(errno);
		return false;
	}
	// Any group or other permission bit refuses the directory: mode 0750 leaves 050 after the
	// mask.
	if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077) != 0) {
		*error = dir + ": not a directory of this user with mode 0700";
		return false;
	}
	return true;
}

}  // namespace

bool FillAddress(const std::string& path, sockaddr_un* address)
{
	memset(address, 0, sizeof(*address));
	address->sun_family = AF_UNIX;
	// The terminating NUL must fit too: with a 108-byte sun_path the longest path is 107
	// characters.
	if (path.size() + 1 > sizeof(address->sun_path))
		return false;
	memcpy(address->sun_path, path.c_str(), path.size() + 1);
	return true;
}

bool ControlSocketPath(const char* signature, const std::string& display, std::string* path,
	std::string* error)
{
	std::string base;
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime != NULL && runtime[0] == '/') {
		base = runtime;
		if (!PrivateDirectory(base, false, error))
			return false;
	} else {
		base = "/tmp/corvane-dock-" + std::to_string(getuid());
		if (!PrivateDirectory(base, true, error))
			return false;
	}
	std::string dir = base + "/" + kDirectoryName;
	if (!PrivateDirectory(dir, true, error))
		return false;
	*path = dir + "/" + Sanitise(signature != NULL ? signature : "") + "@" + DisplayKey(display);
	sockaddr_un address;
	if (!FillAddress(*path, &address)) {
		*error = *path + ": path too long for a socket";
		return false;
	}
	return true;
}

}  // namespace kit
