/*
 * Runs the dock application on a thread of its own against a desktop that records what is asked of
 * it, and lets a test drive it and read back windows, events and pixels. SetUp installs the
 * desktop, StartDock builds and runs the application, and the posting and pointer helpers each
 * wait for idle, so a test sees settled state. TearDown looks for leaks while the application
 * still runs, then stops it, and only then reads the desktop's faults. Allocator hooks keep a
 * lock-free table of models up to date from any thread.
 */
#include "DockFixture.h"

#include <Application.h>
#include <AppDefs.h>
#include <GraphicsDefs.h>
#include <LooperIdle.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define DOCK_HAVE_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DOCK_HAVE_LSAN 1
#endif
#endif

// Both sanitizers' allocators call hooks on every allocation and free.
#if defined(DOCK_HAVE_LSAN) || defined(__SANITIZE_THREAD__)
#define DOCK_HAVE_FREE_HOOK 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define DOCK_HAVE_FREE_HOOK 1
#endif
#endif

#ifdef DOCK_HAVE_LSAN
#include <sanitizer/lsan_interface.h>
#endif
#ifdef DOCK_HAVE_FREE_HOOK
extern "C" int __sanitizer_install_malloc_and_free_hooks(
	void (*mallocHook)(const volatile void*, size_t), void (*freeHook)(const volatile void*));
#endif

// --- what the dock keeps, and the models it frees ---
//
// The dock keeps its start-up list for the whole run on purpose, but drops
// its last pointer to it: the leak check would call that a leak, so this
// exact object is marked below. The models of applications that quit are
// freed by the dock; with a sanitizer's allocator hooks the fixture sees
// each one go, and so can count the models still alive.
namespace {

// Models seen in the running list and not yet freed, stored inverted so that
// the leak check does not take this table for a pointer keeping them.
// Written from the free hook, on any thread: no lock, no allocation.
constexpr size_t kTrackedModels = 512;
// A slot holding 0 is free to claim; an inverted model address is never 0 in practice, so a used
// slot cannot pass for a free one.
std::atomic<uintptr_t> trackedModels[kTrackedModels];
// Slots below this have been used: every free scans only those.
std::atomic<size_t> trackedSlots{0};
std::atomic<bool> trackingOverflowed{false};

// Tracking a model again is harmless, since the first loop finds it. That holds because the
// callers run under the application's lock: two calls at once for one model could both miss it and
// claim two slots.
void TrackModel(const void* model)
{
	uintptr_t stored = ~uintptr_t(model);
	for (size_t i = 0; i < trackedSlots.load(); i++) {
		if (trackedModels[i].load() == stored)
			return;
	}
	for (size_t i = 0; i < kTrackedModels; i++) {
		uintptr_t empty = 0;
		if (trackedModels[i].compare_exchange_strong(empty, stored)) {
			size_t used = trackedSlots.load();
			// Raises the count to cover slot i and never lowers it: claiming slot 3 makes it at
			// least 4, while reusing slot 1 afterwards leaves it at 4. A failed exchange reloads
			// used, so the test is made afresh.
			while (used < i + 1 && !trackedSlots.compare_exchange_weak(used, i + 1)) {
			}
			return;
		}
	}
	trackingOverflowed = true;
}

#ifdef DOCK_HAVE_FREE_HOOK
// Clearing the slot at the moment of the free matters because the allocator may hand the same
// address to something else straight after.
void ForgetFreed(const volatile void* pointer)
{
	uintptr_t stored = ~uintptr_t(const_cast<const void*>(pointer));
	size_t used = trackedSlots.load(std::memory_order_relaxed);
	for (size_t i = 0; i < used; i++) {
		uintptr_t expected = stored;
		// The plain read comes first so that a slot holding another pointer costs no exchange;
		// this runs for every free in the process.
		if (trackedModels[i].load(std::memory_order_relaxed) == stored
			&& trackedModels[i].compare_exchange_strong(expected, 0))
			return;
	}
}
#endif

// Call with the application locked or from its own handler, because its list must not change
// during the walk.
void TrackRunningModels()
{
	BList* running = DockAppTestAccess::RunningApps();
	for (int32 i = 0; i < running->CountItems(); i++)
		TrackModel(running->ItemAt(i));
}

// Notes every model in the running list before a quit notice takes one out.
class TrackingDockApp : public DockApp {
public:
	void MessageReceived(BMessage* message) override
	{
		// Launches need no note of their own: a model is picked up at the next quit notice or when
		// ModelsAlive looks, as long as the list still holds it.
		if (message->what == B_SOME_APP_QUIT)
			TrackRunningModels();
		DockApp::MessageReceived(message);
	}
};

// The start-up list is made just before the dock asks the roster for the
// teams: on the thread building the dock, the last allocation before the
// desktop's Teams() is that list.
thread_local bool buildingDock = false;

#ifdef DOCK_HAVE_LSAN
// Per thread, so that allocations made elsewhere while the dock is being built cannot replace the
// one to be marked.
thread_local const volatile void* lastAllocation = nullptr;
thread_local size_t lastAllocationSize = 0;
bool startListMarked = false;
#endif

#ifdef DOCK_HAVE_FREE_HOOK
// Called from inside the allocator, so it must not allocate; it only stores the pointer and size.
void NoteAllocation(const volatile void* pointer, size_t size)
{
#ifdef DOCK_HAVE_LSAN
	if (buildingDock) {
		lastAllocation = pointer;
		lastAllocationSize = size;
	}
#endif
}

void NoteFree(const volatile void* pointer)
{
	ForgetFreed(pointer);
}

// Installed during static initialisation. The hooks may fire at once, which is fine as the
// variables they touch need no run-time initialisation of their own.
const bool hooksInstalled = __sanitizer_install_malloc_and_free_hooks(NoteAllocation, NoteFree) != 0;
#endif

void MarkStartList()
{
#ifdef DOCK_HAVE_LSAN
	// The size test keeps an unrelated last allocation from being marked. The flag stays set, so a
	// process marks one list at most.
	if (!buildingDock || startListMarked || lastAllocationSize != sizeof(BList))
		return;
	startListMarked = true;
	__lsan_ignore_object(const_cast<const void*>(lastAllocation));
#endif
}

}  // namespace

