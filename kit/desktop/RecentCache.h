// A map that keeps only its most recently used entries.
//
// The desktops remember what a look-up found per application name or team
// (an entry's icon name, a theme file, an icon's pixels). A dock that runs
// for months meets thousands of names, most of them never again, so such a
// cache holds at most `capacity` entries: storing one more drops the one
// least recently stored or found. A dropped entry costs only a new look-up.
//
// Not thread-safe: its owner's lock guards it. Find's pointer is valid until
// the next Store or Forget.
#pragma once

#include <cstddef>
#include <list>
#include <map>
#include <utility>

namespace desktop {

template <typename Key, typename Value>
class RecentCache {
public:
	// At least one entry.
	explicit RecentCache(size_t capacity) : capacity(capacity > 0 ? capacity : 1) {}

	size_t Size() const { return index.size(); }
	size_t Capacity() const { return capacity; }

	// NULL when not held; a hit counts as a use.
	const Value* Find(const Key& key)
	{
		auto found = index.find(key);
		if (found == index.end())
			return nullptr;
		order.splice(order.begin(), order, found->second);
		return &found->second->second;
	}
	// Replaces what the key held; the least recently used goes when full.
	void Store(const Key& key, Value value)
	{
		auto found = index.find(key);
		if (found != index.end()) {
			found->second->second = std::move(value);
			order.splice(order.begin(), order, found->second);
			return;
		}
		if (index.size() >= capacity) {
			index.erase(order.back().first);
			order.pop_back();
		}
		order.emplace_front(key, std::move(value));
		index.emplace(key, order.begin());
	}
	void Forget(const Key& key)
	{
		auto found = index.find(key);
		if (found == index.end())
			return;
		order.erase(found->second);
		index.erase(found);
	}

private:
	using Order = std::list<std::pair<Key, Value>>;

	size_t capacity;
	Order order;   // the most recently used first
	std::map<Key, typename Order::iterator> index;
};

}  // namespace desktop
