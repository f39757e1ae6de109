// Drawing, checked on the real pixels a window hands the virtual desktop:
// bitmaps in B_OP_ALPHA, scaled into fractional rectangles, and text drawn
// exactly as wide as BFont measures it.
#include "Bitmap.h"
#include "BitmapCache.h"
#include "Font.h"
#include "KitFixture.h"
#include "StringView.h"

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using kittest::AppTest;
using kittest::Locked;
using kittest::QuitWindow;
using kittest::WaitIdle;

struct Argb {
	int a, r, g, b;
};

Argb Split(uint32 p)
{
	return {int(p >> 24), int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)};
}

std::ostream& operator<<(std::ostream& out, const Argb& c)
{
	return out << "(" << c.a << " " << c.r << " " << c.g << " " << c.b << ")";
}

::testing::AssertionResult Near(Argb got, Argb want, int slack)
{
	if (std::abs(got.a - want.a) <= slack && std::abs(got.r - want.r) <= slack
		&& std::abs(got.g - want.g) <= slack && std::abs(got.b - want.b) <= slack)
		return ::testing::AssertionSuccess();
	return ::testing::AssertionFailure() << got << " is not near " << want;
}

// A white view that runs `paint` inside its Draw.
class Canvas : public BView {
public:
	Canvas(BRect frame, std::function<void(BView*)> paint)
		: BView(frame, "canvas", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), paint(std::move(paint))
	{
		SetViewColor(255, 255, 255);
	}
	void Draw(BRect) override { paint(this); }
	std::function<void(BView*)> paint;
};

class DrawingTest : public AppTest {
protected:
	// Shows a window of `size` whose one view paints with `paint`, and leaves
	// it open; the view is the window's first child.
	BWindow* Open(const char* title, BRect size, std::function<void(BView*)> paint)
	{
		auto* window = new BWindow(size, title, B_TITLED_WINDOW, 0);
		Locked(window, [&] {
			window->AddChild(new Canvas(window->Bounds(), paint));
			window->Show();
		});
		WaitIdle();
		return window;
	}

	// Draws an open window again; the frame it presented.
	desktop::VirtualDesktop::Frame Redraw(BWindow* window)
	{
		Locked(window, [&] { window->ChildAt(0)->Invalidate(); });
		WaitIdle();
		return Native(window).last;
	}

	// Shows a window of `size` whose one view paints with `paint`; the last frame.
	desktop::VirtualDesktop::Frame Render(BRect size, std::function<void(BView*)> paint)
	{
		BWindow* window = Open("canvas", size, paint);
		desktop::VirtualDesktop::Frame frame = Native(window).last;
		QuitWindow(window);
		return frame;
	}
};

// 4 x 4 opaque red, alpha 128 straight.
BBitmap* HalfRed()
{
	auto* bitmap = new BBitmap(BRect(0, 0, 3, 3), B_RGBA32);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 i = 0; i < 16; i++) {
		uint8* p = bits + i * 4;
		p[0] = 0; p[1] = 0; p[2] = 255; p[3] = 128;
	}
	return bitmap;
}

const rgb_color kRed = {255, 0, 0, 255};
const rgb_color kBlue = {0, 0, 255, 255};

uint32 Argb32(rgb_color opaque)
{
	return 0xff000000u | uint32(opaque.red) << 16 | uint32(opaque.green) << 8 | opaque.blue;
}

// One pixel of `colour` as `space` holds it.
std::vector<uint8> PixelBytes(color_space space, rgb_color colour)
{
	if (space == B_CMAP8)
		return {index_for_color(colour)};
	return {colour.blue, colour.green, colour.red, colour.alpha};
}

// 4 x 4 of `colour`.
std::unique_ptr<BBitmap> Solid(color_space space, rgb_color colour)
{
	auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, 3, 3), space);
	std::vector<uint8> pixel = PixelBytes(space, colour);
	uint8* bits = static_cast<uint8*>(bitmap->Bits());
	for (int32 y = 0; y < 4; y++) {
		for (int32 x = 0; x < 4; x++)
			std::memcpy(bits + y * bitmap->BytesPerRow() + x * pixel.size(), pixel.data(),
				pixel.size());
	}
	return bitmap;
}

