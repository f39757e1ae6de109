// The start every Wayland client of the tests' own shares (the tools, the
// virtual pointer and keyboard): connect, hand each global to the caller to
// bind what it wants, one round trip so the binds are answered.
//
// One thread: the caller's. Errors: Open gives null with the reason.
#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace wltest {

class ClientConnection {
public:
	// Each global as announced, with the registry to bind it from.
	using Offer = std::function<void(wl_registry* registry, uint32_t name,
		const std::string& interface, uint32_t version)>;

	// Connects to `socket` (a path or a display name; null: $WAYLAND_DISPLAY).
	static std::unique_ptr<ClientConnection> Open(const char* socket, Offer offer,
		std::string* error);
	// Destroys the registry and disconnects; the caller destroys what it bound first.
	~ClientConnection();
	ClientConnection(const ClientConnection&) = delete;
	ClientConnection& operator=(const ClientConnection&) = delete;

	wl_display* Display() const { return display; }
	// False once the connection failed.
	bool Roundtrip() { return wl_display_roundtrip(display) >= 0; }

private:
	ClientConnection() = default;
	static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
		uint32_t version);

	wl_display* display = nullptr;
	wl_registry* registry = nullptr;
	Offer offer;
};

}  // namespace wltest
