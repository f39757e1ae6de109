// A rectangle of a window that draws and receives pointer events.
//
// Geometry is in float coordinates; Frame() is in the parent's coordinates
// (the window's for a top view), Bounds() always starts at (0, 0).
// Geometry calls take effect at once, attached or not.
//
// Hooks run on the window's thread under its lock. MouseMoved gets the point
// in the view's coordinates and a transit code: B_ENTERED_VIEW,
// B_INSIDE_VIEW, B_EXITED_VIEW (with the first point outside, also when the
// pointer leaves the whole window) and, for views with B_POINTER_EVENTS in
// their event mask, B_OUTSIDE_VIEW. Such views hear of every pointer
// movement on the screen, also while their window is hidden. A view removed
// from its window, even from inside its own hook, is never called again.
//
// Drawing calls are valid only inside Draw.
#pragma once

#include "AccessibleDefs.h"
#include "GraphicsDefs.h"
#include "Handler.h"
#include "InterfaceDefs.h"
#include "Rect.h"

#include <string>
#include <vector>

class BBitmap;
class BMessage;
class BWindow;

namespace kit { class FrameRenderer; class Painter; class ViewTree; }

class BView : public BHandler {
public:
	BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags);
	virtual ~BView();

	virtual void AttachedToWindow();
	virtual void DetachedFromWindow();
	virtual void Draw(BRect updateRect);
	virtual void MouseDown(BPoint where);
	virtual void MouseUp(BPoint where);
	virtual void MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage);
	// A key pressed while the view is its window's focus and the window
	// holds the keyboard: the UTF-8 bytes typed, or one of the key bytes of
	// InterfaceDefs.h (B_LEFT_ARROW ...). Nothing by default.
	virtual void KeyDown(const char* bytes, int32 numBytes);
	virtual void MessageReceived(BMessage* message);

	BWindow* Window() const;
	BView* Parent() const;
	void AddChild(BView* child, BView* before = NULL);   // appends when before is NULL
	bool RemoveChild(BView* child);
	bool RemoveSelf();
	int32 CountChildren() const;
	BView* ChildAt(int32 index) const;

	BRect Frame() const;
	BRect Bounds() const;
	void MoveBy(float dx, float dy);
	void MoveTo(BPoint where);
	void MoveTo(float x, float y);
	void ResizeBy(float dx, float dy);
	void ResizeTo(float width, float height);

	void Invalidate();
	void Invalidate(BRect rect);

	BPoint ConvertToScreen(BPoint p) const;
	void ConvertToScreen(BPoint* p) const;
	BRect ConvertToScreen(BRect r) const;
	void ConvertToScreen(BRect* r) const;
	BPoint ConvertFromScreen(BPoint p) const;
	BPoint ConvertToWindow(BPoint p) const;

	status_t SetEventMask(uint32 mask, uint32 options = 0);
	uint32 EventMask() const;

	void SetDrawingMode(drawing_mode mode);
	drawing_mode DrawingMode() const;
	void SetHighColor(rgb_color color);
	void SetHighColor(uchar r, uchar g, uchar b, uchar a = 255);
	rgb_color HighColor() const;
	void SetLowColor(rgb_color color);
	rgb_color LowColor() const;
	void SetViewColor(rgb_color color);
	void SetViewColor(uchar r, uchar g, uchar b, uchar a = 255);
	rgb_color ViewColor() const;

	void MovePenTo(BPoint where);
	BPoint PenLocation() const;
	// Unscaled with its top-left at the pen, at `where`, or scaled into `dest`.
	void DrawBitmap(const BBitmap* bitmap);
	void DrawBitmap(const BBitmap* bitmap, BPoint where);
	void DrawBitmap(const BBitmap* bitmap, BRect dest);
	void DrawString(const char* text, BPoint baseline);
	// Cut to `width` with an ellipsis where `truncation` says (Font.h).
	void DrawString(const char* text, BPoint baseline, float width, uint32 truncation);
	void FillRect(BRect rect);
	void StrokeRect(BRect rect);

	// The window's one focus view, which hears its keys; a view that is not
	// attached cannot be the focus (MakeFocus does nothing), and one removed
	// from its window stops being it.
	virtual void MakeFocus(bool focus = true);
	bool IsFocus() const;

	uint32 Flags() const;
	uint32 ResizingMode() const;

	// What the view is to a screen reader (AccessibleDefs.h); none by default.
	void SetAccessibleRole(accessible_role role);
	accessible_role AccessibleRole() const;
	void SetAccessibleName(const char* name);
	const char* AccessibleName() const;

private:
	friend class kit::FrameRenderer;   // the painter
	friend class kit::ViewTree;        // window, serial, eventMask, pointerInside

	void InvalidateWindow();

	BWindow* window;
	BView* parent;
	std::vector<BView*> children;
	BRect frame;
	uint32 resizingMode;
	uint32 flags;
	uint32 eventMask;
	drawing_mode drawingMode;
	rgb_color highColor;
	rgb_color lowColor;
	rgb_color viewColor;
	BPoint pen;
	bool pointerInside;
	uint64 serial;
	kit::Painter* painter;
	accessible_role accessibleRole;
	std::string accessibleName;
};
