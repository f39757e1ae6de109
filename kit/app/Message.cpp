// BMessage: a code and an ordered list of named, typed values.
#include "Message.h"

#include "String.h"

#include <algorithm>
#include <cstring>

// Keeps a message as an ordered list of fields, each with a unique name, one type and at least one
// value held as a copy of raw bytes. The typed adders all end in Add, which keeps names unique,
// and the typed finders go through Lookup, which checks name, type and index before a value is
// read. Flatten writes the list as bytes, and Unflatten rebuilds it through Add, so both ways of
// filling a message obey the same rules. Nothing here locks, so threads sharing a message must
// arrange that themselves.
struct BMessage::Field {
	std::string name;
	type_code type;
	std::vector<std::vector<uint8>> values;
};

BMessage::BMessage() : what(0), fields(new std::vector<Field>) {}

BMessage::BMessage(uint32 what) : what(what), fields(new std::vector<Field>) {}

// Copies the whole field list with its bytes, so the two messages share no storage. A pointer
// value is copied as an address only.
BMessage::BMessage(const BMessage& other)
	: what(other.what), fields(new std::vector<Field>(*other.fields)) {}

BMessage& BMessage::operator=(const BMessage& other)
{
	if (this != &other) {
		what = other.what;
		*fields = *other.fields;
	}
	return *this;
}

BMessage::~BMessage()
{
	delete fields;
}

// Appends to the field of that name, or starts a new field at the end. A name keeps the type it
// was first added with: after an int32 "x", a float "x" gets B_BAD_TYPE and changes nothing. A
// field starts with one value and values are not removed singly, so index 0 exists in every field.
status_t BMessage::Add(const char* name, type_code type, const void* data, size_t size)
{
	if (name == NULL || name[0] == '\0')
		return B_BAD_VALUE;
	for (Field& field : *fields) {
		if (field.name == name) {
			if (field.type != type)
				return B_BAD_TYPE;
			const uint8* bytes = static_cast<const uint8*>(data);
			field.values.emplace_back(bytes, bytes + size);
			return B_OK;
		}
	}
	const uint8* bytes = static_cast<const uint8*>(data);
	fields->push_back(Field{name, type, {std::vector<uint8>(bytes, bytes + size)}});
	return B_OK;
}

// Stops at the first field of that name, since Add allows no second. With two int32 values under
// "x", index 2 gives B_BAD_INDEX and a request for a float gives B_BAD_TYPE. Callers use the index
// on `values` without checking it again.
const BMessage::Field* BMessage::Lookup(const char* name, type_code type, int32 index,
	status_t* status) const
{
	if (name == NULL) {
		*status = B_BAD_VALUE;
		return NULL;
	}
	for (const Field& field : *fields) {
		if (field.name != name)
			continue;
		if (type != B_ANY_TYPE && field.type != type) {
			*status = B_BAD_TYPE;
			return NULL;
		}
		if (index < 0 || index >= (int32)field.values.size()) {
			*status = B_BAD_INDEX;
			return NULL;
		}
		*status = B_OK;
		return &field;
	}
	*status = B_NAME_NOT_FOUND;
	return NULL;
}


// Reads the first value only. The size is compared because Add accepts any size under any type
// code, and a mismatch would make memcpy read too far or fill only part of the result.
#define KIT_FIND(method, type, code)                                              \
	status_t BMessage::method(const char* name, type* value) const                \
	{                                                                             \
		status_t status;                                                          \
		const Field* field = Lookup(name, code, 0, &status);                      \
		if (field == NULL)                                                        \
			return status;                                                        \
		if (value == NULL || field->values[0].size() != sizeof(type))             \
			return B_BAD_VALUE;                                                   \
		memcpy(value, field->values[0].data(), sizeof(type));                     \
		return B_OK;                                                              \
	}

KIT_FIND(FindInt64, int64, B_INT64_TYPE)
KIT_FIND(FindBool, bool, B_BOOL_TYPE)
KIT_FIND(FindFloat, float, B_FLOAT_TYPE)
KIT_FIND(FindPoint, BPoint, B_POINT_TYPE)
KIT_FIND(FindRect, BRect, B_RECT_TYPE)
KIT_FIND(FindPointer, void*, B_POINTER_TYPE)
#undef KIT_FIND

