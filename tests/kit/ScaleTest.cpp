// The kit on a HiDPI desktop: its windows lay out in the kit's pixels and
// come out `scale` times as large on screen (frames, buffers, drawing), the
// pointer and the screen come back in the kit's pixels, and icons keep the
// desktop's larger image to draw sharp.
#include "Bitmap.h"
#include "KitFixture.h"
#include "Node.h"
#include "NodeInfo.h"
#include "Screen.h"
#include "interface/PixelScale.h"

#include <functional>
#include <memory>
#include <vector>

namespace {

using kittest::AppTest;
using kittest::Locked;
using kittest::QuitWindow;
using kittest::Shared;
using kittest::WaitIdle;

TEST(PixelScale, FramesGoOutAsTheWholeKitPixelsTheyCoverAndComeBackFloored)
{
	struct Case {
		BRect kit;
		int32 scale;
		BRect screen;
	} out[] = {
		{BRect(100, 200, 199, 249), 2, BRect(200, 400, 399, 499)},
		{BRect(100, 200, 199, 249), 3, BRect(300, 600, 599, 749)},
		{BRect(487.5f, 707, 536.5f, 767), 2, BRect(974, 1414, 1073, 1535)},   // as X places it at 1
		{BRect(10.5f, 0, 29.75f, 9), 2, BRect(20, 0, 59, 19)},
		{BRect(512, 768, 511.5f, 700), 2, BRect(1024, 1536, 1025, 1537)},     // inverted: one pixel
		{BRect(-0.5f, -3, 9, 9), 2, BRect(0, -6, 19, 19)},   // left toward zero, 10 x 13
		{BRect(10.5f, 0, 29.75f, 9), 1, BRect(10.5f, 0, 29.75f, 9)},         // 1: untouched
	};
	for (const Case& c : out)
		EXPECT_EQ(kit::ToScreenPixels(c.kit, c.scale), c.screen) << c.scale;

	struct Back {
		BRect screen;
		int32 scale;
		BRect kit;
	} in[] = {
		{BRect(0, 0, 2047, 1535), 2, BRect(0, 0, 1023, 767)},
		{BRect(0, 0, 3839, 2159), 3, BRect(0, 0, 1279, 719)},
		{BRect(1920, 0, 3839, 2159), 2, BRect(960, 0, 1919, 1079)},
		{BRect(0, 0, 1000, 600), 2, BRect(0, 0, 499, 299)},   // an odd edge: whole pixels only
		{BRect(-1, -1, 0, 0), 2, BRect(-1, -1, -1, -1)},
	};
	for (const Back& c : in)
		EXPECT_EQ(kit::FromScreenPixels(c.screen, c.scale), c.kit) << c.scale;
	EXPECT_EQ(kit::FromScreenPixels(BPoint(1535, 3), 2), BPoint(767, 1));
	EXPECT_EQ(kit::FromScreenPixels(BPoint(-1, -2), 2), BPoint(-1, -1));
	EXPECT_EQ(kit::FromScreenPixels(BPoint(0.5f, 7), 1), BPoint(0.5f, 7));
}

// A desktop that says something no screen is gets scale 1.
TEST(PixelScale, JunkScalesFromTheDesktopMeanOne)
{
	desktop::VirtualDesktop virt;
	for (int32 junk : {0, -1, -2147483647 - 1, 9, 1 << 30}) {
		virt.SetScale(junk);
		EXPECT_EQ(kit::DesktopScale(&virt), 1) << junk;
	}
	virt.SetScale(3);
	EXPECT_EQ(kit::DesktopScale(&virt), 3);
	EXPECT_EQ(kit::DesktopScale(nullptr), 1);
}

// A view that paints `paint` and records where the pointer was seen.
class Probe : public BView {
public:
	Probe(BRect frame, std::function<void(BView*)> paint)
		: BView(frame, "probe", B_FOLLOW_ALL_SIDES, B_WILL_DRAW), paint(std::move(paint))
	{
		SetViewColor(255, 255, 255);
	}
	void Draw(BRect) override { paint(this); }
	void MouseMoved(BPoint where, uint32 transit, const BMessage*) override
	{
		points.Add(where);
	}
	void MouseDown(BPoint where) override { downs.Add(where); }
	std::function<void(BView*)> paint;
	Shared<BPoint> points;
	Shared<BPoint> downs;
};

// A desktop of scale 2. A window takes the desktop's scale when it is made,
// so a test may draw the same thing at 1 for comparison.
class ScaledTest : public AppTest {
protected:
	ScaledTest() { scale = 2; }

