/*
 * Answers AT-SPI calls for the nodes of the accessible tree and turns tree events into D-Bus
 * signals. One subtree registration covers all nodes: GDBus asks Introspect and Dispatch about a
 * path, then MethodCall or GetProperty finds the node by its leaf, checks that it has the
 * interface and passes a copy to the handler for that interface. Answers come from that copy and
 * from further tree lookups. Pressing and focusing are only posted to the window, which acts on
 * them later.
 */
#include "AtspiObjects.h"

#include "AtspiInterfaces.h"

#include "Accessibility.h"
#include "Message.h"
#include "app/LooperPort.h"

#include <clocale>
#include <cstring>

namespace kit {

namespace {

// No trailing slash: the same text is the registered subtree path, where D-Bus allows none, and
// Leaf, Reference and EmitAtspiEvent deal with the separator themselves.
const char* kPrefix = "/org/a11y/atspi/accessible";
// Stands for "no object" in a reply, since a D-Bus object path cannot be empty.
const char* kNullPath = "/org/a11y/atspi/null";
const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

GDBusInterfaceInfo* Interface(const char* name)
{
	return AtspiInterface(name);
}

struct RoleName {
	accessible_role role;
	uint32 atspi;
	const char* name;
};

// The first entry must stay the "invalid" one: RoleOf falls back to it for a role the table lacks.
const RoleName kRoles[] = {
	{B_ACCESSIBLE_NONE, 0, "invalid"},
	{B_ACCESSIBLE_FRAME, 23, "frame"},
	{B_ACCESSIBLE_TOOL_BAR, 63, "tool bar"},
	{B_ACCESSIBLE_PUSH_BUTTON, 43, "push button"},
	{B_ACCESSIBLE_MENU, 33, "menu"},
	{B_ACCESSIBLE_MENU_ITEM, 35, "menu item"},
	{B_ACCESSIBLE_LABEL, 29, "label"},
};
// Kept outside the table because the application is recognised by its path "root", not by its
// role.
const uint32 kApplicationRole = 75;

const RoleName& RoleOf(const AccessibleNode& node)
{
	for (const RoleName& entry : kRoles) {
		if (entry.role == node.role)
			return entry;
	}
	return kRoles[0];
}

// Bit positions, not masks; States turns them into bits.
enum : uint32 {
	kActive = 1, kEnabled = 8, kFocusable = 11, kFocused = 12, kSensitive = 24, kShowing = 25,
	kVisible = 30,
};

// Packs the states into two 32-bit words, the form GetState returns. State 8 sets bit 8 of the
// first word and state 24 bit 24, so a node that is neither showing, pressable, focused nor active
// gives 0x01000100 and 0. The states used here are all below 32, but the second word is still
// sent.
GVariant* States(const AccessibleNode& node)
{
	uint32 bits[2] = {0, 0};
	auto set = [&](uint32 state) { bits[state / 32] |= 1u << (state % 32); };
	set(kEnabled);
	set(kSensitive);
	if (node.showing) {
		set(kShowing);
		set(kVisible);
	}
	// Focusable follows Pressable, the same test that gives a node the Action interface.
	if (node.Pressable())
		set(kFocusable);
	if (node.focused)
		set(kFocused);
	if (node.active)
		set(kActive);
	GVariantBuilder builder;
	g_variant_builder_init(&builder, G_VARIANT_TYPE("au"));
	g_variant_builder_add(&builder, "u", bits[0]);
	g_variant_builder_add(&builder, "u", bits[1]);
	return g_variant_builder_end(&builder);
}

// The node's leaf ("root", "v12"), or empty for a path outside the tree.
std::string Leaf(const char* objectPath)
{
	size_t length = strlen(kPrefix);
	// The slash check keeps out paths that merely begin alike, such as
	// "/org/a11y/atspi/accessibles". Indexing at length stays within the string, because a
	// matching prefix leaves at least the terminator there.
	if (strncmp(objectPath, kPrefix, length) != 0 || objectPath[length] != '/')
		return "";
	return objectPath + length + 1;
}

// Builds the bus name and object path pair that names a node to a reader: "v12" becomes
// "/org/a11y/atspi/accessible/v12". An empty leaf gives the null path, which is how a
// GetAccessibleAtPoint that hits nothing is answered.
GVariant* Reference(const AtspiState* state, const std::string& leaf)
{
	if (leaf.empty())
		return g_variant_new("(so)", state->busName.c_str(), kNullPath);
	std::string path = std::string(kPrefix) + "/" + leaf;
	return g_variant_new("(so)", state->busName.c_str(), path.c_str());
}

// The root's parent lives in the registry's process, so it carries the registry's bus name rather
// than ours. Until the Embed reply has filled that in, the answer is an empty name with the null
// path.
GVariant* ParentReference(const AtspiState* state, const AccessibleNode& node)
{
	if (node.path != "root")
		return Reference(state, node.parent);
	if (state->registryName.empty())
		return g_variant_new("(so)", "", kNullPath);
	return g_variant_new("(so)", state->registryName.c_str(), state->registryPath.c_str());
}

// Decides what a node offers. Introspect announces this list, and HasInterface checks calls and
// property reads against it, so the two cannot disagree. The names are literals and outlive the
// vector.
std::vector<const char*> InterfacesOf(const AccessibleNode& node)
{
	std::vector<const char*> names = {"org.a11y.atspi.Accessible"};
	if (node.path == "root")
		names.push_back("org.a11y.atspi.Application");
	else
		names.push_back("org.a11y.atspi.Component");
	if (node.Pressable())
		names.push_back("org.a11y.atspi.Action");
	return names;
}

bool HasInterface(const AccessibleNode& node, const char* interface)
{
	for (const char* name : InterfacesOf(node)) {
		if (strcmp(name, interface) == 0)
			return true;
	}
	return false;
}

// A D-Bus reply body is a tuple even for one value. Wrapping takes over the floating reference, so
// callers pass a fresh variant and do not release it.
void Reply(GDBusMethodInvocation* invocation, GVariant* value)
{
	g_dbus_method_invocation_return_value(invocation, g_variant_new_tuple(&value, 1));
}

void Fail(GDBusMethodInvocation* invocation, const char* name, const char* message)
{
	g_dbus_method_invocation_return_dbus_error(invocation, name, message);
}

}  // namespace

namespace {

// The inverse of ToScreen; the two must treat coordinates alike, or a point taken from here would
// miss its node in Contains. With a window at (100, 50) and a view at (110, 70), coordinates 1
// gives (10, 20).
GVariant* Extents(const AtspiState* state, const AccessibleNode& node, uint32 coordinates)
{
	BRect area = node.extents;
	// 1: relative to the window, 2: to the parent; else the screen.
	std::optional<AccessibleNode> origin = coordinates == 1 ? state->tree.WindowOf(node.path)
		: coordinates == 2 ? state->tree.Find(node.parent) : std::nullopt;
	// Root is no origin: a window asked relative to its parent gets screen coordinates.
	if (origin && origin->path != "root")
		area.OffsetBy(-origin->extents.left, -origin->extents.top);
	// Width() and Height() are one less than the number of pixels covered: a Width() of 99 is
	// reported as 100. GetSize adds the same 1.
	return g_variant_new("(iiii)", (int32)area.left, (int32)area.top,
		(int32)area.Width() + 1, (int32)area.Height() + 1);
}

// The point in screen pixels, from coordinates as Extents gives them.
BPoint ToScreen(const AtspiState* state, const AccessibleNode& node, int32 x, int32 y,
	uint32 coordinates)
{
	BPoint point(x, y);
	std::optional<AccessibleNode> origin = coordinates == 1 ? state->tree.WindowOf(node.path)
		: coordinates == 2 ? state->tree.Find(node.parent) : std::nullopt;
	// Adds what Extents subtracts: (10, 20) relative to a window at (100, 50) becomes (110, 70).
	if (origin && origin->path != "root")
		point += BPoint(origin->extents.left, origin->extents.top);
	return point;
}

GVariant* Children(const AtspiState* state, const AccessibleNode& node)
{
	GVariantBuilder builder;
	g_variant_builder_init(&builder, G_VARIANT_TYPE("a(so)"));
	for (const std::string& child : node.children)
		g_variant_builder_add_value(&builder, Reference(state, child));
	return g_variant_builder_end(&builder);
}

GVariant* InterfaceList(const AccessibleNode& node)
{
	GVariantBuilder builder;
	g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
	for (const char* name : InterfacesOf(node))
		g_variant_builder_add(&builder, "s", name);
	return g_variant_builder_end(&builder);
}

// Covers the Accessible methods that take no arguments. It returns a floating value for Reply to
// consume, or NULL for a name it does not know, which AccessibleCall turns into an error.
GVariant* AccessibleValue(AtspiState* state, const AccessibleNode& node, const char* method)
{
	if (strcmp(method, "GetChildren") == 0)
		return Children(state, node);
	if (strcmp(method, "GetIndexInParent") == 0)
		return g_variant_new_int32(state->tree.IndexInParent(node.path));
	// Relations and attributes are not kept; an empty array of the declared element type still
	// matches the signature.
	if (strcmp(method, "GetRelationSet") == 0)
		return g_variant_new_array(G_VARIANT_TYPE("(ua(so))"), NULL, 0);
	if (strcmp(method, "GetRole") == 0)
		return g_variant_new_uint32(node.path == "root" ? kApplicationRole : RoleOf(node).atspi);
	if (strcmp(method, "GetRoleName") == 0 || strcmp(method, "GetLocalizedRoleName") == 0)
		return g_variant_new_string(node.path == "root" ? "application" : RoleOf(node).name);
	if (strcmp(method, "GetState") == 0)
		return States(node);
	if (strcmp(method, "GetAttributes") == 0)
		return g_variant_new_array(G_VARIANT_TYPE("{ss}"), NULL, 0);
	if (strcmp(method, "GetApplication") == 0)
		return Reference(state, "root");
	if (strcmp(method, "GetInterfaces") == 0)
		return InterfaceList(node);
	return NULL;
}

void AccessibleCall(AtspiState* state, const AccessibleNode& node, const char* method,
	GVariant* parameters, GDBusMethodInvocation* invocation)
{
	if (strcmp(method, "GetChildAtIndex") == 0) {
		int32 index;
		g_variant_get(parameters, "(i)", &index);
		// The size is cast to signed so that the comparison does not turn a negative index into a
		// huge unsigned one. With three children, 0 to 2 are valid.
		if (index < 0 || index >= (int32)node.children.size())
			Fail(invocation, kInvalidArgs, "no child at that index");
		else
			Reply(invocation, Reference(state, node.children[index]));
		return;
	}
	GVariant* value = AccessibleValue(state, node, method);
	if (value == NULL)
		Fail(invocation, kInvalidArgs, "unknown method");
	else
		Reply(invocation, value);
}

// Answered at once; the window carries it out on its own thread.
bool PostToWindow(const AccessibleNode& node, uint32 what)
{
	// A window that has gone leaves an empty pointer here, and the caller then answers false.
	std::shared_ptr<LooperPort> port = node.port.lock();
	auto message = std::make_unique<BMessage>(what);
	// The node is only a copy of the tree's entry, so the message identifies it by serial, not by
	// pointer.
	message->AddInt64("be:serial", (int64)node.serial);
	return port && port->Post(std::move(message), 0) == B_OK;
}

// Handles points and rectangles, which the tree keeps in screen coordinates; x, y and coordinates
// are converted on the way in or out. Root never gets here, since InterfacesOf gives it no
// Component.
void ComponentCall(AtspiState* state, const AccessibleNode& node, const char* method,
	GVariant* parameters, GDBusMethodInvocation* invocation)
{
	int32 x = 0, y = 0;
	uint32 coordinates = 0;
	if (strcmp(method, "Contains") == 0 || strcmp(method, "GetAccessibleAtPoint") == 0) {
		g_variant_get(parameters, "(iiu)", &x, &y, &coordinates);
		BPoint screen = ToScreen(state, node, x, y, coordinates);
		// One letter is enough to tell the two names of this branch apart: Contains or
		// GetAccessibleAtPoint. The test at method[3] below does the same for GetPosition and
		// GetExtents.
		if (method[0] == 'C')
			Reply(invocation, g_variant_new_boolean(node.extents.Contains(screen)));
		else
			Reply(invocation, Reference(state, state->tree.At(node.path, screen).value_or("")));
	} else if (strcmp(method, "GetExtents") == 0 || strcmp(method, "GetPosition") == 0) {
		g_variant_get(parameters, "(u)", &coordinates);
		GVariant* extents = Extents(state, node, coordinates);
		if (method[3] == 'P') {
			g_variant_get(extents, "(iiii)", &x, &y, NULL, NULL);
			// The extents were never handed to a reply, so their floating reference is sunk and
			// dropped here to free them; only x and y go on.
			g_variant_unref(g_variant_ref_sink(extents));
			extents = g_variant_new("(ii)", x, y);
		}
		Reply(invocation, extents);
	} else if (strcmp(method, "GetSize") == 0)
		Reply(invocation, g_variant_new("(ii)", (int32)node.extents.Width() + 1,
			(int32)node.extents.Height() + 1));
	else if (strcmp(method, "GetLayer") == 0)
		Reply(invocation, g_variant_new_uint32(node.parent == "root" ? 7 : 3));
	else if (strcmp(method, "GetMDIZOrder") == 0)
		Reply(invocation, g_variant_new_int16(-1));
	else if (strcmp(method, "GrabFocus") == 0)
		Reply(invocation, g_variant_new_boolean(node.role == B_ACCESSIBLE_PUSH_BUTTON
			&& PostToWindow(node, B_ACCESSIBLE_FOCUS_REQUESTED)));
	else
		Reply(invocation, g_variant_new_double(1.0));
}

// A pressable node has exactly one action, "press", at index 0. DoAction returning true means the
// message was posted, not that the press has happened.
void ActionCall(AtspiState* state, const AccessibleNode& node, const char* method,
	GVariant* parameters, GDBusMethodInvocation* invocation)
{
	// Has to come before the index is unpacked: GetActions has no arguments, so there is no "(i)"
	// to read.
	if (strcmp(method, "GetActions") == 0) {
		GVariantBuilder builder;
		g_variant_builder_init(&builder, G_VARIANT_TYPE("a(sss)"));
		g_variant_builder_add(&builder, "(sss)", "press", "", "");
		Reply(invocation, g_variant_builder_end(&builder));
		return;
	}
	int32 index;
	g_variant_get(parameters, "(i)", &index);
	if (index != 0) {
		Fail(invocation, kInvalidArgs, "no action at that index");
		return;
	}
	if (strcmp(method, "DoAction") != 0) {
		// What remains is GetDescription or GetKeyBinding, and both are empty for "press".
		bool named = strcmp(method, "GetName") == 0 || strcmp(method, "GetLocalizedName") == 0;
		Reply(invocation, g_variant_new_string(named ? "press" : ""));
		return;
	}
	Reply(invocation, g_variant_new_boolean(PostToWindow(node, kAccessiblePress)));
}

void ApplicationCall(AtspiState* state, const AccessibleNode& node, const char* method,
	GVariant* parameters, GDBusMethodInvocation* invocation)
{
	if (strcmp(method, "GetLocale") == 0) {
		// Passing NULL only asks for the current setting and changes nothing. The category number
		// in the call is ignored, so each request gets the messages locale.
		const char* locale = setlocale(LC_MESSAGES, NULL);
		Reply(invocation, g_variant_new_string(locale != NULL ? locale : "C"));
	} else
		Fail(invocation, "org.freedesktop.DBus.Error.NotSupported", "no private bus");
}

// Looks a property up for an interface the node is known to have. NULL means there is none by that
// name, and GetProperty turns it into an error. The tests after the Application block serve
// Accessible, as Component declares no properties.
GVariant* PropertyOf(AtspiState* state, const AccessibleNode& node, const char* interface,
	const char* property)
{
	if (strcmp(interface, "org.a11y.atspi.Action") == 0)
		return strcmp(property, "NActions") == 0 ? g_variant_new_int32(1) : NULL;
	if (strcmp(interface, "org.a11y.atspi.Application") == 0) {
		// The number that SetProperty last stored.
		if (strcmp(property, "Id") == 0)
			return g_variant_new_int32(state->applicationId);
		if (strcmp(property, "AtspiVersion") == 0)
			return g_variant_new_string("2.1");
		if (strcmp(property, "ToolkitName") == 0)
			return g_variant_new_string("corvane-kit");
		return strcmp(property, "Version") == 0 ? g_variant_new_string("1") : NULL;
	}
	if (strcmp(property, "Name") == 0)
		return g_variant_new_string(node.name.c_str());
	if (strcmp(property, "Parent") == 0)
		return ParentReference(state, node);
	if (strcmp(property, "ChildCount") == 0)
		return g_variant_new_int32((int32)node.children.size());
	if (strcmp(property, "Locale") == 0)
		return g_variant_new_string("");
	if (strcmp(property, "Description") == 0 || strcmp(property, "AccessibleId") == 0
		|| strcmp(property, "HelpText") == 0)
		return g_variant_new_string("");
	return NULL;
}

}  // namespace

namespace {

// Entry point for method calls on tree nodes. The node is looked up anew for each call because a
// window may have replaced its part since the last one; from here on the handlers use the copy, so
// a replacement during the call cannot pull it away.
void MethodCall(GDBusConnection*, const gchar*, const gchar* objectPath,
	const gchar* interface, const gchar* method, GVariant* parameters,
	GDBusMethodInvocation* invocation, gpointer data)
{
	AtspiState* state = static_cast<AtspiState*>(data);
	std::optional<AccessibleNode> node = state->tree.Find(Leaf(objectPath));
	// A node without the interface gets the same error as an unknown path. This check is needed
	// because Dispatch accepts any path and interface.
	if (!node || !HasInterface(*node, interface)) {
		Fail(invocation, kUnknownObject, "no such accessible object");
		return;
	}
	if (strcmp(interface, "org.a11y.atspi.Accessible") == 0)
		AccessibleCall(state, *node, method, parameters, invocation);
	else if (strcmp(interface, "org.a11y.atspi.Component") == 0)
		ComponentCall(state, *node, method, parameters, invocation);
	else if (strcmp(interface, "org.a11y.atspi.Action") == 0)
		ActionCall(state, *node, method, parameters, invocation);
	else
		ApplicationCall(state, *node, method, parameters, invocation);
}

GVariant* GetProperty(GDBusConnection*, const gchar*, const gchar* objectPath,
	const gchar* interface, const gchar* property, GError** error, gpointer data)
{
	AtspiState* state = static_cast<AtspiState*>(data);
	std::optional<AccessibleNode> node = state->tree.Find(Leaf(objectPath));
	GVariant* value = node && HasInterface(*node, interface)
		? PropertyOf(state, *node, interface, property) : NULL;
	// GDBus expects either a value or an error to be set, never NULL alone.
	if (value == NULL)
		g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no such property");
	return value;
}

gboolean SetProperty(GDBusConnection*, const gchar*, const gchar* objectPath,
	const gchar* interface, const gchar* property, GVariant* value, GError** error,
	gpointer data)
{
	AtspiState* state = static_cast<AtspiState*>(data);
	// The registry numbers the application; nothing else is writable.
	if (Leaf(objectPath) == "root" && strcmp(property, "Id") == 0
		&& g_variant_is_of_type(value, G_VARIANT_TYPE_INT32)) {
		// PropertyOf returns this number when Id is read back.
		state->applicationId = g_variant_get_int32(value);
		return TRUE;
	}
	g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_PROPERTY_READ_ONLY, "read-only property");
	return FALSE;
}

const GDBusInterfaceVTable kVTable = {MethodCall, GetProperty, SetProperty, {NULL}};

gchar** Enumerate(GDBusConnection*, const gchar*, const gchar*, gpointer)
{
	// Nodes are found by path: listing them all would copy the whole tree.
	return g_new0(gchar*, 1);
}

// Tells GDBus which interfaces a path has. GDBus passes a null node for the subtree's own path,
// which is no object here; NULL is the answer for it and for unknown nodes.
GDBusInterfaceInfo** Introspect(GDBusConnection*, const gchar*, const gchar*,
	const gchar* node, gpointer data)
{
	AtspiState* state = static_cast<AtspiState*>(data);
	std::optional<AccessibleNode> found =
		node != NULL ? state->tree.Find(node) : std::nullopt;
	if (!found)
		return NULL;
	std::vector<const char*> names = InterfacesOf(*found);
	// The extra zeroed slot ends the list. GDBus frees the array and drops a reference on each
	// entry, hence the reference taken for each.
	GDBusInterfaceInfo** list = g_new0(GDBusInterfaceInfo*, names.size() + 1);
	for (size_t i = 0; i < names.size(); i++)
		list[i] = g_dbus_interface_info_ref(Interface(names[i]));
	return list;
}

const GDBusInterfaceVTable* Dispatch(GDBusConnection*, const gchar*, const gchar*,
	const gchar*, const gchar*, gpointer* outData, gpointer data)
{
	*outData = data;
	// One table serves all nodes and interfaces; MethodCall tells them apart. The state passed on
	// through outData arrives there as its data argument.
	return &kVTable;
}

const GDBusSubtreeVTable kSubtree = {Enumerate, Introspect, Dispatch, {NULL}};

// GetItems is the only method of this interface, so the name is not looked at.
void CacheCall(GDBusConnection*, const gchar*, const gchar*, const gchar*,
	const gchar*, GVariant*, GDBusMethodInvocation* invocation, gpointer)
{
	// Readers fall back to asking each object, which is always current.
	Reply(invocation, g_variant_new_array(
		G_VARIANT_TYPE("((so)(so)(so)iiassusau)"), NULL, 0));
}

// The getters can be NULL because the Cache interface declares no properties.
const GDBusInterfaceVTable kCacheVTable = {CacheCall, NULL, NULL, {NULL}};

}  // namespace

