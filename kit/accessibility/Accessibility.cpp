/*
 * Owns the process's one AtspiBridge and hands window snapshots to it. A name must be recorded
 * before the start, which also needs a bus address; once the bridge is stored, the windows that
 * already exist are asked to publish. The mutex guards the pointer, while an atomic flag gives a
 * cheap answer to whether a bridge runs.
 */
#include "Accessibility.h"

#include "AtspiBridge.h"
#include "Window.h"
#include "app/LooperPort.h"
#include "app/WindowRegistry.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

namespace kit {

namespace {

std::atomic<uint64> nextId{1};
std::atomic<bool> on{false};
std::mutex bridgeMutex;
std::shared_ptr<AtspiBridge> bridge;
std::string allowedName;   // the application's thread only

// The returned reference keeps the bridge alive for a caller even if StopAccessibility takes it
// away meanwhile, and lets Publish run without the mutex held.
std::shared_ptr<AtspiBridge> Current()
{
	std::lock_guard<std::mutex> guard(bridgeMutex);
	return bridge;
}

}  // namespace

std::string SessionBusAddress()
{
	const char* off = getenv("NO_AT_BRIDGE");
	if (off != NULL && strcmp(off, "1") == 0)
		return "";
	const char* address = getenv("DBUS_SESSION_BUS_ADDRESS");
	if (address != NULL && address[0] != '\0')
		return address;
	const char* runtime = getenv("XDG_RUNTIME_DIR");
	if (runtime == NULL || runtime[0] == '\0')
		return "";
	std::string socket = std::string(runtime) + "/bus";
	struct stat info;
	if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode))
		return "";
	return "unix:path=" + socket;
}

void AllowAccessibility(const char* applicationName)
{
	// The fallback keeps the name from being empty, because an empty name means "not allowed" in
	// StartAccessibility.
	allowedName = applicationName != NULL && applicationName[0] != '\0' ? applicationName
		: "application";
}

void StartAccessibility()
{
	std::string address = SessionBusAddress();
	if (allowedName.empty() || address.empty())
		return;
	std::shared_ptr<AtspiBridge> started = AtspiBridge::Start(address, allowedName);
	{
		std::lock_guard<std::mutex> guard(bridgeMutex);
		bridge = std::move(started);
		on = bridge != nullptr;
	}
	if (!on)
		return;
	// Windows made before the bridge have handed over nothing yet.
	for (const std::shared_ptr<LooperPort>& port : Windows()) {
		if (!port->Lock())
			continue;
		if (BWindow* window = static_cast<BWindow*>(port->Looper()))
			window->PublishAccessible();
		port->Unlock();
	}
}

void StopAccessibility()
{
	std::shared_ptr<AtspiBridge> stopping;
	{
		std::lock_guard<std::mutex> guard(bridgeMutex);
		on = false;
		stopping = std::move(bridge);
	}
	// Stopped outside the mutex, so that a concurrent PublishWindow need not wait for it.
	if (stopping)
		stopping->Stop();
}

bool AccessibilityOn()
{
	// Relaxed order is enough because PublishWindow fetches the bridge under the mutex and drops
	// the snapshot if there is none.
	return on.load(std::memory_order_relaxed);
}

void PublishWindow(uint64 window, WindowSnapshot nodes)
{
	if (std::shared_ptr<AtspiBridge> current = Current())
		current->Publish(window, std::move(nodes));
}

uint64 NewAccessibleId()
{
	return nextId++;
}

}  // namespace kit