// Draws `*bitmap` unscaled at (2, 2).
std::function<void(BView*)> DrawAt22(std::unique_ptr<BBitmap>* bitmap)
{
	return [bitmap](BView* view) {
		view->MovePenTo(BPoint(2, 2));
		view->DrawBitmap(bitmap->get());
	};
}

}  // namespace

// The icon road of the dock: a bitmap scaled into a rectangle with
// fractional edges, blended over what is there.
TEST_F(DrawingTest, ScaledAlphaBitmapIntoAFractionalRectangle)
{
	std::unique_ptr<BBitmap> bitmap(HalfRed());
	// 10.5 .. 29.25 inclusive: 19.75 pixels wide, from x 10.5 to 30.25.
	BRect dest(10.5f, 10.5f, 29.25f, 29.25f);
	auto frame = Render(BRect(0, 0, 39, 39), [&](BView* view) {
		view->SetDrawingMode(B_OP_ALPHA);
		view->DrawBitmap(bitmap.get(), dest);
	});
	ASSERT_EQ(frame.width, 40);
	Argb blended = {255, 255, 127, 127};   // half red over white
	Argb white = {255, 255, 255, 255};
	for (int32 y : {11, 20, 29}) {
		for (int32 x : {11, 20, 29}) {
			SCOPED_TRACE(testing::Message() << x << "," << y);
			EXPECT_TRUE(Near(Split(frame.Pixel(x, y)), blended, 3));
		}
	}
	for (auto [x, y] : {std::pair{9, 20}, {31, 20}, {20, 9}, {20, 31}, {0, 0}, {39, 39}}) {
		SCOPED_TRACE(testing::Message() << x << "," << y);
		EXPECT_TRUE(Near(Split(frame.Pixel(x, y)), white, 0));
	}
	// Edge pixels are covered in part: between white and the blend.
	for (auto [x, y] : {std::pair{10, 20}, {30, 20}, {20, 10}, {20, 30}}) {
		SCOPED_TRACE(testing::Message() << x << "," << y);
		Argb edge = Split(frame.Pixel(x, y));
		EXPECT_EQ(edge.r, 255);
		EXPECT_GT(edge.g, blended.g + 5);
		EXPECT_LT(edge.g, 255 - 5);
	}
	// The part covered decides how much: half at x 10, a quarter at x 30.
	EXPECT_GT(Split(frame.Pixel(30, 20)).g, Split(frame.Pixel(10, 20)).g);
}

// Indexed icons: the transparent index shows what is beneath, in B_OP_ALPHA,
// unscaled at the pen or scaled.
TEST_F(DrawingTest, IndexedBitmapTransparentIndexShowsThrough)
{
	BBitmap icon(BRect(0, 0, 1, 1), B_CMAP8);
	uint8* bits = static_cast<uint8*>(icon.Bits());
	uint8 blue = index_for_color({0, 0, 255, 255});
	bits[0] = blue;   // (0, 0); the other three stay transparent
	auto frame = Render(BRect(0, 0, 39, 39), [&](BView* view) {
		view->SetDrawingMode(B_OP_ALPHA);
		view->MovePenTo(BPoint(2, 2));
		view->DrawBitmap(&icon);
		view->DrawBitmap(&icon, BRect(20, 20, 39, 39));
	});
	EXPECT_EQ(frame.Pixel(2, 2), 0xff0000ffu);
	EXPECT_EQ(frame.Pixel(3, 2), 0xffffffffu);
	EXPECT_EQ(frame.Pixel(2, 3), 0xffffffffu);
	EXPECT_TRUE(Near(Split(frame.Pixel(24, 24)), {255, 0, 0, 255}, 2));
	EXPECT_TRUE(Near(Split(frame.Pixel(35, 35)), {255, 255, 255, 255}, 2));
	EXPECT_TRUE(Near(Split(frame.Pixel(35, 24)), {255, 255, 255, 255}, 2));
}

