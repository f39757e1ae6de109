// The ranges of ids the server has handed to its clients (XRes), to tell
// ids that cannot be windows without asking about each one.
//
// Every resource a client makes, its windows included, carries the client's
// base in the bits outside its mask. An id that falls in no connected
// client's range is no window now, whatever it says; a storm of such ids in
// the client list then costs one request for the whole list instead of one
// per id. Ids inside some range are still asked about: a client may list
// ids of its own that it never made.
//
// Data only, built from the reply on the loop thread and used there.
#pragma once

#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

namespace x11 {

class ClientRanges {
public:
	// Each client's (base, mask), as XResQueryClients gives them.
	explicit ClientRanges(const std::vector<std::pair<uint32_t, uint32_t>>& clients);
	// True when some client's range holds `id`.
	bool Holds(uint32_t id) const;

private:
	struct Masked {
		uint32_t mask;
		std::unordered_set<uint32_t> bases;
	};
	std::vector<Masked> byMask;   // one, on every server seen: all clients share a mask
};

}  // namespace x11
