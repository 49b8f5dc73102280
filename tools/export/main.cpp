// tolvemi-export: the window's replay written to a video, a GIF or PNG frames.
#include <string>
#include <vector>

#include "tools/export/Export.h"

int main(int argc, char** argv) { return exporter::RunExport(std::vector<std::string>(argv + 1, argv + argc)); }
