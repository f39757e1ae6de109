// The process's one desktop.
#include "Desktop.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace desktop {

namespace {
std::mutex desktopMutex;
std::unique_ptr<Desktop> installed;
bool triedDefault = false;

// Constant-initialised, so that static initialisers elsewhere may register
// before this file's own have run; never destroyed, so an Uninstall from a
// static destructor still finds them.
std::mutex forgettersMutex;
std::vector<void (*)()>* forgetters = nullptr;

void ForgetOldDesktop()
{
	std::vector<void (*)()> calls;
	{
		std::lock_guard<std::mutex> guard(forgettersMutex);
		if (forgetters != nullptr)
			calls = *forgetters;
	}
	for (void (*forget)() : calls)
		forget();
}

}  // namespace

void OnReplace(void (*forget)())
{
	if (forget == nullptr)
		return;
	std::lock_guard<std::mutex> guard(forgettersMutex);
	if (forgetters == nullptr)
		forgetters = new std::vector<void (*)()>;
	if (std::find(forgetters->begin(), forgetters->end(), forget) == forgetters->end())
		forgetters->push_back(forget);
}

Desktop* Current()
{
	std::lock_guard<std::mutex> guard(desktopMutex);
	if (!installed && !triedDefault) {
		triedDefault = true;
		installed = CreateDefaultDesktop();
	}
	return installed.get();
}

bool SyncInstalled(bigtime_t timeout)
{
	// Held through the sync, so that an Uninstall meanwhile waits for it.
	std::lock_guard<std::mutex> guard(desktopMutex);
	return !installed || installed->Sync(timeout);
}

void Install(std::unique_ptr<Desktop> desktop)
{
	ForgetOldDesktop();
	std::lock_guard<std::mutex> guard(desktopMutex);
	installed = std::move(desktop);
	triedDefault = true;
}

void Uninstall()
{
	ForgetOldDesktop();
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
