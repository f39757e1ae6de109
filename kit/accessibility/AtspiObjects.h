// The accessible tree as D-Bus objects: the Accessible, Application,
// Component and Action interfaces under /org/a11y/atspi/accessible, and an
// empty cache. Calls are answered on the bridge's thread from the tree's
// copies; a path, index or argument that does not fit gets a D-Bus error.
#pragma once

#include "AccessibleTree.h"

#include <atomic>
#include <gio/gio.h>

namespace kit {

// What the handlers read, owned by the bridge, which outlives the
// registrations. busName and registry are written on the bridge's thread
// only, before and while the handlers run there.
struct AtspiState {
	explicit AtspiState(std::string applicationName) : tree(std::move(applicationName)) {}

	AccessibleTree tree;
	std::string busName;          // ours, on the accessibility bus
	std::string registryName;     // the registry's root, our root's parent
	std::string registryPath;
	std::atomic<int32> applicationId{0};
};

// Registers the objects; false with the reason when the bus refuses.
bool RegisterAtspiObjects(GDBusConnection* connection, AtspiState* state,
	std::vector<guint>* subtrees, std::vector<guint>* objects, std::string* error);

// Sends one event from its object.
void EmitAtspiEvent(GDBusConnection* connection, const std::string& busName,
	const AccessibleEvent& event);

}  // namespace kit
