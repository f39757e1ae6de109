// The rest of what clients and processes hand the desktop: _NET_WM_STATE,
// _NET_WM_WINDOW_TYPE, WM_STATE, the client lists, _NET_WM_PID with
// WM_CLIENT_MACHINE, and /proc/PID/stat, exe and comm. The first byte picks
// the decoder; the rest is the property's bytes or the file's text.
#include "FuzzCheck.h"
#include "Properties.h"

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

std::vector<uint32_t> Longs(const uint8_t* data, size_t size)
{
	std::vector<uint32_t> longs(size / 4);
	if (!longs.empty())
		memcpy(longs.data(), data, longs.size() * 4);
	return longs;
}

void WindowList(const std::vector<uint32_t>& longs)
{
	uint32_t exclude = longs.empty() ? 0 : longs[0];
	std::vector<uint32_t> order = x11::ParseWindowList(longs.data(), longs.size(), exclude);
	std::set<uint32_t> seen;
	size_t from = 0;
	for (uint32_t window : order) {
		if (window == 0 || window == exclude || !seen.insert(window).second)
			fuzzcheck::Fail("list kept none, ours or a repeat", std::to_string(window));
		// Each window comes from the input, in its order.
		while (from < longs.size() && longs[from] != window)
			from++;
		if (from == longs.size())
			fuzzcheck::Fail("list invented or reordered a window", std::to_string(window));
	}
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size == 0)
		return 0;
	uint8_t which = data[0] % 6;
	data++;
	size--;
	std::vector<uint32_t> longs = Longs(data, size);
	switch (which) {
		case 0: {
			// Atom numbers the fuzzer is likely to hit, and 0 for one the server lacks.
			x11::StateAtoms known{1, 2, 0};
			x11::WindowState state = x11::ParseNetWmState(longs.data(), longs.size(), known);
			if (state.skipTaskbar)
				fuzzcheck::Fail("an atom the server lacks matched", "");
			break;
		}
		case 1: {
			using Kind = desktop::WindowKind;
			std::vector<x11::TypeAtom> known = {{1, Kind::kDialog}, {2, Kind::kMenu}};
			bool transient = size % 2 == 1;
			Kind kind = x11::ParseWindowType(longs.data(), longs.size(), known, transient);
			if (kind != Kind::kNormal && kind != Kind::kDialog && kind != Kind::kMenu)
				fuzzcheck::Fail("window type outside the table", std::to_string(int(kind)));
			break;
		}
		case 2: {
			int32_t state = x11::ParseWmState(longs.data(), longs.size());
			if (state != -1 && state != 0 && state != 1 && state != 3)
				fuzzcheck::Fail("WM_STATE outside its values", std::to_string(state));
			break;
		}
		case 3:
			WindowList(longs);
			break;
		case 4: {
			// The pid's four bytes, then the machine's text.
			size_t pidBytes = size < 4 ? size : 4;
			std::vector<uint32_t> pid = Longs(data, pidBytes);
			std::string machine(reinterpret_cast<const char*>(data) + pidBytes, size - pidBytes);
			int32_t claimed = x11::ClaimedProcess(pid.data(), pid.size(),
				machine.empty() ? nullptr : &machine, "host");
			if (claimed < 0 || claimed > 4194304 || (claimed != 0 && int32_t(pid[0]) != claimed))
				fuzzcheck::Fail("implausible pid", std::to_string(claimed));
			if (claimed != 0 && machine.c_str() != std::string("host"))
				fuzzcheck::Fail("a claim from another machine or none counted", machine);
			break;
		}
		case 5: {
			const char* text = reinterpret_cast<const char*>(data);
			(void)x11::StatSaysRunning(text, size);
			// The same bytes as an exe target and a command name, split in two.
			std::string exe(text, size / 2), comm(text + size / 2, size - size / 2);
			std::string leaf = x11::LeafName(exe, comm);
			if (leaf.size() > 255 || leaf.find('/') != std::string::npos)
				fuzzcheck::Fail("leaf name too long or with a slash", leaf);
			if (!fuzzcheck::CleanText(leaf))
				fuzzcheck::Fail("leaf name not clean UTF-8", leaf);
			break;
		}
	}
	return 0;
}
