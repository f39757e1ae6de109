// Where an application's control socket lives: one per signature and
// display, in a directory only the user can enter ($XDG_RUNTIME_DIR, or a
// private one under /tmp), so that a peer reaching it is the user.
#pragma once

#include <sys/un.h>

#include <string>

namespace kit {

// The socket's path for `signature` on `display`, after checking (and
// making) its directory. False with a reason when no safe directory exists.
// ":0.0", "unix:0" and ":0" name one display, so they give one path.
bool ControlSocketPath(const char* signature, const std::string& display, std::string* path,
	std::string* error);

// `path` as a socket address; false when it is too long for one.
bool FillAddress(const std::string& path, sockaddr_un* address);

}  // namespace kit
