/*
 * Puts a one-pixel layer surface on a compositor as a separate Wayland client, so that it can
 * claim keyboard focus. Hold opens the connection, whose registry callback fills an Objects
 * through Offered, then makes the pixel buffer and walks the surface through configure and
 * mapping, with a roundtrip after each commit. Objects owns the connection and the proxies, so an
 * early return or the holder's destruction tears down whatever had been made.
 */
#include "KeyboardHolder.h"

#include "ClientConnection.h"
#include "Protocols.h"

#include <sys/mman.h>
#include <unistd.h>

namespace wltest {

struct KeyboardHolder::Objects {
	std::unique_ptr<ClientConnection> connection;
	wl_compositor* compositor = nullptr;
	wl_shm* shm = nullptr;
	zwlr_layer_shell_v1* shell = nullptr;
	wl_surface* surface = nullptr;
	zwlr_layer_surface_v1* layer = nullptr;
	wl_buffer* buffer = nullptr;
	bool configured = false;

	// The body runs before the members are destroyed, so the proxies go while the connection they
	// belong to still exists. The layer surface goes before the wl_surface it gives a role to.
	~Objects()
	{
		if (layer != nullptr)
			zwlr_layer_surface_v1_destroy(layer);
		if (surface != nullptr)
			wl_surface_destroy(surface);
		if (buffer != nullptr)
			wl_buffer_destroy(buffer);
		if (shell != nullptr)
			zwlr_layer_shell_v1_destroy(shell);
		if (shm != nullptr)
			wl_shm_destroy(shm);
		if (compositor != nullptr)
			wl_compositor_destroy(compositor);
	}

	// One transparent ARGB pixel.
	bool MakeBuffer()
	{
		int fd = memfd_create("keyboard-holder", MFD_CLOEXEC);
		if (fd < 0 || ftruncate(fd, 4) != 0) {
			if (fd >= 0)
				close(fd);
			return false;
		}
		// ftruncate filled the four bytes with zeros, which in ARGB is alpha 0. One row of one
		// pixel gives the stride of 4.
		wl_shm_pool* pool = wl_shm_create_pool(shm, fd, 4);
		buffer = wl_shm_pool_create_buffer(pool, 0, 1, 1, 4, WL_SHM_FORMAT_ARGB8888);
		// The buffer keeps the pool's memory alive, and libwayland duplicated the descriptor when
		// the pool was created, so both can go now.
		wl_shm_pool_destroy(pool);
		close(fd);
		return buffer != nullptr;
	}

	void Offered(wl_registry* registry, uint32_t name, const std::string& interface)
	{
		if (interface == wl_compositor_interface.name && compositor == nullptr)
			compositor = static_cast<wl_compositor*>(
				wl_registry_bind(registry, name, &wl_compositor_interface, 4));
		else if (interface == wl_shm_interface.name && shm == nullptr)
			shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
		else if (interface == zwlr_layer_shell_v1_interface.name && shell == nullptr)
			shell = static_cast<zwlr_layer_shell_v1*>(
				wl_registry_bind(registry, name, &zwlr_layer_shell_v1_interface, 1));
	}
};

std::unique_ptr<KeyboardHolder> KeyboardHolder::Hold(const std::string& socket,
	std::string* error)
{
	std::unique_ptr<KeyboardHolder> h(new KeyboardHolder());
	h->objects = std::make_unique<Objects>();
	Objects* o = h->objects.get();
	o->connection = ClientConnection::Open(socket.c_str(),
		[o](wl_registry* registry, uint32_t name, const std::string& interface, uint32_t) {
			o->Offered(registry, name, interface);
		},
		error);
	if (!o->connection)
		return nullptr;
	if (o->compositor == nullptr || o->shm == nullptr || o->shell == nullptr || !o->MakeBuffer()) {
		*error = "the compositor offers no layer shell surface to hold the keyboard with";
		return nullptr;
	}
	// libwayland stores the pointer to the listener, not a copy, so the table has to outlive this
	// call.
	static const zwlr_layer_surface_v1_listener kListener = {
		[](void* data, zwlr_layer_surface_v1* layer, uint32_t serial, uint32_t, uint32_t) {
			zwlr_layer_surface_v1_ack_configure(layer, serial);
			static_cast<Objects*>(data)->configured = true;
		},
		[](void*, zwlr_layer_surface_v1*) {}};
	o->surface = wl_compositor_create_surface(o->compositor);
	o->layer = zwlr_layer_shell_v1_get_layer_surface(o->shell, o->surface, nullptr,
		ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "corvane-tests-holder");
	zwlr_layer_surface_v1_add_listener(o->layer, &kListener, o);
	zwlr_layer_surface_v1_set_anchor(o->layer,
		ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
	zwlr_layer_surface_v1_set_size(o->layer, 1, 1);
	zwlr_layer_surface_v1_set_keyboard_interactivity(o->layer, 1);
	// The layer shell wants a first commit with no buffer: the compositor answers it with a
	// configure, which must be acknowledged before a buffer is attached.
	wl_surface_commit(o->surface);
	if (!o->connection->Roundtrip() || !o->configured) {
		*error = "the holder's layer surface was not configured";
		return nullptr;
	}
	wl_surface_attach(o->surface, o->buffer, 0, 0);
	wl_surface_commit(o->surface);
	// Returns once the compositor has processed the commit that maps the surface.
	if (!o->connection->Roundtrip()) {
		*error = "the compositor went";
		return nullptr;
	}
	return h;
}

// Defaulted here because unique_ptr needs the complete Objects to delete it, and the header only
// declares it.
KeyboardHolder::~KeyboardHolder() = default;

}  // namespace wltest