// The dock hands StringWidth's result to the popup's width: the text a
// string view draws must span that many pixels, no more, hardly less.
TEST_F(DrawingTest, TextIsDrawnAsWideAsItMeasures)
{
	const char* texts[] = {"Terminal", "W", "MMMMMMMMMMMMMMMMMMMM", "<b>x</b>",
		"Tracker - /boot/home", "\xc3\xa9t\xc3\xa9"};
	BFont font;
	EXPECT_GT(font.Size(), 0);
	// Plain text, never markup: the tags count as characters.
	EXPECT_GT(font.StringWidth("<b>x</b>"), 3 * font.StringWidth("x"));
	EXPECT_EQ(font.StringWidth(""), 0);
	EXPECT_EQ(font.StringWidth("Terminal", 4), font.StringWidth("Term"));
	for (const char* text : texts) {
		SCOPED_TRACE(text);
		float width = font.StringWidth(text);
		auto* window = new BWindow(BRect(0, 0, 399, 29), text, B_TITLED_WINDOW, 0);
		auto* view = new BStringView(BRect(0, 0, 399, 29), "text", text);
		Locked(window, [&] {
			view->SetViewColor(255, 255, 255);
			view->SetHighColor(0, 0, 0);
			window->AddChild(view);
			window->Show();
		});
		WaitIdle();
		desktop::VirtualDesktop::NativeWindow native;
		ASSERT_TRUE(virt->FindWindow(text, &native));
		int32 left = native.last.width, right = -1;
		for (int32 y = 0; y < native.last.height; y++) {
			for (int32 x = 0; x < native.last.width; x++) {
				if (native.last.Pixel(x, y) != 0xffffffffu) {
					left = std::min(left, x);
					right = std::max(right, x);
				}
			}
		}
		ASSERT_GE(right, left) << "nothing drawn";
		float drawn = float(right - left + 1);
		// Ink fills the measured box but for the side bearings, and spills
		// over it by no more than a pixel of anti-aliasing on each side.
		EXPECT_LE(drawn, width + 2.0f);
		EXPECT_GE(drawn, width - 3.0f);
		QuitWindow(window);
	}
}

TEST_F(DrawingTest, StringViewDrawsInItsHighColour)
{
	auto* window = new BWindow(BRect(0, 0, 99, 29), "colour", B_TITLED_WINDOW, 0);
	auto* view = new BStringView(BRect(0, 0, 99, 29), "text", "HHHH");
	Locked(window, [&] {
		view->SetViewColor(255, 255, 255);
		view->SetHighColor(255, 0, 0);
		window->AddChild(view);
		window->Show();
	});
	WaitIdle();
	desktop::VirtualDesktop::NativeWindow native;
	ASSERT_TRUE(virt->FindWindow("colour", &native));
	int32 reddest = 255;
	for (int32 y = 0; y < native.last.height; y++) {
		for (int32 x = 0; x < native.last.width; x++) {
			Argb p = Split(native.last.Pixel(x, y));
			EXPECT_EQ(p.r, 255) << x << "," << y;   // only red ink on white
			EXPECT_EQ(p.g, p.b);
			reddest = std::min(reddest, p.g);
		}
	}
	EXPECT_LT(reddest, 40);   // the stems of H are solid
}

// Drawing keeps what it made of a bitmap's pixels; each way of changing them
// shows at the next draw, and so does changing them back. Only the last
// pixel changes: a check of part of the pixels would miss it.
TEST_F(DrawingTest, ChangedPixelsShowAtTheNextDraw)
{
	enum Change { kBitsAgain, kKeptPointer, kSetBits, kSetBitsFromRgba32 };
	const char* names[] = {"written through Bits() called again",
		"written through a pointer kept from before the first draw",
		"SetBits in the bitmap's own space", "SetBits converting B_RGBA32"};
	struct Space { color_space space; const char* name; } spaces[] = {
		{B_RGBA32, "B_RGBA32"}, {B_RGB32, "B_RGB32"}, {B_CMAP8, "B_CMAP8"}};
	int n = 0;
	// Plain locals, not a structured binding: clang 14 cannot capture one
	// in the lambda below.
	for (const Space& entry : spaces) {
		color_space space = entry.space;
		const char* spaceName = entry.name;
		for (Change change : {kBitsAgain, kKeptPointer, kSetBits, kSetBitsFromRgba32}) {
			if (space == B_RGBA32 && change == kSetBitsFromRgba32)
				continue;   // no conversion: the same as kSetBits
			SCOPED_TRACE(testing::Message() << spaceName << ", " << names[change]);
			std::unique_ptr<BBitmap> bitmap = Solid(space, kRed);
			uint8* kept = static_cast<uint8*>(bitmap->Bits());
			int32 last = 3 * bitmap->BytesPerRow()
				+ 3 * int32(PixelBytes(space, kRed).size());
			auto repaint = [&](rgb_color colour) {
				std::vector<uint8> own = PixelBytes(space, colour);
				std::vector<uint8> rgba = PixelBytes(B_RGBA32, colour);
				switch (change) {
					case kBitsAgain:
						std::memcpy(static_cast<uint8*>(bitmap->Bits()) + last, own.data(),
							own.size());
						break;
					case kKeptPointer:
						std::memcpy(kept + last, own.data(), own.size());
						break;
					case kSetBits:
						bitmap->SetBits(own.data(), int32(own.size()), last, space);
						break;
					case kSetBitsFromRgba32:
						bitmap->SetBits(rgba.data(), int32(rgba.size()), last, B_RGBA32);
						break;
				}
			};
			std::string title = "changes " + std::to_string(n++);
			BWindow* window = Open(title.c_str(), BRect(0, 0, 9, 9), DrawAt22(&bitmap));
			EXPECT_EQ(Native(window).last.Pixel(5, 5), Argb32(kRed));
			for (rgb_color colour : {kBlue, kRed}) {
				// As the dock would: a bitmap a window draws changes under its lock.
				Locked(window, [&] { repaint(colour); });
				desktop::VirtualDesktop::Frame frame = Redraw(window);
				EXPECT_EQ(frame.Pixel(5, 5), Argb32(colour));
				EXPECT_EQ(frame.Pixel(2, 2), Argb32(kRed));
			}
			QuitWindow(window);
		}
	}
}

