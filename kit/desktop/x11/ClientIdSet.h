// A set of window ids in one flat table (open addressing, linear probing).
// A client list holds up to 65,536 ids and may be rewritten many times a
// second; a heap node per id, as the standard sets make, cost more than all
// the rest of the work on it. Id 0 is no window and marks a free slot.
// Not thread-safe: its owner's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace x11 {

class ClientIdSet {
public:
	// Room for `count` ids without growing.
	void Reserve(size_t count);
	// False when it was there already, or is 0.
	bool Insert(uint32_t id);
	bool Contains(uint32_t id) const;
	bool Erase(uint32_t id);
	size_t Size() const { return count; }
	// Empty, keeping its table.
	void Clear();
	void Swap(ClientIdSet& other);

private:
	size_t Slot(uint32_t id) const;
	void Grow(size_t capacity);

	std::vector<uint32_t> slots;   // a power of two long, at most half full
	size_t count = 0;
};

}  // namespace x11
