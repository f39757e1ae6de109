// The short form of the churn soak (bench/soak/run is the long one):
// applications launched and quit again and again leave the dock with the
// same open files, threads and X resources, and resident memory growing by
// no more than what it keeps by design per application shown.
#include "DockWatch.h"

#include <xcb/res.h>

#include <dirent.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace hostile {
namespace {

const int kWarmUp = 5;
const int kCycles = 40;

int Entries(const std::string& dir)
{
	DIR* d = opendir(dir.c_str());
	if (d == nullptr)
		return -1;
	int n = 0;
	while (dirent* e = readdir(d))
		n += e->d_name[0] != '.';
	closedir(d);
	return n;
}

long ResidentKiB(pid_t pid)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string word;
	while (status >> word) {
		if (word == "VmRSS:") {
			long kib = -1;
			status >> kib;
			return kib;
		}
	}
	return -1;
}

// What the X server holds for the client of `pid`: its resources, by count,
// and its pixmaps' bytes. -1 when no client of that process is found.
struct Held {
	long resources = -1;
	uint64_t pixmapBytes = 0;
	bool operator==(const Held&) const = default;
};

Held XResources(xcb_connection_t* c, pid_t pid)
{
	Held held;
	xcb_res_query_clients_reply_t* clients =
		xcb_res_query_clients_reply(c, xcb_res_query_clients(c), nullptr);
	if (clients == nullptr)
		return held;
	for (auto it = xcb_res_query_clients_clients_iterator(clients); it.rem > 0;
		 xcb_res_client_next(&it)) {
		uint32_t base = it.data->resource_base;
		xcb_res_client_id_spec_t query{base, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
		xcb_res_query_client_ids_reply_t* ids = xcb_res_query_client_ids_reply(c,
			xcb_res_query_client_ids(c, 1, &query), nullptr);
		bool ours = false;
		if (ids != nullptr) {
			for (auto id = xcb_res_query_client_ids_ids_iterator(ids); id.rem > 0;
				 xcb_res_client_id_value_next(&id))
				ours = ours || (xcb_res_client_id_value_value_length(id.data) >= 1
					&& pid_t(*xcb_res_client_id_value_value(id.data)) == pid);
			free(ids);
		}
		if (!ours)
			continue;
		xcb_res_query_client_resources_reply_t* resources =
			xcb_res_query_client_resources_reply(c, xcb_res_query_client_resources(c, base),
				nullptr);
		xcb_res_query_client_pixmap_bytes_reply_t* pixmaps =
			xcb_res_query_client_pixmap_bytes_reply(c,
				xcb_res_query_client_pixmap_bytes(c, base), nullptr);
		if (resources != nullptr) {
			held.resources = 0;
			for (auto type = xcb_res_query_client_resources_types_iterator(resources);
				 type.rem > 0; xcb_res_type_next(&type))
				held.resources += type.data->count;
		}
		if (pixmaps != nullptr)
			held.pixmapBytes = pixmaps->bytes;
		free(resources);
		free(pixmaps);
	}
	free(clients);
	return held;
}

struct Snapshot {
	int fds, threads;
	long rssKiB;
	Held x;
};

Snapshot Take(DockSession& session)
{
	pid_t pid = session.Dock().Pid();
	std::string proc = "/proc/" + std::to_string(pid);
	return {Entries(proc + "/fd"), Entries(proc + "/task"), ResidentKiB(pid),
		XResources(session.Look().Connection(), pid)};
}

bool Sanitized()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
	return true;
#else
	return false;
#endif
}

TEST(ChurnSoak, LaunchAndQuitCyclesLeaveFilesThreadsAndXResourcesFlat)
{
	DockSession session;
	ASSERT_TRUE(session.Start());
	auto resident = session.LaunchNormal(1);
	ASSERT_TRUE(resident);
	auto cycle = [&] {
		auto client = session.LaunchNormal(2);
		if (!client)
			return false;
		client->Quit();
		return session.WaitForIcons(1);
	};
	// The first launches fill caches for good (fonts, the icon theme's index).
	for (int i = 0; i < kWarmUp; i++)
		ASSERT_TRUE(cycle()) << "warm-up cycle " << i << ": " << session.Icons();
	// The bar takes its size a moment before the frame at that size is
	// shown: the first snapshot waits until that frame is all the pixmaps
	// the dock holds (4 bytes a pixel), or it may count the one before it.
	auto atRest = [&](const Snapshot& s) {
		xtest::Display::Rect bar{};
		return session.Look().Geometry(session.Bar(), &bar)
			&& s.x.pixmapBytes == uint64_t(bar.width) * uint64_t(bar.height) * 4;
	};
	Snapshot before = Take(session);
	ASSERT_TRUE(xtest::WaitFor([&] {
		before = Take(session);
		return atRest(before);
	})) << "pixmap bytes " << before.x.pixmapBytes << " for a bar of " << session.Icons()
		<< " icons";
	ASSERT_GT(before.fds, 0);
	ASSERT_GE(before.x.resources, 0) << "the dock's X client was not found";
	for (int i = 0; i < kCycles; i++)
		ASSERT_TRUE(cycle()) << "cycle " << i << ": " << session.Icons();
	Snapshot after = Take(session);
	// The bar has its final width before the frame at that width is shown:
	// the old frame's pixmap may still be there for a moment. What the
	// dock really keeps stays, so waiting for the figure to come back
	// still catches it.
	xtest::WaitFor([&] {
		after = Take(session);
		return after.x == before.x;
	});

	double perCycle = double(after.rssKiB - before.rssKiB) / kCycles;
	printf("%d launch-and-quit cycles: resident %ld -> %ld KiB (%.2f KiB a cycle), fds %d -> %d, "
		"threads %d -> %d, X resources %ld -> %ld, pixmap bytes %llu -> %llu\n", kCycles,
		before.rssKiB, after.rssKiB, perCycle, before.fds, after.fds, before.threads,
		after.threads, before.x.resources, after.x.resources,
		(unsigned long long)before.x.pixmapBytes, (unsigned long long)after.x.pixmapBytes);
	EXPECT_EQ(after.fds, before.fds);
	EXPECT_EQ(after.threads, before.threads);
	EXPECT_EQ(after.x, before.x);
	// An item and a model per application shown come to about 6.5 KiB; an
	// icon's drawing cache kept per cycle is 5 KiB more, a frame's buffer
	// far more. Sanitizers keep freed memory in quarantine: there only the
	// rest counts.
	if (!Sanitized()) {
		EXPECT_LT(perCycle, 10.0);
	}
	session.ExpectCleanQuit();
}

}  // namespace
}  // namespace hostile
