// Drawing, checked on the real pixels a window hands the virtual desktop:
// bitmaps in B_OP_ALPHA, scaled into fractional rectangles, and text drawn
// exactly as wide as BFont measures it.
#include "Bitmap.h"
#include "Font.h"
#include "KitFixture.h"
#include "StringView.h"

#include <cstring>
#include <functional>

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
	// Shows a window of `size` whose one view paints with `paint`; the last frame.
	desktop::VirtualDesktop::Frame Render(BRect size, std::function<void(BView*)> paint)
	{
		auto* window = new BWindow(size, "canvas", B_TITLED_WINDOW, 0);
		Locked(window, [&] {
			window->AddChild(new Canvas(window->Bounds(), paint));
			window->Show();
		});
		WaitIdle();
		desktop::VirtualDesktop::NativeWindow native;
		EXPECT_TRUE(virt->FindWindow("canvas", &native));
		QuitWindow(window);
		return native.last;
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
