// BHandler: a named receiver inside a looper.
#include "Handler.h"
#include "Looper.h"

#include <atomic>

namespace {
// Numbers handlers and passes locking on to the looper they belong to. Tokens start at 1 because
// BLooper::PostMessage uses 0 for the looper itself.
std::atomic<int32> nextToken{1};
}

BHandler::BHandler(const char* name)
	: name(name != NULL ? name : ""), looper(NULL), token(nextToken++)
{
}

BHandler::~BHandler()
{
	if (looper != NULL && looper != this)
		looper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage* message)
{
}

BLooper* BHandler::Looper() const
{
	return looper;
}

const char* BHandler::Name() const
{
	return name.c_str();
}

bool BHandler::LockLooper()
{
	BLooper* target = looper;
	// False also means no looper, in which case no unlock is owed.
	return target != NULL && target->Lock();
}

void BHandler::UnlockLooper()
{
	if (looper != NULL)
		looper->Unlock();
}
