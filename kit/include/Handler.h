// A receiver of messages inside a looper.
//
// MessageReceived runs on the looper's thread with the looper locked.
// LockLooper and UnlockLooper may be called from any thread; the lock is
// recursive for the thread that holds it.
#pragma once

#include "SupportDefs.h"

#include <string>

class BLooper;
class BMessage;

class BHandler {
public:
	explicit BHandler(const char* name = NULL);
	virtual ~BHandler();

	virtual void MessageReceived(BMessage* message);

	BLooper* Looper() const;
	const char* Name() const;

	bool LockLooper();
	void UnlockLooper();

	// kit-internal: the number by which messages and messengers name this handler
	int32 Token() const { return token; }

private:
	friend class BLooper;

	std::string name;
	BLooper* looper;
	int32 token;
};
