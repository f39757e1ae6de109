// The accessible tree the bridge answers from: the application at "root",
// its windows in the order they were made, and their views. Windows replace
// their whole part at once from their own threads; D-Bus calls read copies.
// Every method is thread-safe; the mutex is a leaf.
#pragma once

#include "AccessibleNode.h"
#include "Point.h"

#include <map>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace kit {

class AccessibleTree {
public:
	explicit AccessibleTree(std::string applicationName);

	// Puts `nodes` in place of the window's part (an empty list takes it
	// out) and says what changed, in the order a screen reader should hear it.
	std::vector<AccessibleEvent> Replace(uint64 window, WindowSnapshot nodes);

	// A copy of the node, "root" included; nothing for an unknown path.
	std::optional<AccessibleNode> Find(const std::string& path) const;
	// The node's place among its parent's children, -1 for root or unknown.
	int32 IndexInParent(const std::string& path) const;
	// The deepest showing node below `path` whose extents hold `screen`.
	std::optional<std::string> At(const std::string& path, BPoint screen) const;
	// The window a node belongs to ("root" for root itself).
	std::optional<AccessibleNode> WindowOf(const std::string& path) const;

private:
	AccessibleNode Root() const;
	// The part holding `path`, under the mutex; null if none does.
	const WindowSnapshot* PartOf(const std::string& path) const;
	void Diff(const WindowSnapshot& before, const WindowSnapshot& after,
		std::vector<AccessibleEvent>* events) const;

	mutable std::mutex mutex;
	std::string applicationName;
	std::map<uint64, WindowSnapshot> windows;   // by id: the order they were made
	std::unordered_map<std::string, uint64> windowOf;
};

}  // namespace kit
