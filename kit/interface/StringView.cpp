// BStringView: one line of plain text, vertically centred, a small inset
// from the left edge.
#include "StringView.h"

#include "Painter.h"

namespace {
// Half of the slack a popup row is given beside its text.
const double kTextInset = 5;
}

BStringView::BStringView(BRect frame, const char* name, const char* text,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags), text(text != NULL ? text : ""),
	  truncation(B_NO_TRUNCATION)
{
}

BStringView::~BStringView() = default;

const char* BStringView::Text() const
{
	return text.c_str();
}

void BStringView::SetTruncation(uint32 mode)
{
	if (mode == truncation)
		return;
	truncation = mode;
	Invalidate();
}

void BStringView::Draw(BRect updateRect)
{
	font_height height;
	kit::TextHeight(&height);
	double lineHeight = height.ascent + height.descent;
	double top = (Bounds().Height() + 1 - lineHeight) / 2;
	double baseline = top + height.ascent;
	// DrawString takes a baseline; keep one text path for measuring and drawing.
	MovePenTo(BPoint(kTextInset, baseline));
	// The same room on the right as on the left.
	float room = Bounds().Width() + 1 - 2 * kTextInset;
	if (truncation != B_NO_TRUNCATION && kit::TextWidth(text.c_str(), text.size()) > room)
		DrawString(text.c_str(), BPoint(kTextInset, baseline), room, truncation);
	else
		DrawString(text.c_str(), BPoint(kTextInset, baseline));
}
