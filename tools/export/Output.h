#pragma once
// What the exporter says while it writes: the bar, and what an interrupt
// leaves. Its files are written whole or not at all through the layer's
// TAtomicOutput.
#include <string>

#include "tools/cli/Progress.h"

namespace exporter {

// PNG frames written so far, which an interrupt leaves in place: its line
// names them instead of saying nothing was written.
void NoteFramesKept(long count);

// The frames, rate and time left on the companions' bar, on standard error
// when it is a terminal; silent otherwise.
class Progress {
 public:
  explicit Progress(long total);
  void Update(long done);
  void Finish();

 private:
  long Total;
  cli::ProgressBar Bar;
};

}  // namespace exporter