status_t BMessage::FindInt32(const char* name, int32* value) const
{
	return FindInt32(name, 0, value);
}

status_t BMessage::FindInt32(const char* name, int32 index, int32* value) const
{
	status_t status;
	const Field* field = Lookup(name, B_INT32_TYPE, index, &status);
	if (field == NULL)
		return status;
	if (value == NULL || field->values[index].size() != sizeof(int32))
		return B_BAD_VALUE;
	memcpy(value, field->values[index].data(), sizeof(int32));
	return B_OK;
}

// Hands out a pointer into the field's own bytes, not a copy. It stays valid only while the field
// is in the message: RemoveName, MakeEmpty, assignment and destruction end it.
status_t BMessage::FindString(const char* name, const char** text) const
{
	status_t status;
	const Field* field = Lookup(name, B_STRING_TYPE, 0, &status);
	if (field == NULL)
		return status;
	if (text == NULL)
		return B_BAD_VALUE;
	*text = reinterpret_cast<const char*>(field->values[0].data());
	return B_OK;
}

status_t BMessage::FindString(const char* name, BString* text) const
{
	const char* found = NULL;
	status_t status = FindString(name, &found);
	if (status == B_OK && text != NULL)
		text->SetTo(found);
	// A failed lookup is reported ahead of a NULL `text`, and leaves `text` untouched.
	return text == NULL && status == B_OK ? B_BAD_VALUE : status;
}

status_t BMessage::AddInt32(const char* name, int32 value)
{
	return Add(name, B_INT32_TYPE, &value, sizeof(value));
}

status_t BMessage::AddInt64(const char* name, int64 value)
{
	return Add(name, B_INT64_TYPE, &value, sizeof(value));
}

status_t BMessage::AddBool(const char* name, bool value)
{
	return Add(name, B_BOOL_TYPE, &value, sizeof(value));
}

status_t BMessage::AddFloat(const char* name, float value)
{
	return Add(name, B_FLOAT_TYPE, &value, sizeof(value));
}

status_t BMessage::AddPointer(const char* name, const void* pointer)
{
	return Add(name, B_POINTER_TYPE, &pointer, sizeof(pointer));
}

status_t BMessage::AddPoint(const char* name, BPoint point)
{
	return Add(name, B_POINT_TYPE, &point, sizeof(point));
}

status_t BMessage::AddRect(const char* name, BRect rect)
{
	return Add(name, B_RECT_TYPE, &rect, sizeof(rect));
}

status_t BMessage::AddString(const char* name, const char* text)
{
	if (text == NULL)
		return B_BAD_VALUE;
	// The terminator is stored too, so "ab" takes 3 bytes. FindString relies on it when it returns
	// the bytes as a C string.
	return Add(name, B_STRING_TYPE, text, strlen(text) + 1);
}

status_t BMessage::RemoveName(const char* name)
{
	if (name == NULL)
		return B_BAD_VALUE;
	auto found = std::find_if(fields->begin(), fields->end(),
		[name](const Field& field) { return field.name == name; });
	if (found == fields->end())
		return B_NAME_NOT_FOUND;
	fields->erase(found);
	return B_OK;
}

int32 BMessage::CountNames() const
{
	return (int32)fields->size();
}

bool BMessage::IsEmpty() const
{
	return fields->empty();
}

void BMessage::MakeEmpty()
{
	fields->clear();
}

// Flattened form, all integers little-endian:
//   "CVM1" what:u32 fieldCount:u32
//   per field: nameLength:u32 name type:u32 valueCount:u32 (size:u32 bytes)*
namespace {

const uint32 kMagic = 'CVM1';
const uint32 kMaxNameLength = 255;
const uint32 kMaxFields = 256;
const uint32 kMaxValues = 1024;

void PutU32(std::vector<uint8>& out, uint32 value)
{
	for (int i = 0; i < 4; i++)
		out.push_back(uint8(value >> (8 * i)));
}

// Walks the input without passing its end. `at` never exceeds `size`, so `size - at` cannot wrap,
// whereas `at + count` could for a huge count. With size 10 and `at` 8, U32 fails and leaves `at`
// at 8.
struct Reader {
	const uint8* data;
	size_t size;
	size_t at = 0;

	bool U32(uint32* value)
	{
		if (size - at < 4)
			return false;
		*value = uint32(data[at]) | uint32(data[at + 1]) << 8 | uint32(data[at + 2]) << 16
			| uint32(data[at + 3]) << 24;
		at += 4;
		return true;
	}

