// The test compositor's keyboard: wl_keyboard objects sent a keymap of the
// test's choosing, focus following the layer surfaces' keyboard
// interactivity, and the keys the test presses.
#include "TestCompositorImpl.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

namespace wltest {

// Each keycode is the Linux input code plus 8, as xkb has it: <AC01> = 38 is the key that Key(30,
// ...) presses.
const char* const TestCompositor::kKeymap = R"(xkb_keymap {
xkb_keycodes "test" {
	minimum = 8;
	maximum = 255;
	<ESC> = 9; <AE01> = 10; <BKSP> = 22; <TAB> = 23; <RTRN> = 36; <AC01> = 38;
	<AC02> = 39; <LFSH> = 50; <LCTL> = 37; <SPCE> = 65; <FK01> = 67; <KPEN> = 104;
	<UP> = 111; <LEFT> = 113; <RGHT> = 114; <DOWN> = 116;
};
xkb_types "test" {
	virtual_modifiers NumLock;
	type "ONE_LEVEL" { modifiers = none; level_name[Level1] = "Any"; };
	type "TWO_LEVEL" {
		modifiers = Shift; map[Shift] = Level2;
		level_name[Level1] = "Base"; level_name[Level2] = "Shift";
	};
	type "ALPHABETIC" {
		modifiers = Shift + Lock; map[Shift] = Level2; map[Lock] = Level2;
		level_name[Level1] = "Base"; level_name[Level2] = "Caps";
	};
};
xkb_compat "test" {
	interpret Shift_L { action = SetMods(modifiers = Shift); };
	interpret Control_L { action = SetMods(modifiers = Control); };
};
xkb_symbols "test" {
	key <ESC> { [ Escape ] };
	key <AE01> { [ 1, exclam ] };
	key <BKSP> { [ BackSpace ] };
	key <TAB> { [ Tab, ISO_Left_Tab ] };
	key <RTRN> { [ Return ] };
	key <AC01> { [ a, A ] };
	key <AC02> { [ eacute, Eacute ] };
	key <LFSH> { [ Shift_L ] };
	key <LCTL> { [ Control_L ] };
	key <SPCE> { [ space ] };
	key <FK01> { [ F1 ] };
	key <KPEN> { [ KP_Enter ] };
	key <UP> { [ Up ] };
	key <LEFT> { [ Left ] };
	key <RGHT> { [ Right ] };
	key <DOWN> { [ Down ] };
	modifier_map Shift { <LFSH> };
	modifier_map Control { <LCTL> };
};
};
)";

