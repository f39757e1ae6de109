// An ordered list of untyped pointers. The block size only tunes growth.
#pragma once

#include "SupportDefs.h"

class BList {
public:
	explicit BList(int32 blockSize = 20);
	BList(const BList& other);
	~BList();
	BList& operator=(const BList& other);

	bool AddItem(void* item);               // appends
	bool AddItem(void* item, int32 index);  // inserts before index; index == count appends
	void* RemoveItem(int32 index);          // NULL when out of range
	bool RemoveItem(void* item);            // the first slot that holds it
	void MakeEmpty();

	void* ItemAt(int32 index) const;        // NULL when out of range
	int32 IndexOf(void* item) const;        // -1 when absent
	int32 CountItems() const;
	bool IsEmpty() const;

private:
	bool Reserve(int32 count);

	void** items;
	int32 count;
	int32 capacity;
	int32 blockSize;
};
