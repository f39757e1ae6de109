// Loopers that quit on their own thread, for the application to wait for.
#pragma once

#include <memory>

namespace kit {

class LooperPort;

// Loopers that quit on their own thread: they delete themselves there, and
// the application joins those threads before it goes, so that none outlives
// the desktop.
void AddFinishing(const std::shared_ptr<LooperPort>& port);
void JoinFinishing();

}  // namespace kit
