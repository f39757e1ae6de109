// The process's one desktop.
#include "Desktop.h"

#include "app/LooperPort.h"
#include "app/RosterHub.h"

#include <mutex>

namespace desktop {

namespace {
std::mutex desktopMutex;
std::unique_ptr<Desktop> installed;
bool triedDefault = false;
}  // namespace

Desktop* Current()
{
	std::lock_guard<std::mutex> guard(desktopMutex);
	if (!installed && !triedDefault) {
		triedDefault = true;
		installed = CreateDefaultDesktop();
	}
	return installed.get();
}

void Install(std::unique_ptr<Desktop> desktop)
{
	kit::ResetRoster();
	kit::RunStarted(false);
	std::lock_guard<std::mutex> guard(desktopMutex);
	installed = std::move(desktop);
	triedDefault = true;
}

void Uninstall()
{
	kit::ResetRoster();
	kit::RunStarted(false);
	std::unique_ptr<Desktop> gone;
	{
		std::lock_guard<std::mutex> guard(desktopMutex);
		gone = std::move(installed);
		triedDefault = true;
	}
	gone.reset();
}

// A program without a desktop library linked in has no desktop; the X11
// desktop replaces this with its own.
__attribute__((weak)) std::unique_ptr<Desktop> CreateDefaultDesktop()
{
	return nullptr;
}

}  // namespace desktop
