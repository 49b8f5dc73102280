#pragma once
// Watches one file for a follower: the system's change notices for the
// file and its folder (a file renamed into place, created or removed), and
// a steady check beside them for folders where notices do not come.
#include <functional>
#include <memory>

#include "platform/Types.h"

namespace platform_detail {
struct FileWatchImpl;
}

class TFileWatch {
 public:
  // checkMilliseconds: the steady check's period.
  TFileWatch(const AnsiString& path, int checkMilliseconds);
  ~TFileWatch();
  TFileWatch(const TFileWatch&) = delete;
  TFileWatch& operator=(const TFileWatch&) = delete;

  // While off, nothing is called.
  void SetEnabled(bool enabled);
  bool Enabled() const { return FEnabled; }
  // Runs on the GUI thread after a notice or a check; it may find nothing
  // changed.
  std::function<void()> OnChange;

 private:
  void Changed();
  std::unique_ptr<platform_detail::FileWatchImpl> Impl;
  bool FEnabled = true;
};
