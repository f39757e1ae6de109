// The clients' id ranges (see ClientRanges.h).
#include "ClientRanges.h"

namespace x11 {

ClientRanges::ClientRanges(const std::vector<std::pair<uint32_t, uint32_t>>& clients)
{
	for (auto [base, mask] : clients) {
		Masked* found = nullptr;
		for (Masked& m : byMask)
			if (m.mask == mask)
				found = &m;
		if (found == nullptr) {
			byMask.push_back({mask, {}});
			found = &byMask.back();
		}
		// Holds strips an id the same way, so the two meet as equal keys: with mask 0x1fffff, id
		// 0x400007 becomes base 0x400000.
		found->bases.insert(base & ~mask);
	}
}

// Built from an empty client list, it answers false for every id.
bool ClientRanges::Holds(uint32_t id) const
{
	for (const Masked& m : byMask)
		if (m.bases.count(id & ~m.mask) != 0)
			return true;
	return false;
}

}  // namespace x11
