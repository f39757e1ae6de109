/*
 * Connects to a compositor and passes each announced global to the caller's callback, which first
 * runs inside Open's round trip, before the caller holds the connection.
 */
#include "ClientConnection.h"

namespace wltest {

void ClientConnection::Global(void* data, wl_registry* registry, uint32_t name,
	const char* interface, uint32_t version)
{
	auto* self = static_cast<ClientConnection*>(data);
	self->offer(registry, name, interface != nullptr ? interface : "", version);
}

std::unique_ptr<ClientConnection> ClientConnection::Open(const char* socket, Offer offer,
	std::string* error)
{
	std::unique_ptr<ClientConnection> c(new ClientConnection());
	c->offer = std::move(offer);
	c->display = wl_display_connect(socket);
	if (c->display == nullptr) {
		*error = std::string("no Wayland display ") + (socket != nullptr ? socket : "");
		return nullptr;
	}
	// Static because libwayland keeps the pointer, not a copy; the removal of a global is ignored.
	static const wl_registry_listener kListener = {Global, [](void*, wl_registry*, uint32_t) {}};
	c->registry = wl_display_get_registry(c->display);
	wl_registry_add_listener(c->registry, &kListener, c.get());
	if (!c->Roundtrip()) {
		*error = "the Wayland display failed";
		return nullptr;
	}
	return c;
}

ClientConnection::~ClientConnection()
{
	// A failed connect in Open also ends here, with nothing to release.
	if (display == nullptr)
		return;
	if (registry != nullptr)
		wl_registry_destroy(registry);
	// Sends requests still buffered, such as the caller's destroys, and waits for the compositor
	// to handle them before the socket closes.
	wl_display_roundtrip(display);
	wl_display_disconnect(display);
}

}  // namespace wltest
