// The windows that are open, for the application's quit handling. Any
// thread may call these; the registry's mutex is a leaf.
#pragma once

#include <memory>
#include <vector>

namespace kit {

class LooperPort;

// Every window's port, for the application's quit handling.
void RegisterWindow(const std::shared_ptr<LooperPort>& port);
void UnregisterWindow(const LooperPort* port);
std::vector<std::shared_ptr<LooperPort>> Windows();

}  // namespace kit