// --- RecordingDesktop ---

std::vector<RecordingDesktop::TimedAction> RecordingDesktop::TimedActions() const
{
	std::lock_guard<std::mutex> lock(mutex);
	return timedActions;
}

// The team is still listed by Teams(), but GetApp fails for it.
void RecordingDesktop::HideRecord(team_id team)
{
	std::lock_guard<std::mutex> lock(mutex);
	hiddenRecords.insert(team);
}

// The given tokens replace the desktop's own list for that team altogether, so an empty vector
// means no windows.
void RecordingDesktop::SetTokenOrder(team_id team, const std::vector<int32>& tokens)
{
	std::lock_guard<std::mutex> lock(mutex);
	tokenOrder[team] = tokens;
}

void RecordingDesktop::Record(Action::Kind kind, int32 id)
{
	// The index is the number of events in the history before this action, which places the action
	// among them. It is read before locking: calls into VirtualDesktop are made with this mutex
	// free.
	size_t index = History().size();
	std::lock_guard<std::mutex> lock(mutex);
	timedActions.push_back(TimedAction{Action{kind, id}, index});
}

void RecordingDesktop::BringWindowToFront(int32 id)
{
	// Recorded before the base class acts, so events caused by the raise come at or after the
	// stored index.
	Record(Action::kBringWindow, id);
	VirtualDesktop::BringWindowToFront(id);
}

void RecordingDesktop::BringTeamToFront(team_id team)
{
	Record(Action::kBringTeam, team);
	VirtualDesktop::BringTeamToFront(team);
}

// The hook runs once, at the next Teams() call and on the caller's thread.
void RecordingDesktop::BeforeTeams(std::function<void()> hook)
{
	std::lock_guard<std::mutex> lock(mutex);
	teamsHook = std::move(hook);
}

void RecordingDesktop::BeforeRecord(std::function<void()> hook)
{
	std::lock_guard<std::mutex> lock(mutex);
	recordHook = std::move(hook);
}

// Takes the hook out under the lock and leaves the caller to run it unlocked, so a hook may itself
// call HideRecord or set another hook without deadlock.
std::function<void()> RecordingDesktop::TakeHook(std::function<void()>* hook)
{
	std::lock_guard<std::mutex> lock(mutex);
	// A moved-from std::function has no specified state, hence the explicit reset after this line.
	std::function<void()> taken = std::move(*hook);
	*hook = nullptr;
	return taken;
}

