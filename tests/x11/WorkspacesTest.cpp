// Which workspace to show before activating a window, without a server.
#include "Workspaces.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// Runs a table of cases through x11::WorkspaceToShow, passing each empty optional as a null
// pointer. A missing count sets no upper limit, while window 4 with a count of 4 is one past the
// last workspace, 3, and gives no target.
TEST(WorkspaceToShow, OnlyAnotherRealWorkspace)
{
	struct Case {
		const char* what;
		std::optional<uint32> window, current, count;
		std::optional<uint32> target;
	} cases[] = {
		{"another", 2, 0, 4, 2},
		{"another, no count announced", 2, 0, std::nullopt, 2},
		{"the one shown", 1, 1, 4, std::nullopt},
		{"sticky", 0xffffffff, 0, 4, std::nullopt},
		{"beyond the count", 4, 0, 4, std::nullopt},
		{"no workspace of its own", std::nullopt, 0, 4, std::nullopt},
		{"none shown", 2, std::nullopt, 4, std::nullopt},
	};
	for (const Case& c : cases) {
		// No case expects 12345, so a call that returns true without writing the target fails the
		// comparison.
		uint32 target = 12345;
		bool show = x11::WorkspaceToShow(c.window ? &*c.window : nullptr,
			c.current ? &*c.current : nullptr, c.count ? &*c.count : nullptr, &target);
		EXPECT_EQ(show, c.target.has_value()) << c.what;
		if (c.target) {
			EXPECT_EQ(target, *c.target) << c.what;
		}
	}
}

}  // namespace
