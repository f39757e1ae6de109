// BMessage: named, typed fields; a look-up succeeds only for that name and type.
#include "Message.h"
#include "String.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// One message with one field of every type the kit knows.
BMessage Sample()
{
	// Static, so the address stored under "model" still belongs to a live object once Sample has
	// returned.
	static int target;
	BMessage message('TEST');
	message.AddInt32("team_id", 42);
	message.AddPointer("model", &target);
	// 1 << 40 has its low 32 bits all zero, so a value cut down to an int32 on the way would come
	// back as 0 and be noticed.
	message.AddInt64("big", int64(1) << 40);
	message.AddBool("flag", true);
	message.AddFloat("x", 2.5f);
	message.AddPoint("where", BPoint(3, 4));
	message.AddRect("frame", BRect(1, 2, 3, 4));
	message.AddString("name", "Terminal");
	return message;
}

}  // namespace

TEST(BMessage, EachLookUpNeedsTheNameAndTheType)
{
	BMessage message = Sample();
	int32 i32;
	void* pointer;
	int64 i64;
	bool flag;
	float f;
	BPoint point;
	BRect rect;
	const char* text;
	// Every field asked for by every typed look-up: only the matching one is B_OK.
	const char* names[] = {"team_id", "model", "big", "flag", "x", "where", "frame", "name"};
	// The order of names and the order of results below must stay the same, since the diagonal is
	// what succeeds. With field 2 ("big"), results[2] is FindInt64 and gives B_OK, while the other
	// seven find the name but give B_BAD_TYPE. A new field type needs an entry in both lists and a
	// higher bound in both loops.
	for (int field = 0; field < 8; field++) {
		SCOPED_TRACE(names[field]);
		const char* name = names[field];
		status_t results[] = {
			message.FindInt32(name, &i32), message.FindPointer(name, &pointer),
			message.FindInt64(name, &i64), message.FindBool(name, &flag),
			message.FindFloat(name, &f), message.FindPoint(name, &point),
			message.FindRect(name, &rect), message.FindString(name, &text),
		};
		for (int lookUp = 0; lookUp < 8; lookUp++)
			EXPECT_EQ(results[lookUp], lookUp == field ? B_OK : B_BAD_TYPE) << lookUp;
	}
	// The loop compared status codes alone; the values are fetched again here and compared with
	// what Sample put in.
	EXPECT_EQ(message.FindInt32("team_id", &i32), B_OK);
	EXPECT_EQ(i32, 42);
	EXPECT_EQ(message.FindInt64("big", &i64), B_OK);
	EXPECT_EQ(i64, int64(1) << 40);
	EXPECT_EQ(message.FindPoint("where", &point), B_OK);
	EXPECT_EQ(point, BPoint(3, 4));
	EXPECT_EQ(message.FindRect("frame", &rect), B_OK);
	EXPECT_EQ(rect, BRect(1, 2, 3, 4));
	EXPECT_EQ(message.FindString("name", &text), B_OK);
	EXPECT_STREQ(text, "Terminal");
	BString string;
	EXPECT_EQ(message.FindString("name", &string), B_OK);
	EXPECT_STREQ(string.String(), "Terminal");
}

TEST(BMessage, MissingFieldIsNameNotFoundAndLeavesTheValue)
{
	BMessage message = Sample();
	// Both outputs start with known contents, so a failing look-up that wrote to them would show
	// in the checks of value and pointer below.
	int32 value = 7;
	void* pointer = &value;
	EXPECT_EQ(message.FindInt32("window_id", &value), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.FindInt32("Team_ID", &value), B_NAME_NOT_FOUND);   // names are exact
	EXPECT_EQ(message.FindPointer("nothing", &pointer), B_NAME_NOT_FOUND);
	// "model" exists but holds a pointer, so the answer is about the type and not the name.
	EXPECT_EQ(message.FindInt32("model", &value), B_BAD_TYPE);
	EXPECT_EQ(value, 7);
	EXPECT_EQ(pointer, &value);
	// Null arguments must fail, but the test leaves open with which code.
	EXPECT_NE(message.FindInt32(nullptr, &value), B_OK);
	EXPECT_NE(message.FindInt32("team_id", nullptr), B_OK);
	EXPECT_EQ(BMessage().FindInt32("team_id", &value), B_NAME_NOT_FOUND);
}

TEST(BMessage, RepeatedValues)
{
	BMessage message(1);
	EXPECT_TRUE(message.IsEmpty());
	EXPECT_EQ(message.AddInt32("v", 1), B_OK);
	EXPECT_EQ(message.AddInt32("v", 2), B_OK);
	// The refused float must not be stored: index 2 is checked to be out of range below, so "v"
	// still holds just the two integers.
	EXPECT_EQ(message.AddFloat("v", 3), B_BAD_TYPE);   // one type per name
	EXPECT_NE(message.AddInt32("", 3), B_OK);
	EXPECT_NE(message.AddInt32(nullptr, 3), B_OK);
	EXPECT_NE(message.AddString("s", nullptr), B_OK);
	int32 value;
	// Indices count from zero: 1 sits at index 0 and 2 at index 1, so index 2 is already past the
	// end.
	EXPECT_EQ(message.FindInt32("v", 1, &value), B_OK);
	EXPECT_EQ(value, 2);
	EXPECT_EQ(message.FindInt32("v", 2, &value), B_BAD_INDEX);
	EXPECT_EQ(message.FindInt32("v", -1, &value), B_BAD_INDEX);
	// Names are counted, not values: "v" with two values makes 1. The count also shows that the
	// refused empty name, null name and null string left no field behind.
	EXPECT_EQ(message.CountNames(), 1);
	message.MakeEmpty();
	EXPECT_TRUE(message.IsEmpty());
	// MakeEmpty drops the fields but keeps the message's code.
	EXPECT_EQ(message.what, 1u);
}

