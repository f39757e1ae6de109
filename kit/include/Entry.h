// A reference to a file: device, directory and leaf name. Copies own their name.
#pragma once

#include "SupportDefs.h"

struct entry_ref {
	entry_ref();
	entry_ref(dev_t device, ino_t directory, const char* name);
	entry_ref(const entry_ref& other);
	entry_ref& operator=(const entry_ref& other);
	~entry_ref();

	status_t set_name(const char* name);
	bool operator==(const entry_ref& other) const;
	bool operator!=(const entry_ref& other) const { return !(*this == other); }

	dev_t device;
	ino_t directory;
	char* name;
};

enum { B_FILE_NAME_LENGTH = 256, B_PATH_NAME_LENGTH = 1024 };
