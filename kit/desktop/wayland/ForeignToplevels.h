// The roster from wlroots' foreign-toplevel management: one handle per
// toplevel, whose title, app id and state apply together at its done.
//
// Threads: the loop thread alone (the handles and what they sent since their
// last done have no lock); the table it feeds has its own (Roster.h).
#pragma once

#include "Roster.h"

#include <map>
#include <memory>

namespace wayland {

class ForeignToplevels : public Roster {
public:
	explicit ForeignToplevels(const desktop::Loop& loop);
	// Destroys every handle and the manager; the loop must have stopped.
	~ForeignToplevels() override;

	bool Offer(wl_registry* registry, uint32 name, const std::string& interface,
		uint32 version) override;
	const char* Interface() const override;
	bool Listening() const override { return manager != nullptr; }
	void BringWindowToFront(int32 token, wl_seat* seat) override;

	// For the listeners in ForeignToplevels.cpp.
	struct Handle;
	void NewToplevel(zwlr_foreign_toplevel_handle_v1* handle);
	void Done(Handle* handle);
	void Closed(Handle* handle);
	void Finished(zwlr_foreign_toplevel_manager_v1* finished);

private:
	zwlr_foreign_toplevel_manager_v1* manager = nullptr;
	std::map<int32, std::unique_ptr<Handle>> handles;   // by token
};

}  // namespace wayland
