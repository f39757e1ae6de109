// A message: a 32-bit code and named, typed fields.
//
// A typed look-up (FindInt32, FindPointer, ...) returns B_OK only when a
// field of that name and that type exists; otherwise B_NAME_NOT_FOUND (no
// field of that name) or B_BAD_TYPE (a field of that name, another type).
// Messages are plain values: copying copies every field. Not thread-safe;
// a posted message is a copy owned by the receiving looper.
#pragma once

#include "AppDefs.h"
#include "Point.h"
#include "Rect.h"
#include "SupportDefs.h"

#include <memory>
#include <string>
#include <vector>

class BString;

class BMessage {
public:
	uint32 what;

	BMessage();
	explicit BMessage(uint32 what);
	BMessage(const BMessage& other);
	BMessage& operator=(const BMessage& other);
	~BMessage();

	status_t AddInt32(const char* name, int32 value);
	status_t AddInt64(const char* name, int64 value);
	status_t AddBool(const char* name, bool value);
	status_t AddFloat(const char* name, float value);
	status_t AddPointer(const char* name, const void* pointer);
	status_t AddPoint(const char* name, BPoint point);
	status_t AddRect(const char* name, BRect rect);
	status_t AddString(const char* name, const char* text);

	status_t FindInt32(const char* name, int32* value) const;
	status_t FindInt32(const char* name, int32 index, int32* value) const;
	status_t FindInt64(const char* name, int64* value) const;
	status_t FindBool(const char* name, bool* value) const;
	status_t FindFloat(const char* name, float* value) const;
	status_t FindPointer(const char* name, void** pointer) const;
	status_t FindPoint(const char* name, BPoint* point) const;
	status_t FindRect(const char* name, BRect* rect) const;
	status_t FindString(const char* name, const char** text) const;
	status_t FindString(const char* name, BString* text) const;

	// B_NAME_NOT_FOUND when there is no field of that name.
	status_t RemoveName(const char* name);

	int32 CountNames() const;
	bool IsEmpty() const;
	void MakeEmpty();

	// A byte form for crossing a process boundary. Pointer fields do not
	// survive it: Unflatten refuses them, as it refuses any malformed input.
	std::vector<uint8> Flatten() const;
	status_t Unflatten(const uint8* data, size_t size);

private:
	struct Field;
	const Field* Lookup(const char* name, type_code type, int32 index,
		status_t* status) const;
	status_t Add(const char* name, type_code type, const void* data, size_t size);

	std::vector<Field>* fields;
};
