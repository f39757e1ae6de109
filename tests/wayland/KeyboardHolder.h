// Another client's surface that takes the keyboard from ours, as a launcher
// or a lock screen does: a transparent pixel on the overlay layer asking for
// the keyboard exclusively. Held once Hold returns (the compositor has
// mapped it); given back when it goes.
//
// One thread: the caller's.
#pragma once

#include <memory>
#include <string>

namespace wltest {

class KeyboardHolder {
public:
	// On the compositor's socket `socket` (a path). Null with the reason.
	static std::unique_ptr<KeyboardHolder> Hold(const std::string& socket, std::string* error);
	~KeyboardHolder();

private:
	KeyboardHolder() = default;
	struct Objects;
	std::unique_ptr<Objects> objects;
};

}  // namespace wltest
