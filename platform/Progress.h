#pragma once
// A small window with a bar of the work done, for a long wait before the
// main window exists: it appears only once the work has taken longer than a
// delay, so short waits show nothing, and it closes with the object.
#include <cstdint>
#include <memory>

#include "platform/Types.h"

class TProgressWindow {
 public:
  // caption: CP932 bytes. delayMs: how long the work may take unseen.
  explicit TProgressWindow(const AnsiString& caption, int delayMs = 500);
  ~TProgressWindow();
  TProgressWindow(const TProgressWindow&) = delete;
  TProgressWindow& operator=(const TProgressWindow&) = delete;

  // Done out of total (0 total: unknown, the bar busy). Shows the window once the delay
  // has passed, and lets it repaint now and then; user input waits.
  void Update(std::uint64_t done, std::uint64_t total);
  // Whether the window is on screen now.
  bool Shown() const;
  // The bar's position in thousandths of the whole.
  int Permille() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> P;
};
