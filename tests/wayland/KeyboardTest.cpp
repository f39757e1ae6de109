// The keyboard on Wayland against a compositor of our own: the layer
// surface asks for it while a window holds it and gives it back, keys come
// as the kit's codes, a refusal or a loss is told as the seam says, and
// every keymap the compositor can send (any format, size or descriptor,
// any text) leaves the desktop sound.
#include "Deadline.h"
#include "RecordingSinks.h"
#include "TestCompositor.h"
#include "WaylandDesktop.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

namespace wltest {
namespace {

using desktop::KeyEvent;

// Linux input codes.
enum : uint32_t {
	kEsc = 1, k1 = 2, kBackspace = 14, kTab = 15, kEnter = 28, kCtrl = 29, kA = 30,
	kShift = 42, kSpace = 57, kF1 = 59, kKpEnter = 96, kUp = 103, kLeft = 105, kRight = 106,
	kDown = 108, kEacute = 31,   // the test keymap's <AC02>
};
// The test keymap's modifier masks.
const uint32_t kShiftMask = 1, kCtrlMask = 4;

// With kText as the key this makes an event without text, which the table of keys below uses to
// mark a press that must not be heard.
KeyEvent Named(KeyEvent::Key key, bool shift = false)
{
	KeyEvent e;
	e.key = key;
	e.shift = shift;
	return e;
}

KeyEvent Typed(const char* text, bool shift = false)
{
	KeyEvent e;
	e.text = text;
	e.shift = shift;
	return e;
}

// Descriptors of this process that are the test compositor's keymaps.
int KeymapFiles()
{
	// Counts across the whole process, whoever opened the descriptor. A failed opendir gives -1,
	// so a check for 0 fails instead of passing unseen.
	int count = 0;
	DIR* dir = opendir("/proc/self/fd");
	if (dir == nullptr)
		return -1;
	while (dirent* entry = readdir(dir)) {
		char target[256];
		std::string path = std::string("/proc/self/fd/") + entry->d_name;
		// readlink adds no terminating NUL, hence the string built from the length. Entries that
		// are no links, such as "." and "..", give -1 and are skipped.
		ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
		if (n > 0 && std::string(target, size_t(n)).find("test-keymap") != std::string::npos)
			count++;
	}
	closedir(dir);
	return count;
}

// Each test gets a compositor of its own and a desktop connected to it by name. Tests act through
// the desktop, call Sync so that both sides have caught up, then compare the compositor's view
// (Interactivity, KeyboardFocus) with what the sinks recorded.
class WaylandKeyboardTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		compositor = std::make_unique<TestCompositor>(TestCompositor::kDock);
		// A fatal failure in SetUp skips the test's body but still runs TearDown, which copes with
		// a null desk.
		ASSERT_FALSE(compositor->Name().empty());
		std::string error;
		desk = wayland::WaylandDesktop::Open(compositor->Name().c_str(), {}, &error);
		ASSERT_TRUE(desk) << error;
	}

	void TearDown() override
	{
		// The desktop goes first, while its compositor still runs. It also has to go before the
		// sinks: they are declared after it, so member destruction alone would end them while the
		// desktop still held their addresses.
		desk.reset();
		compositor.reset();
	}

	bool Sync() { return desk->Sync(deadline::Scaled(5000000)); }

	// A shown window with a frame, once the compositor shows it.
	desktop::WindowHandle Shown(BRect frame, recording::Window* sink)
	{
		desktop::WindowSpec request{"test", frame, desktop::WindowLook::kPlain,
			desktop::WindowFeel::kNormal, {}};
		desktop::WindowHandle w = desk->CreateWindow(request, sink);
		// A BRect includes its last row and column: 100 to 299 is an IntegerWidth of 199, so 200
		// pixels, and 600 to 659 gives 60. The frame is then 12000 pixels with rows of 800 bytes.
		int32 width = frame.IntegerWidth() + 1, height = frame.IntegerHeight() + 1;
		std::vector<uint32> pixels(size_t(width) * height, 0xff00ff00u);
		// Counted before the window is shown, so it is the index the new layer surface will get: 0
		// for a test's first window, 1 for its second.
		size_t index = compositor->LayerSurfaces().size();
		desk->ShowWindow(w);
		desk->PresentFrame(w, frame, pixels.data(), width, height, width * 4);
		// Expects rather than asserts, since gtest's fatal checks need a void function; after a
		// timeout the handle is still returned.
		EXPECT_TRUE(deadline::WaitUntil([&] {
			Sync();
			auto layers = compositor->LayerSurfaces();
			return layers.size() > index && layers[index].mapped;
		}, deadline::Scaled(5000)));
		return w;
	}

