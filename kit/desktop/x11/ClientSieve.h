// Which ids of the client list, not yet known as clients, are worth asking
// the server about in this pass.
//
// Any client may write the root's client list, and one that fills it with
// tens of thousands of ids that are no windows, over and over, would have
// each list cost a probe per id and keep a real launch waiting behind them.
// So an id found not to be a window is not asked about again while it stays
// listed; the ids asked about in one pass are bounded, those of windows
// created since (the root's CreateNotify) first; and what is remembered is
// bounded by the list itself (kMaxClients ids) plus a short queue of created
// windows, which forgets a window once it is destroyed (a window manager's
// frames are created on the root and never listed).
//
// The server hands ids out again once a client has gone, so a window created
// under a rejected id is no longer rejected.
//
// The loop thread's alone.
#pragma once

#include "ClientIdSet.h"

#include <xcb/xcb.h>

#include <cstddef>
#include <deque>
#include <unordered_set>
#include <vector>

namespace x11 {

class ClientSieve {
public:
	// The most ids one pass asks the server about.
	static constexpr size_t kPassBudget = 1024;
	// The most created windows remembered to be asked about first.
	static constexpr size_t kCreatedKept = 4096;

	// A window was made on the root.
	void Created(xcb_window_t window);
	// A window of the root was destroyed.
	void Destroyed(xcb_window_t window);
	// `unknown`: the latest list's ids that are no client, in its order. The
	// ones to ask about now, created windows first; `more` is set when some
	// wait for a later pass. Rejected ids no longer listed are forgotten.
	std::vector<xcb_window_t> Pick(const std::vector<xcb_window_t>& unknown, bool* more);
	// True when every id of `unknown` is known to be no window already.
	bool AllRejected(const std::vector<xcb_window_t>& unknown) const;
	// Asked about (or outside every client's ids), and no window.
	void Reject(xcb_window_t window);
	size_t Rejected() const { return rejects.Size(); }
	// Created windows remembered to be asked about first.
	size_t CreatedHeld() const { return created.size(); }

private:
	void DropForgotten();

	ClientIdSet rejects;
	ClientIdSet stillListed;   // Pick's, kept for its table
	std::unordered_set<xcb_window_t> created;
	std::deque<xcb_window_t> createdOrder;   // oldest first, for the bound; may hold forgotten ones
};

}  // namespace x11
