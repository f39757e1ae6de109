/*
 * Runs the accessibility connection on a thread of its own, from finding the bus address to
 * closing the connection. Run connects, Serve registers the objects and watches for the registry,
 * a new registry owner leads to an Embed call, and the main loop dispatches incoming calls until
 * Stop quits it. Publish comes in from other threads: it updates the tree, then emits the changes
 * on the same connection. Besides the tree, both sides share the connection pointer and a copy of
 * the bus name, guarded by connectionMutex.
 */
#include "AtspiBridge.h"

#include <cstdio>
#include <cstdlib>

namespace kit {

namespace {

const int kCallTimeout = 5000;   // ms: a bus that does not answer leaves the bridge idle

const GDBusConnectionFlags kBusFlags = GDBusConnectionFlags(
	G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT
	| G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);

}  // namespace

std::shared_ptr<AtspiBridge> AtspiBridge::Start(const std::string& sessionAddress,
	const std::string& applicationName)
{
	std::shared_ptr<AtspiBridge> bridge(new AtspiBridge(sessionAddress, applicationName));
	// The thread gets a bare pointer, so it does not keep the bridge alive; the destructor joins
	// it before the members go.
	bridge->thread = std::thread([raw = bridge.get()] { raw->Run(); });
	return bridge;
}

AtspiBridge::AtspiBridge(const std::string& sessionAddress, const std::string& applicationName)
	: sessionAddress(sessionAddress),
	  state(applicationName),
	  context(g_main_context_new()),
	  loop(g_main_loop_new(context, FALSE)),
	  cancellable(g_cancellable_new())
{
}

AtspiBridge::~AtspiBridge()
{
	Stop();
	g_object_unref(cancellable);
	g_main_loop_unref(loop);
	g_main_context_unref(context);
}

void AtspiBridge::Stop()
{
	if (!thread.joinable())
		return;
	// Cancelling comes first: it breaks off a blocking connect or call in Run, which could
	// otherwise hold up the join for as long as kCallTimeout.
	g_cancellable_cancel(cancellable);
	// Queued on the context: it ends the loop even if the loop has not begun.
	g_main_context_invoke(context, QuitLoop, loop);
	thread.join();
}

gboolean AtspiBridge::QuitLoop(gpointer data)
{
	g_main_loop_quit(static_cast<GMainLoop*>(data));
	return G_SOURCE_REMOVE;
}

void AtspiBridge::Run()
{
	// Must precede connecting: GDBus delivers method calls, name changes and replies to the
	// context that is thread-default when they are set up.
	g_main_context_push_thread_default(context);
	GDBusConnection* bus = ConnectToAccessibilityBus();
	if (bus != nullptr)
		Serve(bus);
	// Runs without a bus too; the thread then just waits for the QuitLoop that Stop queues.
	g_main_loop_run(loop);
	if (watch != 0)
		g_bus_unwatch_name(watch);
	{
		// Publish emits while holding this mutex, so once the pointer is cleared no emitter is
		// still using the bus closed below.
		std::lock_guard<std::mutex> guard(connectionMutex);
		connection = nullptr;
	}
	if (bus != nullptr) {
		for (guint id : subtrees)
			g_dbus_connection_unregister_subtree(bus, id);
		for (guint id : objects)
			g_dbus_connection_unregister_object(bus, id);
		g_dbus_connection_close_sync(bus, NULL, NULL);
		g_object_unref(bus);
	}
	// Whatever is still queued holds references: let it go before the context does.
	while (g_main_context_iteration(context, FALSE)) {
	}
	g_main_context_pop_thread_default(context);
}

std::string AtspiBridge::AccessibilityBusAddress()
{
	const char* given = getenv("AT_SPI_BUS_ADDRESS");
	if (given != NULL && given[0] != '\0')
		return given;
	GError* error = NULL;
	GDBusConnection* session = g_dbus_connection_new_for_address_sync(sessionAddress.c_str(),
		kBusFlags, NULL, cancellable, &error);
	if (session == NULL) {
		g_error_free(error);
		return "";
	}
	// The launcher starts on this first call; a session without one says so.
	GVariant* reply = g_dbus_connection_call_sync(session, "org.a11y.Bus", "/org/a11y/bus",
		"org.a11y.Bus", "GetAddress", NULL, G_VARIANT_TYPE("(s)"), G_DBUS_CALL_FLAGS_NONE,
		kCallTimeout, cancellable, &error);
	std::string address;
	if (reply != NULL) {
		const char* text;
		g_variant_get(reply, "(&s)", &text);
		// The "&s" format borrows the text from the reply, so it is copied before the reply is
		// released.
		address = text;
		g_variant_unref(reply);
	} else
		g_error_free(error);
	g_dbus_connection_close_sync(session, NULL, NULL);
	g_object_unref(session);
	return address;
}

GDBusConnection* AtspiBridge::ConnectToAccessibilityBus()
{
	std::string address = AccessibilityBusAddress();
	if (address.empty())
		return nullptr;
	GError* error = NULL;
	GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), kBusFlags,
		NULL, cancellable, &error);
	if (bus == NULL) {
		if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
			fprintf(stderr, "%s: no accessibility bus: %s\n", program_invocation_short_name,
				error->message);
		g_error_free(error);
		return nullptr;
	}
	g_dbus_connection_set_exit_on_close(bus, FALSE);
	return bus;
}

