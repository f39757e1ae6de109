// A file node, named by an entry_ref.
#pragma once

#include "Entry.h"

class BNode {
public:
	BNode();
	explicit BNode(const entry_ref* ref);
	~BNode();
	status_t SetTo(const entry_ref* ref);
	status_t InitCheck() const;
	const entry_ref* Ref() const;   // kit-internal

private:
	entry_ref ref;
	status_t status;
};