	// The keyboard interactivity of the layer surface made `index`-th.
	unsigned Interactivity(size_t index)
	{
		auto layers = compositor->LayerSurfaces();
		// 99 stands for no such surface, so a comparison with either 0 or 1 fails.
		return index < layers.size() ? layers[index].keyboard : 99;
	}

	// Presses, once the desktop has read them; what `sink` heard.
	std::vector<KeyEvent> PressAndRead(recording::Window& sink,
		const std::vector<std::pair<uint32_t, uint32_t>>& keys)
	{
		for (auto [key, mods] : keys)
			compositor->Press(key, mods);
		EXPECT_TRUE(Sync());
		// The sink's record accumulates: this returns what it heard since the test began, not just
		// these presses.
		return sink.Keys();
	}

	std::unique_ptr<TestCompositor> compositor;
	std::unique_ptr<wayland::WaylandDesktop> desk;
	recording::Window bar, popup;
};

TEST_F(WaylandKeyboardTest, TheHolderHearsKeysAsTheKitsCodesUntilItGivesThemBack)
{
	desktop::WindowHandle w = Shown(BRect(100, 600, 299, 659), &bar);
	EXPECT_EQ(Interactivity(0), 0u) << "asking for the keyboard before it is wanted";
	ASSERT_EQ(desk->TakeKeyboard(w), B_OK);
	EXPECT_EQ(Interactivity(0), 1u);
	// Focus is counted from 1 and 0 means none, whereas Interactivity counts surfaces from 0.
	EXPECT_EQ(compositor->KeyboardFocus(), 1);
	EXPECT_EQ(desk->TakeKeyboard(w), B_OK) << "taken again while held";

	struct Case {
		uint32_t key, mods;
		KeyEvent heard;   // kText with no text: not told
	} cases[] = {
		{kLeft, 0, Named(KeyEvent::kLeft)},
		{kRight, 0, Named(KeyEvent::kRight)},
		{kUp, 0, Named(KeyEvent::kUp)},
		{kDown, 0, Named(KeyEvent::kDown)},
		{kEnter, 0, Named(KeyEvent::kReturn)},
		{kKpEnter, 0, Named(KeyEvent::kReturn)},
		{kEsc, 0, Named(KeyEvent::kEscape)},
		{kTab, 0, Named(KeyEvent::kTab)},
		{kTab, kShiftMask, Named(KeyEvent::kTab, true)},
		{kA, 0, Typed("a")},
		{kA, kShiftMask, Typed("A", true)},
		{k1, kShiftMask, Typed("!", true)},
		{kEacute, 0, Typed("\xc3\xa9")},
		{kSpace, 0, Typed(" ")},
		{kF1, 0, Named(KeyEvent::kText)},
		{kBackspace, 0, Named(KeyEvent::kText)},
		{kA, kCtrlMask, Named(KeyEvent::kText)},
		{kShift, 0, Named(KeyEvent::kText)},
		{kLeft, kShiftMask, Named(KeyEvent::kLeft, true)},
	};
	std::vector<std::pair<uint32_t, uint32_t>> keys;
	std::vector<KeyEvent> want;
	for (const Case& c : cases) {
		keys.push_back({c.key, c.mods});
		// Drops the presses that must go unheard: of the 19 cases F1, Backspace, Ctrl+A and Shift
		// alone fall out, leaving 15 events. The index in a failure message is therefore one into
		// `want`, not `cases`: shift with Left is case 18 but key 14.
		if (c.heard.key != KeyEvent::kText || !c.heard.text.empty())
			want.push_back(c.heard);
	}
	std::vector<KeyEvent> heard = PressAndRead(bar, keys);
	// Fatal, because the loop below indexes `heard` by the length of `want`.
	ASSERT_EQ(heard.size(), want.size());
	for (size_t i = 0; i < want.size(); i++)
		EXPECT_EQ(heard[i], want[i]) << "key " << i << ": " << int(heard[i].key) << " '"
									 << heard[i].text << "'";

	ASSERT_EQ(desk->ReleaseKeyboard(w), B_OK);
	EXPECT_EQ(Interactivity(0), 0u);
	EXPECT_EQ(compositor->KeyboardFocus(), 0);
	// The count stays at the earlier total because the record accumulates; a key delivered after
	// the release would make it one more.
	EXPECT_EQ(PressAndRead(bar, {{kLeft, 0}}).size(), want.size()) << "heard after giving back";
	EXPECT_EQ(desk->ReleaseKeyboard(w), B_OK) << "given back twice";
	EXPECT_EQ(bar.keyboardLost, 0);
}