std::vector<team_id> RecordingDesktop::Teams()
{
	// Before the hook, which may allocate on this thread too.
	MarkStartList();
	if (std::function<void()> hook = TakeHook(&teamsHook))
		hook();
	return VirtualDesktop::Teams();
}

bool RecordingDesktop::GetApp(team_id team, desktop::AppRecord* record)
{
	// Runs before the hidden check, so a hook can hide the very record being asked for.
	if (std::function<void()> hook = TakeHook(&recordHook))
		hook();
	{
		std::lock_guard<std::mutex> lock(mutex);
		if (hiddenRecords.count(team) != 0)
			return false;
	}
	return VirtualDesktop::GetApp(team, record);
}

std::vector<int32> RecordingDesktop::WindowTokens(team_id team)
{
	{
		std::lock_guard<std::mutex> lock(mutex);
		auto found = tokenOrder.find(team);
		if (found != tokenOrder.end())
			return found->second;
	}
	return VirtualDesktop::WindowTokens(team);
}

// --- pixels ---

std::ostream& operator<<(std::ostream& out, const Box& box)
{
	if (box.Empty())
		return out << "(empty)";
	return out << "(" << box.left << ", " << box.top << ", " << box.right << ", "
		<< box.bottom << ")";
}

std::ostream& operator<<(std::ostream& out, const BRect& rect)
{
	return out << "BRect(" << rect.left << ", " << rect.top << ", " << rect.right << ", "
		<< rect.bottom << ")";
}

VirtualDesktop::App MakeApp(team_id team, const char* leafName, uint32 colour,
	desktop::LaunchFlags launch)
{
	VirtualDesktop::App app;
	app.team = team;
	app.launch = launch;
	app.leafName = leafName;
	app.signature = std::string("application/x-vnd.test-") + leafName;
	app.iconColour = colour;
	return app;
}

// Icons are drawn through the 8-bit system palette, so a test must look for the palette entry
// chosen for its colour, not the colour it asked for.
uint32 ShownIconColour(uint32 argb)
{
	rgb_color wanted = {uint8(argb >> 16), uint8(argb >> 8), uint8(argb), 255};
	rgb_color shown = system_colors()->color_list[index_for_color(wanted)];
	return 0xff000000u | uint32(shown.red) << 16 | uint32(shown.green) << 8 | shown.blue;
}

// Compares all four channels, alpha included. With a tolerance of 2, 0x80 matches 0x82 but not
// 0x83.
bool Near(uint32 pixel, uint32 colour, int tolerance)
{
	for (int shift = 0; shift <= 24; shift += 8) {
		int a = int((pixel >> shift) & 0xff);
		int b = int((colour >> shift) & 0xff);
		if (std::abs(a - b) > tolerance)
			return false;
	}
	return true;
}

// The smallest box around every matching pixel, edges inclusive: one match at (3, 7) gives (3, 7,
// 3, 7). It does not show that the box is filled. Without a match the default Box is returned.
Box ColourBox(const VirtualDesktop::Frame& frame, uint32 colour)
{
	Box box;
	bool any = false;
	for (int32 y = 0; y < frame.height; y++) {
		for (int32 x = 0; x < frame.width; x++) {
			if (!Near(frame.Pixel(x, y), colour))
				continue;
			if (!any) {
				box = Box{x, y, x, y};
				any = true;
			}
			box.left = std::min(box.left, x);
			box.top = std::min(box.top, y);
			box.right = std::max(box.right, x);
			box.bottom = std::max(box.bottom, y);
		}
	}
	return box;
}

Box IconBox(float left, float top, float size)
{
	// The view sits at (5, 5) in the window; the icon fills the item less a
	// margin of 4, and a rectangle's right edge is inclusive.
	float x0 = 5 + left + 4;
	float y0 = 5 + top + 4;
	float x1 = 5 + left + (size - 4) + 1;
	float y1 = 5 + top + (size - 4) + 1;
	// Rounding inwards keeps only fully covered pixels, as blended edges would not match the
	// colour. At left 0 and size 39, x0 is 9 and x1 is 41, giving columns 9 to 40. At size 9.75,
	// x1 is 11.75 and the last column is 10.
	return Box{int32(std::ceil(x0)), int32(std::ceil(y0)), int32(std::floor(x1)) - 1,
		int32(std::floor(y1)) - 1};
}

