// BList, BString and entry_ref: the support kit's containers.
#include "Entry.h"
#include "List.h"
#include "String.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Exercises the list, string and entry_ref types, chiefly their ownership of data and their edge
// cases. The lists hold bare addresses: Item hands out pointers into this array as distinguishable
// marks that are not dereferenced, and Contents reads a list back so that it can be compared whole
// with an expected vector. Several string and entry tests overwrite the source buffer after
// construction, which would show up if the text were shared.
int gItems[8];

// Takes 0 to 7 only, the bounds of gItems.
void* Item(int i)
{
	return &gItems[i];
}

std::vector<void*> Contents(const BList& list)
{
	std::vector<void*> out;
	for (int32 i = 0; i < list.CountItems(); i++)
		out.push_back(list.ItemAt(i));
	return out;
}

}  // namespace

TEST(BList, AddItemAppendsInOrder)
{
	BList list;
	EXPECT_TRUE(list.IsEmpty());
	for (int i = 0; i < 4; i++)
		EXPECT_TRUE(list.AddItem(Item(i)));
	EXPECT_EQ(Contents(list), (std::vector<void*>{Item(0), Item(1), Item(2), Item(3)}));
}

// The block size tunes growth only: every size, even a silly one, behaves alike.
TEST(BList, BlockSizeOnlyTunesGrowth)
{
	for (int32 blockSize : {-5, 0, 1, 2, 3, 20, 1000}) {
		SCOPED_TRACE(blockSize);
		BList list(blockSize);
		std::vector<void*> expected;
		for (int i = 0; i < 200; i++) {
			// The remainder keeps the index inside gItems, so the 200 items repeat eight
			// addresses.
			ASSERT_TRUE(list.AddItem(Item(i % 8)));
			expected.push_back(Item(i % 8));
		}
		EXPECT_EQ(list.CountItems(), 200);
		EXPECT_EQ(Contents(list), expected);
	}
}

TEST(BList, OutOfRangeIndexGivesNull)
{
	BList list;
	EXPECT_EQ(list.ItemAt(0), nullptr);
	// The cast picks the overload that takes an index; a plain 0 could also be read as a null
	// pointer.
	EXPECT_EQ(list.RemoveItem(int32(0)), nullptr);
	list.AddItem(Item(0));
	list.AddItem(Item(1));
	for (int32 index : {-1, 2, 3, INT32_MAX, INT32_MIN}) {
		SCOPED_TRACE(index);
		EXPECT_EQ(list.ItemAt(index), nullptr);
		EXPECT_EQ(list.RemoveItem(index), nullptr);
		// With two items held, index 2 is the append position: adding there would succeed and
		// spoil the contents for the later rounds. The other indexes have to be refused.
		if (index != list.CountItems()) {   // that one appends
			EXPECT_FALSE(list.AddItem(Item(2), index));
		}
	}
	EXPECT_EQ(Contents(list), (std::vector<void*>{Item(0), Item(1)}));
}

TEST(BList, RemoveByIndexReturnsTheItemAndCloses)
{
	BList list;
	for (int i = 0; i < 4; i++)
		list.AddItem(Item(i));
	EXPECT_EQ(list.RemoveItem(int32(1)), Item(1));
	EXPECT_EQ(Contents(list), (std::vector<void*>{Item(0), Item(2), Item(3)}));
	// Items close up after each removal, so once index 1 is gone the last item sits at 2, not 3.
	EXPECT_EQ(list.RemoveItem(int32(2)), Item(3));
	EXPECT_EQ(list.RemoveItem(int32(0)), Item(0));
	EXPECT_EQ(Contents(list), (std::vector<void*>{Item(2)}));
}

TEST(BList, RemoveByPointerTakesTheFirstSlotHoldingIt)
{
	BList list;
	for (int i : {0, 1, 0, 2, 0})
		list.AddItem(Item(i));
	EXPECT_TRUE(list.RemoveItem(Item(0)));
	EXPECT_EQ(Contents(list), (std::vector<void*>{Item(1), Item(0), Item(2), Item(0)}));
	EXPECT_FALSE(list.RemoveItem(Item(5)));
	EXPECT_EQ(list.CountItems(), 4);
	// The list is now 1, 0, 2, 0, so the first remaining match is at 1.
	EXPECT_EQ(list.IndexOf(Item(0)), 1);
	EXPECT_EQ(list.IndexOf(Item(5)), -1);
}

TEST(BList, NullIsAnItemLikeAnyOther)
{
	BList list;
	list.AddItem(nullptr);
	list.AddItem(Item(1));
	EXPECT_EQ(list.CountItems(), 2);
	// The cast selects removal by pointer, so this looks for a stored null instead of an index.
	EXPECT_TRUE(list.RemoveItem(static_cast<void*>(nullptr)));
	EXPECT_EQ(Contents(list), (std::vector<void*>{Item(1)}));
}

