// Finding an icon file by name, as the freedesktop icon theme rules say.
//
// The user's theme first, then the themes it inherits from (each at most
// once, so an inheritance loop ends), then hicolor, then the bare pixmap
// folders. Only the folders a theme's index lists are looked into, one file
// name per folder: nothing is walked, so folders that link back into
// themselves cost nothing. The latest answers are cached (kMaxAnswers).
#pragma once

#include "RecentCache.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace freedesktop {

class IconTheme {
public:
	// Answers kept, each a name at a size: every application's icon at the
	// sizes in use, not every name a long session has asked for.
	static constexpr size_t kMaxAnswers = 512;

	// `baseDirs`: the icon folders in order ($HOME/.icons, each
	// $XDG_DATA_DIRS/icons); `pixmapDirs`: the last resort (/usr/share/pixmaps).
	IconTheme(std::string themeName, std::vector<std::string> baseDirs,
		std::vector<std::string> pixmapDirs);

	// The folders and theme of this session's environment.
	static std::unique_ptr<IconTheme> FromEnvironment();

	// The file for icon `name` nearest to `size` pixels (PNG or SVG), or empty.
	// A `name` with a slash, or one that starts with '.', is refused. With no
	// descriptors to spare it is empty and not cached.
	std::string Lookup(const std::string& name, int size);
	// Reads the index of every theme a lookup goes through, so that later
	// lookups open no index file.
	void Prepare();

	const std::string& ThemeName() const { return themeName; }
	// How many answers are held now.
	size_t AnswersHeld();

private:
	struct Directory {
		std::string path;   // relative to the theme's folder
		int size = 0;
		int minSize = 0;
		int maxSize = 0;
		int threshold = 2;
		enum Type { kFixed, kScalable, kThreshold } type = kThreshold;
	};
	struct Theme {
		bool found = false;
		std::vector<std::string> roots;       // the theme's folder in each base dir
		std::vector<Directory> directories;
		std::vector<std::string> parents;
	};

	const Theme& Load(const std::string& name);
	std::string LookupInTheme(const Theme& theme, const std::string& name, int size);
	std::string FindUncached(const std::string& name, int size);

	std::string themeName;
	std::vector<std::string> baseDirs;
	std::vector<std::string> pixmapDirs;
	std::mutex mutex;
	std::map<std::string, Theme> themes;
	desktop::RecentCache<std::string, std::string> found{kMaxAnswers};   // "name@size" -> path
};

// The theme the user chose (GTK's settings.ini), else "hicolor".
std::string UserIconThemeName();

}  // namespace freedesktop
