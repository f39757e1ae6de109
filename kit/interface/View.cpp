// BView: geometry, its children and its drawing calls.
#include "View.h"

#include "Bitmap.h"
#include "BitmapCache.h"
#include "Message.h"
#include "Painter.h"
#include "Window.h"
#include "ViewTree.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {
// Keeps a tree of views and turns their drawing calls into cairo and pango work. Changes to
// geometry, children or the view colour end in InvalidateWindow(), which passes the request to the
// window's tree; the high and low colours, pen and drawing mode are just stored for later calls.
// Drawing has an effect only while painter is set, which the frame renderer does around Draw(). A
// view deletes the children it still has when it is destroyed.
std::atomic<uint64> nextSerial{1};
const rgb_color kDefaultViewColour = {216, 216, 216, 255};
const rgb_color kBlack = {0, 0, 0, 255};
}  // namespace

BView::BView(BRect frame, const char* name, uint32 resizingMode, uint32 flags)
	: BHandler(name),
	  window(NULL),
	  parent(NULL),
	  frame(frame),
	  resizingMode(resizingMode),
	  flags(flags),
	  eventMask(0),
	  drawingMode(B_OP_COPY),
	  highColor(kBlack),
	  lowColor(kDefaultViewColour),
	  viewColor(kDefaultViewColour),
	  pointerInside(false),
	  serial(nextSerial++),
	  painter(NULL),
	  accessibleRole(B_ACCESSIBLE_NONE)
{
}

BView::~BView()
{
	// Leaves the parent or window first, so neither keeps a pointer to a dying view.
	RemoveSelf();
	while (!children.empty()) {
		BView* child = children.back();
		// Removal clears the child's parent, so the child's own destructor does not call back into
		// this list.
		RemoveChild(child);
		delete child;
	}
}

void BView::AttachedToWindow() {}
void BView::DetachedFromWindow() {}
void BView::Draw(BRect updateRect) {}
void BView::MouseDown(BPoint where) {}
void BView::MouseUp(BPoint where) {}
void BView::MouseMoved(BPoint where, uint32 transit, const BMessage* dragMessage) {}
void BView::MessageReceived(BMessage* message) {}
void BView::KeyDown(const char* bytes, int32 numBytes) {}

void BView::MakeFocus(bool focus)
{
	if (window == NULL)
		return;
	kit::ViewTree* tree = window->Tree();
	// Nothing to do if the state is already as asked. This also stops MakeFocus(false) on an
	// unfocused view from taking the focus away from another one.
	if (focus == (tree->Focus() == this))
		return;
	// The views that gain or lose the focus draw it.
	if (tree->SetFocus(focus ? this : NULL))
		Invalidate();
}

bool BView::IsFocus() const
{
	return window != NULL && window->Tree()->Focus() == this;
}

BWindow* BView::Window() const
{
	return window;
}

BView* BView::Parent() const
{
	return parent;
}

void BView::AddChild(BView* child, BView* before)
{
	// A view already placed somewhere is refused, so it never sits in two lists and is not deleted
	// twice.
	if (child == NULL || child == this || child->parent != NULL || child->window != NULL)
		return;
	auto at = std::find(children.begin(), children.end(), before);
	// With children A and B, adding C before B gives A, C, B. A `before` that is not a child is
	// not found, so C goes last.
	children.insert(before != NULL ? at : children.end(), child);
	child->parent = this;
	if (window != NULL) {
		window->Tree()->Attach(child);
		InvalidateWindow();
	}
}

bool BView::RemoveChild(BView* child)
{
	auto found = std::find(children.begin(), children.end(), child);
	if (child == NULL || found == children.end())
		return false;
	children.erase(found);
	if (window != NULL) {
		InvalidateWindow();
		// The child has left the list by now but still has its parent pointer, which is cleared
		// only after Detach returns.
		window->Tree()->Detach(child);
	}
	child->parent = NULL;
	return true;
}

bool BView::RemoveSelf()
{
	if (parent != NULL)
		return parent->RemoveChild(this);
	// A view with a window but no parent is held by the window directly.
	if (window != NULL)
		return window->RemoveChild(this);
	return false;
}

int32 BView::CountChildren() const
{
	return (int32)children.size();
}

BView* BView::ChildAt(int32 index) const
{
	if (index < 0 || index >= (int32)children.size())
		return NULL;
	return children[index];
}

BRect BView::Frame() const
{
	return frame;
}

