// A target for messages: a handler inside its looper. Safe to use after the
// target has gone: SendMessage then returns B_BAD_PORT_ID.
#pragma once

#include "SupportDefs.h"

#include <memory>
#include <string>

class BHandler;
class BLooper;
class BMessage;
typedef int32 team_id;

namespace kit { class LooperPort; }

class BMessenger {
public:
	BMessenger();
	BMessenger(const BHandler* handler, const BLooper* looper = NULL,
		status_t* result = NULL);
	// The running application with `signature`: this one, or another
	// process's on the same display through its control port.
	explicit BMessenger(const char* signature, team_id team = -1, status_t* result = NULL);
	BMessenger(const BMessenger& other);
	BMessenger& operator=(const BMessenger& other);
	~BMessenger();

	status_t SendMessage(uint32 what) const;
	status_t SendMessage(BMessage* message) const;
	bool IsValid() const;
	bool operator==(const BMessenger& other) const;

private:
	std::weak_ptr<kit::LooperPort> port;
	int32 handlerToken;
	std::string remotePath;   // a control socket, for another process's application
};
