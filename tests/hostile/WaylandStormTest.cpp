// The real dock on a compositor of our own that floods toplevel events: the
// activated state thrown between two toplevels, a new title each time. New
// toplevels announced meanwhile still get their icons, counted in rounds of
// the flood, and the dock still quits cleanly.
#include "DockWatch.h"
#include "TestCompositor.h"

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace hostile {
namespace {

using wltest::TestCompositor;

const int kWidth = 1280, kHeight = 720;
// The bar's outer width with `icons` icons: 39 each, the padding (5 a side),
// the border and the inclusive edge.
int BarWidth(int icons)
{
	return 39 * icons + 13;
}

// The width of the dock's bar as the compositor placed it, 0 when none.
int ShownWidth(TestCompositor& compositor)
{
	int width = 0;
	for (const TestCompositor::LayerSurface& s : compositor.LayerSurfaces())
		if (s.mapped && !s.destroyed && s.layer == TestCompositor::kTop
			&& s.nameSpace == "corvane-dock")
			width = s.at.width;
	return width;
}

TEST(WaylandStorm, ToplevelFloodStillLetsLaunchesThrough)
{
	// Rounds per batch, a batch each millisecond: 20,000 rounds a second.
	const int kBatch = 20;
	const long kAllowed = deadline::Scaled(40000);   // rounds a launch may take
	TestCompositor compositor(TestCompositor::kDock, kWidth, kHeight);
	ASSERT_FALSE(compositor.Name().empty());
	compositor.Add("org.example.One", "one", {false, true});
	compositor.Add("org.example.Two", "two");
	std::unique_ptr<xtest::Process> dock = xtest::Process::Start({CORVANE_DOCK},
		{"WAYLAND_DISPLAY=" + compositor.Name(), "XDG_RUNTIME_DIR=" + compositor.RuntimeDir()});
	ASSERT_TRUE(dock);
	ASSERT_TRUE(xtest::WaitFor([&] { return ShownWidth(compositor) == BarWidth(2); }))
		<< "no bar of two icons: " << dock->Errors();

	auto next = std::chrono::steady_clock::now();
	long total = 0;
	for (int launch = 0; launch < 2; launch++) {
		compositor.Add("org.example.New" + std::to_string(launch), "new " + std::to_string(launch));
		long rounds = 0;
		while (ShownWidth(compositor) != BarWidth(3 + launch) && rounds < kAllowed
			&& dock->Running()) {
			compositor.Flood("one", "two", kBatch);
			rounds += kBatch;
			next += std::chrono::milliseconds(1);
			std::this_thread::sleep_until(next);
		}
		total += rounds;
		EXPECT_EQ(ShownWidth(compositor), BarWidth(3 + launch))
			<< "launch " << launch + 1 << " after " << rounds << " rounds: " << dock->Errors();
		printf("toplevel flood: launch %d shown after %ld rounds of the flood\n", launch + 1,
			rounds);
	}
	// Its CPU under the flood is a figure of bench/storm.
	ASSERT_TRUE(dock->Running()) << dock->Errors();
	EXPECT_GT(total, 0) << "the launches came during the flood";
	dock->Signal(SIGTERM);
	int status = dock->Wait();
	EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
	EXPECT_FALSE(HasSanitizerReport(dock->Errors())) << dock->Errors();
}

}  // namespace
}  // namespace hostile