// The area's edges are inclusive. Only the right and bottom are clipped to the frame, so left and
// top must be 0 or more.
int CountPixels(const VirtualDesktop::Frame& frame, Box area, bool (*test)(uint32))
{
	int count = 0;
	for (int32 y = area.top; y <= area.bottom; y++) {
		for (int32 x = area.left; x <= area.right; x++) {
			if (x < frame.width && y < frame.height && test(frame.Pixel(x, y)))
				count++;
		}
	}
	return count;
}

static int Channel(uint32 pixel, int shift)
{
	return int((pixel >> shift) & 0xff);
}

bool IsWhite(uint32 pixel)
{
	return Channel(pixel, 16) >= 245 && Channel(pixel, 8) >= 245 && Channel(pixel, 0) >= 245;
}

bool IsDarkBlue(uint32 pixel)
{
	int r = Channel(pixel, 16), g = Channel(pixel, 8), b = Channel(pixel, 0);
	// Blue must stand out, not merely be present: (20, 40, 90) passes, (60, 60, 90) fails as 90 is
	// not above 100.
	return b > r + 40 && b > g + 30 && r < 100;
}

bool IsDark(uint32 pixel)
{
	return Channel(pixel, 16) < 80 && Channel(pixel, 8) < 80 && Channel(pixel, 0) < 80;
}

// --- OutputCapture ---

static std::string ReadAll(FILE* file)
{
	std::string text;
	fflush(file);
	// The redirected descriptor shares its file offset with this stream, so after the writes it
	// stands at the end.
	rewind(file);
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof buffer, file)) > 0)
		text.append(buffer, n);
	return text;
}

// Redirects the descriptors themselves, so output that bypasses the C and C++ streams is caught
// too.
void OutputCapture::Begin()
{
	// Text buffered before the capture must leave first, or it would end up in the temporary
	// files.
	std::cout.flush();
	fflush(stdout);
	fflush(stderr);
	outFile = tmpfile();
	errFile = tmpfile();
	ASSERT_NE(outFile, nullptr);
	ASSERT_NE(errFile, nullptr);
	savedOut = dup(STDOUT_FILENO);
	savedErr = dup(STDERR_FILENO);
	dup2(fileno(outFile), STDOUT_FILENO);
	dup2(fileno(errFile), STDERR_FILENO);
}

void OutputCapture::End()
{
	// Makes a second End, or one without a Begin, do nothing.
	if (outFile == nullptr)
		return;
	// Flushed while the descriptors still point at the temporary files, so the last buffered text
	// counts as captured.
	std::cout.flush();
	fflush(stdout);
	fflush(stderr);
	dup2(savedOut, STDOUT_FILENO);
	dup2(savedErr, STDERR_FILENO);
	close(savedOut);
	close(savedErr);
	out = ReadAll(outFile);
	err = ReadAll(errFile);
	fclose(outFile);
	fclose(errFile);
	outFile = errFile = nullptr;
	// Replayed so that the captured text still appears in the test's log.
	fwrite(out.data(), 1, out.size(), stdout);
	fwrite(err.data(), 1, err.size(), stderr);
	fflush(stdout);
}

// --- DockTest ---

void DockTest::SetUp()
{
	auto owned = std::make_unique<RecordingDesktop>();
	// The desktop is owned elsewhere after Install; this plain pointer serves until Uninstall.
	vd = owned.get();
	vd->SetMainScreen(BRect(0, 0, 1023, 767));
	desktop::Install(std::move(owned));
}

void DockTest::TearDown()
{
	// Checked while the application lives, so what the dock still holds is reachable and not
	// reported.
	if (started && !appEnded) {
		Idle();
		ExpectNoLeaks();
	}
	if (started)
		StopDock();
	// Read after the application's thread has been joined, so the dock can add nothing more.
	if (vd != nullptr) {
		EXPECT_EQ(vd->Faults(), std::vector<std::string>());
		EXPECT_EQ(vd->Leaks(), 0);
	}
	desktop::Uninstall();
	vd = nullptr;
}

void DockTest::StartDock()
{
	ASSERT_FALSE(started);
	started = true;
	appEnded = false;
	appThread = std::thread([this] {
		// The flag is per thread, so it has to be set here and not by the test's thread. It covers
		// the constructor alone.
		buildingDock = true;
		new TrackingDockApp();
		buildingDock = false;
		be_app->Run();
		delete be_app;
		// Set after the delete, so once it is seen the application object is gone and be_app must
		// not be used.
		appEnded = true;
	});
	// Until this returns, the new thread may not have created be_app yet.
	ASSERT_TRUE(kit::WaitForRunning(kIdleTimeout));
	Idle();
}

