// Takes a screenshot of KWin's whole workspace through its D-Bus
// org.kde.KWin.ScreenShot2 interface and writes it as a PPM (P6) file, for
// the KWin tests as grim serves the sway ones. Runs as the session's user on
// its bus; KWin must run with KWIN_SCREENSHOT_NO_PERMISSION_CHECKS=1.
// Usage: OUTPUT.ppm
#include <gio/gio.h>
#include <gio/gunixfdlist.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// QImage's formats that KWin sends: 32-bit 0xAARRGGBB in native order.
const uint32_t kRgb32 = 4, kArgb32 = 5, kArgb32Premultiplied = 6;

struct Shot {
	uint32_t width = 0, height = 0, stride = 0, format = 0;
};

bool Lookup(GVariant* results, const char* key, uint32_t* value)
{
	return g_variant_lookup(results, key, "u", value);
}

// The call; its results in `shot`. The image arrives on the pipe, which KWin
// writes from a thread of its own, so it is read while the call runs.
// `early`: KWin takes clients before its screenshot effect is on the bus.
bool Capture(int writeEnd, Shot* shot, bool* early)
{
	GError* error = nullptr;
	GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
	if (bus == nullptr) {
		fprintf(stderr, "no session bus: %s\n", error->message);
		close(writeEnd);
		return false;
	}
	GUnixFDList* fds = g_unix_fd_list_new();
	int index = g_unix_fd_list_append(fds, writeEnd, &error);
	close(writeEnd);
	GVariantBuilder options;
	g_variant_builder_init(&options, G_VARIANT_TYPE("a{sv}"));
	g_variant_builder_add(&options, "{sv}", "include-cursor", g_variant_new_boolean(FALSE));
	g_variant_builder_add(&options, "{sv}", "native-resolution", g_variant_new_boolean(TRUE));
	GVariant* reply = g_dbus_connection_call_with_unix_fd_list_sync(bus, "org.kde.KWin",
		"/org/kde/KWin/ScreenShot2", "org.kde.KWin.ScreenShot2", "CaptureWorkspace",
		g_variant_new("(a{sv}h)", &options, index), G_VARIANT_TYPE("(a{sv})"),
		G_DBUS_CALL_FLAGS_NONE, 20000, fds, nullptr, nullptr, &error);
	g_object_unref(fds);   // our copy of the write end: the reader sees the end
	g_object_unref(bus);
	if (reply == nullptr) {
		*early = g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
			|| g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_OBJECT)
			|| g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_METHOD);
		if (!*early)
			fprintf(stderr, "CaptureWorkspace: %s\n", error->message);
		g_error_free(error);
		return false;
	}
	GVariant* results = g_variant_get_child_value(reply, 0);
	bool ok = Lookup(results, "width", &shot->width) && Lookup(results, "height", &shot->height)
		&& Lookup(results, "stride", &shot->stride) && Lookup(results, "format", &shot->format);
	g_variant_unref(results);
	g_variant_unref(reply);
	if (!ok)
		fprintf(stderr, "CaptureWorkspace answered without the image's size and format\n");
	return ok;
}

bool WritePpm(const char* path, const Shot& shot, const std::vector<unsigned char>& data)
{
	if (shot.format != kRgb32 && shot.format != kArgb32 && shot.format != kArgb32Premultiplied) {
		fprintf(stderr, "image format %u is not one of 32 bits\n", shot.format);
		return false;
	}
	if (shot.stride < shot.width * 4 || size_t(shot.stride) * shot.height > data.size()) {
		fprintf(stderr, "%zu bytes for %ux%u (stride %u)\n", data.size(), shot.width,
			shot.height, shot.stride);
		return false;
	}
	FILE* out = fopen(path, "wb");
	if (out == nullptr)
		return false;
	fprintf(out, "P6\n%u %u\n255\n", shot.width, shot.height);
	std::vector<unsigned char> row(size_t(shot.width) * 3);
	for (uint32_t y = 0; y < shot.height; y++) {
		for (uint32_t x = 0; x < shot.width; x++) {
			uint32_t pixel;
			memcpy(&pixel, &data[size_t(y) * shot.stride + size_t(x) * 4], 4);
			row[x * 3] = (pixel >> 16) & 0xff;
			row[x * 3 + 1] = (pixel >> 8) & 0xff;
			row[x * 3 + 2] = pixel & 0xff;
		}
		fwrite(row.data(), 1, row.size(), out);
	}
	return fclose(out) == 0;
}

bool Attempt(Shot* shot, std::vector<unsigned char>* data, bool* early)
{
	int pipeEnds[2];
	if (pipe2(pipeEnds, O_CLOEXEC) != 0)
		return false;
	data->clear();
	std::thread reader([&] {
		unsigned char buffer[65536];
		ssize_t n;
		while ((n = read(pipeEnds[0], buffer, sizeof(buffer))) > 0)
			data->insert(data->end(), buffer, buffer + n);
	});
	bool ok = Capture(pipeEnds[1], shot, early);
	reader.join();
	close(pipeEnds[0]);
	return ok;
}

}  // namespace

int main(int argc, char** argv)
{
	if (argc != 2) {
		fprintf(stderr, "usage: %s OUTPUT.ppm\n", argv[0]);
		return 2;
	}
	Shot shot;
	std::vector<unsigned char> data;
	// Until the interface is there, within a deadline.
	gint64 deadline = g_get_monotonic_time() + 30 * G_USEC_PER_SEC;
	for (;;) {
		bool early = false;
		if (Attempt(&shot, &data, &early))
			break;
		if (!early)
			return 1;
		if (g_get_monotonic_time() > deadline) {
			fprintf(stderr, "KWin's org.kde.KWin.ScreenShot2 is not on the session bus\n");
			return 1;
		}
		g_usleep(50000);
	}
	return WritePpm(argv[1], shot, data) ? 0 : 1;
}
