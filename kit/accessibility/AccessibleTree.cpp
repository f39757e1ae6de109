/*
 * Keeps the latest snapshot of each window and works out which events lead from the old one to the
 * new. Replace swaps a window's nodes and compares them in one locked step, keeping the path index
 * in line with the stored snapshots. Queries go from a path through that index to the window's
 * nodes and return copies, so callers hold nothing that a later Replace could change. The root is
 * not stored but built from the windows when needed.
 */
#include "AccessibleTree.h"

#include <algorithm>

namespace kit {

namespace {

const AccessibleNode* Lookup(const WindowSnapshot& nodes, const std::string& path)
{
	for (const AccessibleNode& node : nodes) {
		if (node.path == path)
			return &node;
	}
	return nullptr;
}

int32 IndexOf(const std::vector<std::string>& list, const std::string& path)
{
	auto found = std::find(list.begin(), list.end(), path);
	return found == list.end() ? -1 : (int32)(found - list.begin());
}

AccessibleEvent StateChange(const std::string& path, const char* state, bool on)
{
	return AccessibleEvent{path, "Object", "StateChanged", state, on ? 1 : 0, "", ""};
}

// Removals by their old places, last first so each index holds as it is
// applied; then additions by their new places.
void ChildrenChanged(const AccessibleNode& before, const AccessibleNode& after,
	std::vector<AccessibleEvent>* events)
{
	// Going from a, b, c to b sends "remove" for c at 2, then for a at 0. A child that only
	// changes its place gives no event.
	for (int32 i = (int32)before.children.size() - 1; i >= 0; i--) {
		if (IndexOf(after.children, before.children[i]) < 0)
			events->push_back({after.path, "Object", "ChildrenChanged", "remove", i,
				before.children[i], ""});
	}
	// Going from b to x, b, y sends "add" for x at 0, then for y at 2.
	for (int32 i = 0; i < (int32)after.children.size(); i++) {
		if (IndexOf(before.children, after.children[i]) < 0)
			events->push_back({after.path, "Object", "ChildrenChanged", "add", i,
				after.children[i], ""});
	}
}

// A window that opens holding the focus (keyboard mode going into a popup)
// is activated, and its focused view heard of, after it is announced.
void Created(const WindowSnapshot& nodes, std::vector<AccessibleEvent>* events)
{
	// The snapshot must not be empty; Replace calls this only for one it has stored.
	const AccessibleNode& window = nodes.front();
	events->push_back({window.path, "Window", "Create", "", 0, "", ""});
	if (window.active) {
		events->push_back(StateChange(window.path, "active", true));
		events->push_back({window.path, "Window", "Activate", "", 0, "", ""});
	}
	for (const AccessibleNode& node : nodes) {
		if (node.focused)
			events->push_back(StateChange(node.path, "focused", true));
	}
}

}  // namespace

AccessibleTree::AccessibleTree(std::string applicationName)
	: applicationName(std::move(applicationName))
{
}

std::vector<AccessibleEvent> AccessibleTree::Replace(uint64 window, WindowSnapshot nodes)
{
	std::lock_guard<std::mutex> guard(mutex);
	std::vector<AccessibleEvent> events;
	WindowSnapshot before;
	if (auto found = windows.find(window); found != windows.end())
		before = std::move(found->second);
	// Erased before Root() is called, since Root() takes front() of every entry and this one has
	// just been moved from.
	windows.erase(window);
	AccessibleNode rootBefore = Root();
	// Puts the old window back at its place in id order. With windows 2, 5 and 9 and 5 being
	// replaced, lower_bound(5) finds 9 at distance 1, so the path returns to index 1.
	if (!before.empty())
		rootBefore.children.insert(rootBefore.children.begin()
			+ std::distance(windows.begin(), windows.lower_bound(window)), before.front().path);
	// Old paths go before new ones are entered; the other way round, a path in both snapshots
	// would lose its entry.
	for (const AccessibleNode& node : before)
		windowOf.erase(node.path);
	for (const AccessibleNode& node : nodes)
		windowOf[node.path] = window;
	const WindowSnapshot* after = nullptr;
	// An empty snapshot is never stored, which is what lets Root() and WindowOf() use front()
	// unchecked.
	if (!nodes.empty())
		after = &(windows[window] = std::move(nodes));
	ChildrenChanged(rootBefore, Root(), &events);
	if (before.empty() && after != nullptr)
		Created(*after, &events);
	else if (!before.empty() && after == nullptr)
		events.push_back({before.front().path, "Window", "Destroy", "", 0, "", ""});
	else if (after != nullptr)
		Diff(before, *after, &events);
	return events;
}

// Walks the new nodes only: a view that has gone is reported through its parent's "remove" event.
// Nodes are matched by path, so a view keeps its identity when it moves within the snapshot.
void AccessibleTree::Diff(const WindowSnapshot& before, const WindowSnapshot& after,
	std::vector<AccessibleEvent>* events) const
{
	// The focus leaves one view before it reaches the next, wherever they stand.
	std::vector<AccessibleEvent> gained;
	for (const AccessibleNode& node : after) {
		const AccessibleNode* old = Lookup(before, node.path);
		if (old == nullptr) {
			// The parent's "add" event already announces a new node, so only its focus needs an
			// event of its own.
			if (node.focused)
				gained.push_back(StateChange(node.path, "focused", true));
			continue;
		}
		ChildrenChanged(*old, node, events);
		if (old->name != node.name)
			events->push_back({node.path, "Object", "PropertyChange", "accessible-name", 0,
				"", node.name});
		if (old->showing != node.showing) {
			events->push_back(StateChange(node.path, "showing", node.showing));
			events->push_back(StateChange(node.path, "visible", node.showing));
		}
		if (old->active != node.active) {
			events->push_back(StateChange(node.path, "active", node.active));
			events->push_back({node.path, "Window", node.active ? "Activate" : "Deactivate",
				"", 0, "", ""});
		}
		if (old->focused != node.focused)
			(node.focused ? gained : *events).push_back(
				StateChange(node.path, "focused", node.focused));
	}
	events->insert(events->end(), gained.begin(), gained.end());
}

// The caller must hold the mutex. Children follow the map's id order, which Replace relies on for
// its indexes.
AccessibleNode AccessibleTree::Root() const
{
	AccessibleNode root;
	root.path = "root";
	root.name = applicationName;
	root.showing = true;
	for (const auto& [id, nodes] : windows)
		root.children.push_back(nodes.front().path);
	return root;
}

// The caller must hold the mutex for as long as it uses the pointer, because Replace may drop the
// snapshot.
const WindowSnapshot* AccessibleTree::PartOf(const std::string& path) const
{
	auto found = windowOf.find(path);
	return found == windowOf.end() ? nullptr : &windows.at(found->second);
}

std::optional<AccessibleNode> AccessibleTree::Find(const std::string& path) const
{
	std::lock_guard<std::mutex> guard(mutex);
	if (path == "root")
		return Root();
	const WindowSnapshot* part = PartOf(path);
	// Lookup cannot return null here: Replace indexes exactly the paths of the nodes it stores.
	return part != nullptr ? std::optional<AccessibleNode>(*Lookup(*part, path)) : std::nullopt;
}

// Must be called without the mutex, as each Find locks it. The tree may change between the two
// calls; a parent that has gone, or no longer lists the path, gives -1.
int32 AccessibleTree::IndexInParent(const std::string& path) const
{
	std::optional<AccessibleNode> node = Find(path);
	if (!node || node->path == "root")
		return -1;
	std::optional<AccessibleNode> parent = Find(node->parent);
	return parent ? IndexOf(parent->children, path) : -1;
}

std::optional<AccessibleNode> AccessibleTree::WindowOf(const std::string& path) const
{
	std::lock_guard<std::mutex> guard(mutex);
	if (path == "root")
		return Root();
	const WindowSnapshot* part = PartOf(path);
	return part != nullptr ? std::optional<AccessibleNode>(part->front()) : std::nullopt;
}

// Descends to the deepest showing node under the point. The starting node's own extents are not
// tested, and nullopt means that none of its children was hit, or that the path is unknown. Each
// Find locks separately, so a child that vanishes on the way is skipped.
std::optional<std::string> AccessibleTree::At(const std::string& path, BPoint screen) const
{
	std::optional<AccessibleNode> node = Find(path);
	if (!node)
		return std::nullopt;
	// Later children are drawn over earlier ones: they win.
	for (auto child = node->children.rbegin(); child != node->children.rend(); ++child) {
		std::optional<AccessibleNode> under = Find(*child);
		if (!under || !under->showing || !under->extents.Contains(screen))
			continue;
		// The first child hit decides: if nothing inside it matches, the child itself is the
		// answer and the siblings below it are not tried.
		std::optional<std::string> deeper = At(*child, screen);
		return deeper ? deeper : std::optional<std::string>(*child);
	}
	return std::nullopt;
}

}  // namespace kit
