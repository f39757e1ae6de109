// The wl_keyboard's events, the keymap read from its descriptor, the keys
// turned into the kit's through the Keymap.
#include "Keyboard.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace wayland {

namespace {

Keyboard* Of(void* data)
{
	return static_cast<Keyboard*>(data);
}

void KeyboardKeymap(void* data, wl_keyboard*, uint32 format, int32 fd, uint32 size)
{
	Of(data)->Keymap(format, fd, size);
}

// The array of keys already held is not used, so keys down before the surface got the keyboard
// make no presses.
void KeyboardEnter(void* data, wl_keyboard*, uint32, wl_surface* surface, wl_array*)
{
	Of(data)->Enter(surface);
}

void KeyboardLeave(void* data, wl_keyboard*, uint32, wl_surface* surface)
{
	Of(data)->Leave(surface);
}

void KeyboardKey(void* data, wl_keyboard*, uint32, uint32, uint32 key, uint32 state)
{
	Of(data)->Key(key, state);
}

void KeyboardModifiers(void* data, wl_keyboard*, uint32, uint32 depressed, uint32 latched,
	uint32 locked, uint32 group)
{
	Of(data)->Modifiers(depressed, latched, locked, group);
}

void KeyboardRepeat(void*, wl_keyboard*, int32, int32) {}

const wl_keyboard_listener kKeyboardListener = {KeyboardKeymap, KeyboardEnter, KeyboardLeave,
	KeyboardKey, KeyboardModifiers, KeyboardRepeat};

// Closes the descriptor on every way out.
struct Descriptor {
	int fd;
	~Descriptor()
	{
		if (fd >= 0)
			close(fd);
	}
};

}  // namespace

bool ReadKeymapFile(int fd, uint32 size, std::string* text, std::string* error)
{
	if (size == 0 || size > Keymap::kMaxBytes) {
		*error = "a keymap of " + std::to_string(size) + " bytes (at most "
			+ std::to_string(Keymap::kMaxBytes) + " taken)";
		return false;
	}
	struct stat about;
	// The file must be at least as long as promised, checked before the buffer is allocated.
	if (fd < 0 || fstat(fd, &about) != 0 || !S_ISREG(about.st_mode)
		|| about.st_size < off_t(size)) {
		*error = "the keymap's descriptor is no file of " + std::to_string(size) + " bytes";
		return false;
	}
	text->assign(size, '\0');
	size_t got = 0;
	while (got < size) {
		// Reads at an explicit offset, so the file position, which the sender may share, neither
		// matters nor moves. A short read goes on where it stopped: 4096 of 10000 bytes leaves
		// 5904 to read from 4096. A 0 means the file shrank after the fstat, and fails.
		ssize_t n = pread(fd, text->data() + got, size - got, off_t(got));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0) {
			*error = "the keymap's file cannot be read whole";
			return false;
		}
		got += size_t(n);
	}
	return true;
}

Keyboard::~Keyboard()
{
	Release();
}

// Acts only on a change, so a repeated capability does nothing. On loss the keyboard is released
// first, so Present() is already false when the listener hears the focus left.
void Keyboard::SeatKeyboard(wl_seat* seat, bool has)
{
	if (has && keyboard == nullptr) {
		keyboard = wl_seat_get_keyboard(seat);
		wl_keyboard_add_listener(keyboard, &kKeyboardListener, this);
	} else if (!has && keyboard != nullptr) {
		Release();
		Forget(focus);
	}
}

// Can be called twice. It leaves focus alone: SeatKeyboard follows it with Forget, while the
// destructor tells the listener nothing.
void Keyboard::Release()
{
	if (keyboard == nullptr)
		return;
	// Destroying alone leaves the compositor's object behind (and its events coming).
	if (wl_keyboard_get_version(keyboard) >= WL_KEYBOARD_RELEASE_SINCE_VERSION)
		wl_keyboard_release(keyboard);
	else
		wl_keyboard_destroy(keyboard);
	keyboard = nullptr;
	keymap.reset();
}

// The previous keymap is dropped too, so keys are ignored and not read through a layout the
// compositor has replaced. The message comes once in the object's life, even if a good keymap
// arrives in between.
void Keyboard::Refuse(const std::string& why)
{
	keymap.reset();
	if (complained)
		return;
	complained = true;
	fprintf(stderr, "%s: the compositor's keymap is refused (%s); keys are ignored until "
		"another comes\n", program_invocation_short_name, why.c_str());
}

void Keyboard::Keymap(uint32 format, int fd, uint32 size)
{
	// Takes the descriptor before the format is looked at, so a refused keymap's is closed as
	// well.
	Descriptor owned{fd};
	if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
		Refuse(format == WL_KEYBOARD_KEYMAP_FORMAT_NO_KEYMAP ? "no keymap"
															: "a format other than XKB");
		return;
	}
	std::string text, error;
	if (!ReadKeymapFile(owned.fd, size, &text, &error)) {
		Refuse(error);
		return;
	}
	// Qualified because inside this class plain Keymap names the method.
	std::unique_ptr<wayland::Keymap> compiled =
		wayland::Keymap::Compile(text.data(), text.size(), &error);
	if (!compiled) {
		Refuse(error);
		return;
	}
	keymap = std::move(compiled);
}

void Keyboard::Enter(wl_surface* surface)
{
	focus = surface;
	if (surface != nullptr)
		listener->KeyboardEntered(surface);
}

void Keyboard::Leave(wl_surface* surface)
{
	// Null: a surface destroyed since, which can only be the one it was on.
	if (surface != nullptr && surface != focus)
		return;
	// Passes focus and not surface, which may be null here. If Forget has already cleared the
	// focus, this does nothing and the listener is not told twice.
	Forget(focus);
}

void Keyboard::Forget(wl_surface* surface)
{
	if (surface == nullptr || surface != focus)
		return;
	// Cleared before the listener is told, so Focus() is null during the callback and a nested
	// Forget returns at once.
	focus = nullptr;
	listener->KeyboardLeft(surface);
}

void Keyboard::Key(uint32 key, uint32 state)
{
	desktop::KeyEvent event;
	// Only a press goes further; releases and other states never reach the keymap. The null checks
	// come before the call through keymap, and a key for which Pressed returns false is dropped.
	if (state != WL_KEYBOARD_KEY_STATE_PRESSED || focus == nullptr || keymap == nullptr
		|| !keymap->Pressed(key, &event))
		return;
	listener->KeyPressed(focus, event);
}

void Keyboard::Modifiers(uint32 depressed, uint32 latched, uint32 locked, uint32 group)
{
	if (keymap != nullptr)
		keymap->SetModifiers(depressed, latched, locked, group);
}

}  // namespace wayland