TEST(BList, InsertBeforeIndex)
{
	BList list(2);
	list.AddItem(Item(1));
	EXPECT_TRUE(list.AddItem(Item(0), 0));
	EXPECT_TRUE(list.AddItem(Item(3), 2));   // index == count appends
	// Builds up as 1, then 0 1, then 0 1 3; inserting at 2 now pushes the 3 along.
	EXPECT_TRUE(list.AddItem(Item(2), 2));
	EXPECT_EQ(Contents(list), (std::vector<void*>{Item(0), Item(1), Item(2), Item(3)}));
}

TEST(BList, CopiesAreIndependent)
{
	BList list;
	list.AddItem(Item(0));
	list.AddItem(Item(1));
	BList copy(list);
	BList assigned(3);
	// Filled first, so that the assignment has to replace old contents and not merely add to an
	// empty list.
	assigned.AddItem(Item(7));
	assigned = list;
	// The source changes only after both copies exist, so shared storage would show in either of
	// them.
	list.RemoveItem(int32(0));
	list.AddItem(Item(2));
	EXPECT_EQ(Contents(copy), (std::vector<void*>{Item(0), Item(1)}));
	EXPECT_EQ(Contents(assigned), (std::vector<void*>{Item(0), Item(1)}));
	// Through a reference, as self-assignment happens in real code (and
	// clang would reject the literal `x = x` as a mistake).
	BList& sameList = assigned;
	assigned = sameList;
	EXPECT_EQ(assigned.CountItems(), 2);
	list.MakeEmpty();
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(list.ItemAt(0), nullptr);
}

TEST(BString, OwnsACopyOfTheText)
{
	char text[] = "Terminal";
	BString string(text);
	BString copy(string);
	// The new text is one character shorter than the old, so it fits the array.
	std::strcpy(text, "Deskbar");
	EXPECT_STREQ(string.String(), "Terminal");
	EXPECT_STREQ(copy.String(), "Terminal");
	EXPECT_NE(string.String(), copy.String());
}

TEST(BString, NullAndLimitsGiveSafeText)
{
	EXPECT_STREQ(BString().String(), "");
	EXPECT_STREQ(BString(static_cast<const char*>(nullptr)).String(), "");
	EXPECT_STREQ(BString("window title", 6).String(), "window");
	// The length is an upper limit: 10 stops at the end of the two characters, while a negative
	// one gives empty text.
	EXPECT_STREQ(BString("ab", 10).String(), "ab");
	EXPECT_STREQ(BString("ab", -1).String(), "");
	BString s("x");
	s.SetTo(nullptr);
	EXPECT_STREQ(s.String(), "");
	s = "abc";
	EXPECT_TRUE(s == "abc");
	EXPECT_TRUE(s == BString("abc"));
	EXPECT_TRUE(s != BString("abcdef"));
	// The argument points into the string's own buffer, so the old text has to stay readable until
	// it has been copied: "abc" from its second character gives "bc".
	s.SetTo(s.String() + 1);   // from inside itself
	EXPECT_STREQ(s.String(), "bc");
}

TEST(EntryRef, NameIsDeepCopied)
{
	char name[] = "Terminal";
	entry_ref ref(1, 42, name);
	// Eight characters, as before, so the terminator still fits the nine-byte array.
	std::strcpy(name, "Deskbar!");
	EXPECT_STREQ(ref.name, "Terminal");
	entry_ref copy(ref);
	EXPECT_NE(copy.name, ref.name);
	EXPECT_EQ(copy, ref);
	entry_ref assigned;
	EXPECT_EQ(assigned.name, nullptr);
	assigned = ref;
	EXPECT_EQ(assigned, ref);
	// Renaming the source after the assignment shows that the two do not share one name.
	ref.set_name("other");
	EXPECT_STREQ(assigned.name, "Terminal");
	EXPECT_NE(assigned, ref);
	entry_ref& sameRef = assigned;
	assigned = sameRef;
	EXPECT_STREQ(assigned.name, "Terminal");
}

TEST(EntryRef, SetNameNullClears)
{
	entry_ref ref(1, 2, "x");
	EXPECT_EQ(ref.set_name(nullptr), B_OK);
	EXPECT_EQ(ref.name, nullptr);
	// Equality has to cope with null names: two nulls match, a null and a text do not.
	EXPECT_EQ(ref, entry_ref(1, 2, nullptr));
	EXPECT_NE(ref, entry_ref(1, 2, "x"));
	EXPECT_NE(entry_ref(1, 2, "x"), entry_ref(1, 3, "x"));
}
