// A view showing one line of plain text in its current high colour.
#pragma once

#include "View.h"

#include <string>

class BStringView : public BView {
public:
	BStringView(BRect frame, const char* name, const char* text,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	virtual ~BStringView();

	const char* Text() const;
	// A text wider than the view's room is cut there with an ellipsis
	// (B_TRUNCATE_END and the like); B_NO_TRUNCATION, the default, lets it
	// run on past the view's edge. A text that fits is drawn the same either way.
	void SetTruncation(uint32 mode);
	virtual void Draw(BRect updateRect);

private:
	std::string text;
	uint32 truncation;
};
