#pragma once
// Between the outputs' shared part (Output.cpp) and the system's own.
#include <string>

namespace platform_detail {

// Shared: parent/.NAME.KIND- beside target, NAME cut to fit 255 bytes with
// what the system adds after it.
std::string BesideStem(const std::string& target, const char* kind);
// The system's: this process's id, which keeps one run's names apart from
// another's.
unsigned long ProcessId();

}  // namespace platform_detail
