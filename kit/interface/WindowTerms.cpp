/*
 * Translates a window's type, feel and flag bits into the desktop's own terms. Each function
 * depends on its argument alone and none can fail, because codes without a counterpart fall back
 * to a default.
 */
#include "WindowTerms.h"

namespace kit {

desktop::WindowLook LookOf(window_type type)
{
	return type == B_BORDERED_WINDOW ? desktop::WindowLook::kBordered
		: desktop::WindowLook::kPlain;
}

desktop::WindowFeel FeelOf(window_feel feel)
{
	return feel == B_FLOATING_ALL_WINDOW_FEEL ? desktop::WindowFeel::kFloatingAll
		: desktop::WindowFeel::kNormal;
}

desktop::WindowFlags FlagsOf(uint32 flags)
{
	desktop::WindowFlags out;
	out.notMovable = (flags & B_NOT_MOVABLE) != 0;
	out.notResizable = (flags & B_NOT_RESIZABLE) != 0;
	out.notClosable = (flags & B_NOT_CLOSABLE) != 0;
	out.noWorkspaceActivation = (flags & B_NO_WORKSPACE_ACTIVATION) != 0;
	out.avoidFocus = (flags & B_AVOID_FOCUS) != 0;
	return out;
}

}  // namespace kit
