// BList: a growable array of untyped pointers, grown a block at a time.
#include "List.h"

#include <cstdlib>
#include <cstring>

BList::BList(int32 blockSize)
	: items(nullptr), count(0), capacity(0), blockSize(blockSize > 0 ? blockSize : 1)
{
}

BList::BList(const BList& other)
	: items(nullptr), count(0), capacity(0), blockSize(other.blockSize)
{
	*this = other;
}

BList::~BList()
{
	std::free(items);
}

BList& BList::operator=(const BList& other)
{
	if (this == &other)
		return *this;
	// Emptied first, so a failed Reserve leaves an empty list with its old array, still usable.
	count = 0;
	if (!Reserve(other.count))
		return *this;
	if (other.count > 0)
		std::memcpy(items, other.items, size_t(other.count) * sizeof(void*));
	count = other.count;
	return *this;
}

// Room for at least `wanted` items, rounded up to whole blocks.
bool BList::Reserve(int32 wanted)
{
	if (wanted <= capacity)
		return true;
	// Rounds up in 64 bits, so the sum can't overflow: 21 items in blocks of 20 give (21 + 19) /
	// 20 = 2 blocks, room for 40.
	int64 blocks = (int64(wanted) + blockSize - 1) / blockSize;
	int64 newCapacity = blocks * blockSize;
	if (newCapacity > INT32_MAX)
		return false;
	// When realloc fails the old array stays valid, so `items` is replaced only after the check.
	void* grown = std::realloc(items, size_t(newCapacity) * sizeof(void*));
	if (grown == nullptr)
		return false;
	items = static_cast<void**>(grown);
	capacity = int32(newCapacity);
	return true;
}

bool BList::AddItem(void* item)
{
	return AddItem(item, count);
}

bool BList::AddItem(void* item, int32 index)
{
	// An index equal to count appends. The INT32_MAX test comes before count + 1 is computed,
	// which would otherwise overflow.
	if (index < 0 || index > count || count == INT32_MAX || !Reserve(count + 1))
		return false;
	std::memmove(items + index + 1, items + index, size_t(count - index) * sizeof(void*));
	items[index] = item;
	count++;
	return true;
}

void* BList::RemoveItem(int32 index)
{
	if (index < 0 || index >= count)
		return nullptr;
	void* item = items[index];
	// Closes the gap and keeps the order. The array doesn't shrink, and what the item points to
	// stays the caller's.
	std::memmove(items + index, items + index + 1, size_t(count - index - 1) * sizeof(void*));
	count--;
	return item;
}

bool BList::RemoveItem(void* item)
{
	// Only the first match goes; later duplicates stay.
	int32 index = IndexOf(item);
	if (index < 0)
		return false;
	RemoveItem(index);
	return true;
}

void BList::MakeEmpty()
{
	// Keeps the array for reuse and frees none of the items.
	count = 0;
}

void* BList::ItemAt(int32 index) const
{
	return index >= 0 && index < count ? items[index] : nullptr;
}

int32 BList::IndexOf(void* item) const
{
	for (int32 i = 0; i < count; i++) {
		if (items[i] == item)
			return i;
	}
	return -1;
}

int32 BList::CountItems() const
{
	return count;
}

bool BList::IsEmpty() const
{
	return count == 0;
}
