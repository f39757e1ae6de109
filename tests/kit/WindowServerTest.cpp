// The window-server calls over the desktop: the byte layout of the records
// they hand out, who owns them, and the actions they pass on.
#include "VirtualDesktop.h"
#include "Rect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

// Declared by their caller, as the dock declares them; the record is opaque here
// and read by offset.
struct window_info;
int32* get_token_list(team_id team, int32* count);
window_info* get_window_info(int32 token);
void do_window_action(int32 id, int32 action, BRect zoomRect, bool zoom);
void do_bring_to_front_team(BRect zoomRect, team_id team, bool zoom);

namespace {

using desktop::WindowKind;

template<typename T>
T At(const window_info* record, size_t offset)
{
	T value;
	memcpy(&value, reinterpret_cast<const uint8*>(record) + offset, sizeof(T));
	return value;
}

class WindowServer : public testing::Test {
protected:
	void SetUp() override
	{
		desk = new desktop::VirtualDesktop();
		desktop::Install(std::unique_ptr<desktop::Desktop>(desk));
	}

	void TearDown() override { desktop::Uninstall(); }

	desktop::VirtualDesktop* desk = nullptr;
};

TEST_F(WindowServer, RecordsAreLaidOutByteForByte)
{
	std::string longTitle(300, 'w');
	desk->SetWindows(7, {{41, WindowKind::kNormal, -1, false, "Shown"},
		{42, WindowKind::kFullScreen, 3, true, longTitle}});
	int32 count = 0;
	int32* tokens = get_token_list(7, &count);
	ASSERT_NE(nullptr, tokens);
	ASSERT_EQ(2, count);
	EXPECT_EQ(41, tokens[0]);
	EXPECT_EQ(42, tokens[1]);

	window_info* first = get_window_info(tokens[0]);
	ASSERT_NE(nullptr, first);
	EXPECT_EQ(7, At<int32>(first, 0));           // team
	EXPECT_EQ(41, At<int32>(first, 4));          // id
	EXPECT_EQ(0u, At<uint32>(first, 28));        // w_type
	EXPECT_EQ(-1, At<int32>(first, 52));         // show_hide_level
	EXPECT_EQ(0, At<uint8>(first, 56));          // is_mini
	EXPECT_STREQ("Shown", reinterpret_cast<const char*>(first) + 57);

	window_info* second = get_window_info(tokens[1]);
	ASSERT_NE(nullptr, second);
	EXPECT_EQ(1026u, At<uint32>(second, 28));
	EXPECT_EQ(3, At<int32>(second, 52));
	EXPECT_EQ(1, At<uint8>(second, 56));
	// The title runs past the declared end of the record, in its own allocation.
	EXPECT_EQ(longTitle, std::string(reinterpret_cast<const char*>(second) + 57));
	free(first);
	free(second);
	free(tokens);
}

// The dock lists exactly the codes 0 and 1026: every other kind must get a
// code of its own that is neither.
TEST_F(WindowServer, EveryWindowKindHasItsOwnTypeCode)
{
	const std::vector<WindowKind> others = {WindowKind::kDialog, WindowKind::kUtility,
		WindowKind::kMenu, WindowKind::kSplash, WindowKind::kNotification, WindowKind::kDock};
	std::vector<desktop::VirtualDesktop::Window> windows = {
		{1, WindowKind::kNormal, 0, false, "normal"},
		{2, WindowKind::kFullScreen, 0, false, "full screen"}};
	for (size_t i = 0; i < others.size(); i++)
		windows.push_back({int32(10 + i), others[i], 0, false, "other"});
	desk->SetWindows(7, windows);

	std::set<uint32> codes;
	for (const auto& w : windows) {
		window_info* info = get_window_info(w.id);
		ASSERT_NE(nullptr, info) << w.id;
		uint32 code = At<uint32>(info, 28);
		free(info);
		if (w.kind == WindowKind::kNormal)
			EXPECT_EQ(0u, code);
		else if (w.kind == WindowKind::kFullScreen)
			EXPECT_EQ(1026u, code);
		else
			EXPECT_TRUE(code != 0 && code != 1026) << "kind " << int(w.kind) << ": " << code;
		EXPECT_TRUE(codes.insert(code).second) << "kind " << int(w.kind) << " shares " << code;
	}
}

TEST_F(WindowServer, MissingWindowsAndTeamsGiveNothing)
{
	desk->SetWindows(7, {{41, WindowKind::kNormal, 0, false, "Here"}});
	desk->SetMissingTokens(7, {99});
	int32 count = 0;
	int32* tokens = get_token_list(7, &count);
	ASSERT_EQ(2, count);
	EXPECT_EQ(nullptr, get_window_info(99));
	free(tokens);

	count = 0;
	EXPECT_EQ(nullptr, get_token_list(12345, &count));
	EXPECT_EQ(0, count) << "a team without windows leaves the caller's count alone";
}

TEST_F(WindowServer, ActionsReachTheDesktop)
{
	do_window_action(41, 1, BRect(0, 0, 0, 0), false);
	do_window_action(41, 0, BRect(0, 0, 0, 0), false);   // minimising is not ours to do
	do_bring_to_front_team(BRect(0, 0, 0, 0), 7, false);
	std::vector<desktop::VirtualDesktop::Action> actions = desk->Actions();
	ASSERT_EQ(2u, actions.size());
	EXPECT_EQ(desktop::VirtualDesktop::Action::kBringWindow, actions[0].kind);
	EXPECT_EQ(41, actions[0].id);
	EXPECT_EQ(desktop::VirtualDesktop::Action::kBringTeam, actions[1].kind);
	EXPECT_EQ(7, actions[1].id);
}

}  // namespace