BRect BView::Bounds() const
{
	// The same size moved to the origin: a frame from 10 to 19 has bounds from 0 to 9, ten pixels.
	return BRect(0, 0, frame.Width(), frame.Height());
}

void BView::MoveBy(float dx, float dy)
{
	frame.OffsetBy(dx, dy);
	InvalidateWindow();
}

void BView::MoveTo(BPoint where)
{
	MoveTo(where.x, where.y);
}

void BView::MoveTo(float x, float y)
{
	frame.OffsetTo(x, y);
	InvalidateWindow();
}

void BView::ResizeBy(float dx, float dy)
{
	frame.right += dx;
	frame.bottom += dy;
	InvalidateWindow();
}

void BView::ResizeTo(float width, float height)
{
	frame.right = frame.left + width;
	frame.bottom = frame.top + height;
	InvalidateWindow();
}

void BView::Invalidate()
{
	InvalidateWindow();
}

void BView::Invalidate(BRect rect)
{
	// The rectangle is not used; the request is for the whole window.
	InvalidateWindow();
}

void BView::InvalidateWindow()
{
	if (window != NULL)
		window->Tree()->Invalidate();
}

BPoint BView::ConvertToWindow(BPoint p) const
{
	// Adds up the offsets of this view and its ancestors: 2 in a view at 5 whose parent is at 10
	// gives 17.
	for (const BView* view = this; view != NULL; view = view->parent)
		p += view->frame.LeftTop();
	return p;
}

BPoint BView::ConvertToScreen(BPoint p) const
{
	p = ConvertToWindow(p);
	// Without a window the result stays relative to the top of the tree.
	if (window != NULL)
		p += window->Frame().LeftTop();
	return p;
}

void BView::ConvertToScreen(BPoint* p) const
{
	*p = ConvertToScreen(*p);
}

BRect BView::ConvertToScreen(BRect r) const
{
	return BRect(ConvertToScreen(r.LeftTop()), ConvertToScreen(r.RightBottom()));
}

void BView::ConvertToScreen(BRect* r) const
{
	*r = ConvertToScreen(*r);
}

BPoint BView::ConvertFromScreen(BPoint p) const
{
	// The conversion is a pure shift, so subtracting the origin's screen position undoes it.
	return p - ConvertToScreen(BPoint(0, 0));
}

status_t BView::SetEventMask(uint32 mask, uint32 options)
{
	bool before = (eventMask & B_POINTER_EVENTS) != 0;
	eventMask = mask;
	bool after = (eventMask & B_POINTER_EVENTS) != 0;
	// The tree is told only when the pointer bit flips, so setting the same mask twice does not
	// count the view twice.
	if (window != NULL && before != after)
		window->Tree()->Watch(after ? 1 : -1);
	return B_OK;
}

uint32 BView::EventMask() const
{
	return eventMask;
}

void BView::SetDrawingMode(drawing_mode mode)
{
	drawingMode = mode;
}

drawing_mode BView::DrawingMode() const
{
	return drawingMode;
}

void BView::SetHighColor(rgb_color color)
{
	highColor = color;
}

void BView::SetHighColor(uchar r, uchar g, uchar b, uchar a)
{
	highColor = rgb_color{r, g, b, a};
}

rgb_color BView::HighColor() const
{
	return highColor;
}

void BView::SetLowColor(rgb_color color)
{
	lowColor = color;
}

rgb_color BView::LowColor() const
{
	return lowColor;
}

void BView::SetViewColor(rgb_color color)
{
	viewColor = color;
	InvalidateWindow();
}

void BView::SetViewColor(uchar r, uchar g, uchar b, uchar a)
{
	SetViewColor(rgb_color{r, g, b, a});
}

rgb_color BView::ViewColor() const
{
	return viewColor;
}

void BView::MovePenTo(BPoint where)
{
	pen = where;
}

BPoint BView::PenLocation() const
{
	return pen;
}

void BView::DrawBitmap(const BBitmap* bitmap)
{
	DrawBitmap(bitmap, pen);
}

void BView::DrawBitmap(const BBitmap* bitmap, BPoint where)
{
	if (bitmap == NULL)
		return;
	// Edges are inclusive: bounds 15 wide placed at 10 end at 25, which is 16 pixels.
	BRect dest(where.x, where.y, where.x + bitmap->Bounds().Width(),
		where.y + bitmap->Bounds().Height());
	DrawBitmap(bitmap, dest);
}

