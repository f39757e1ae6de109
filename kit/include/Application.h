// The application looper. One per program; `be_app` points to it.
//
// Run() runs the loop on the calling thread until the application quits.
// B_QUIT_REQUESTED asks QuitRequested(), which by default asks every window
// in turn (each under its own lock) and quits those that agree; when all
// agree, Run returns. Windows still open when the application is deleted are
// quit and deleted with it. When the main screen's frame changes the
// application is posted B_SCREEN_CHANGED with the new frame as "frame".
#pragma once

#include "Looper.h"
#include "Messenger.h"

#include <atomic>
#include <memory>

class BWindow;

namespace kit { class ControlPort; }
namespace desktop { class Desktop; class ScreenSink; }

class BApplication : public BLooper {
public:
	explicit BApplication(const char* signature);
	BApplication(const char* signature, status_t* error);
	virtual ~BApplication();

	virtual thread_id Run();
	virtual void Quit();
	virtual bool QuitRequested();
	virtual void ReadyToRun();
	virtual void MessageReceived(BMessage* message);

	const char* Signature() const;
	bool IsRunning() const;   // the loop has started and not ended

private:
	void Init(const char* signature);
	void WatchScreen(desktop::Desktop* current);
	bool QuitWindows();

	std::unique_ptr<kit::ControlPort> controlPort;
	std::unique_ptr<desktop::ScreenSink> screenSink;
	char signature[256];
	std::atomic<bool> running;
	bool startingCounted;
};

extern BApplication* be_app;
extern BMessenger be_app_messenger;