TEST_F(WaylandKeyboardTest, TakingItWithAnotherWindowMovesItWithNoLoss)
{
	desktop::WindowHandle first = Shown(BRect(100, 600, 299, 659), &bar);
	desktop::WindowHandle second = Shown(BRect(100, 400, 299, 559), &popup);
	ASSERT_EQ(desk->TakeKeyboard(first), B_OK);
	// Taken with no release of the first, so the desktop itself has to withdraw the first
	// surface's request.
	ASSERT_EQ(desk->TakeKeyboard(second), B_OK);
	EXPECT_EQ(Interactivity(0), 0u);
	EXPECT_EQ(Interactivity(1), 1u);
	EXPECT_EQ(compositor->KeyboardFocus(), 2);
	EXPECT_EQ(PressAndRead(popup, {{kDown, 0}}).size(), 1u);
	EXPECT_TRUE(bar.Keys().empty());
	EXPECT_EQ(bar.keyboardLost + popup.keyboardLost, 0);
}

TEST_F(WaylandKeyboardTest, RefusedLostAndHiddenAreToldAsTheSeamSays)
{
	desktop::WindowHandle w = Shown(BRect(100, 600, 299, 659), &bar);
	EXPECT_EQ(desk->TakeKeyboard(desktop::WindowHandle(12345)), B_BAD_VALUE);

	// Another client holds it: refused, and the surface asks no more.
	compositor->HoldKeyboardElsewhere(true);
	EXPECT_EQ(desk->TakeKeyboard(w), B_BUSY);
	// Lets the withdrawn request reach the compositor before its view is read.
	ASSERT_TRUE(Sync());
	EXPECT_EQ(Interactivity(0), 0u);
	compositor->HoldKeyboardElsewhere(false);
	EXPECT_EQ(bar.keyboardLost, 0) << "a refusal is no loss";

	// Taken from us while held: lost once, and no key after.
	ASSERT_EQ(desk->TakeKeyboard(w), B_OK);
	compositor->HoldKeyboardElsewhere(true);
	ASSERT_TRUE(Sync());
	EXPECT_TRUE(deadline::WaitUntil([&] { return bar.keyboardLost == 1; }, deadline::Scaled(5000)));
	ASSERT_TRUE(Sync());
	// The desktop must drop its own request on a loss. If it stayed at 1, the compositor could
	// hand the focus back once the other client lets go, which the focus check below would catch.
	EXPECT_EQ(Interactivity(0), 0u);
	compositor->HoldKeyboardElsewhere(false);
	ASSERT_TRUE(Sync());
	EXPECT_EQ(compositor->KeyboardFocus(), 0) << "asked again by itself";
	EXPECT_TRUE(PressAndRead(bar, {{kLeft, 0}}).empty());
	EXPECT_EQ(desk->ReleaseKeyboard(w), B_OK);

	// Hidden while held: lost once; a hidden window cannot take it.
	ASSERT_EQ(desk->TakeKeyboard(w), B_OK);
	desk->HideWindow(w);
	// The count runs on through the test: one from the other client's taking it, one from hiding.
	EXPECT_TRUE(deadline::WaitUntil([&] { return bar.keyboardLost == 2; }, deadline::Scaled(5000)));
	EXPECT_EQ(desk->TakeKeyboard(w), B_BAD_VALUE);
	EXPECT_EQ(desk->ReleaseKeyboard(w), B_OK);
	ASSERT_TRUE(Sync());
	// Read again after a Sync, so that a second report caused by the failed take or the late
	// release would show.
	EXPECT_EQ(bar.keyboardLost, 2);
	EXPECT_EQ(compositor->KeyboardFocus(), 0);
}

