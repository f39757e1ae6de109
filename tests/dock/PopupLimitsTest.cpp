// The popup on the main screen whatever it lists: names cut with an ellipsis
// at a third of the screen's width, kept inside the screen's edges, and as
// many rows as fit above the bar with a last one saying how many more.
#include "DockFixture.h"

#include <Font.h>
#include <StringView.h>

#include <cmath>

namespace {

constexpr team_id kA = 10;

class PopupLimits : public DockTest {
protected:
	// One application with `windows`, its icon pointed at.
	void OpenWith(BRect screen, const std::vector<VirtualDesktop::Window>& windows,
		int apps = 1)
	{
		vd->SetMainScreen(screen);
		for (int i = 0; i < apps; i++)
			vd->AddApp(MakeApp(kA + i, ("App" + std::to_string(i)).c_str(), kRed));
		vd->SetWindows(kA + apps - 1, windows);
		StartDock();
		BRect bar = DockWindowState().frame;
		Move(bar.right - 5 - 19.5f, bar.top + 5 + 19.5f);
	}

	static std::vector<VirtualDesktop::Window> Numbered(int count)
	{
		std::vector<VirtualDesktop::Window> windows;
		for (int i = 0; i < count; i++)
			windows.push_back(
				{1000 + i, WindowKind::kNormal, 0, false, "Window " + std::to_string(i)});
		return windows;
	}

	// The rows' texts, top to bottom.
	std::vector<std::string> Rows()
	{
		std::vector<std::string> texts;
		BWindow* popup = DockAppTestAccess::Popup();
		popup->LockLooper();
		if (popup->CountChildren() > 0) {
			BView* pane = popup->ChildAt(0);
			for (int32 i = 0; i < pane->CountChildren(); i++)
				texts.push_back(static_cast<BStringView*>(pane->ChildAt(i))->Text());
		}
		popup->UnlockLooper();
		return texts;
	}

	// The rightmost column of the popup's last frame with dark (text) pixels.
	int32 RightmostText()
	{
		VirtualDesktop::Frame pixels = PopupPixels();
		int32 rightmost = -1;
		for (int32 y = 0; y < pixels.height; y++)
			for (int32 x = 0; x < pixels.width; x++)
				if (IsDark(pixels.Pixel(x, y)))
					rightmost = std::max(rightmost, x);
		return rightmost;
	}
};

TEST_F(PopupLimits, ALongTitleIsCutAtAThirdOfTheScreen)
{
	// The reported case: 216 characters on a 1600 pixel screen.
	std::string title(216, 'w');
	OpenWith(BRect(0, 0, 1599, 899), {{1, WindowKind::kNormal, 0, false, title}});
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	ASSERT_TRUE(popup.shown);
	EXPECT_EQ(popup.frame.Width(), 533) << popup.frame;
	EXPECT_GE(popup.frame.left, 0);
	EXPECT_LE(popup.frame.right, 1599);
	// The text ends within the row, clear of its right inset: an ellipsis, not
	// a clipped letter.
	int32 right = RightmostText();
	EXPECT_GT(right, 400);
	EXPECT_LE(right, 533 - 5 + 1);
	EXPECT_EQ(Rows(), std::vector<std::string>{title});
}

TEST_F(PopupLimits, NamesThatFitAreLaidOutAsBefore)
{
	OpenWith(BRect(0, 0, 1599, 899), {{1, WindowKind::kNormal, 0, false, "Mail"},
		{2, WindowKind::kNormal, 0, false, "Inbox"}});
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	float width = BFont().StringWidth("Inbox") + 10;
	float left = std::trunc(799.5f - 24 + 5);
	EXPECT_EQ(popup.frame, BRect(left, 842 - 40, left + width, 842)) << popup.frame;
}

TEST_F(PopupLimits, APopupNearTheRightEdgeIsPulledBackOntoTheScreen)
{
	// A full row on 1024: the last icon starts at 960.5; a 300 pixel name would
	// end past 1023.
	std::string title = "A name of some length that runs on and on";
	OpenWith(BRect(0, 0, 1023, 767), {{1, WindowKind::kNormal, 0, false, title}}, 25);
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	ASSERT_TRUE(popup.shown);
	float width = BFont().StringWidth(title.c_str()) + 10;
	ASSERT_LT(width, 341);
	EXPECT_EQ(popup.frame, BRect(1023 - width, 690, 1023, 710)) << popup.frame;
}

struct ManyCase {
	const char* name;
	int windows;
	size_t rows;           // rows shown, the last one counting the rest
	const char* last;      // the last row's text
};

void PrintTo(const ManyCase& c, std::ostream* out)
{
	*out << c.name;
}

class PopupMany : public PopupLimits, public ::testing::WithParamInterface<ManyCase> {
};

TEST_P(PopupMany, ShowsWhatFitsAboveTheBarAndCountsTheRest)
{
	const ManyCase& c = GetParam();
	// 768 high: the popup's bottom at 710 leaves room for 35 rows of 20.
	OpenWith(BRect(0, 0, 1023, 767), Numbered(c.windows));
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	ASSERT_TRUE(popup.shown);
	EXPECT_EQ(popup.frame.bottom, 710);
	EXPECT_EQ(popup.frame.top, 710 - 20 * float(c.rows)) << popup.frame;
	EXPECT_GE(popup.frame.top, 0);
	std::vector<std::string> rows = Rows();
	ASSERT_EQ(rows.size(), c.rows);
	EXPECT_EQ(rows.front(), "Window 0");
	EXPECT_EQ(rows.back(), c.last);
	// The popup is sized once, not once per row.
	EXPECT_LE(PopupEvents(VirtualDesktop::Event::kFrame).size(), 3u);
}

INSTANTIATE_TEST_SUITE_P(Counts, PopupMany, ::testing::Values(
	ManyCase{"thirty_five_all_fit", 35, 35, "Window 34"},
	ManyCase{"thirty_six", 36, 35, "and 2 more"},
	ManyCase{"three_thousand", 3000, 35, "and 2966 more"}),
	[](const ::testing::TestParamInfo<ManyCase>& info) { return info.param.name; });

TEST_F(PopupLimits, TheCountingRowIsNoWindow)
{
	OpenWith(BRect(0, 0, 1023, 767), Numbered(40));
	VirtualDesktop::NativeWindow popup = PopupWindowState();
	// Up into the popup and onto its last row, then a click: nothing is
	// brought to the front and the bar stays.
	BRect bar = DockWindowState().frame;
	float x = bar.left + 5 + 19.5f;
	Move(x, popup.frame.bottom - 1);
	Move(x, popup.frame.bottom - 10);
	Click();
	EXPECT_TRUE(vd->Actions().empty());
	EXPECT_TRUE(DockWindowState().shown);
	// A real row still works.
	Move(x, popup.frame.top + 10);
	Click();
	ASSERT_EQ(vd->Actions().size(), 1u);
	EXPECT_EQ(vd->Actions()[0].id, 1000);
}

}  // namespace
