// An application's icon: its desktop entry's icon from the icon theme, else
// the icon its window carries, else a generic one of our own.
//
// Desktop entries come through GIO; icon files are decoded with gdk-pixbuf,
// PNG and SVG only, with limits on file size and pixel count, so a corrupt or
// enormous file is a miss rather than a stall. What GIO and gdk-pixbuf set up
// on first use is set up by the constructor; with no descriptors to spare a
// lookup is a miss that is not kept (Descriptors.h).
#pragma once

#include "Desktop.h"
#include "IconTheme.h"
#include "RecentCache.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace freedesktop {

// Files bigger than this are not icons.
const long kMaxIconFileBytes = 4 << 20;
// Images whose width * height exceeds this are refused before decoding.
const long kMaxIconFilePixels = 1024L * 1024L;

// Decodes an icon file scaled to size x size, straight alpha. False for a
// file that is missing, too big, corrupt or of another format.
bool LoadIconFile(const std::string& path, int size, desktop::Icon* icon);
// The same for an icon file's bytes already read (another client's image).
bool LoadIconData(const std::string& data, int size, desktop::Icon* icon);

// A desktop entry, as far as a dock needs it.
struct DesktopEntry {
	std::string id;           // its desktop file id, "org.example.Foo.desktop"
	std::string executable;   // the program its Exec runs, as written there
	std::string icon;         // a theme icon's name or an absolute path; may be empty
};

// The desktop entry an application id (a Wayland app_id) goes by, tried in
// order: "<id>.desktop", the same in lower case, an entry whose id ends in
// ".<id>" whatever the case (the reverse-DNS name: Foo is
// org.example.Foo.desktop), the id's last dotted part as it is and in lower
// case (org.gnome.Nautilus is nautilus.desktop), an entry whose
// StartupWMClass is the id. False when none matches or the id cannot be a
// file name.
bool FindDesktopEntry(const std::string& appId, DesktopEntry* entry);

// A plain application icon of our own, size x size.
desktop::Icon GenericIcon(int size);

class AppIcons {
public:
	// Names whose entry's icon is remembered: more than a desktop's
	// applications in use, far fewer than a long session meets.
	static constexpr size_t kMaxNames = 256;

	// To be made while descriptors are free (at start).
	explicit AppIcons(std::unique_ptr<IconTheme> theme);

	// The icon of the desktop entry that matches one of `names` (window class,
	// instance, executable name), tried in order: "<name>.desktop" (also in
	// lower case), then an entry whose StartupWMClass is the name. False when
	// no entry matches or its icon cannot be found or decoded.
	bool FromDesktopEntry(const std::vector<std::string>& names, int size, desktop::Icon* icon);
	// An icon of the theme by name (the entry's icon field, or a bare name).
	bool FromTheme(const std::string& iconName, int size, desktop::Icon* icon);
	// How many names' answers are held now.
	size_t NamesHeld();

private:
	std::string EntryIconName(const std::string& name);
	void LoadWmClassIcons();

	std::unique_ptr<IconTheme> theme;
	std::mutex mutex;
	// name -> icon name or path ("" none), the most recently used
	desktop::RecentCache<std::string, std::string> entryIcons{kMaxNames};
	bool loadedAll = false;
	std::map<std::string, std::string> wmClassIcons; // StartupWMClass -> icon
};

}  // namespace freedesktop
