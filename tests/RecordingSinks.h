// Sinks that record what a desktop tells the kit, for the tests of every
// desktop. A desktop calls them from its own thread while the test reads
// them from another, so each guards its record with a mutex.
#pragma once

#include "Desktop.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace recording {

// These sinks append what a desktop reports to vectors, in order of arrival, and hand tests copies
// of them, so a test can poll and search while reports keep coming. Searches such as Saw and
// CountIf go through the copying getters and take no lock themselves: the mutex is not recursive,
// so locking around those calls would deadlock.
class Window : public desktop::WindowSink {
public:
	void Pointer(const desktop::PointerEvent& event) override
	{
		std::lock_guard<std::mutex> guard(mutex);
		events.push_back(event);
	}
	void CloseRequested() override { closes++; }
	void Exposed() override { exposed++; }
	void Key(const desktop::KeyEvent& event) override
	{
		std::lock_guard<std::mutex> guard(mutex);
		keys.push_back(event);
	}
	void KeyboardLost() override { keyboardLost++; }

	std::vector<desktop::KeyEvent> Keys()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return keys;
	}

	std::vector<desktop::PointerEvent> Events()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return events;
	}
	// What was heard since the last take, and a clean slate.
	std::vector<desktop::PointerEvent> Take()
	{
		std::lock_guard<std::mutex> guard(mutex);
		// Copying and emptying happen under one lock, so no event can arrive between them and be
		// lost. Keys and the three counters stay as they were.
		return std::exchange(events, {});
	}
	void Clear() { Take(); }
	bool Saw(const std::function<bool(const desktop::PointerEvent&)>& match)
	{
		for (const desktop::PointerEvent& e : Events())
			if (match(e))
				return true;
		return false;
	}
	bool Saw(desktop::PointerEvent::Kind kind, float x, float y, bool over)
	{
		return Saw([&](const desktop::PointerEvent& e) {
			// Coordinates must match exactly, and so must the side: a move to (650, 700) recorded
			// with overWindow false does not satisfy a search for true.
			return e.kind == kind && e.screen.x == x && e.screen.y == y && e.overWindow == over;
		});
	}

	std::atomic<int> exposed{0};
	std::atomic<int> closes{0};
	std::atomic<int> keyboardLost{0};

private:
	std::mutex mutex;
	std::vector<desktop::PointerEvent> events;
	std::vector<desktop::KeyEvent> keys;
};

struct Notice {
	char kind;   // 'L'aunched, 'Q'uit, 'A'ctivated
	team_id team;
	std::string signature;
};

class Roster : public desktop::RosterSink {
public:
	// The braces fill Notice in field order, and the signature is copied, so the record does not
	// depend on the caller's string.
	void AppLaunched(team_id team, const std::string& s) override { Add({'L', team, s}); }
	void AppQuit(team_id team, const std::string& s) override { Add({'Q', team, s}); }
	void AppActivated(team_id team, const std::string& s) override { Add({'A', team, s}); }

	std::vector<Notice> Notices()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return notices;
	}
	int Count(char kind)
	{
		// Notices are never cleared, so counts only grow: after L5, A5, A7, Count('A') is 2 and
		// Count('A', 5) is 1. To count from a certain moment, subtract an earlier count.
		return CountIf([&](const Notice& n) { return n.kind == kind; });
	}
	int Count(char kind, team_id team)
	{
		return CountIf([&](const Notice& n) { return n.kind == kind && n.team == team; });
	}
	int Count(char kind, const std::string& signature)
	{
		return CountIf([&](const Notice& n) { return n.kind == kind && n.signature == signature; });
	}

private:
	int CountIf(const std::function<bool(const Notice&)>& match)
	{
		int n = 0;
		for (const Notice& notice : Notices())
			n += match(notice);
		return n;
	}
	void Add(Notice notice)
	{
		std::lock_guard<std::mutex> guard(mutex);
		notices.push_back(std::move(notice));
	}
	std::mutex mutex;
	std::vector<Notice> notices;
};

class Screen : public desktop::ScreenSink {
public:
	void MainScreenChanged(BRect frame) override
	{
		std::lock_guard<std::mutex> guard(mutex);
		frames.push_back(frame);
	}
	std::vector<BRect> Frames()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return frames;
	}
	bool Last(BRect frame)
	{
		std::lock_guard<std::mutex> guard(mutex);
		// False until a first frame arrives; the empty test must come first, since back() needs an
		// element.
		return !frames.empty() && frames.back() == frame;
	}

private:
	std::mutex mutex;
	std::vector<BRect> frames;
};

}  // namespace recording
