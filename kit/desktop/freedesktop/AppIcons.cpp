// Application icons from desktop entries, the icon theme and our own drawing.
#include "AppIcons.h"

#include "Descriptors.h"

#include <cairo.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace freedesktop {

namespace {

std::string Lower(const std::string& text)
{
	std::string out = text;
	for (char& c : out)
		c = char(std::tolower((unsigned char)c));
	return out;
}

// A desktop file id is a plain file name.
bool SafeEntryName(const std::string& name)
{
	if (name.empty() || name.size() > 200 || name[0] == '.')
		return false;
	for (char c : name)
		if (c == '/' || (unsigned char)c < 0x20)
			return false;
	return true;
}

std::string IconNameOf(GAppInfo* info)
{
	GIcon* icon = g_app_info_get_icon(info);
	if (icon == nullptr)
		return std::string();
	if (G_IS_THEMED_ICON(icon)) {
		const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
		if (names != nullptr && names[0] != nullptr)
			return names[0];
	} else if (G_IS_FILE_ICON(icon)) {
		gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)));
		std::string out = path != nullptr ? path : "";
		g_free(path);
		return out;
	}
	return std::string();
}

desktop::Icon FromPixbuf(GdkPixbuf* pixbuf, int size)
{
	desktop::Icon icon;
	icon.width = size;
	icon.height = size;
	icon.pixels.assign(size_t(size) * size, 0);
	int w = gdk_pixbuf_get_width(pixbuf);
	int h = gdk_pixbuf_get_height(pixbuf);
	int channels = gdk_pixbuf_get_n_channels(pixbuf);
	int stride = gdk_pixbuf_get_rowstride(pixbuf);
	bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
	const guchar* data = gdk_pixbuf_read_pixels(pixbuf);
	if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3 || data == nullptr)
		return icon;
	int offX = (size - std::min(w, size)) / 2;
	int offY = (size - std::min(h, size)) / 2;
	for (int y = 0; y < std::min(h, size); y++) {
		const guchar* row = data + size_t(y) * stride;
		for (int x = 0; x < std::min(w, size); x++) {
			const guchar* p = row + size_t(x) * channels;
			uint32_t a = alpha && channels >= 4 ? p[3] : 255;
			icon.pixels[size_t(y + offY) * size + x + offX] =
				(a << 24) | (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | p[2];
		}
	}
	return icon;
}

}  // namespace

namespace {

// The image format from the file's first bytes, not its name: "png", "svg"
// or empty for anything else.
std::string SniffFormat(const std::string& data)
{
	if (data.size() >= 24 && data.compare(0, 8, "\x89PNG\r\n\x1a\n") == 0)
		return "png";
	std::string head = data.substr(0, 4096);
	if (head.find("<svg") != std::string::npos)
		return "svg";
	return std::string();
}

uint32_t BigEndian32(const std::string& data, size_t at)
{
	return (uint32_t(uint8_t(data[at])) << 24) | (uint32_t(uint8_t(data[at + 1])) << 16)
		| (uint32_t(uint8_t(data[at + 2])) << 8) | uint32_t(uint8_t(data[at + 3]));
}

// Renders or scales into at most size x size, keeping the aspect ratio.
void FitSize(GdkPixbufLoader* loader, int width, int height, gpointer data)
{
	int size = GPOINTER_TO_INT(data);
	if (width <= 0 || height <= 0)
		return;
	int side = std::max(width, height);
	gdk_pixbuf_loader_set_size(loader, std::max(1, width * size / side),
		std::max(1, height * size / side));
}

bool ReadFile(const std::string& path, std::string* data)
{
	struct stat st;
	if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)
		|| st.st_size <= 0 || st.st_size > kMaxIconFileBytes)
		return false;
	FILE* file = fopen(path.c_str(), "rb");
	if (file == nullptr)
		return false;
	data->resize(size_t(st.st_size));
	size_t read = fread(data->data(), 1, data->size(), file);
	fclose(file);
	data->resize(read);
	return read > 0;
}

}  // namespace

