// tolvemi-export: the window's replay written to a video, a GIF or PNG frames.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/Console.h"
#include "platform/Interrupt.h"
#include "tools/export/Export.h"

int main(int argc, char** argv) {
  // First, before Qt's threads or the encoder's start theirs.
  if (!WatchInterrupts("tolvemi-export")) {
    std::fputs("tolvemi-export: out of memory\n", stderr);
    return 1;
  }
  return exporter::RunExport(ProgramArguments(argc, argv));
}
