// Deadlines of the tests' waits. A deadline only ends a wait that would
// otherwise hang: a wait returns as soon as its condition holds, so a
// generous one costs a passing test nothing. Sanitizer builds run several
// times slower, so their deadlines are longer by that much.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define CORVANE_TEST_SANITIZED 1
#endif
#endif

namespace deadline {

#ifdef CORVANE_TEST_SANITIZED
constexpr int kSlowdown = 4;
#else
constexpr int kSlowdown = 1;
#endif

// `plain`, a deadline that holds in a plain build on a busy machine, scaled
// for this build.
template<typename T>
constexpr T Scaled(T plain)
{
	return plain * kSlowdown;
}

// Polls `condition` every few milliseconds until it holds or `timeoutMs`
// pass; whether it held. The pause between polls only spares the cores the
// code under test needs; the wait ends on the condition, never on a time.
inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
	using Clock = std::chrono::steady_clock;
	Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
	while (true) {
		if (condition())
			return true;
		if (Clock::now() >= end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(5));
	}
}

}  // namespace deadline
