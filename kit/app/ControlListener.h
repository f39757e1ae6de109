// The control port's listening socket at its private path. Bound with mode
// 0600; a socket left by a dock that crashed is replaced, one that answers
// (however slowly) means another application holds the path, and anything
// that is not a socket of this user is left alone. The path is removed when
// the listener goes, only while it is still the socket this one bound: a
// newer application may have replaced it.
#pragma once

#include "UniqueFd.h"

#include <sys/types.h>

#include <memory>
#include <string>

namespace kit {

class ControlListener {
public:
	// Null with `otherRunning` set when another application answers at
	// `path`, or with `error` saying why the socket could not be bound.
	static std::unique_ptr<ControlListener> Bind(const std::string& path, bool* otherRunning,
		std::string* error);
	~ControlListener();

	int Fd() const { return fd.Get(); }
	const std::string& Path() const { return path; }

private:
	ControlListener(const std::string& path, UniqueFd fd) : path(path), fd(std::move(fd)) {}
	bool Listen(std::string* error);

	std::string path;
	UniqueFd fd;
	bool listening = false;
	dev_t device = 0;
	ino_t inode = 0;
};

}  // namespace kit
