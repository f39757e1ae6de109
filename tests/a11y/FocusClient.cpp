// A kit program with a row of push buttons whose focus the test moves: each
// line on standard input is the index of the button to focus (-1 for none),
// and the end of input quits. It lets the screen reader's test hear focus
// changes made through the kit's own path, the one keyboard mode takes.
// Usage: a11y-focus-client NAME...
#include <Application.h>
#include <Message.h>
#include <Screen.h>
#include <View.h>
#include <Window.h>

#include "interface/ViewTree.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

enum : uint32 { kFocus = 'foc_' };
const float kButton = 40;

class Row : public BWindow {
public:
	Row(BRect frame, const std::vector<std::string>& names)
		: BWindow(frame, "row", B_BORDERED_WINDOW, B_NOT_RESIZABLE)
	{
		SetAccessibleRole(B_ACCESSIBLE_FRAME);
		SetAccessibleName("row");
		for (size_t i = 0; i < names.size(); i++) {
			BView* button = new BView(BRect(i * kButton, 0, (i + 1) * kButton - 1,
				kButton - 1), names[i].c_str(), B_FOLLOW_NONE, B_WILL_DRAW);
			button->SetAccessibleRole(B_ACCESSIBLE_PUSH_BUTTON);
			button->SetAccessibleName(names[i].c_str());
			AddChild(button);
		}
	}

	void MessageReceived(BMessage* message) override
	{
		int32 index;
		if (message->what != kFocus || message->FindInt32("index", &index) != B_OK)
			return;
		Tree()->SetFocus(index >= 0 ? ChildAt(index) : nullptr);
	}
};

}  // namespace

int main(int argc, char** argv)
{
	std::vector<std::string> names(argv + 1, argv + argc);
	if (names.empty()) {
		fprintf(stderr, "usage: a11y-focus-client NAME...\n");
		return 2;
	}
	BApplication application("application/x-vnd.corvane-a11y-focus-client");
	BRect screen = BScreen().Frame();
	float width = names.size() * kButton - 1;
	Row* row = new Row(BRect(screen.left, screen.bottom - kButton, screen.left + width,
		screen.bottom - 1), names);
	row->Show();
	BMessenger target(row);
	// Blocking reads want a thread of their own; it only posts.
	std::thread([target] {
		std::string line;
		while (std::getline(std::cin, line)) {
			BMessage focus(kFocus);
			focus.AddInt32("index", atoi(line.c_str()));
			target.SendMessage(&focus);
		}
		be_app_messenger.SendMessage(B_QUIT_REQUESTED);
	}).detach();
	application.Run();
	return 0;
}
