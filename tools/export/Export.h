#pragma once
// The whole export: options to file. Returns the exit code: 0 done, 1 a
// fault while writing, 2 bad input.
#include <string>
#include <vector>

namespace exporter {

int RunExport(const std::vector<std::string>& args);

}  // namespace exporter