	bool Bytes(size_t count, const uint8** out)
	{
		if (size - at < count)
			return false;
		*out = data + at;
		at += count;
		return true;
	}
};

// The types whose values have one known size. Pointers and unknown types return false, which makes
// Unflatten refuse them.
bool FixedSize(type_code type, size_t* size)
{
	switch (type) {
		case B_BOOL_TYPE: *size = sizeof(bool); return true;
		case B_INT32_TYPE: *size = sizeof(int32); return true;
		case B_INT64_TYPE: *size = sizeof(int64); return true;
		case B_FLOAT_TYPE: *size = sizeof(float); return true;
		case B_POINT_TYPE: *size = sizeof(BPoint); return true;
		case B_RECT_TYPE: *size = sizeof(BRect); return true;
		default: return false;
	}
}

}  // namespace

// A message with one int32 named "x" takes 33 bytes: 12 of header, then 4 + 1 for the name, 4 for
// the type, 4 for the value count, 4 for the size and 4 for the value.
std::vector<uint8> BMessage::Flatten() const
{
	std::vector<uint8> out;
	PutU32(out, kMagic);
	PutU32(out, what);
	uint32 count = 0;
	// Pointer fields are left out, as an address means nothing in another process. This count must
	// skip the same fields as the loop below, or a reader would lose its place.
	for (const Field& field : *fields)
		count += field.type != B_POINTER_TYPE;
	PutU32(out, count);
	for (const Field& field : *fields) {
		if (field.type == B_POINTER_TYPE)
			continue;
		PutU32(out, (uint32)field.name.size());
		out.insert(out.end(), field.name.begin(), field.name.end());
		PutU32(out, field.type);
		PutU32(out, (uint32)field.values.size());
		for (const std::vector<uint8>& value : field.values) {
			PutU32(out, (uint32)value.size());
			out.insert(out.end(), value.begin(), value.end());
		}
	}
	return out;
}

status_t BMessage::Unflatten(const uint8* data, size_t size)
{
	if (data == NULL)
		return B_BAD_VALUE;
	Reader in{data, size};
	uint32 magic, code, fieldCount;
	if (!in.U32(&magic) || magic != kMagic || !in.U32(&code) || !in.U32(&fieldCount)
		|| fieldCount > kMaxFields)
		return B_BAD_DATA;
	// Built aside and assigned only at the end, so refused data leaves this message as it was.
	BMessage result(code);
	for (uint32 i = 0; i < fieldCount; i++) {
		uint32 nameLength, type, valueCount;
		const uint8* name;
		if (!in.U32(&nameLength) || nameLength == 0 || nameLength > kMaxNameLength
			|| !in.Bytes(nameLength, &name) || !in.U32(&type) || !in.U32(&valueCount)
			|| valueCount == 0 || valueCount > kMaxValues)
			return B_BAD_DATA;
		std::string fieldName(reinterpret_cast<const char*>(name), nameLength);
		// Add takes the name as a C string, so a zero byte inside would silently shorten it.
		if (fieldName.find('\0') != std::string::npos)
			return B_BAD_DATA;
		for (uint32 v = 0; v < valueCount; v++) {
			uint32 valueSize;
			const uint8* value;
			if (!in.U32(&valueSize) || !in.Bytes(valueSize, &value))
				return B_BAD_DATA;
			size_t expected;
			if (type == B_STRING_TYPE) {
				// The only zero byte must be the last: "ab" with its terminator passes at size 3,
				// while 'a' followed by two zeros fails because the first zero is at index 1, not
				// 2.
				if (valueSize == 0 || value[valueSize - 1] != '\0'
					|| memchr(value, '\0', valueSize) != value + valueSize - 1)
					return B_BAD_DATA;
			} else if (!FixedSize(type, &expected) || expected != valueSize)
				return B_BAD_DATA;
			// A name repeated with the same type adds to the earlier field; with another type Add
			// fails and the data is refused.
			if (result.Add(fieldName.c_str(), type, value, valueSize) != B_OK)
				return B_BAD_DATA;
		}
	}
	// Bytes left over after the last field make the data invalid.
	if (in.at != size)
		return B_BAD_DATA;
	*this = result;
	return B_OK;
}