namespace {

void TakeEntry(GAppInfo* info, DesktopEntry* entry)
{
	const char* id = g_app_info_get_id(info);
	const char* executable = g_app_info_get_executable(info);
	entry->id = id != nullptr ? id : "";
	entry->executable = executable != nullptr ? executable : "";
	entry->icon = IconNameOf(info);
}

bool EntryByName(const std::string& name, DesktopEntry* entry)
{
	if (!SafeEntryName(name))
		return false;
	GDesktopAppInfo* info = g_desktop_app_info_new((name + ".desktop").c_str());
	if (info == nullptr)
		return false;
	TakeEntry(G_APP_INFO(info), entry);
	g_object_unref(info);
	return true;
}

bool EndsWith(const std::string& text, const std::string& end)
{
	return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool FindDesktopEntry(const std::string& appId, DesktopEntry* entry)
{
	if (!SafeEntryName(appId) || entry == nullptr || !DescriptorsFree())
		return false;
	if (EntryByName(appId, entry) || EntryByName(Lower(appId), entry))
		return true;
	// The rest needs every entry: one pass, the best match kept.
	// Appended, not built with operator+: g++ 12 at -O3 warns falsely
	// (-Wrestrict) inside that operator's insert.
	std::string suffix(1, '.');
	suffix += Lower(appId);
	suffix += ".desktop";
	GAppInfo* bySuffix = nullptr;
	GAppInfo* byClass = nullptr;
	GList* all = g_app_info_get_all();
	for (GList* item = all; item != nullptr; item = item->next) {
		GAppInfo* info = G_APP_INFO(item->data);
		const char* id = g_app_info_get_id(info);
		if (bySuffix == nullptr && id != nullptr && EndsWith(Lower(id), suffix))
			bySuffix = info;
		const char* wmClass = G_IS_DESKTOP_APP_INFO(info)
			? g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info)) : nullptr;
		if (byClass == nullptr && wmClass != nullptr && appId == wmClass)
			byClass = info;
	}
	bool found = true;
	size_t dot = appId.rfind('.');
	std::string last = dot != std::string::npos ? appId.substr(dot + 1) : std::string();
	if (bySuffix != nullptr)
		TakeEntry(bySuffix, entry);
	else if (!last.empty() && (EntryByName(last, entry) || EntryByName(Lower(last), entry)))
		;
	else if (byClass != nullptr)
		TakeEntry(byClass, entry);
	else
		found = false;
	g_list_free_full(all, g_object_unref);
	return found;
}

bool LoadIconFile(const std::string& path, int size, desktop::Icon* icon)
{
	std::string data;
	return ReadFile(path, &data) && LoadIconData(data, size, icon);
}

bool LoadIconData(const std::string& data, int size, desktop::Icon* icon)
{
	if (long(data.size()) > kMaxIconFileBytes)
		return false;
	std::string format = SniffFormat(data);
	if (format.empty())
		return false;
	// A PNG states its size up front (IHDR); refuse the enormous ones unread.
	if (format == "png"
		&& (data.compare(12, 4, "IHDR") != 0
			|| uint64_t(BigEndian32(data, 16)) * BigEndian32(data, 20) > uint64_t(kMaxIconFilePixels)))
		return false;
	GError* error = nullptr;
	GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type(format.c_str(), &error);
	if (loader == nullptr) {
		if (error != nullptr)
			g_error_free(error);
		return false;
	}
	g_signal_connect(loader, "size-prepared", G_CALLBACK(FitSize), GINT_TO_POINTER(size));
	bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(data.data()),
		data.size(), &error);
	if (error != nullptr) {
		g_error_free(error);
		error = nullptr;
	}
	ok = gdk_pixbuf_loader_close(loader, &error) && ok;
	if (error != nullptr)
		g_error_free(error);
	GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
	if (pixbuf != nullptr)
		*icon = FromPixbuf(pixbuf, size);
	g_object_unref(loader);
	return pixbuf != nullptr;
}

desktop::Icon GenericIcon(int size)
{
	desktop::Icon icon;
	icon.width = size;
	icon.height = size;
	icon.pixels.assign(size_t(size) * size, 0);
	cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
	if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
		cairo_surface_destroy(surface);
		return icon;
	}
	cairo_t* cr = cairo_create(surface);
	double s = size / 32.0;
	// A window: a grey frame, a blue title strip, a white client area.
	cairo_rectangle(cr, 3 * s, 5 * s, 26 * s, 22 * s);
	cairo_set_source_rgb(cr, 0.30, 0.33, 0.38);
	cairo_fill(cr);
	cairo_rectangle(cr, 4 * s, 6 * s, 24 * s, 4 * s);
	cairo_set_source_rgb(cr, 0.25, 0.45, 0.80);
	cairo_fill(cr);
	cairo_rectangle(cr, 4 * s, 11 * s, 24 * s, 15 * s);
	cairo_set_source_rgb(cr, 0.96, 0.96, 0.96);
	cairo_fill(cr);
	cairo_destroy(cr);
	cairo_surface_flush(surface);
	const uint8_t* data = cairo_image_surface_get_data(surface);
	int stride = cairo_image_surface_get_stride(surface);
	for (int y = 0; y < size; y++) {
		const uint32_t* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
		for (int x = 0; x < size; x++) {
			uint32_t p = row[x];
			uint32_t a = p >> 24;
			// cairo's pixels are premultiplied; the icon wants straight alpha.
			uint32_t r = a ? ((p >> 16) & 0xff) * 255 / a : 0;
			uint32_t g = a ? ((p >> 8) & 0xff) * 255 / a : 0;
			uint32_t b = a ? (p & 0xff) * 255 / a : 0;
			icon.pixels[size_t(y) * size + x] = (a << 24) | (r << 16) | (g << 8) | b;
		}
	}
	cairo_surface_destroy(surface);
	return icon;
}