// One bitmap drawn in both modes, either way round, in one frame: what was
// made for one mode is not drawn for the other.
TEST_F(DrawingTest, OneBitmapInBothModesInOneFrame)
{
	std::unique_ptr<BBitmap> bitmap(HalfRed());
	auto frame = Render(BRect(0, 0, 29, 9), [&](BView* view) {
		const drawing_mode modes[] = {B_OP_ALPHA, B_OP_COPY, B_OP_ALPHA};
		for (int32 i = 0; i < 3; i++) {
			view->SetDrawingMode(modes[i]);
			view->DrawBitmap(bitmap.get(), BPoint(2 + 10 * i, 2));
		}
	});
	Argb blended = {255, 255, 127, 127};   // half red over white
	EXPECT_TRUE(Near(Split(frame.Pixel(3, 3)), blended, 1));
	EXPECT_EQ(frame.Pixel(13, 3), Argb32(kRed));   // B_OP_COPY ignores the alpha
	EXPECT_TRUE(Near(Split(frame.Pixel(23, 3)), blended, 1));
}

// A bitmap deleted and a new one made, quite likely at the same address:
// the new one's pixels are drawn, not what was kept for the old one.
TEST_F(DrawingTest, ANewBitmapInAnOldOnesPlaceShowsItsOwnPixels)
{
	std::unique_ptr<BBitmap> bitmap = Solid(B_RGBA32, kRed);
	BWindow* window = Open("replaced", BRect(0, 0, 9, 9), DrawAt22(&bitmap));
	EXPECT_EQ(Native(window).last.Pixel(3, 3), Argb32(kRed));
	Locked(window, [&] {
		bitmap.reset();
		bitmap = Solid(B_RGBA32, kBlue);
	});
	EXPECT_EQ(Redraw(window).Pixel(3, 3), Argb32(kBlue));
	QuitWindow(window);
}

// Each window draws on its own thread: a bitmap two windows show is drawn
// by both at once, and changed now and then under both their locks.
TEST_F(DrawingTest, ABitmapSharedByTwoWindows)
{
	std::unique_ptr<BBitmap> bitmap = Solid(B_CMAP8, kRed);
	BWindow* windows[] = {Open("shared a", BRect(0, 0, 9, 9), DrawAt22(&bitmap)),
		Open("shared b", BRect(0, 0, 9, 9), DrawAt22(&bitmap))};
	rgb_color now = kRed;
	for (int32 round = 0; round < 20; round++) {
		if (round % 5 == 4) {
			now = now == kRed ? kBlue : kRed;
			Locked(windows[0], [&] {
				Locked(windows[1], [&] {
					std::memset(bitmap->Bits(), index_for_color(now), bitmap->BitsLength());
				});
			});
		}
		for (BWindow* window : windows)
			Locked(window, [&] { window->ChildAt(0)->Invalidate(); });
	}
	WaitIdle();
	for (BWindow* window : windows) {
		SCOPED_TRACE(window->Title());
		EXPECT_EQ(Native(window).last.Pixel(3, 3), Argb32(now));
		QuitWindow(window);
	}
}

