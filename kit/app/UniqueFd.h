// A descriptor with one owner, closed when the owner goes: the control
// port's sockets, eventfds and signalfd never leak on an early return.
#pragma once

#include <unistd.h>

#include <utility>

namespace kit {

class UniqueFd {
public:
	UniqueFd() = default;
	explicit UniqueFd(int fd) : fd(fd) {}
	~UniqueFd() { Reset(); }
	UniqueFd(UniqueFd&& other) noexcept : fd(std::exchange(other.fd, -1)) {}
	UniqueFd& operator=(UniqueFd&& other) noexcept
	{
		if (this != &other) {
			Reset();
			fd = std::exchange(other.fd, -1);
		}
		return *this;
	}
	UniqueFd(const UniqueFd&) = delete;
	UniqueFd& operator=(const UniqueFd&) = delete;

	int Get() const { return fd; }
	bool Valid() const { return fd >= 0; }
	void Reset(int replacement = -1)
	{
		if (fd >= 0)
			close(fd);
		fd = replacement;
	}

private:
	int fd = -1;
};

}  // namespace kit
