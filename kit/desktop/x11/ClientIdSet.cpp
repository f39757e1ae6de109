// Window ids in a flat table (see ClientIdSet.h).
#include "ClientIdSet.h"

#include <algorithm>

namespace x11 {

namespace {

// Ids come in runs, and every client's run has the same low bits: all of
// them are mixed into the slot.
size_t Hash(uint32_t id)
{
	id ^= id >> 16;
	id *= 0x85ebca6bu;
	id ^= id >> 13;
	id *= 0xc2b2ae35u;
	id ^= id >> 16;
	return size_t(id);
}

}  // namespace

size_t ClientIdSet::Slot(uint32_t id) const
{
	size_t mask = slots.size() - 1;
	size_t at = Hash(id) & mask;
	while (slots[at] != 0 && slots[at] != id)
		at = (at + 1) & mask;
	return at;
}

void ClientIdSet::Grow(size_t capacity)
{
	std::vector<uint32_t> old;
	old.swap(slots);
	slots.assign(capacity, 0);
	count = 0;
	for (uint32_t id : old)
		if (id != 0)
			Insert(id);
}

void ClientIdSet::Reserve(size_t wanted)
{
	size_t capacity = std::max<size_t>(slots.size(), 16);
	while (capacity < 2 * wanted)
		capacity *= 2;
	if (capacity != slots.size())
		Grow(capacity);
}

bool ClientIdSet::Insert(uint32_t id)
{
	if (id == 0)
		return false;
	if (2 * (count + 1) > slots.size())
		Reserve(count + 1);
	size_t at = Slot(id);
	if (slots[at] == id)
		return false;
	slots[at] = id;
	count++;
	return true;
}

bool ClientIdSet::Contains(uint32_t id) const
{
	return id != 0 && !slots.empty() && slots[Slot(id)] == id;
}

bool ClientIdSet::Erase(uint32_t id)
{
	if (!Contains(id))
		return false;
	size_t mask = slots.size() - 1;
	size_t hole = Slot(id);
	slots[hole] = 0;
	count--;
	// Moves back the ids after the hole that would no longer be found.
	for (size_t at = (hole + 1) & mask; slots[at] != 0; at = (at + 1) & mask) {
		size_t home = Hash(slots[at]) & mask;
		// Stays when its home lies in (hole, at], cyclically.
		bool stays = hole < at ? (home > hole && home <= at) : (home > hole || home <= at);
		if (stays)
			continue;
		slots[hole] = slots[at];
		slots[at] = 0;
		hole = at;
	}
	return true;
}

void ClientIdSet::Clear()
{
	std::fill(slots.begin(), slots.end(), 0);
	count = 0;
}

void ClientIdSet::Swap(ClientIdSet& other)
{
	slots.swap(other.slots);
	std::swap(count, other.count);
}

}  // namespace x11