// A dock keeps the icons of applications that have quit, drawn no more: what
// drawing made of them is given back, while a bitmap drawn on every render
// keeps it; one drawn again afterwards shows its pixels as before.
TEST_F(DrawingTest, ABitmapNoLongerDrawnGivesBackWhatDrawingMadeOfIt)
{
	std::unique_ptr<BBitmap> kept = Solid(B_CMAP8, kRed);
	std::unique_ptr<BBitmap> steady = Solid(B_RGBA32, kBlue);
	bool drawKept = true;
	BWindow* window = Open("idle bitmaps", BRect(0, 0, 19, 9), [&](BView* view) {
		if (drawKept)
			view->DrawBitmap(kept.get(), BPoint(2, 2));
		view->DrawBitmap(steady.get(), BPoint(12, 2));
	});
	EXPECT_EQ(Native(window).last.Pixel(3, 3), Argb32(kRed));
	EXPECT_TRUE(kit::BitmapCache::Holds(kept.get()));
	Locked(window, [&] { drawKept = false; });
	for (uint64 i = 0; i <= kit::BitmapCache::kIdleRenders; i++)
		Redraw(window);
	EXPECT_FALSE(kit::BitmapCache::Holds(kept.get()));
	EXPECT_TRUE(kit::BitmapCache::Holds(steady.get()));
	Locked(window, [&] { drawKept = true; });
	desktop::VirtualDesktop::Frame frame = Redraw(window);
	EXPECT_EQ(frame.Pixel(3, 3), Argb32(kRed));
	EXPECT_EQ(frame.Pixel(13, 3), Argb32(kBlue));
	EXPECT_TRUE(kit::BitmapCache::Holds(kept.get()));
	QuitWindow(window);
}

// What a view draws stays inside it, and so do its children, also a child
// reaching past it and a child whose Draw fills far beyond its own bounds.
TEST_F(DrawingTest, DrawingAndChildrenStayInsideTheView)
{
	auto* window = new BWindow(BRect(0, 0, 39, 39), "clipped", B_TITLED_WINDOW, 0);
	auto fillAround = [](rgb_color colour) {
		return [colour](BView* view) {
			view->SetHighColor(colour);
			view->FillRect(BRect(-100, -100, 100, 100));
		};
	};
	Locked(window, [&] {
		auto* back = new Canvas(window->Bounds(), [](BView*) {});
		auto* parent = new Canvas(BRect(10, 10, 29, 29), fillAround(kRed));
		auto* past = new Canvas(BRect(15, -5, 30, 5), [](BView*) {});   // beyond top and right
		past->SetViewColor(0, 255, 0);
		auto* spill = new Canvas(BRect(2, 14, 6, 17), fillAround({0, 0, 0, 255}));
		spill->SetViewColor(B_TRANSPARENT_COLOR);
		parent->AddChild(past);
		parent->AddChild(spill);
		back->AddChild(parent);
		window->AddChild(back);
		window->Show();
	});
	WaitIdle();
	desktop::VirtualDesktop::Frame frame = Native(window).last;
	struct Case { int32 x, y; uint32 pixel; } cases[] = {
		{5, 5, 0xffffffffu}, {9, 20, 0xffffffffu}, {30, 20, 0xffffffffu},   // outside
		{12, 12, 0xffff0000u}, {29, 29, 0xffff0000u},                      // the parent's fill
		{27, 12, 0xff00ff00u}, {25, 15, 0xff00ff00u},                      // the child inside
		{27, 7, 0xffffffffu}, {31, 12, 0xffffffffu},                        // the child past it
		{12, 24, 0xff000000u}, {16, 27, 0xff000000u},                       // the spilling child
		{11, 25, 0xffff0000u}, {17, 25, 0xffff0000u}, {14, 23, 0xffff0000u}, {14, 28, 0xffff0000u},
	};
	for (const Case& c : cases)
		EXPECT_EQ(frame.Pixel(c.x, c.y), c.pixel) << c.x << "," << c.y;
	QuitWindow(window);
}
