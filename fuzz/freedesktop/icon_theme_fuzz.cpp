// Icon-theme index files and the GTK settings that name the theme, as a
// user's home or a package may hold them: any bytes. The input is four parts
// split at NUL bytes: the chosen theme's index.theme, its parent's
// index.theme, gtk-3.0/settings.ini, and the icon name looked up. The folders
// around them are fixed and hold a few icon files and a link back into
// itself, so lookups can find files, miss, or loop.
#include "FuzzCheck.h"
#include "IconTheme.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <vector>

namespace {

std::string root;

void Write(const std::string& path, const std::string& text)
{
	std::ofstream file(path, std::ios::binary | std::ios::trunc);
	file << text;
	if (!file)
		abort();
}

void MakeDirs(const std::string& path)
{
	std::string at;
	for (size_t i = 1; i <= path.size(); i++) {
		if (i == path.size() || path[i] == '/') {
			at = path.substr(0, i);
			mkdir(at.c_str(), 0755);
		}
	}
}

void SetUp()
{
	char pattern[] = "/tmp/icon-theme-fuzz-XXXXXX";
	if (mkdtemp(pattern) == nullptr)
		abort();
	root = pattern;
	for (const char* dir : {"/icons/fuzzed/32x32/apps", "/icons/fuzzed/scalable/apps",
			 "/icons/parent/48x48/apps", "/icons/hicolor/16x16/apps", "/pixmaps",
			 "/config/gtk-3.0"})
		MakeDirs(root + dir);
	for (const char* file : {"/icons/fuzzed/32x32/apps/app.png",
			 "/icons/fuzzed/scalable/apps/app.svg", "/icons/parent/48x48/apps/other.png",
			 "/icons/hicolor/16x16/apps/small.png", "/pixmaps/pix.png"})
		Write(root + file, "x");
	Write(root + "/icons/hicolor/index.theme",
		"[Icon Theme]\nName=Hicolor\nDirectories=16x16/apps\n[16x16/apps]\nSize=16\n"
		"Type=Threshold\n");
	if (symlink(".", (root + "/icons/fuzzed/loop").c_str()) != 0)
		abort();
	setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
	std::atexit([] { system(("rm -rf " + root).c_str()); });
}

std::vector<std::string> Split(const uint8_t* data, size_t size, size_t parts)
{
	std::vector<std::string> out(parts);
	size_t part = 0;
	for (size_t i = 0; i < size; i++) {
		if (data[i] == 0 && part + 1 < parts)
			part++;
		else
			out[part] += char(data[i]);
	}
	return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (root.empty())
		SetUp();
	std::vector<std::string> parts = Split(data, size, 4);
	Write(root + "/icons/fuzzed/index.theme", parts[0]);
	Write(root + "/icons/parent/index.theme", parts[1]);
	Write(root + "/config/gtk-3.0/settings.ini", parts[2]);
	std::string name = parts[3].substr(0, 300);

	std::string themeName = freedesktop::UserIconThemeName();
	if (themeName.empty() || themeName.find('/') != std::string::npos || themeName[0] == '.')
		fuzzcheck::Fail("unsafe theme name", themeName);
	freedesktop::IconTheme theme(themeName, {root + "/icons"}, {root + "/pixmaps"});
	for (int size : {16, 32, 256}) {
		std::string path = theme.Lookup(name, size);
		if (path.empty())
			continue;
		struct stat st;
		if (path.compare(0, root.size(), root) != 0 || stat(path.c_str(), &st) != 0
			|| !S_ISREG(st.st_mode))
			fuzzcheck::Fail("lookup gave no file of ours", path);
		if (theme.Lookup(name, size) != path)
			fuzzcheck::Fail("a cached answer changed", path);
	}
	return 0;
}