	BWindow* Open(BRect frame, std::function<void(BView*)> paint, Probe** probe = nullptr)
	{
		auto* window = new BWindow(frame, "scaled", B_TITLED_WINDOW, 0);
		auto* view = new Probe(BRect(0, 0, frame.Width(), frame.Height()), paint);
		Locked(window, [&] {
			window->AddChild(view);
			window->Show();
		});
		WaitIdle();
		if (probe != nullptr)
			*probe = view;
		return window;
	}
	// The frame a window of `frame` presents at `s`.
	desktop::VirtualDesktop::Frame At(int32 s, BRect frame, std::function<void(BView*)> paint)
	{
		virt->SetScale(s);
		BWindow* window = Open(frame, paint);
		desktop::VirtualDesktop::Frame last = Native(window).last;
		QuitWindow(window);
		virt->SetScale(2);
		return last;
	}
};

void Shapes(BView* view)
{
	view->SetHighColor(255, 0, 0);
	view->FillRect(BRect(1, 1, 2, 2));
	view->SetHighColor(0, 0, 255);
	view->StrokeRect(BRect(4, 0, 9, 5));
	view->SetHighColor(0, 128, 0);
	view->FillRect(BRect(0.5f, 6, 3.5f, 7));
}

TEST_F(ScaledTest, WindowsAreScaleTimesAsLargeAndDrawEveryPixelDoubled)
{
	BWindow* window = Open(BRect(10, 20, 21, 29), Shapes);
	auto native = Native(window);
	EXPECT_EQ(native.frame, BRect(20, 40, 43, 59));
	EXPECT_EQ(native.last.frame, BRect(20, 40, 43, 59));
	EXPECT_EQ(native.last.width, 24);
	EXPECT_EQ(native.last.height, 20);
	Locked(window, [&] {
		EXPECT_EQ(window->Frame(), BRect(10, 20, 21, 29));   // the kit's own pixels
		window->MoveTo(100, 200);
		window->ResizeTo(5.5f, 3);
	});
	WaitIdle();
	native = Native(window);
	EXPECT_EQ(native.frame, BRect(200, 400, 211, 407));
	EXPECT_EQ(native.last.width, 12);
	EXPECT_EQ(native.last.height, 8);
	QuitWindow(window);

	// Fills and lines on whole pixels: each pixel at 2 is its pixel at 1, doubled.
	desktop::VirtualDesktop::Frame one = At(1, BRect(10, 20, 21, 29), Shapes);
	desktop::VirtualDesktop::Frame two = At(2, BRect(10, 20, 21, 29), Shapes);
	ASSERT_EQ(one.width, 12);
	ASSERT_EQ(two.width, 24);
	ASSERT_EQ(two.height, 20);
	EXPECT_EQ(one.Pixel(1, 1), 0xffff0000u);
	for (int32 y = 0; y < 20; y++)
		for (int32 x = 0; x < 24; x++) {
			if (y / 2 == 6 || y / 2 == 7)
				continue;   // the fractional fill: its edges blend at each resolution
			ASSERT_EQ(two.Pixel(x, y), one.Pixel(x / 2, y / 2)) << x << "," << y;
		}
	// The fractional fill, kit x 0.5 to 4.5: half a kit pixel is one screen
	// pixel, so at 2 its edges are whole and sharp.
	EXPECT_EQ(two.Pixel(1, 12), 0xff008000u);
	EXPECT_EQ(two.Pixel(8, 15), 0xff008000u);
	EXPECT_EQ(two.Pixel(0, 12), 0xffffffffu);
	EXPECT_EQ(two.Pixel(9, 12), 0xffffffffu);
}

TEST_F(ScaledTest, PointerAndScreenComeBackInTheKitsPixels)
{
	virt->SetMainScreen(BRect(0, 0, 2047, 1535));
	EXPECT_EQ(BScreen().Frame(), BRect(0, 0, 1023, 767));
	Probe* probe = nullptr;
	BWindow* window = Open(BRect(100, 200, 149, 229), [](BView*) {}, &probe);
	virt->MovePointer(251, 461);   // kit (125, 230): one row below the window
	virt->MovePointer(251, 459);   // kit (125, 229): its last row
	virt->PressButton();
	virt->ReleaseButton();
	WaitIdle();
	std::vector<BPoint> points = probe->points.Get();
	ASSERT_FALSE(points.empty());
	EXPECT_EQ(points.back(), BPoint(25, 29));
	std::vector<BPoint> downs = probe->downs.Get();
	ASSERT_EQ(downs.size(), 1u);
	EXPECT_EQ(downs[0], BPoint(25, 29));
	QuitWindow(window);
}

// A 64-pixel icon of one-pixel stripes: red columns at even x, blue at odd.
desktop::Icon Stripes(int32 size)
{
	desktop::Icon icon;
	icon.width = icon.height = size;
	for (int32 y = 0; y < size; y++)
		for (int32 x = 0; x < size; x++)
			icon.pixels.push_back(x % 2 == 0 ? 0xffff0000u : 0xff0000ffu);
	return icon;
}

std::unique_ptr<BBitmap> TrackerIcon(desktop::VirtualDesktop* virt, const desktop::Icon& icon)
{
	desktop::VirtualDesktop::App app;
	app.team = 40;
	app.leafName = "Striped";
	app.signature = "application/x-striped";
	app.icon = icon;
	virt->AddApp(app);
	desktop::AppRecord record;
	EXPECT_TRUE(virt->GetApp(40, &record));
	BNode node(&record.ref);
	BNodeInfo info(&node);
	auto bitmap = std::make_unique<BBitmap>(BRect(0, 0, 31, 31), B_RGBA32);
	EXPECT_EQ(info.GetTrackerIcon(bitmap.get(), B_LARGE_ICON), B_OK);
	return bitmap;
}

TEST_F(ScaledTest, AnIconIsDrawnFromTheDesktopsLargerImage)
{
	std::unique_ptr<BBitmap> icon = TrackerIcon(virt, Stripes(64));
	// The bitmap itself holds the 32-pixel icon: every other column, all red.
	const uint8* bits = static_cast<const uint8*>(icon->Bits());
	EXPECT_EQ(bits[4 + 2], 255);
	EXPECT_EQ(bits[4 + 0], 0);
	BBitmap* drawn = icon.get();
	BWindow* window = Open(BRect(0, 0, 31, 31), [&](BView* v) {
		v->DrawBitmap(drawn, BRect(0, 0, 31, 31));
	});
	auto native = Native(window);
	ASSERT_EQ(native.last.width, 64);
	for (int32 x = 0; x < 64; x++)
		ASSERT_EQ(native.last.Pixel(x, 10), x % 2 == 0 ? 0xffff0000u : 0xff0000ffu) << x;

	// Pixels changed under it: the larger image no longer stands for them.
	Locked(window, [&] {
		std::vector<uint8> green(32 * 32 * 4);
		for (size_t i = 0; i < green.size(); i += 4) {
			green[i + 1] = 255;
			green[i + 3] = 255;
		}
		icon->SetBits(green.data(), int32(green.size()), 0, B_RGBA32);
		window->ChildAt(0)->Invalidate();
	});
	WaitIdle();
	native = Native(window);
	for (int32 x = 0; x < 64; x++)
		ASSERT_EQ(native.last.Pixel(x, 10), 0xff00ff00u) << x;
	QuitWindow(window);
}

// An icon the desktop has only at 32 pixels gets nothing extra: it is drawn
// doubled, as at scale 1.
TEST_F(ScaledTest, AnIconWithNoLargerImageIsDrawnDoubled)
{
	std::unique_ptr<BBitmap> icon = TrackerIcon(virt, Stripes(32));
	BBitmap* drawn = icon.get();
	BWindow* window = Open(BRect(0, 0, 31, 31), [&](BView* v) { v->DrawBitmap(drawn); });
	auto native = Native(window);
	ASSERT_EQ(native.last.width, 64);
	for (int32 x = 0; x < 64; x++)
		ASSERT_EQ(native.last.Pixel(x, 10), (x / 2) % 2 == 0 ? 0xffff0000u : 0xff0000ffu) << x;
	QuitWindow(window);
}

// Text is drawn through the scaled context: about twice as high in pixels.
int32 InkHeight(const desktop::VirtualDesktop::Frame& frame)
{
	int32 top = -1, bottom = -1;
	for (int32 y = 0; y < frame.height; y++)
		for (int32 x = 0; x < frame.width; x++)
			if ((frame.Pixel(x, y) & 0xff) < 0x80) {
				if (top < 0)
					top = y;
				bottom = y;
			}
	return top < 0 ? 0 : bottom - top + 1;
}

TEST_F(ScaledTest, TextIsDrawnAtTheScaledSize)
{
	auto text = [](BView* v) {
		v->SetHighColor(0, 0, 0);
		v->DrawString("Hxg", BPoint(2, 14));
	};
	int32 one = InkHeight(At(1, BRect(0, 0, 39, 19), text));
	int32 two = InkHeight(At(2, BRect(0, 0, 39, 19), text));
	ASSERT_GT(one, 6);
	EXPECT_GE(two, 2 * one - 2);
	EXPECT_LE(two, 2 * one + 2);
}

}  // namespace