TEST_F(WaylandKeyboardTest, TheSeatsKeyboardComingAndGoing)
{
	desktop::WindowHandle w = Shown(BRect(100, 600, 299, 659), &bar);
	ASSERT_EQ(compositor->Keyboards(), 1u);
	ASSERT_EQ(desk->TakeKeyboard(w), B_OK);
	compositor->SetKeyboardCapability(false);
	ASSERT_TRUE(Sync());
	EXPECT_EQ(compositor->Keyboards(), 0u) << "the wl_keyboard kept after it went";
	EXPECT_TRUE(deadline::WaitUntil([&] { return bar.keyboardLost == 1; }, deadline::Scaled(5000)));
	EXPECT_EQ(desk->TakeKeyboard(w), B_UNSUPPORTED) << "no keyboard to take";

	compositor->SetKeyboardCapability(true);
	ASSERT_TRUE(Sync());
	EXPECT_EQ(compositor->Keyboards(), 1u);
	// The new wl_keyboard does not restore the earlier hold; the window takes it again.
	ASSERT_EQ(desk->TakeKeyboard(w), B_OK);
	EXPECT_EQ(PressAndRead(bar, {{kRight, 0}}).size(), 1u);
}

TEST_F(WaylandKeyboardTest, EveryKeymapTheCompositorSendsLeavesTheDesktopSound)
{
	using Sent = TestCompositor::KeymapSent;
	std::string good = TestCompositor::kKeymap;
	// Each entry gives the format, the text, the kind of descriptor and the size told. Format 1 is
	// the xkb text format and 0 means no keymap. The size above the bound is 1048577, one byte
	// over 1 MiB; the short file is told 4096 bytes too long, so reading a mapping to the told
	// size would run past the file's end.
	struct Case {
		const char* what;
		Sent sent;
	} cases[] = {
		{"no keymap", {0, good, Sent::kFile, -1}},
		{"an unknown format", {7, good, Sent::kFile, -1}},
		{"a size of 0", {1, good, Sent::kFile, 0}},
		{"a size above the bound", {1, good, Sent::kFile, (1 << 20) + 1}},
		{"a file shorter than told", {1, good, Sent::kFile, int64_t(good.size()) + 4096}},
		{"a pipe", {1, good, Sent::kPipe, -1}},
		{"text that is no keymap", {1, "\x01\xff garbage { ;", Sent::kFile, -1}},
		{"half a keymap", {1, good.substr(0, good.size() / 2), Sent::kFile, -1}},
		{"a keymap naming files to include",
			{1, "xkb_keymap { include \"evdev+us\" };", Sent::kFile, -1}},
	};
	desktop::WindowHandle w = Shown(BRect(100, 600, 299, 659), &bar);
	// Held before the keymaps arrive, so that silence below comes from the keymap and not from a
	// lack of focus.
	ASSERT_EQ(desk->TakeKeyboard(w), B_OK);
	testing::internal::CaptureStderr();
	for (const Case& c : cases) {
		compositor->SendKeymap(c.sent);
		EXPECT_TRUE(PressAndRead(bar, {{kA, 0}}).empty()) << c.what << ": a key heard";
		// The Sync inside PressAndRead has made the desktop handle the keymap by now, so a
		// descriptor still open is a kept one.
		EXPECT_EQ(KeymapFiles(), 0) << c.what << ": its descriptor kept";
	}
	std::string errors = testing::internal::GetCapturedStderr();
	size_t said = 0;
	for (size_t at = errors.find("keymap is refused"); at != std::string::npos;
		 at = errors.find("keymap is refused", at + 1))
		said++;
	// Nine bad keymaps in a row, one line in the log: the complaint is not repeated for each.
	EXPECT_EQ(said, 1u) << errors;

	// A good keymap after them all: keys again. Its text may end early (its
	// NUL before the size told).
	Sent padded{1, good + std::string(1, '\0') + "trailing", Sent::kFile, -1};
	// The NUL is appended as a one-character string because a literal starting with "\0" would
	// count as empty. The text sent is nine bytes longer than the keymap proper.
	compositor->SendKeymap(padded);
	std::vector<KeyEvent> heard = PressAndRead(bar, {{kA, 0}});
	// Exactly one event: the nine presses made under bad keymaps were dropped, not kept for later.
	ASSERT_EQ(heard.size(), 1u);
	EXPECT_EQ(heard[0], Typed("a"));
	EXPECT_EQ(KeymapFiles(), 0);
}

}  // namespace
}  // namespace wltest
