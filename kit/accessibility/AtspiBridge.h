// The AT-SPI bridge: one thread with a private GLib main context that owns
// the connection to the accessibility bus, serves the tree's objects and
// embeds the application in the registry, again whenever the registry comes
// back. Windows publish their parts from their own threads; method calls are
// answered from the tree alone and never wait on a looper.
//
// Start and Stop run on the application's thread; Publish on any thread.
// A bus that is missing, refuses us or goes away leaves a bridge that
// serves nothing: the application runs on unchanged.
#pragma once

#include "AtspiObjects.h"

#include <memory>
#include <mutex>
#include <thread>

namespace kit {

class AtspiBridge {
public:
	// Null when the thread cannot start.
	static std::shared_ptr<AtspiBridge> Start(const std::string& sessionAddress,
		const std::string& applicationName);
	~AtspiBridge();
	AtspiBridge(const AtspiBridge&) = delete;
	AtspiBridge& operator=(const AtspiBridge&) = delete;

	// Ends the thread and leaves the bus; idempotent.
	void Stop();
	// Takes the window's new part of the tree and sends what changed.
	void Publish(uint64 window, WindowSnapshot nodes);

private:
	AtspiBridge(const std::string& sessionAddress, const std::string& applicationName);

	void Run();
	GDBusConnection* ConnectToAccessibilityBus();
	std::string AccessibilityBusAddress();
	void Serve(GDBusConnection* bus);
	void Embed();
	static void RegistryAppeared(GDBusConnection*, const gchar*, const gchar* owner, gpointer);
	static void RegistryVanished(GDBusConnection*, const gchar*, gpointer);
	static void Embedded(GObject* source, GAsyncResult* result, gpointer data);
	static gboolean QuitLoop(gpointer data);

	std::string sessionAddress;
	AtspiState state;
	GMainContext* context;
	GMainLoop* loop;
	GCancellable* cancellable;
	std::thread thread;

	// The accessibility bus, and our name on it, once connected; emitters
	// from other threads take the mutex (a leaf) to read them.
	std::mutex connectionMutex;
	GDBusConnection* connection = nullptr;
	std::string busName;

	std::string embeddedOwner;   // bridge thread only
	guint watch = 0;
	std::vector<guint> subtrees;
	std::vector<guint> objects;
};

}  // namespace kit