void BView::DrawBitmap(const BBitmap* bitmap, BRect dest)
{
	if (painter == NULL || bitmap == NULL || !bitmap->IsValid())
		return;
	double width = dest.Width() + 1;
	double height = dest.Height() + 1;
	// Written as negations so that NaN is turned away too.
	if (!(width > 0) || !(height > 0))
		return;
	int32 scale = painter->Scale();
	const BBitmap* detail = scale > 1 ? kit::BitmapCache::Detail(bitmap, scale) : NULL;
	const BBitmap* source = detail != NULL ? detail : bitmap;
	// In copy mode the bitmap's own alpha is dropped; other modes blend with it.
	cairo_surface_t* surface = kit::BitmapCache::Surface(source, drawingMode == B_OP_COPY);
	if (surface == NULL)
		return;
	double sourceWidth = source->PixelWidth();
	double sourceHeight = source->PixelHeight();
	// A detail drawn at its bitmap's own size maps one to one onto the screen.
	double onScreen = detail != NULL ? scale : 1;
	cairo_t* cr = painter->Clipped();
	// Saved so that the clip and scaling below do not reach the view's later drawing.
	cairo_save(cr);
	cairo_rectangle(cr, dest.left, dest.top, width, height);
	cairo_clip(cr);
	cairo_translate(cr, dest.left, dest.top);
	cairo_scale(cr, width / sourceWidth, height / sourceHeight);
	cairo_set_source_surface(cr, surface, 0, 0);
	cairo_pattern_t* pattern = cairo_get_source(cr);
	// At scale 2, a 32 pixel detail drawn 16 wide gives 16 * 2 == 32, so nearest sampling copies
	// its pixels unblurred.
	bool unscaled = width * onScreen == sourceWidth && height * onScreen == sourceHeight;
	cairo_pattern_set_filter(pattern, unscaled ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
	// Repeats the edge pixels, so smoothing does not fade the border into transparency.
	cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
	cairo_paint(cr);
	cairo_restore(cr);
}

void BView::DrawString(const char* text, BPoint baseline)
{
	if (painter == NULL || text == NULL)
		return;
	// DrawText() wants the layout's top, so the baseline's depth within the layout is taken off.
	double top = baseline.y - kit::TextBaseline();
	kit::DrawText(painter->Clipped(), text, strlen(text), baseline.x, top, highColor);
	pen = BPoint(baseline.x + kit::TextWidth(text, strlen(text)), baseline.y);
}

void BView::DrawString(const char* text, BPoint baseline, float width, uint32 truncation)
{
	if (painter == NULL || text == NULL)
		return;
	double top = baseline.y - kit::TextBaseline();
	float drawn = kit::DrawText(painter->Clipped(), text, strlen(text), baseline.x, top,
		highColor, width, truncation);
	// The pen moves by the width really drawn, which truncation may have made shorter than the
	// text.
	pen = BPoint(baseline.x + drawn, baseline.y);
}

void BView::FillRect(BRect rect)
{
	if (painter == NULL || !rect.IsValid())
		return;
	cairo_t* cr = painter->Clipped();
	kit::SetSource(cr, highColor);
	// The edges are inclusive, hence the extra one: 0 to 9 fills ten pixels.
	cairo_rectangle(cr, rect.left, rect.top, rect.Width() + 1, rect.Height() + 1);
	cairo_fill(cr);
}

void BView::StrokeRect(BRect rect)
{
	if (painter == NULL || !rect.IsValid())
		return;
	cairo_t* cr = painter->Clipped();
	kit::SetSource(cr, highColor);
	cairo_set_line_width(cr, 1);
	// The half pixel centres the line on pixels: for 0 to 9 the path runs from 0.5 to 9.5 and
	// covers pixels 0 and 9 whole.
	cairo_rectangle(cr, rect.left + 0.5, rect.top + 0.5, rect.Width(), rect.Height());
	cairo_stroke(cr);
}

uint32 BView::Flags() const
{
	return flags;
}

uint32 BView::ResizingMode() const
{
	return resizingMode;
}

void BView::SetAccessibleRole(accessible_role role)
{
	accessibleRole = role;
}

accessible_role BView::AccessibleRole() const
{
	return accessibleRole;
}

void BView::SetAccessibleName(const char* name)
{
	// NULL is stored as an empty name, so AccessibleName() never returns NULL.
	accessibleName = name != NULL ? name : "";
}

const char* BView::AccessibleName() const
{
	return accessibleName.c_str();
}
