// BApplication: the application looper, run on the caller's thread.
#include "Application.h"

#include "ControlPort.h"
#include "Desktop.h"
#include "FinishingLoopers.h"
#include "IdleRegistry.h"
#include "LooperPort.h"
#include "Message.h"
#include "ResetRoster.h"
#include "StandardErrorRelay.h"
#include "Window.h"
#include "WindowRegistry.h"
#include "accessibility/Accessibility.h"
#include "interface/PixelScale.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

BApplication* be_app = NULL;
BMessenger be_app_messenger;

namespace {

// Tells the application of a new main screen frame; called on the desktop's
// thread, it only posts.
class ScreenNotice : public desktop::ScreenSink {
public:
	ScreenNotice(BMessenger target, int32 scale) : target(target), scale(scale) {}

	void MainScreenChanged(BRect frame) override
	{
		BMessage notice(B_SCREEN_CHANGED);
		notice.AddRect("frame", kit::FromScreenPixels(frame, scale));
		target.SendMessage(&notice);
	}

private:
	BMessenger target;
	int32 scale;
};

}  // namespace

BApplication::BApplication(const char* signature) : BLooper("application"), running(false)
{
	// Before any thread of ours: all write to the descriptor it replaces.
	kit::RelayStandardError();
	Init(signature);
	// Blocked before the desktop starts any thread, so that all inherit it;
	// given back when there is no display to quit from.
	sigset_t previousMask;
	kit::BlockQuitSignals(&previousMask);
	// Before the desktop opens anything: every application it watches holds a descriptor.
	kit::RaiseDescriptorLimit();
	// Made while descriptors are free: the desktop's first pass may take the
	// last of them for the applications it watches.
	kit::UniqueFd quitSignals = kit::OpenQuitSignals();
	desktop::Desktop* current = desktop::Current();
	if (current == NULL) {
		fprintf(stderr, "%s: no desktop to run on\n", program_invocation_short_name);
		exit(1);
	}
	WatchScreen(current);
	std::string display = current->DisplayName();
	if (display.empty()) {
		pthread_sigmask(SIG_SETMASK, &previousMask, NULL);
		return;
	}
	// The display says who holds it, whatever it is called and wherever our
	// runtime directory is; the control port's socket is the second guard.
	bool claimed = current->ClaimDisplay(signature);
	kit::ControlPort::Outcome outcome = kit::ControlPort::kOtherRunning;
	std::string error;
	if (claimed)
		controlPort = kit::ControlPort::Open(signature, display, this, std::move(quitSignals),
			&outcome, &error);
	if (outcome == kit::ControlPort::kOtherRunning) {
		fprintf(stderr, "%s: already running on display %s\n", program_invocation_short_name,
			display.c_str());
		exit(1);
	}
	if (outcome == kit::ControlPort::kFailed)
		fprintf(stderr, "%s: no control port: %s\n", program_invocation_short_name, error.c_str());
	// Blocked with no one to read them, SIGTERM and the others would be
	// ignored: back to their default, which ends the process.
	if (!controlPort || !controlPort->WatchesQuitSignals())
		pthread_sigmask(SIG_SETMASK, &previousMask, NULL);
	kit::AllowAccessibility(program_invocation_short_name);
}

BApplication::BApplication(const char* signature, status_t* error)
	: BLooper("application"), running(false)
{
	Init(signature);
	WatchScreen(desktop::Current());
	if (error != NULL)
		*error = desktop::Current() != NULL ? B_OK : B_NO_INIT;
}

void BApplication::Init(const char* appSignature)
{
	snprintf(signature, sizeof(signature), "%s", appSignature != NULL ? appSignature : "");
	be_app = this;
	be_app_messenger = BMessenger(this);
	// Starting until Run begins its loop: the idle wait covers the constructor.
	kit::StartingAdd(1);
	startingCounted = true;
}

void BApplication::WatchScreen(desktop::Desktop* current)
{
	if (current == NULL)
		return;
	screenSink = std::make_unique<ScreenNotice>(be_app_messenger, kit::DesktopScale(current));
	current->SetScreenSink(screenSink.get());
}

BApplication::~BApplication()
{
	// No roster notice reaches the kit once the application has gone.
	kit::ResetRoster();
	if (screenSink) {
		desktop::Desktop* current = desktop::Current();
		if (current != NULL)
			current->SetScreenSink(NULL);
		screenSink.reset();
	}
	// Windows still open go with the application.
	for (const std::shared_ptr<kit::LooperPort>& window : kit::Windows()) {
		if (!window->Lock())
			continue;
		BLooper* looper = window->Looper();
		if (looper != NULL && !window->QuittingItself())
			looper->Quit();
		else
			window->Unlock();
	}
	kit::JoinFinishing();
	kit::StopAccessibility();
	// The signals stay blocked: one arriving now, on the way out, is dropped
	// rather than killing a program that is ending normally.
	controlPort.reset();
	if (startingCounted)
		kit::StartingAdd(-1);
	if (be_app == this) {
		be_app = NULL;
		be_app_messenger = BMessenger();
	}
}

thread_id BApplication::Run()
{
	Port()->ServeOn(std::this_thread::get_id());
	Port()->Start();
	running = true;
	if (startingCounted) {
		startingCounted = false;
		kit::StartingAdd(-1);
	}
	kit::RunStarted(true);
	ReadyToRun();
	// Once the first windows are on their way: the bridge's thread, its bus
	// and the registry it starts would only compete with them.
	kit::StartAccessibility();
	Loop();
	running = false;
	return 0;
}

void BApplication::Quit()
{
	StopLoop();
}

bool BApplication::QuitRequested()
{
	return QuitWindows();
}

bool BApplication::QuitWindows()
{
	for (const std::shared_ptr<kit::LooperPort>& window : kit::Windows()) {
		if (!window->Lock())
			continue;
		BWindow* target = static_cast<BWindow*>(window->Looper());
		// A window quitting itself is already on its way.
		if (target == NULL || window->QuittingItself()) {
			window->Unlock();
			continue;
		}
		if (!target->QuitRequested()) {
			window->Unlock();
			return false;
		}
		target->Quit();
	}
	return true;
}

void BApplication::ReadyToRun()
{
}

void BApplication::MessageReceived(BMessage* message)
{
}

const char* BApplication::Signature() const
{
	return signature;
}

bool BApplication::IsRunning() const
{
	return running;
}
