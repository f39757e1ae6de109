// The ports of the windows that are open.
#include "WindowRegistry.h"

#include "LooperPort.h"

#include <algorithm>
#include <mutex>

namespace kit {

namespace {

std::mutex windowsMutex;
// Holds a share of each port, so a listed port stays alive until it is unregistered.
std::vector<std::shared_ptr<LooperPort>> windowPorts;

}  // namespace

void RegisterWindow(const std::shared_ptr<LooperPort>& port)
{
	std::lock_guard<std::mutex> guard(windowsMutex);
	windowPorts.push_back(port);
}

void UnregisterWindow(const LooperPort* port)
{
	std::lock_guard<std::mutex> guard(windowsMutex);
	// Matches by address: an unknown port changes nothing, one registered twice loses both
	// entries.
	windowPorts.erase(std::remove_if(windowPorts.begin(), windowPorts.end(),
		[port](const std::shared_ptr<LooperPort>& p) { return p.get() == port; }),
		windowPorts.end());
}

std::vector<std::shared_ptr<LooperPort>> Windows()
{
	std::lock_guard<std::mutex> guard(windowsMutex);
	// Copied under the lock; the caller's shares keep ports alive even if unregistered meanwhile.
	return windowPorts;
}

}  // namespace kit