TEST(BMessage, RemoveNameTakesEveryValueOfThatNameOnly)
{
	BMessage message = Sample();
	// Taken before the removal, so the check below is relative and holds if Sample gains fields.
	int32 count = message.CountNames();
	int32 value;
	EXPECT_EQ(message.RemoveName("team_id"), B_OK);
	EXPECT_EQ(message.FindInt32("team_id", &value), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.CountNames(), count - 1);
	EXPECT_EQ(message.RemoveName("team_id"), B_NAME_NOT_FOUND);
	EXPECT_EQ(message.RemoveName(nullptr), B_BAD_VALUE);
	const char* text;
	EXPECT_EQ(message.FindString("name", &text), B_OK);
}

TEST(BMessage, CopiesAreIndependent)
{
	BMessage original = Sample();
	BMessage copy(original);
	BMessage assigned;
	assigned = original;
	// The original is emptied and its code cleared after both copies were made, so a copy sharing
	// storage with it would lose its fields here.
	original.MakeEmpty();
	original.what = 0;
	int32 value;
	EXPECT_EQ(copy.what, uint32('TEST'));
	EXPECT_EQ(copy.FindInt32("team_id", &value), B_OK);
	EXPECT_EQ(assigned.FindInt32("team_id", &value), B_OK);
	EXPECT_EQ(assigned.CountNames(), 8);
	// Through a reference, as self-assignment happens in real code (and
	// clang would reject the literal `x = x` as a mistake).
	BMessage& same = assigned;
	// An assignment that cleared its target before copying would leave 0 names here instead of 8.
	assigned = same;
	EXPECT_EQ(assigned.CountNames(), 8);
}

TEST(BMessage, FlattenRoundTripsAndRefusesPointersAndGarbage)
{
	BMessage message(B_SOME_APP_LAUNCHED);
	message.AddInt32("be:team", 12);
	message.AddString("be:signature", "application/x-vnd.test");
	message.AddRect("frame", BRect(0, 0, 9, 9));
	// These bytes also feed the truncation and corruption loops at the end, so they have to be a
	// form that Unflatten accepts, which the next check confirms.
	std::vector<uint8> bytes = message.Flatten();
	BMessage back;
	ASSERT_EQ(back.Unflatten(bytes.data(), bytes.size()), B_OK);
	int32 team;
	const char* signature;
	EXPECT_EQ(back.what, uint32(B_SOME_APP_LAUNCHED));
	EXPECT_EQ(back.FindInt32("be:team", &team), B_OK);
	EXPECT_EQ(team, 12);
	EXPECT_EQ(back.FindString("be:signature", &signature), B_OK);
	EXPECT_STREQ(signature, "application/x-vnd.test");

	// Pointers mean nothing in another process: Flatten leaves them out...
	BMessage withPointer = Sample();
	std::vector<uint8> pointerBytes = withPointer.Flatten();
	BMessage withoutPointer;
	ASSERT_EQ(withoutPointer.Unflatten(pointerBytes.data(), pointerBytes.size()), B_OK);
	void* pointer;
	EXPECT_EQ(withoutPointer.FindPointer("model", &pointer), B_NAME_NOT_FOUND);
	// Sample has eight names; without "model" seven remain, so leaving out the pointer costs no
	// other field.
	EXPECT_EQ(withoutPointer.CountNames(), 7);
	// ...and Unflatten refuses a byte form that carries one.
	std::vector<uint8> forged;
	// Writes the low byte first: put(1) appends 01 00 00 00.
	auto put = [&](uint32 v) {
		for (int i = 0; i < 4; i++)
			forged.push_back(uint8(v >> (8 * i)));
	};
	put('CVM1');
	put('TEST');
	put(1);
	put(1);
	forged.push_back('p');
	put(B_POINTER_TYPE);
	put(1);
	put(sizeof(void*));
	forged.insert(forged.end(), sizeof(void*), 0x41);
	BMessage refused;
	EXPECT_NE(refused.Unflatten(forged.data(), forged.size()), B_OK);
	EXPECT_NE(refused.FindPointer("p", &pointer), B_OK);
	// The control differs from the forged bytes in the type code alone. Its success shows that the
	// pointer type caused the refusal above, and not some other flaw in the hand-built layout.
	std::vector<uint8> control = forged;   // the same bytes as an int64 field pass
	uint32 int64Type = B_INT64_TYPE;
	// The type code starts at byte 17: four words of 4 bytes make 16, and the one-byte name 'p'
	// follows them.
	std::memcpy(&control[17], &int64Type, 4);
	BMessage accepted;
	EXPECT_EQ(accepted.Unflatten(control.data(), control.size()), B_OK);
	int64 value;
	EXPECT_EQ(accepted.FindInt64("p", &value), B_OK);

	// Every truncation and a few corruptions are refused, never a crash.
	for (size_t length = 0; length < bytes.size(); length++) {
		// A fresh message for each length keeps one attempt from affecting the next. The full
		// length is left out because it parses.
		BMessage cut;
		EXPECT_NE(cut.Unflatten(bytes.data(), length), B_OK) << length;
	}
	for (size_t i = 0; i < bytes.size(); i++) {
		std::vector<uint8> corrupt = bytes;
		// Inverts all eight bits of one byte. Where that byte is plain content, such as a digit of
		// a stored number, the form may still be valid, so the result is not checked.
		corrupt[i] ^= 0xff;
		BMessage parsed;
		parsed.Unflatten(corrupt.data(), corrupt.size());   // either result, no crash
	}
	EXPECT_NE(BMessage().Unflatten(nullptr, 10), B_OK);
}
