// BWindow's keyboard: taking the desktop's keyboard and giving it back, the
// focus view, and the keys that reach it.
#include "Window.h"

#include "AppDefs.h"
#include "Message.h"
#include "View.h"
#include "WindowCore.h"
#include "app/LooperPort.h"

#include <cstring>

namespace kit {

namespace {

// The bytes a view gets for a key: the platform's for the named keys.
std::string BytesOf(const desktop::KeyEvent& event)
{
	switch (event.key) {
		case desktop::KeyEvent::kLeft: return std::string(1, char(B_LEFT_ARROW));
		case desktop::KeyEvent::kRight: return std::string(1, char(B_RIGHT_ARROW));
		case desktop::KeyEvent::kUp: return std::string(1, char(B_UP_ARROW));
		case desktop::KeyEvent::kDown: return std::string(1, char(B_DOWN_ARROW));
		case desktop::KeyEvent::kReturn: return std::string(1, char(B_ENTER));
		case desktop::KeyEvent::kEscape: return std::string(1, char(B_ESCAPE));
		case desktop::KeyEvent::kTab: return std::string(1, char(B_TAB));
		case desktop::KeyEvent::kText: break;
	}
	// A string field ends at the first NUL: what follows it is no key.
	return std::string(event.text.c_str());
}

}  // namespace

void WindowCore::Key(const desktop::KeyEvent& event)
{
	std::shared_ptr<LooperPort> target = port.lock();
	std::string bytes = BytesOf(event);
	if (!target || bytes.empty())
		return;
	auto message = std::make_unique<BMessage>(B_KEY_DOWN);
	message->AddString("bytes", bytes.c_str());
	message->AddInt32("modifiers", event.shift ? int32(B_SHIFT_KEY) : 0);
	{
		// A motion queued before the key must not take later points.
		std::lock_guard<std::mutex> guard(motionMutex);
		motionLast = false;
	}
	target->Post(std::move(message), 0);
}

void WindowCore::KeyboardLost()
{
	std::shared_ptr<LooperPort> target = port.lock();
	if (!target)
		return;
	auto message = std::make_unique<BMessage>(kKeyboardLostMessage);
	message->AddInt32("be:turn", keyboardTurn.load());
	{
		std::lock_guard<std::mutex> guard(motionMutex);
		motionLast = false;
	}
	target->Post(std::move(message), 0);
}

void WindowCore::DispatchKey(const BMessage* message)
{
	const char* bytes;
	// A key queued before the keyboard went back is no longer the window's.
	if (!holdsKeyboard || message->FindString("bytes", &bytes) != B_OK)
		return;
	BView* focus = tree.Focus();
	if (focus != nullptr)
		focus->KeyDown(bytes, int32(std::strlen(bytes)));
}

void WindowCore::LoseKeyboard(BWindow* window, const BMessage* message)
{
	int32 turn;
	if (message->FindInt32("be:turn", &turn) != B_OK || turn != keyboardTurn.load()
		|| !holdsKeyboard)
		return;
	holdsKeyboard = false;
	window->WindowActivated(false);
}

}  // namespace kit

status_t BWindow::TakeKeyboard()
{
	if (state->desk == nullptr)
		return B_UNSUPPORTED;
	if (state->hidden)
		return B_BAD_VALUE;
	// A new turn before the call: a loss told from here on is of this one.
	state->keyboardTurn++;
	status_t status = state->desk->TakeKeyboard(state->handle);
	state->holdsKeyboard = status == B_OK;
	return status;
}

void BWindow::ReleaseKeyboard()
{
	if (!state->holdsKeyboard)
		return;
	state->holdsKeyboard = false;
	// A loss still queued is of the turn that ends here.
	state->keyboardTurn++;
	if (state->desk != nullptr)
		state->desk->ReleaseKeyboard(state->handle);
}

bool BWindow::HoldsKeyboard() const
{
	return state->holdsKeyboard;
}

BView* BWindow::CurrentFocus() const
{
	return state->tree.Focus();
}
