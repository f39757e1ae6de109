// BApplication: the application looper, run on the caller's thread.
#include "Application.h"

#include "Desktop.h"
#include "LooperPort.h"
#include "Message.h"
#include "Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

BApplication* be_app = NULL;
BMessenger be_app_messenger;

BApplication::BApplication(const char* signature) : BLooper("application"), running(false)
{
	Init(signature);
	if (desktop::Current() == NULL) {
		fprintf(stderr, "corvane-dock: no desktop to run on\n");
		exit(1);
	}
}

BApplication::BApplication(const char* signature, status_t* error)
	: BLooper("application"), running(false)
{
	Init(signature);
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

BApplication::~BApplication()
{
	// Windows still open go with the application.
	for (const std::shared_ptr<kit::LooperPort>& window : kit::Windows()) {
		if (!window->Lock())
			continue;
		BLooper* looper = window->looper;
		if (looper != NULL)
			looper->Quit();
		else
			window->Unlock();
	}
	if (startingCounted)
		kit::StartingAdd(-1);
	if (be_app == this) {
		be_app = NULL;
		be_app_messenger = BMessenger();
	}
}

thread_id BApplication::Run()
{
	{
		std::lock_guard<std::mutex> guard(Port()->queueMutex);
		Port()->loopThread = std::this_thread::get_id();
	}
	Port()->Start();
	running = true;
	if (startingCounted) {
		startingCounted = false;
		kit::StartingAdd(-1);
	}
	kit::RunStarted(true);
	ReadyToRun();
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
		BWindow* target = static_cast<BWindow*>(window->looper);
		if (target == NULL) {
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

void BApplication::DispatchMessage(BMessage* message, BHandler* target)
{
	BLooper::DispatchMessage(message, target);
}

const char* BApplication::Signature() const
{
	return signature;
}

int32 BApplication::CountWindows() const
{
	return (int32)kit::Windows().size();
}

bool BApplication::IsRunning() const
{
	return running;
}
