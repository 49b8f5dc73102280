#pragma once
// One progress bar for the companion programs, on standard error when it is
// a terminal: "LABEL[##########--------------------]TEXT", drawn over itself
// at most ten times a second.
#include <chrono>
#include <string>

namespace cli {

class ProgressBar {
 public:
  // shown: standard error is a terminal; otherwise nothing is drawn.
  explicit ProgressBar(bool shown);

  bool Shown() const { return IsShown; }
  // Whether to draw now: when shown, and force or a tenth of a second
  // since the last drawing. True notes the time.
  bool Due(bool force);
  // The bar filled to fraction (0 to 1) between label and text.
  void Draw(const std::string& label, double fraction, const std::string& text);
  // Erases the bar's line, for what follows to stand there.
  void Clear();
  // Ends the bar's line, leaving it in view.
  void Finish();
  // Since the bar was made.
  double Seconds() const;

 private:
  bool IsShown;
  bool Drawn = false;
  bool DrawnOnce = false;
  std::chrono::steady_clock::time_point Start;
  std::chrono::steady_clock::time_point LastDraw;
};

}  // namespace cli
