// Decoding of untrusted window properties and /proc files.
#include "Properties.h"

#include "ClientIdSet.h"
#include "Text.h"

#include <algorithm>
#include <set>

namespace x11 {

using desktop::CleanUtf8;

// Turns property words and /proc text into plain values, keeping no state between calls. Malformed
// input gives an empty, default or -1 result, or false, rather than an error. The given length or
// count bounds the reads, except in ScaleIcon, whose caller must supply width * height pixels;
// BestIcon checks that before handing its chosen image over.
void ParseWmClass(const uint8_t* data, size_t length, std::string* instance,
	std::string* className)
{
	instance->clear();
	className->clear();
	if (data == nullptr)
		return;
	size_t at = 0;
	while (at < length && data[at] != 0)
		at++;
	*instance = CleanUtf8(data, at, 256);
	// With no NUL, `at` equals the length and the class stays empty. For the bytes a, NUL, B, NUL,
	// `at` is 1 and the class is read from index 2.
	if (at + 1 < length)
		*className = CleanUtf8(data + at + 1, length - at - 1, 256);
}

desktop::Icon ScaleIcon(const uint32_t* pixels, int32_t width, int32_t height, int32_t size)
{
	desktop::Icon icon;
	icon.width = size;
	icon.height = size;
	icon.pixels.assign(size_t(size) * size_t(size), 0);
	if (pixels == nullptr || width <= 0 || height <= 0 || size <= 0)
		return icon;
	// Fit the longer side; centre the shorter one.
	int32_t side = std::max(width, height);
	// A 64x16 image at size 32 becomes 32x8, placed 12 rows down. A 100x1 strip would round to
	// height 0, hence the minimum of 1. The products are 64-bit so that they cannot overflow.
	int32_t outW = std::max<int32_t>(1, int32_t(int64_t(width) * size / side));
	int32_t outH = std::max<int32_t>(1, int32_t(int64_t(height) * size / side));
	int32_t offX = (size - outW) / 2;
	int32_t offY = (size - outH) / 2;
	for (int32_t y = 0; y < outH; y++) {
		int32_t y0 = int32_t(int64_t(y) * height / outH);
		// When growing, a source span can be empty: from 16 to 32 rows, row 0 gives 0 to 0.
		// Forcing one row, and one column below, repeats the nearest pixel and keeps `n` above
		// zero for the division.
		int32_t y1 = std::max(y0 + 1, int32_t(int64_t(y + 1) * height / outH));
		for (int32_t x = 0; x < outW; x++) {
			int32_t x0 = int32_t(int64_t(x) * width / outW);
			int32_t x1 = std::max(x0 + 1, int32_t(int64_t(x + 1) * width / outW));
			// Average with alpha weighting so transparent pixels do not darken edges.
			uint64_t a = 0, r = 0, g = 0, b = 0, n = 0;
			for (int32_t sy = y0; sy < y1; sy++) {
				for (int32_t sx = x0; sx < x1; sx++) {
					uint32_t p = pixels[size_t(sy) * width + sx];
					uint32_t pa = p >> 24;
					a += pa;
					r += ((p >> 16) & 0xff) * pa;
					g += ((p >> 8) & 0xff) * pa;
					b += (p & 0xff) * pa;
					n++;
				}
			}
			uint32_t outA = uint32_t(a / n);
			// Colours divide by the alpha sum, not the pixel count: opaque red beside a fully
			// transparent pixel gives alpha 127 but red still 255.
			uint32_t outR = a > 0 ? uint32_t(r / a) : 0;
			uint32_t outG = a > 0 ? uint32_t(g / a) : 0;
			uint32_t outB = a > 0 ? uint32_t(b / a) : 0;
			icon.pixels[size_t(y + offY) * size + (x + offX)] =
				(outA << 24) | (outR << 16) | (outG << 8) | outB;
		}
	}
	return icon;
}

bool BestIcon(const uint32_t* data, size_t count, int32_t size, desktop::Icon* icon)
{
	if (data == nullptr || icon == nullptr || size <= 0)
		return false;
	const uint32_t* best = nullptr;
	int32_t bestW = 0, bestH = 0;
	size_t at = 0;
	// Each entry is a width, a height and then width * height pixels, so a bad header leaves no
	// way to find the next entry.
	while (at + 2 <= count) {
		uint32_t w = data[at];
		uint32_t h = data[at + 1];
		if (w == 0 || h == 0 || w > uint32_t(kMaxIconSide) || h > uint32_t(kMaxIconSide))
			break;
		size_t pixels = size_t(w) * size_t(h);
		// Subtracting cannot wrap, as the loop condition left at least two words; adding to `at`
		// is put off until the pixels are known to fit.
		if (pixels > count - at - 2)
			break;
		int32_t side = int32_t(std::max(w, h));
		int32_t bestSide = std::max(bestW, bestH);
		// For size 32, sides 16, 64, 48 are taken in turn, each better than the last; a following
		// 128 or 24 is not. Equal sides keep the earlier entry.
		bool better = best == nullptr
			|| (side >= size && (bestSide < size || side < bestSide))
			|| (side < size && bestSide < size && side > bestSide);
		if (better) {
			best = data + at + 2;
			bestW = int32_t(w);
			bestH = int32_t(h);
		}
		at += 2 + pixels;
	}
	if (best == nullptr)
		return false;
	*icon = ScaleIcon(best, bestW, bestH, size);
	return true;
}

WindowState ParseNetWmState(const uint32_t* atoms, size_t count, const StateAtoms& known)
{
	WindowState state;
	for (size_t i = 0; i < count; i++) {
		// An atom of 0 is None: it names no state, whatever `known` holds.
		if (atoms[i] == 0)
			continue;
		state.hidden = state.hidden || atoms[i] == known.hidden;
		state.fullScreen = state.fullScreen || atoms[i] == known.fullScreen;
		state.skipTaskbar = state.skipTaskbar || atoms[i] == known.skipTaskbar;
	}
	return state;
}

WindowKind ParseWindowType(const uint32_t* atoms, size_t count,
	const std::vector<TypeAtom>& known, bool transient)
{
	for (size_t i = 0; i < count; i++) {
		if (atoms[i] == 0)
			continue;
		// The window's list is the outer loop, so its order of preference wins over the order of
		// `known`; types not in the table are passed over.
		for (const TypeAtom& type : known)
			if (type.atom == atoms[i])
				return type.kind;
	}
	return transient ? WindowKind::kDialog : WindowKind::kNormal;
}

int32_t ParseWmState(const uint32_t* longs, size_t count)
{
	if (count == 0)
		return -1;
	uint32_t state = longs[0];
	return state == 0 || state == 1 || state == 3 ? int32_t(state) : -1;
}

std::vector<uint32_t> ParseWindowList(const uint32_t* longs, size_t count, uint32_t exclude)
{
	std::vector<uint32_t> order;
	ClientIdSet seen;
	seen.Reserve(count);
	for (size_t i = 0; i < count; i++) {
		uint32_t window = longs[i];
		// A repeated window keeps its first place: 5, 8, 0, 5 gives 5, 8.
		if (window != 0 && window != exclude && seen.Insert(window))
			order.push_back(window);
	}
	return order;
}

int32_t ClaimedProcess(const uint32_t* longs, size_t count, const std::string* machine,
	const std::string& host)
{
	// The kernel's ceiling on process numbers.
	const uint32_t kMaxPid = 4194304;
	if (count == 0 || longs[0] == 0 || longs[0] > kMaxPid)
		return 0;
	// Only a client that says where it runs can say which process it is. The
	// machine is text that may carry its terminating NUL.
	if (machine == nullptr || machine->c_str() != host)
		return 0;
	return int32_t(longs[0]);
}

bool StatSaysRunning(const char* text, size_t length)
{
	const char* close = nullptr;
	for (size_t i = 0; i < length; i++)
		if (text[i] == ')')
			close = text + i;
	// The state letter must lie within the text. In "12 (a) b) Z 1" the last parenthesis leads to
	// Z, where the first would lead to b.
	if (close == nullptr || close + 2 >= text + length || close[1] != ' ')
		return false;
	char state = close[2];
	return state != 'Z' && state != 'X' && state != 'x' && state != ' ' && state != '\0';
}

std::string LeafName(const std::string& exeTarget, const std::string& comm)
{
	std::string exe = exeTarget;
	const std::string deleted = " (deleted)";
	if (exe.size() > deleted.size()
		&& exe.compare(exe.size() - deleted.size(), deleted.size(), deleted) == 0)
		exe.erase(exe.size() - deleted.size());
	size_t slash = exe.rfind('/');
	std::string leaf = slash == std::string::npos ? exe : exe.substr(slash + 1);
	// Empty when the target is empty or ends in a slash. The newline that ends comm is not part of
	// the name.
	if (leaf.empty()) {
		leaf = comm;
		while (!leaf.empty() && (leaf.back() == '\n' || leaf.back() == '\0'))
			leaf.pop_back();
		// A process may name itself anything, slashes included.
		std::replace(leaf.begin(), leaf.end(), '/', '_');
	}
	return CleanUtf8(reinterpret_cast<const uint8_t*>(leaf.data()), leaf.size(), 255);
}

}  // namespace x11