void AtspiBridge::Serve(GDBusConnection* bus)
{
	// Set before registering, since object references in replies carry this name. Registering in
	// turn precedes the watch, so the root is already served when Embed announces it.
	state.busName = g_dbus_connection_get_unique_name(bus);
	std::string error;
	if (!RegisterAtspiObjects(bus, &state, &subtrees, &objects, &error))
		fprintf(stderr, "%s: accessibility objects not served: %s\n",
			program_invocation_short_name, error.c_str());
	{
		std::lock_guard<std::mutex> guard(connectionMutex);
		connection = bus;
		busName = state.busName;
	}
	// Auto-start: the watch itself brings the registry up.
	watch = g_bus_watch_name_on_connection(bus, "org.a11y.atspi.Registry",
		G_BUS_NAME_WATCHER_FLAGS_AUTO_START, RegistryAppeared, RegistryVanished, this, NULL);
}

void AtspiBridge::RegistryAppeared(GDBusConnection*, const gchar*, const gchar* owner,
	gpointer data)
{
	AtspiBridge* self = static_cast<AtspiBridge*>(data);
	// The same owner has been asked already. RegistryVanished clears the name, so a registry that
	// comes back is embedded into again.
	if (self->embeddedOwner == owner)
		return;
	self->embeddedOwner = owner;
	self->Embed();
}

void AtspiBridge::RegistryVanished(GDBusConnection*, const gchar*, gpointer data)
{
	static_cast<AtspiBridge*>(data)->embeddedOwner.clear();
}

void AtspiBridge::Embed()
{
	// Not null here: Serve sets the connection before it starts the watch, and Run drops the watch
	// before clearing it. The copy stays valid after unlocking because only this thread changes
	// the member.
	GDBusConnection* bus;
	{
		std::lock_guard<std::mutex> guard(connectionMutex);
		bus = connection;
	}
	g_dbus_connection_call(bus, "org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
		"org.a11y.atspi.Socket", "Embed",
		g_variant_new("((so))", state.busName.c_str(), "/org/a11y/atspi/accessible/root"),
		G_VARIANT_TYPE("((so))"), G_DBUS_CALL_FLAGS_NONE, kCallTimeout, cancellable,
		Embedded, this);
}

void AtspiBridge::Embedded(GObject* source, GAsyncResult* result, gpointer data)
{
	GError* error = NULL;
	GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
	if (reply == NULL) {
		// Cancelled means the bridge is going: it may be gone already.
		if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
			fprintf(stderr, "%s: not embedded in the accessibility registry: %s\n",
				program_invocation_short_name, error->message);
		g_error_free(error);
		return;
	}
	AtspiBridge* self = static_cast<AtspiBridge*>(data);
	const char* name;
	const char* path;
	g_variant_get(reply, "((&s&o))", &name, &path);
	// From here on ParentReference gives this pair as the root's parent.
	self->state.registryName = name;
	self->state.registryPath = path;
	g_variant_unref(reply);
}

void AtspiBridge::Publish(uint64 window, WindowSnapshot nodes)
{
	// The tree is updated even with no connection, so a bus that comes up later is served the
	// current nodes; only the events are dropped.
	std::vector<AccessibleEvent> events = state.tree.Replace(window, std::move(nodes));
	std::lock_guard<std::mutex> guard(connectionMutex);
	if (connection == nullptr)
		return;
	for (const AccessibleEvent& event : events)
		EmitAtspiEvent(connection, busName, event);
}

}  // namespace kit
