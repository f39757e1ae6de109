// The client list's unknown ids, sieved (see ClientSieve.h).
#include "ClientSieve.h"

#include <algorithm>

namespace x11 {

void ClientSieve::Created(xcb_window_t window)
{
	rejects.Erase(window);
	if (!created.insert(window).second)
		return;
	createdOrder.push_back(window);
	while (createdOrder.size() > kCreatedKept) {
		created.erase(createdOrder.front());
		createdOrder.pop_front();
	}
}

void ClientSieve::Destroyed(xcb_window_t window)
{
	if (created.erase(window) != 0)
		DropForgotten();
}

// The oldest ids no longer remembered leave the queue, so that it stays as
// short as what is remembered when windows go in the order they came.
void ClientSieve::DropForgotten()
{
	while (!createdOrder.empty() && created.count(createdOrder.front()) == 0)
		createdOrder.pop_front();
}

std::vector<xcb_window_t> ClientSieve::Pick(const std::vector<xcb_window_t>& unknown,
	bool* more)
{
	stillListed.Clear();
	stillListed.Reserve(rejects.Size());
	std::vector<xcb_window_t> first, rest;
	for (xcb_window_t window : unknown) {
		if (rejects.Contains(window)) {
			stillListed.Insert(window);
		} else if (first.size() < kPassBudget && created.count(window) != 0) {
			created.erase(window);   // asked about now: not first again
			first.push_back(window);
		} else if (rest.size() < kPassBudget) {
			rest.push_back(window);
		} else {
			*more = true;
		}
	}
	rejects.Swap(stillListed);
	DropForgotten();
	size_t room = kPassBudget - first.size();
	if (rest.size() > room)
		*more = true;
	first.insert(first.end(), rest.begin(), rest.begin() + long(std::min(room, rest.size())));
	return first;
}

bool ClientSieve::AllRejected(const std::vector<xcb_window_t>& unknown) const
{
	return std::all_of(unknown.begin(), unknown.end(),
		[&](xcb_window_t window) { return rejects.Contains(window); });
}

void ClientSieve::Reject(xcb_window_t window)
{
	rejects.Insert(window);
}

}  // namespace x11