// Registers the node subtree and the cache object. GDBus keeps the bare state pointer, so state
// must outlive the registrations; the ids go to the caller, who unregisters them. On failure,
// error is filled in, and a subtree that did register stays in its list so that it is still
// undone.
bool RegisterAtspiObjects(GDBusConnection* connection, AtspiState* state,
	std::vector<guint>* subtrees, std::vector<guint>* objects, std::string* error)
{
	GError* failure = NULL;
	// Enumerate lists nothing, so without this flag GDBus would refuse calls to the nodes.
	guint subtree = g_dbus_connection_register_subtree(connection, kPrefix, &kSubtree,
		G_DBUS_SUBTREE_FLAGS_DISPATCH_TO_UNENUMERATED_NODES, state, NULL, &failure);
	if (subtree != 0) {
		subtrees->push_back(subtree);
		// Tried only after the subtree succeeded, so failure is still NULL, as GLib requires of an
		// error it is to fill.
		guint cache = g_dbus_connection_register_object(connection, "/org/a11y/atspi/cache",
			Interface("org.a11y.atspi.Cache"), &kCacheVTable, NULL, NULL, &failure);
		if (cache != 0)
			objects->push_back(cache);
	}
	if (failure == NULL)
		return true;
	*error = failure->message;
	g_error_free(failure);
	return false;
}

// Sends one tree event as a broadcast signal from the node's own path. GDBus queues the message
// without waiting for a listener, so Publish can call this while holding its mutex.
void EmitAtspiEvent(GDBusConnection* connection, const std::string& busName,
	const AccessibleEvent& event)
{
	// An event about a child carries a reference to it, and others carry their text; a non-empty
	// child wins if both are set.
	GVariant* value = !event.child.empty()
		? g_variant_new("(so)", busName.c_str(), (std::string(kPrefix) + "/" + event.child).c_str())
		: g_variant_new_string(event.text.c_str());
	GVariantBuilder properties;
	g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
	std::string path = std::string(kPrefix) + "/" + event.path;
	std::string interface = "org.a11y.atspi.Event." + event.interface;
	// The "@" takes the finished, empty dictionary as it is. The signal also takes over the
	// floating value, so nothing is left to release here.
	g_dbus_connection_emit_signal(connection, NULL, path.c_str(), interface.c_str(),
		event.member.c_str(), g_variant_new("(siiv@a{sv})", event.detail.c_str(),
			event.detail1, 0, value, g_variant_builder_end(&properties)), NULL);
}

}  // namespace kit
