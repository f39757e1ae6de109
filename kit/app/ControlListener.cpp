// Binding the control socket, and removing it once done.
#include "ControlListener.h"

#include "ControlClient.h"
#include "ControlSocketPath.h"

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>

namespace kit {

namespace {

// 0 when bound, else the errno of the attempt.
int BindOnce(int fd, const sockaddr_un& address)
{
	// bind creates the file with the mode the umask leaves, 0777 without 0177 being 0600, so at no
	// moment can another user connect. The umask belongs to the whole process and is put back at
	// once, after errno has been saved.
	mode_t previous = umask(0177);
	int bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
	int error = bound == 0 ? 0 : errno;
	umask(previous);
	return error;
}

}  // namespace

std::unique_ptr<ControlListener> ControlListener::Bind(const std::string& path,
	bool* otherRunning, std::string* error)
{
	*otherRunning = false;
	sockaddr_un address;
	UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
	if (!FillAddress(path, &address) || !fd.Valid()) {
		*error = path + ": " + strerror(fd.Valid() ? ENAMETOOLONG : errno);
		return nullptr;
	}
	// Two attempts at most: the first may find a dead socket and remove it. If the path is taken
	// again by the second, that is reported and nothing more is removed.
	for (int attempt = 0;; attempt++) {
		int failed = BindOnce(fd.Get(), address);
		if (failed == 0)
			break;
		if (failed != EADDRINUSE || attempt == 1) {
			*error = path + ": " + strerror(failed);
			return nullptr;
		}
		struct stat st;
		// lstat judges a symbolic link itself rather than what it points to, so a link is refused
		// here.
		if (lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != getuid()) {
			*error = path + ": exists and is not a socket of this user; left alone";
			return nullptr;
		}
		// Somebody listens, even one too busy to answer: it runs.
		if (SendToControlSocket(path, BMessage()) != B_BAD_PORT_ID) {
			*otherRunning = true;
			return nullptr;
		}
		// Nobody listens: a dock that crashed left it behind.
		unlink(path.c_str());
	}
	std::unique_ptr<ControlListener> listener(new ControlListener(path, std::move(fd)));
	// The destructor removes the path only after a successful Listen, so a failed one has to be
	// tidied up here.
	if (!listener->Listen(error)) {
		unlink(path.c_str());
		return nullptr;
	}
	return listener;
}

bool ControlListener::Listen(std::string* error)
{
	chmod(path.c_str(), 0600);
	struct stat st;
	if (listen(fd.Get(), 8) != 0 || stat(path.c_str(), &st) != 0) {
		*error = path + ": " + strerror(errno);
		return false;
	}
	// Set together with the file's identity, which the destructor compares before it removes
	// anything.
	listening = true;
	device = st.st_dev;
	inode = st.st_ino;
	return true;
}

ControlListener::~ControlListener()
{
	struct stat st;
	if (listening && stat(path.c_str(), &st) == 0 && st.st_dev == device && st.st_ino == inode)
		unlink(path.c_str());
}

}  // namespace kit