void DockTest::StopDock()
{
	if (!started)
		return;
	// An application that ended by itself is already deleted; then only the join is left to do.
	if (!appEnded)
		be_app->PostMessage(B_QUIT_REQUESTED);
	appThread.join();
	started = false;
}

// Polls every 2 ms and does not join the thread; StopDock still has to.
bool DockTest::WaitForAppEnd(bigtime_t timeout)
{
	bigtime_t deadline = system_time() + timeout;
	while (!appEnded) {
		if (system_time() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
	}
	return true;
}

void DockTest::Idle()
{
	// A failed ASSERT returns from this function only: the test is marked failed, but its caller
	// carries on.
	ASSERT_TRUE(kit::WaitForIdle(kIdleTimeout)) << "the dock never went idle";
}

void DockTest::ExpectNoLeaks()
{
#ifdef DOCK_HAVE_LSAN
	EXPECT_TRUE(hooksInstalled);
	// The recoverable form reports and returns, so the test fails normally and later tests can
	// check again.
	EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "see the report above";
#endif
}

// Counts tracked models not yet freed, or returns -1 in builds without allocator hooks, where the
// number is unknown.
int32 DockTest::ModelsAlive()
{
#ifdef DOCK_HAVE_FREE_HOOK
	EXPECT_TRUE(hooksInstalled);
	EXPECT_FALSE(trackingOverflowed) << "more models than the fixture can follow";
	be_app->LockLooper();
	// Adds models launched since the last quit notice, which would otherwise go uncounted.
	TrackRunningModels();
	be_app->UnlockLooper();
	int32 alive = 0;
	for (size_t i = 0; i < trackedSlots.load(); i++) {
		if (trackedModels[i].load() != 0)
			alive++;
	}
	return alive;
#else
	return -1;
#endif
}

void DockTest::PostToApp(BMessage message)
{
	be_app->PostMessage(&message);
	Idle();
}

void DockTest::PostToDock(BMessage message)
{
	DockAppTestAccess::Dock()->PostMessage(&message);
	Idle();
}

void DockTest::Move(float x, float y)
{
	vd->MovePointer(x, y);
	Idle();
}

void DockTest::Click()
{
	vd->Click();
	Idle();
}

int32 DockTest::DockViewChildren() const
{
	BWindow* dock = DockAppTestAccess::Dock();
	// Views may be read only with their window locked.
	dock->LockLooper();
	int32 count = dock->ChildAt(0)->CountChildren();
	dock->UnlockLooper();
	return count;
}

// Returns a copy of the moment, so take it again after each action. If no such window exists the
// test fails and a default value comes back.
VirtualDesktop::NativeWindow DockTest::DockWindowState() const
{
	VirtualDesktop::NativeWindow window;
	EXPECT_TRUE(vd->FindWindow("dock", &window));
	return window;
}

VirtualDesktop::NativeWindow DockTest::PopupWindowState() const
{
	VirtualDesktop::NativeWindow window;
	EXPECT_TRUE(vd->FindWindow("popup", &window));
	return window;
}

VirtualDesktop::Frame DockTest::DockPixels() const
{
	return DockWindowState().last;
}

VirtualDesktop::Frame DockTest::PopupPixels() const
{
	return PopupWindowState().last;
}

static std::vector<VirtualDesktop::Event> EventsOf(const VirtualDesktop* vd,
	desktop::WindowHandle handle, VirtualDesktop::Event::Kind kind)
{
	std::vector<VirtualDesktop::Event> events;
	// Keeps the history's order, which lets tests compare neighbouring events' times.
	for (const VirtualDesktop::Event& event : vd->History(handle)) {
		if (event.kind == kind)
			events.push_back(event);
	}
	return events;
}

std::vector<VirtualDesktop::Event> DockTest::DockEvents(VirtualDesktop::Event::Kind kind) const
{
	return EventsOf(vd, DockWindowState().handle, kind);
}

std::vector<VirtualDesktop::Event> DockTest::PopupEvents(VirtualDesktop::Event::Kind kind) const
{
	return EventsOf(vd, PopupWindowState().handle, kind);
}
