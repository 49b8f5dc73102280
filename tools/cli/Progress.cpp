/*
 * Draws a bar over itself on one line of standard error. Due limits the rate and Draw does not, so
 * callers ask Due first; Drawn tells Clear and Finish whether a bar stands on the line.
 */
#include "tools/cli/Progress.h"

#include <cstdio>

namespace cli {

ProgressBar::ProgressBar(bool shown) : IsShown(shown), Start(std::chrono::steady_clock::now()) {}

bool ProgressBar::Due(bool force) {
  if (!IsShown) return false;
  const auto now = std::chrono::steady_clock::now();
  // DrawnOnce lets the first call through, when LastDraw holds no time yet.
  if (!force && DrawnOnce && now - LastDraw < std::chrono::milliseconds(100)) return false;
  LastDraw = now;
  DrawnOnce = true;
  return true;
}

void ProgressBar::Draw(const std::string& label, double fraction, const std::string& text) {
  if (!IsShown) return;
  constexpr int Width = 30;
  const double clamped = fraction < 0 ? 0 : fraction > 1 ? 1 : fraction;
  // The cast rounds down: 0.99 fills 29 of 30 places, so only 1 fills the bar.
  const int filled = static_cast<int>(clamped * Width);
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.resize(Width, '-');
  std::fprintf(stderr, "\r\033[K%s[%s]%s", label.c_str(), bar.c_str(), text.c_str());
  std::fflush(stderr);
  Drawn = true;
}

void ProgressBar::Clear() {
  if (Drawn) std::fprintf(stderr, "\r\033[K");
  Drawn = false;
}

void ProgressBar::Finish() {
  if (Drawn) std::fputc('\n', stderr);
  Drawn = false;
}

double ProgressBar::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

}  // namespace cli
