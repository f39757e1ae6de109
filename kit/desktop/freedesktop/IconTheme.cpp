// The freedesktop icon theme lookup, ours and small.
#include "IconTheme.h"

#include "Descriptors.h"

#include "Text.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

namespace freedesktop {

using desktop::Trim;

namespace {

// An index bigger than this is not a theme index.
const std::streamsize kMaxIndexBytes = 1 << 20;
const size_t kMaxDirectories = 4096;
const size_t kMaxThemesVisited = 32;
// A folder's Scale beyond this is junk (sizes are capped by ToInt).
const int kMaxScale = 8;
const char* kExtensions[] = {".png", ".svg"};

bool IsRegularFile(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const std::string& path)
{
	struct stat st;
	return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> SplitList(const std::string& text)
{
	std::vector<std::string> parts;
	std::stringstream stream(text);
	std::string part;
	while (std::getline(stream, part, ','))
		if (!Trim(part).empty())
			parts.push_back(Trim(part));
	return parts;
}

int ToInt(const std::string& text, int fallback)
{
	char* end = nullptr;
	long value = strtol(text.c_str(), &end, 10);
	if (end == text.c_str() || value < 0 || value > 65536)
		return fallback;
	return int(value);
}

// The sections of an index file: section -> key -> value.
using IniFile = std::map<std::string, std::map<std::string, std::string>>;

IniFile ReadIni(const std::string& path)
{
	IniFile ini;
	std::ifstream file(path);
	if (!file)
		return ini;
	std::string line;
	std::string section;
	std::streamsize read = 0;
	while (std::getline(file, line)) {
		read += std::streamsize(line.size()) + 1;
		if (read > kMaxIndexBytes)
			break;
		line = Trim(line);
		if (line.empty() || line[0] == '#')
			continue;
		if (line[0] == '[') {
			size_t close = line.find(']');
			section = close == std::string::npos ? std::string() : line.substr(1, close - 1);
			continue;
		}
		size_t equals = line.find('=');
		if (equals == std::string::npos || section.empty())
			continue;
		ini[section][Trim(line.substr(0, equals))] = Trim(line.substr(equals + 1));
	}
	return ini;
}

bool SafeName(const std::string& name)
{
	return !name.empty() && name.size() < 256 && name.find('/') == std::string::npos
		&& name[0] != '.';
}

}  // namespace

IconTheme::IconTheme(std::string themeName, std::vector<std::string> baseDirs,
	std::vector<std::string> pixmapDirs)
	: themeName(std::move(themeName)), baseDirs(std::move(baseDirs)),
	  pixmapDirs(std::move(pixmapDirs))
{
}

std::unique_ptr<IconTheme> IconTheme::FromEnvironment()
{
	std::vector<std::string> bases;
	const char* home = getenv("HOME");
	const char* dataHome = getenv("XDG_DATA_HOME");
	if (dataHome != nullptr && dataHome[0] == '/')
		bases.push_back(std::string(dataHome) + "/icons");
	else if (home != nullptr && home[0] == '/')
		bases.push_back(std::string(home) + "/.local/share/icons");
	if (home != nullptr && home[0] == '/')
		bases.push_back(std::string(home) + "/.icons");
	const char* dataDirs = getenv("XDG_DATA_DIRS");
	std::string dirs = dataDirs != nullptr && dataDirs[0] != '\0' ? dataDirs
		: "/usr/local/share:/usr/share";
	std::stringstream stream(dirs);
	std::string dir;
	while (std::getline(stream, dir, ':'))
		if (!dir.empty() && dir[0] == '/')
			bases.push_back(dir + "/icons");
	return std::make_unique<IconTheme>(UserIconThemeName(), bases,
		std::vector<std::string>{"/usr/share/pixmaps"});
}

const IconTheme::Theme& IconTheme::Load(const std::string& name)
{
	auto known = themes.find(name);
	if (known != themes.end())
		return known->second;
	Theme& theme = themes[name];
	if (!SafeName(name))
		return theme;
	for (const std::string& base : baseDirs) {
		std::string root = base + "/" + name;
		if (!IsDirectory(root))
			continue;
		theme.roots.push_back(root);
		if (theme.found || !IsRegularFile(root + "/index.theme"))
			continue;
		IniFile ini = ReadIni(root + "/index.theme");
		auto header = ini.find("Icon Theme");
		if (header == ini.end())
			continue;
		theme.found = true;
		theme.parents = SplitList(header->second["Inherits"]);
		std::vector<std::string> names = SplitList(header->second["Directories"]);
		for (const std::string& extra : SplitList(header->second["ScaledDirectories"]))
			names.push_back(extra);
		for (const std::string& dirName : names) {
			if (theme.directories.size() >= kMaxDirectories)
				break;
			auto& keys = ini[dirName];
			// A folder of scale 2 holds images twice its nominal size: it is
			// matched by the pixels it holds, as a HiDPI screen asks for them.
			int scale = ToInt(keys["Scale"], 1);
			if (scale < 1 || scale > kMaxScale)
				continue;
			Directory d;
			d.path = dirName;
			d.size = ToInt(keys["Size"], 0);
			d.minSize = ToInt(keys["MinSize"], d.size);
			d.maxSize = ToInt(keys["MaxSize"], d.size);
			d.threshold = ToInt(keys["Threshold"], 2);
			d.size *= scale;
			d.minSize *= scale;
			d.maxSize *= scale;
			d.threshold *= scale;
			std::string type = keys["Type"];
			d.type = type == "Fixed" ? Directory::kFixed
				: type == "Scalable" ? Directory::kScalable : Directory::kThreshold;
			if (d.size > 0 && d.path.find("..") == std::string::npos)
				theme.directories.push_back(d);
		}
	}
	return theme;
}

std::string IconTheme::LookupInTheme(const Theme& theme, const std::string& name, int size)
{
	std::string closest;
	int closestDistance = INT_MAX;
	for (const Directory& d : theme.directories) {
		int distance;
		if (d.type == Directory::kFixed)
			distance = std::abs(d.size - size);
		else if (d.type == Directory::kScalable)
			distance = size < d.minSize ? d.minSize - size : size > d.maxSize ? size - d.maxSize : 0;
		else
			distance = size < d.size - d.threshold ? d.minSize - size
				: size > d.size + d.threshold ? size - d.maxSize : 0;
		distance = std::abs(distance);
		if (distance >= closestDistance)
			continue;
		for (const std::string& root : theme.roots) {
			for (const char* extension : kExtensions) {
				std::string path = root + "/" + d.path + "/" + name + extension;
				if (IsRegularFile(path)) {
					closest = path;
					closestDistance = distance;
					break;
				}
			}
			if (closestDistance == distance)
				break;
		}
		if (closestDistance == 0)
			break;
	}
	return closest;
}

std::string IconTheme::FindUncached(const std::string& name, int size)
{
	// Breadth first through the inheritance, each theme once.
	std::vector<std::string> queue{themeName};
	std::set<std::string> seen;
	for (size_t i = 0; i < queue.size() && seen.size() < kMaxThemesVisited; i++) {
		if (!seen.insert(queue[i]).second)
			continue;
		const Theme& theme = Load(queue[i]);
		std::string path = LookupInTheme(theme, name, size);
		if (!path.empty())
			return path;
		for (const std::string& parent : theme.parents)
			queue.push_back(parent);
	}
	if (seen.count("hicolor") == 0) {
		std::string path = LookupInTheme(Load("hicolor"), name, size);
		if (!path.empty())
			return path;
	}
	for (const std::string& dir : pixmapDirs) {
		for (const char* extension : kExtensions) {
			std::string path = dir + "/" + name + extension;
			if (IsRegularFile(path))
				return path;
		}
	}
	return std::string();
}

std::string IconTheme::Lookup(const std::string& name, int size)
{
	if (!SafeName(name))
		return std::string();
	std::lock_guard<std::mutex> guard(mutex);
	std::string key = name + "@" + std::to_string(size);
	if (const std::string* cached = found.Find(key))
		return *cached;
	// A theme's index read without a descriptor would stay empty for good.
	if (!DescriptorsFree())
		return std::string();
	std::string path = FindUncached(name, size);
	found.Store(key, path);
	return path;
}

size_t IconTheme::AnswersHeld()
{
	std::lock_guard<std::mutex> guard(mutex);
	return found.Size();
}

void IconTheme::Prepare()
{
	std::lock_guard<std::mutex> guard(mutex);
	std::vector<std::string> queue{themeName, "hicolor"};
	std::set<std::string> seen;
	for (size_t i = 0; i < queue.size() && seen.size() < kMaxThemesVisited; i++) {
		if (!seen.insert(queue[i]).second)
			continue;
		for (const std::string& parent : Load(queue[i]).parents)
			queue.push_back(parent);
	}
}

std::string UserIconThemeName()
{
	std::string path;
	const char* config = getenv("XDG_CONFIG_HOME");
	const char* home = getenv("HOME");
	if (config != nullptr && config[0] == '/')
		path = std::string(config) + "/gtk-3.0/settings.ini";
	else if (home != nullptr && home[0] == '/')
		path = std::string(home) + "/.config/gtk-3.0/settings.ini";
	if (!path.empty()) {
		IniFile ini = ReadIni(path);
		std::string name = ini["Settings"]["gtk-icon-theme-name"];
		if (SafeName(name))
			return name;
	}
	return "hicolor";
}

}  // namespace freedesktop
