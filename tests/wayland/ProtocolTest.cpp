// Our protocol definitions against what the compositor speaks: Debian's
// libwlroots (the library sway is built on) holds every interface it
// implements as a wl_interface table. The tables are not exported, so they are
// found the way the dynamic linker left them: the interface's name string in
// the loaded library, then the word that points at it, which is the table's
// first field. Names, versions, message order, wire signatures and the
// interfaces of object arguments must all agree.
#include "Protocols.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kLibrary = "libwlroots.so.10";

struct Segment {
	uintptr_t start, end;
};

std::vector<Segment> LibrarySegments()
{
	std::vector<Segment> segments;
	dl_iterate_phdr(
		[](dl_phdr_info* info, size_t, void* data) {
			if (info->dlpi_name == nullptr || strstr(info->dlpi_name, kLibrary) == nullptr)
				return 0;
			auto* out = static_cast<std::vector<Segment>*>(data);
			for (int i = 0; i < info->dlpi_phnum; i++) {
				const ElfW(Phdr)& ph = info->dlpi_phdr[i];
				if (ph.p_type == PT_LOAD && (ph.p_flags & PF_R))
					out->push_back({info->dlpi_addr + ph.p_vaddr,
						info->dlpi_addr + ph.p_vaddr + ph.p_memsz});
			}
			return 1;
		},
		&segments);
	return segments;
}

bool Inside(const std::vector<Segment>& segments, const void* p, size_t size)
{
	auto a = reinterpret_cast<uintptr_t>(p);
	for (const Segment& s : segments)
		if (a >= s.start && a + size <= s.end)
			return true;
	return false;
}

bool PlausibleTable(const std::vector<Segment>& segments, const wl_interface* t)
{
	if (t->version < 1 || t->version > 100 || t->method_count < 0 || t->method_count > 64
		|| t->event_count < 0 || t->event_count > 64)
		return false;
	if (t->method_count > 0
		&& !Inside(segments, t->methods, sizeof(wl_message) * size_t(t->method_count)))
		return false;
	return t->event_count == 0
		|| Inside(segments, t->events, sizeof(wl_message) * size_t(t->event_count));
}

// The library's table for the interface `name`, or null.
const wl_interface* FindTable(const std::vector<Segment>& segments, const char* name)
{
	size_t length = strlen(name) + 1;
	for (const Segment& s : segments) {
		for (uintptr_t p = s.start; p + length <= s.end; p++) {
			if (memcmp(reinterpret_cast<const void*>(p), name, length) != 0)
				continue;
			for (const Segment& w : segments) {
				for (uintptr_t q = (w.start + 7) & ~uintptr_t(7); q + sizeof(wl_interface) <= w.end;
					 q += 8) {
					if (*reinterpret_cast<const uintptr_t*>(q) != p)
						continue;
					auto* table = reinterpret_cast<const wl_interface*>(q);
					if (PlausibleTable(segments, table))
						return table;
				}
			}
		}
	}
	return nullptr;
}

// The argument letters of a signature, without the version and nullability marks.
std::string Arguments(const char* signature)
{
	std::string out;
	for (const char* c = signature; *c != '\0'; c++)
		if (!(*c >= '0' && *c <= '9') && *c != '?')
			out += *c;
	return out;
}

void CompareMessages(const char* interface, const char* kind, const wl_message* ours,
	int ourCount, const wl_message* theirs, int theirCount)
{
	ASSERT_EQ(ourCount, theirCount) << interface << " " << kind << " count";
	for (int i = 0; i < ourCount; i++) {
		SCOPED_TRACE(std::string(interface) + "." + ours[i].name);
		EXPECT_STREQ(ours[i].name, theirs[i].name) << kind << " #" << i;
		EXPECT_STREQ(ours[i].signature, theirs[i].signature);
		std::string letters = Arguments(ours[i].signature);
		for (size_t a = 0; a < letters.size(); a++) {
			if (letters[a] != 'o' && letters[a] != 'n')
				continue;
			const wl_interface* mine = ours[i].types[a];
			const wl_interface* other = theirs[i].types[a];
			ASSERT_EQ(mine == nullptr, other == nullptr) << "argument " << a;
			if (mine != nullptr) {
				EXPECT_STREQ(mine->name, other->name) << "argument " << a;
			}
		}
	}
}

class ProtocolTest : public ::testing::TestWithParam<const wl_interface*> {
protected:
	static void SetUpTestSuite()
	{
		// Installed with sway by scripts/setup-deps; without it there is nothing
		// to check against, which is a failure, not a pass.
		handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
		if (handle != nullptr)
			segments = LibrarySegments();
	}
	static void* handle;
	static std::vector<Segment> segments;
};
void* ProtocolTest::handle = nullptr;
std::vector<Segment> ProtocolTest::segments;

TEST_P(ProtocolTest, MatchesWhatTheCompositorSpeaks)
{
	ASSERT_NE(handle, nullptr) << kLibrary << ": " << dlerror();
	ASSERT_FALSE(segments.empty());
	const wl_interface* ours = GetParam();
	const wl_interface* theirs = FindTable(segments, ours->name);
	ASSERT_NE(theirs, nullptr) << ours->name << " is not in " << kLibrary;
	EXPECT_EQ(ours->version, theirs->version) << ours->name;
	CompareMessages(ours->name, "request", ours->methods, ours->method_count, theirs->methods,
		theirs->method_count);
	CompareMessages(ours->name, "event", ours->events, ours->event_count, theirs->events,
		theirs->event_count);
}

INSTANTIATE_TEST_SUITE_P(Wlroots, ProtocolTest,
	::testing::Values(&zwlr_layer_shell_v1_interface, &zwlr_layer_surface_v1_interface,
		&zwlr_foreign_toplevel_manager_v1_interface, &zwlr_foreign_toplevel_handle_v1_interface,
		&zwlr_virtual_pointer_manager_v1_interface, &zwlr_virtual_pointer_v1_interface,
		&zwlr_screencopy_manager_v1_interface, &zwlr_screencopy_frame_v1_interface,
		&zwp_virtual_keyboard_manager_v1_interface, &zwp_virtual_keyboard_v1_interface),
	[](const ::testing::TestParamInfo<const wl_interface*>& info) {
		return std::string(info.param->name);
	});

}  // namespace
