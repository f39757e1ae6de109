// Which unknown ids of a client list a pass asks the server about (a client
// may fill the list with ids that are no windows, over and over), and the
// flat set of ids that keeps them.
#include "ClientIdSet.h"
#include "ClientRanges.h"
#include "ClientSieve.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

using x11::ClientSieve;

std::vector<xcb_window_t> Ids(xcb_window_t first, size_t count)
{
	std::vector<xcb_window_t> ids(count);
	for (size_t i = 0; i < count; i++)
		ids[i] = first + xcb_window_t(i);
	return ids;
}

// Picks from `listed` and rejects all it was given, as a pass of bogus ids does.
std::vector<xcb_window_t> PickAndReject(ClientSieve& sieve, const std::vector<xcb_window_t>& listed,
	bool* more)
{
	*more = false;
	std::vector<xcb_window_t> asked = sieve.Pick(listed, more);
	for (xcb_window_t window : asked)
		sieve.Reject(window);
	return asked;
}

// Against the standard set, through inserts, erases and growth: runs of
// ids as one client makes them, the same low bits across clients (which
// collide in the table), and erases that must move later ids back.
TEST(ClientIdSet, AgreesWithAStandardSet)
{
	x11::ClientIdSet set;
	std::set<uint32_t> expected;
	std::vector<uint32_t> ids;
	for (uint32_t client = 1; client <= 40; client++)
		for (uint32_t resource = 1; resource <= 300; resource++)
			ids.push_back(client << 21 | resource);
	for (uint32_t id : ids)
		EXPECT_EQ(set.Insert(id), expected.insert(id).second);
	EXPECT_FALSE(set.Insert(ids[7])) << "a second insert";
	EXPECT_FALSE(set.Insert(0)) << "0 is no window";
	for (size_t i = 0; i < ids.size(); i += 3)
		EXPECT_EQ(set.Erase(ids[i]), expected.erase(ids[i]) == 1);
	EXPECT_FALSE(set.Erase(ids[0])) << "erased twice";
	EXPECT_EQ(set.Size(), expected.size());
	for (uint32_t id : ids)
		EXPECT_EQ(set.Contains(id), expected.count(id) == 1) << std::hex << id;
	set.Clear();
	EXPECT_EQ(set.Size(), 0u);
	EXPECT_FALSE(set.Contains(ids[1]));
}

TEST(ClientSieve, RejectedIdsAreNotAskedAgainWhileListed)
{
	ClientSieve sieve;
	bool more = false;
	EXPECT_EQ(PickAndReject(sieve, Ids(100, 3), &more), Ids(100, 3));
	EXPECT_FALSE(more);
	// The same list plus one new id: only the new one.
	EXPECT_EQ(sieve.Pick(Ids(100, 4), &more), std::vector<xcb_window_t>{103});
}

TEST(ClientSieve, RejectsLeaveWithTheList)
{
	ClientSieve sieve;
	bool more = false;
	PickAndReject(sieve, Ids(100, 50), &more);
	EXPECT_EQ(sieve.Rejected(), 50u);
	// A list without them: nothing of them is kept, and should they come
	// back they are asked about again.
	sieve.Pick(Ids(500, 2), &more);
	EXPECT_EQ(sieve.Rejected(), 0u);
	EXPECT_EQ(sieve.Pick(Ids(100, 2), &more), Ids(100, 2));
}

TEST(ClientSieve, APassAsksAtMostItsBudgetAndTheRestFollow)
{
	ClientSieve sieve;
	const size_t listed = 2 * ClientSieve::kPassBudget + 10;
	std::vector<xcb_window_t> list = Ids(1000, listed);
	std::vector<xcb_window_t> asked;
	bool more = true;
	int passes = 0;
	while (more && passes < 10) {
		std::vector<xcb_window_t> pass = PickAndReject(sieve, list, &more);
		EXPECT_LE(pass.size(), ClientSieve::kPassBudget);
		asked.insert(asked.end(), pass.begin(), pass.end());
		passes++;
	}
	EXPECT_EQ(passes, 3);
	std::sort(asked.begin(), asked.end());
	EXPECT_EQ(asked, list) << "every id asked about once";
	EXPECT_TRUE(PickAndReject(sieve, list, &more).empty());
}

TEST(ClientSieve, AWindowCreatedSinceIsAskedFirst)
{
	ClientSieve sieve;
	std::vector<xcb_window_t> list = Ids(1000, 3 * ClientSieve::kPassBudget);
	xcb_window_t late = list.back();
	sieve.Created(late);
	bool more = false;
	std::vector<xcb_window_t> asked = sieve.Pick(list, &more);
	EXPECT_TRUE(more);
	ASSERT_FALSE(asked.empty());
	EXPECT_EQ(asked.front(), late);
}

// A window manager creates a frame on the root for every window and never
// lists it: once destroyed, nothing of it is kept, over a long session.
TEST(ClientSieve, CreatedWindowsAreForgottenOnceDestroyed)
{
	ClientSieve sieve;
	for (xcb_window_t frame = 1; frame <= 3 * ClientSieve::kCreatedKept; frame++) {
		sieve.Created(frame);
		if (frame > 2)
			sieve.Destroyed(frame - 2);
	}
	EXPECT_EQ(sieve.CreatedHeld(), 2u);
	// The destroyed are no longer asked first; the two alive still are.
	std::vector<xcb_window_t> list = Ids(1, 3 * ClientSieve::kCreatedKept);
	bool more = false;
	std::vector<xcb_window_t> asked = sieve.Pick(list, &more);
	ASSERT_GE(asked.size(), 3u);
	EXPECT_EQ(asked[0], list[list.size() - 2]);
	EXPECT_EQ(asked[1], list.back());
	EXPECT_EQ(asked[2], list[0]);
}

TEST(ClientSieve, AWindowCreatedUnderARejectedIdIsAskedAgain)
{
	ClientSieve sieve;
	bool more = false;
	PickAndReject(sieve, Ids(100, 3), &more);
	// The server hands out an id again once its client has gone.
	sieve.Created(101);
	EXPECT_EQ(sieve.Pick(Ids(100, 3), &more), std::vector<xcb_window_t>{101});
}

// Which ids some client could have made, from the server's (base, mask)
// pairs: the server's own range at base 0, clients with one mask, and a
// server that gave a client a mask of its own.
TEST(ClientRanges, HoldsOnlyIdsInSomeClientsRange)
{
	x11::ClientRanges ranges({{0x00000000, 0x001fffff}, {0x00400000, 0x001fffff},
		{0x00600000, 0x001fffff}, {0x10000000, 0x000fffff}});
	struct Case {
		uint32_t id;
		bool held;
	} cases[] = {
		{0x000003b4, true},    // the root, the server's
		{0x00400001, true},    // first of a client
		{0x005fffff, true},    // last of the same client
		{0x00200001, false},   // between clients: no client 1 is connected
		{0x00800000, false},   // past the last client
		{0x100abcde, true},    // the client with its own mask
		{0x101abcde, false},   // just past it
		{0x7fe00000, false},   // the storm's ids: above every range
		{0xffffffff, false},
	};
	for (const Case& c : cases)
		EXPECT_EQ(c.held, ranges.Holds(c.id)) << std::hex << c.id;
	EXPECT_FALSE(x11::ClientRanges({}).Holds(0x00400001)) << "no clients, no ranges";
}

}  // namespace
