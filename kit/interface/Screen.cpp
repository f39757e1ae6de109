// BScreen: the desktop's main screen; the only screen there is.
#include "Screen.h"

#include "Desktop.h"
#include "PixelScale.h"

BScreen::BScreen(screen_id id)
{
	desktop::Desktop* current = id.id == B_MAIN_SCREEN_ID.id ? desktop::Current() : nullptr;
	if (current != nullptr)
		frame = kit::FromScreenPixels(current->MainScreenFrame(), kit::DesktopScale(current));
}

bool BScreen::IsValid() const
{
	return frame.IsValid();
}

BRect BScreen::Frame() const
{
	return frame;
}
