#pragma once
// Files written whole or not at all: a temporary file beside the target,
// renamed into place when complete and removed otherwise, also on Ctrl+C.
#include <string>

#include "tools/cli/Progress.h"

namespace exporter {

// Ctrl+C and termination remove the temporary file in use and end the
// program with 130.
void RemoveTemporaryOnInterrupt();
// PNG frames written so far, which an interrupt leaves in place and names
// instead of saying nothing was written.
void NoteFramesKept(long count);

class TemporaryFile {
 public:
  // A name in target's folder that no other run uses, within the length
  // a file name may have whatever the target's length.
  explicit TemporaryFile(const std::string& target);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const std::string& Path() const { return Temporary; }
  // Renames the file into place; false (and the file removed) on failure.
  bool Commit();

 private:
  std::string Target;
  std::string Temporary;
  bool Done = false;
};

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