namespace served {

namespace {

const uint32_t kExclusive = 1;
const uint32_t kTopLayer = 2;

// The descriptor the keymap travels by, and the size told with it.
int KeymapFd(const TestCompositor::KeymapSent& k, uint32_t* size)
{
	// The NUL counts towards the size: a text of 100 bytes is told as 101. With `declared` at 5000
	// the file still holds 101 bytes, so the size told runs past its end.
	std::string bytes = k.text + std::string(1, '\0');
	*size = k.declared < 0 ? uint32_t(bytes.size()) : uint32_t(k.declared);
	// A pipe cannot be mapped, so a client that maps the keymap fails here. At most 4096 bytes go
	// in, and closing the write end gives a reader the end of file after them.
	if (k.kind == TestCompositor::KeymapSent::kPipe) {
		int ends[2];
		if (pipe2(ends, O_CLOEXEC) != 0)
			return -1;
		// Small enough for the pipe's buffer: the write does not block.
		(void)!write(ends[1], bytes.data(), std::min<size_t>(bytes.size(), 4096));
		close(ends[1]);
		return ends[0];
	}
	int fd = memfd_create("test-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
	if (fd < 0)
		return -1;
	(void)!write(fd, bytes.data(), bytes.size());
	// Sealed only after the write, since F_SEAL_WRITE forbids any further one. F_SEAL_SEAL keeps
	// the set of seals as it is.
	fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
	return fd;
}

void SendKeymapTo(Impl* impl, wl_resource* keyboard)
{
	uint32_t size = 0;
	int fd = KeymapFd(impl->keymap, &size);
	if (fd < 0)
		return;
	wl_keyboard_send_keymap(keyboard, impl->keymap.format, fd, size);
	close(fd);   // libwayland sent a copy
}

void KeyboardRelease(wl_client*, wl_resource* resource)
{
	wl_resource_destroy(resource);
}

const struct wl_keyboard_interface kKeyboard = {KeyboardRelease};

// Runs however the object ends, by release or with its client's disconnection, so Impl::keyboards
// holds no destroyed object.
void KeyboardGone(wl_resource* keyboard)
{
	auto& keyboards = ImplOf(keyboard)->keyboards;
	keyboards.erase(std::remove(keyboards.begin(), keyboards.end(), keyboard), keyboards.end());
}

// Calls `send` for the keyboards of the client that owns `surface`, as an event can only name
// objects of its own client. It reads the surface's resource, which must still be alive.
template <typename Send>
void ToKeyboards(Impl* impl, const Surface* surface, Send send)
{
	wl_client* client = wl_resource_get_client(surface->resource);
	for (wl_resource* k : impl->keyboards)
		if (wl_resource_get_client(k) == client)
			send(k);
}

// The keys array is empty, so a key held while the focus moves is not reported. The modifiers
// follow each enter, since the client may have missed changes made while it had no focus.
void EnterOne(Impl* impl, wl_resource* keyboard, Surface* surface)
{
	uint32_t serial = wl_display_next_serial(impl->display);
	wl_array keys;
	wl_array_init(&keys);
	wl_keyboard_send_enter(keyboard, serial, surface->resource, &keys);
	wl_array_release(&keys);
	wl_keyboard_send_modifiers(keyboard, serial, impl->modifiers, 0, 0, 0);
}

// The topmost mapped layer surface on the top layer or above that asks for
// the keyboard; the later made wins within a layer.
Surface* Asking(Impl* impl)
{
	LayerRole* top = nullptr;
	for (LayerRole* l : impl->layers) {
		if (l->surface == nullptr || !impl->layerRecords[l->record].mapped
			|| l->current.keyboard != kExclusive || l->current.layer < kTopLayer)
			continue;
		// The list is in the order made, so >= lets the later one win. With layers 3, 2, 3 the
		// first is taken, the second passed over and the third replaces the first.
		if (top == nullptr || l->current.layer >= top->current.layer)
			top = l;
	}
	return top != nullptr ? top->surface : nullptr;
}

}  // namespace

void SeatKeyboard(wl_client* client, wl_resource* seat, uint32_t id)
{
	Impl* impl = ImplOf(seat);
	wl_resource* keyboard =
		NewResource(client, &wl_keyboard_interface, wl_resource_get_version(seat), id);
	if (keyboard == nullptr)
		return;
	wl_resource_set_implementation(keyboard, &kKeyboard, impl, KeyboardGone);
	impl->keyboards.push_back(keyboard);
	SendKeymapTo(impl, keyboard);
	if (wl_resource_get_version(keyboard) >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION)
		wl_keyboard_send_repeat_info(keyboard, 0, 0);   // no repeats
	// A keyboard made while its client already has the focus gets its enter here, after the
	// keymap, because FocusKeyboard only acts when the focus changes.
	Surface* focus = impl->keyboardFocus;
	if (focus != nullptr && wl_resource_get_client(focus->resource) == client)
		EnterOne(impl, keyboard, focus);
}

void FocusKeyboard(Impl* impl)
{
	Surface* want = impl->keyboardElsewhere || !impl->hasKeyboard ? nullptr : Asking(impl);
	Surface* was = impl->keyboardFocus;
	// Calls that change nothing send nothing, so this can be run after every change to the
	// surfaces without repeating an enter.
	if (want == was)
		return;
	impl->keyboardFocus = want;
	if (was != nullptr) {
		uint32_t serial = wl_display_next_serial(impl->display);
		ToKeyboards(impl, was,
			[&](wl_resource* k) { wl_keyboard_send_leave(k, serial, was->resource); });
	}
	if (want != nullptr)
		ToKeyboards(impl, want, [&](wl_resource* k) { EnterOne(impl, k, want); });
}

// Must run before the surface is freed: FocusKeyboard would otherwise send a leave through the old
// pointer. With the focus null, it sends just the next enter.
void KeyboardSurfaceGone(Impl* impl, Surface* surface)
{
	if (impl->keyboardFocus == surface)
		impl->keyboardFocus = nullptr;
}

}  // namespace served

using namespace served;

void TestCompositor::SendKeymap(const KeymapSent& keymap)
{
	Impl* i = impl.get();
	Run([i, keymap] {
		i->keymap = keymap;
		for (wl_resource* k : i->keyboards)
			SendKeymapTo(i, k);
	});
}

void TestCompositor::Key(uint32_t key, bool pressed, uint32_t depressed)
{
	Impl* i = impl.get();
	Run([=] {
		Surface* focus = i->keyboardFocus;
		// Compared before the new mask is stored. Without a focus the mask is still kept, and
		// EnterOne sends it later. From mask 0, Press(30, 1) sends the modifiers once, then press
		// and release; a following Press(30) sends mask 0 first.
		bool changed = depressed != i->modifiers;
		i->modifiers = depressed;
		if (focus == nullptr)
			return;
		i->time += 10;
		ToKeyboards(i, focus, [&](wl_resource* k) {
			if (changed)
				wl_keyboard_send_modifiers(k, wl_display_next_serial(i->display), depressed, 0,
					0, 0);
			wl_keyboard_send_key(k, wl_display_next_serial(i->display), i->time, key,
				pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
		});
	});
}

void TestCompositor::SetKeyboardCapability(bool has)
{
	Impl* i = impl.get();
	Run([i, has] {
		// Set before FocusKeyboard, which reads it. On loss the leave thus goes out ahead of the
		// new capabilities.
		i->hasKeyboard = has;
		FocusKeyboard(i);
		uint32_t capabilities = (i->hasPointer ? WL_SEAT_CAPABILITY_POINTER : 0)
			| (has ? WL_SEAT_CAPABILITY_KEYBOARD : 0);
		for (wl_resource* seat : i->seats)
			wl_seat_send_capabilities(seat, capabilities);
	});
}

size_t TestCompositor::Keyboards()
{
	size_t count = 0;
	Impl* i = impl.get();
	// Capturing a local by reference works because Run returns only once the job has run.
	Run([i, &count] { count = i->keyboards.size(); });
	return count;
}

int TestCompositor::KeyboardFocus()
{
	int id = 0;
	Impl* i = impl.get();
	Run([i, &id] {
		// The null check matters when nothing has the focus: a role whose surface is destroyed
		// would otherwise match the null focus and give its id.
		for (LayerRole* l : i->layers)
			if (l->surface != nullptr && l->surface == i->keyboardFocus)
				id = i->layerRecords[l->record].id;
	});
	return id;
}

void TestCompositor::HoldKeyboardElsewhere(bool held)
{
	Impl* i = impl.get();
	// Letting go does not restore the earlier focus; the surface is chosen afresh from those
	// mapped now.
	Run([i, held] {
		i->keyboardElsewhere = held;
		FocusKeyboard(i);
	});
}

}  // namespace wltest