namespace {

// A plain square, for the SVG loader's first use.
const char kTinySvg[] =
	"<svg xmlns='http://www.w3.org/2000/svg' width='2' height='2'><rect width='2' height='2'/></svg>";

}  // namespace

AppIcons::AppIcons(std::unique_ptr<IconTheme> theme) : theme(std::move(theme))
{
	// What GLib, GIO and gdk-pixbuf make on their first use, made now while
	// descriptors are free: GLib aborts when it finds none for a wake-up
	// pipe. A directory monitor brings GIO's worker thread and its pipe, and
	// inotify; the desktop entries themselves are first read on the first
	// lookup, so that they come from the environment of that time. Not "/":
	// GIO strips its slash, finds no "" to watch, and its worker wakes 4 s on
	// to look for it again, once idle. /proc is there wherever the dock runs.
	GFile* watched = g_file_new_for_path("/proc");
	GFileMonitor* monitor = g_file_monitor_directory(watched, G_FILE_MONITOR_NONE, nullptr,
		nullptr);
	if (monitor != nullptr) {
		g_file_monitor_cancel(monitor);
		g_object_unref(monitor);
	}
	g_object_unref(watched);
	GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("svg", nullptr);
	if (loader != nullptr) {
		gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(kTinySvg),
			sizeof(kTinySvg) - 1, nullptr);
		gdk_pixbuf_loader_close(loader, nullptr);
		g_object_unref(loader);
	}
	this->theme->Prepare();
}

void AppIcons::LoadWmClassIcons()
{
	GList* all = g_app_info_get_all();
	for (GList* item = all; item != nullptr; item = item->next) {
		GAppInfo* info = G_APP_INFO(item->data);
		const char* wmClass = G_IS_DESKTOP_APP_INFO(info)
			? g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info)) : nullptr;
		if (wmClass != nullptr && wmClassIcons.count(wmClass) == 0)
			wmClassIcons[wmClass] = IconNameOf(info);
	}
	g_list_free_full(all, g_object_unref);
}

std::string AppIcons::EntryIconName(const std::string& name)
{
	if (const std::string* cached = entryIcons.Find(name))
		return *cached;
	// Entries read without descriptors would be misses kept for good.
	unsigned long shortfalls = Shortfalls();
	if (!DescriptorsFree())
		return std::string();
	std::string icon;
	for (const std::string& id : {name, Lower(name)}) {
		if (!SafeEntryName(id))
			continue;
		GDesktopAppInfo* info = g_desktop_app_info_new((id + ".desktop").c_str());
		if (info == nullptr)
			continue;
		icon = IconNameOf(G_APP_INFO(info));
		g_object_unref(info);
		if (!icon.empty())
			break;
	}
	if (icon.empty()) {
		if (!loadedAll) {
			loadedAll = true;
			LoadWmClassIcons();
		}
		auto byClass = wmClassIcons.find(name);
		if (byClass != wmClassIcons.end())
			icon = byClass->second;
	}
	// A miss while another lookup ran out proves nothing.
	if (!icon.empty() || (DescriptorsFree() && Shortfalls() == shortfalls))
		entryIcons.Store(name, icon);
	return icon;
}

size_t AppIcons::NamesHeld()
{
	std::lock_guard<std::mutex> guard(mutex);
	return entryIcons.Size();
}

bool AppIcons::FromTheme(const std::string& iconName, int size, desktop::Icon* icon)
{
	if (iconName.empty() || !DescriptorsFree())
		return false;
	if (iconName[0] == '/')
		return LoadIconFile(iconName, size, icon);
	return LoadIconFile(theme->Lookup(iconName, size), size, icon);
}

bool AppIcons::FromDesktopEntry(const std::vector<std::string>& names, int size,
	desktop::Icon* icon)
{
	for (const std::string& name : names) {
		if (name.empty())
			continue;
		std::string iconName;
		{
			std::lock_guard<std::mutex> guard(mutex);
			iconName = EntryIconName(name);
		}
		if (FromTheme(iconName, size, icon))
			return true;
	}
	return false;
}

}  // namespace freedesktop
