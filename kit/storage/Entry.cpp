// entry_ref: a device, a directory and a deep-copied leaf name.
#include "Entry.h"

#include <cstdlib>
#include <cstring>

entry_ref::entry_ref()
	: device(-1), directory(-1), name(nullptr)
{
}

// Name starts null because set_name frees the old value before it stores the new one.
entry_ref::entry_ref(dev_t device, ino_t directory, const char* name)
	: device(device), directory(directory), name(nullptr)
{
	set_name(name);
}

entry_ref::entry_ref(const entry_ref& other)
	: device(other.device), directory(other.directory), name(nullptr)
{
	set_name(other.name);
}

entry_ref& entry_ref::operator=(const entry_ref& other)
{
	if (this != &other) {
		device = other.device;
		directory = other.directory;
		set_name(other.name);
	}
	return *this;
}

entry_ref::~entry_ref()
{
	std::free(name);
}

status_t entry_ref::set_name(const char* newName)
{
	// The copy is made before the old name is freed, so newName may point into the current name,
	// and a failed strdup leaves that name in place.
	char* copy = nullptr;
	if (newName != nullptr) {
		copy = strdup(newName);
		if (copy == nullptr)
			return B_NO_MEMORY;
	}
	std::free(name);
	name = copy;
	return B_OK;
}

bool entry_ref::operator==(const entry_ref& other) const
{
	if (device != other.device || directory != other.directory)
		return false;
	// strcmp can't take null: two null names are equal, but null and "" differ.
	if (name == nullptr || other.name == nullptr)
		return name == other.name;
	return std::strcmp(name, other.name) == 0;
}
