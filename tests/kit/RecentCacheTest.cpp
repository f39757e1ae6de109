// The bound on what the desktops remember per name or team: the least
// recently used entry goes, a hit or a store counts as a use.
#include "RecentCache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Cache = desktop::RecentCache<std::string, int>;

// Keys in the cache, after the steps; "+k" stores k (its value: the step's
// number), "?k" finds k, "-k" forgets it.
TEST(RecentCacheTest, TheLeastRecentlyUsedGoesFirst)
{
	struct Case {
		const char* what;
		std::vector<std::string> steps;
		std::vector<std::string> held;
		std::vector<std::string> gone;
	} cases[] = {
		{"room for all", {"+a", "+b", "+c"}, {"a", "b", "c"}, {}},
		{"the oldest store goes", {"+a", "+b", "+c", "+d"}, {"b", "c", "d"}, {"a"}},
		{"a hit keeps it", {"+a", "+b", "+c", "?a", "+d"}, {"a", "c", "d"}, {"b"}},
		{"a store again keeps it", {"+a", "+b", "+c", "+a", "+d"}, {"a", "c", "d"}, {"b"}},
		{"a miss changes nothing", {"+a", "+b", "+c", "?x", "+d"}, {"b", "c", "d"}, {"a", "x"}},
		{"forgotten, room again", {"+a", "+b", "+c", "-b", "+d"}, {"a", "c", "d"}, {"b"}},
		{"forgetting a stranger", {"+a", "-x", "+b"}, {"a", "b"}, {"x"}},
	};
	for (const Case& c : cases) {
		Cache cache(3);
		for (size_t i = 0; i < c.steps.size(); i++) {
			std::string key = c.steps[i].substr(1);
			if (c.steps[i][0] == '+')
				cache.Store(key, int(i));
			else if (c.steps[i][0] == '?')
				cache.Find(key);
			else
				cache.Forget(key);
		}
		EXPECT_EQ(cache.Size(), c.held.size()) << c.what;
		for (const std::string& key : c.held)
			EXPECT_NE(cache.Find(key), nullptr) << c.what << ": " << key;
		for (const std::string& key : c.gone)
			EXPECT_EQ(cache.Find(key), nullptr) << c.what << ": " << key;
	}
}

TEST(RecentCacheTest, AStoreReplacesTheValue)
{
	Cache cache(2);
	cache.Store("a", 1);
	cache.Store("a", 2);
	ASSERT_NE(cache.Find("a"), nullptr);
	EXPECT_EQ(*cache.Find("a"), 2);
	EXPECT_EQ(cache.Size(), 1u);
}

// Thousands of names, as a long session meets: it never holds more than its
// capacity, and the latest ones are the ones held.
TEST(RecentCacheTest, ManyDistinctKeysStayWithinTheCapacity)
{
	for (size_t capacity : {size_t(0), size_t(1), size_t(64)}) {
		Cache cache(capacity);
		for (int i = 0; i < 10000; i++)
			cache.Store("app" + std::to_string(i), i);
		size_t room = capacity > 0 ? capacity : 1;
		EXPECT_EQ(cache.Size(), room) << capacity;
		ASSERT_NE(cache.Find("app9999"), nullptr) << capacity;
		EXPECT_EQ(*cache.Find("app9999"), 9999);
		EXPECT_EQ(cache.Find("app" + std::to_string(9999 - room)), nullptr) << capacity;
	}
}

}  // namespace
