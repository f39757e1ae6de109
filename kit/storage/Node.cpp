// BNode: a file named by an entry_ref. The kit only passes the ref on to the
// desktop, which knows what it names.
#include "Node.h"

BNode::BNode()
	: status(B_NO_INIT)
{
}

BNode::BNode(const entry_ref* ref)
	: status(B_NO_INIT)
{
	SetTo(ref);
}

BNode::~BNode() = default;

status_t BNode::SetTo(const entry_ref* newRef)
{
	if (newRef == nullptr) {
		ref = entry_ref();
		status = B_BAD_VALUE;
	} else {
		ref = *newRef;
		status = B_OK;
	}
	return status;
}

status_t BNode::InitCheck() const
{
	return status;
}

const entry_ref* BNode::Ref() const
{
	return status == B_OK ? &ref : nullptr;
}
