// A view showing one line of plain text in its current high colour.
#pragma once

#include "View.h"

#include <string>

class BStringView : public BView {
public:
	BStringView(BRect frame, const char* name, const char* text,
		uint32 resizingMode = B_FOLLOW_LEFT | B_FOLLOW_TOP, uint32 flags = B_WILL_DRAW);
	virtual ~BStringView();

	void SetText(const char* text);
	const char* Text() const;
	virtual void Draw(BRect updateRect);

private:
	std::string text;
};
