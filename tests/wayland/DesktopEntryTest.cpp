// Which desktop entry an app id goes by, on a data directory of our own.
#include "AppIcons.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

TEST(DesktopEntryTest, AnAppIdFindsItsEntryByEachUsualName)
{
	char pattern[] = "/tmp/corvane-entries-XXXXXX";
	ASSERT_NE(mkdtemp(pattern), nullptr);
	const std::string root = pattern;
	const std::string apps = root + "/data/applications";
	ASSERT_EQ(system(("mkdir -p '" + apps + "' '" + root + "/home'").c_str()), 0);
	// GIO passes over entries whose program is missing: every entry runs this one.
	const std::string program = root + "/prog";
	std::ofstream(program) << "#!/bin/sh\n";
	chmod(program.c_str(), 0755);
	auto entry = [&](const std::string& file, const std::string& icon,
					 const std::string& extra = "") {
		std::ofstream(apps + "/" + file) << "[Desktop Entry]\nType=Application\nName=" << file
										 << "\nExec=" << program << " --" << file
										 << "\nIcon=" << icon << "\n" << extra;
	};
	entry("Exact.desktop", "exact");
	entry("exact.desktop", "exact-lower");
	entry("lower.desktop", "lower");
	entry("org.example.Foo.desktop", "foo");
	entry("nautilus.desktop", "nautilus");
	entry("other.desktop", "by-class", "StartupWMClass=SomeClass\n");
	// Read once per process: set before the first look.
	setenv("XDG_DATA_DIRS", (root + "/data").c_str(), 1);
	setenv("XDG_DATA_HOME", (root + "/home").c_str(), 1);

	struct Case {
		const char* appId;
		const char* id;     // "" when none matches
		const char* icon;
	} cases[] = {
		{"Exact", "Exact.desktop", "exact"},            // as it is before lower case
		{"Lower", "lower.desktop", "lower"},
		{"Foo", "org.example.Foo.desktop", "foo"},      // the reverse-DNS name
		{"foo", "org.example.Foo.desktop", "foo"},
		{"org.gnome.Nautilus", "nautilus.desktop", "nautilus"},
		{"SomeClass", "other.desktop", "by-class"},
		{"Foo.desktop", "", ""},
		{"missing", "", ""},
		{"example.Foo", "org.example.Foo.desktop", "foo"},
		{"../applications/lower", "", ""},            // not a file name
		{"", "", ""},
	};
	for (const Case& c : cases) {
		freedesktop::DesktopEntry found;
		bool any = freedesktop::FindDesktopEntry(c.appId, &found);
		EXPECT_EQ(any, c.id[0] != '\0') << c.appId;
		if (!any)
			continue;
		EXPECT_EQ(found.id, c.id) << c.appId;
		EXPECT_EQ(found.icon, c.icon) << c.appId;
		EXPECT_EQ(found.executable, program) << c.appId;
	}
	system(("rm -rf '" + root + "'").c_str());
}

}  // namespace
