#pragma once
// Pictures at the screen's pace: while enabled, OnFrame runs once for every
// refresh of the screen (a timer of the screen's refresh interval on the
// GUI thread; frames never pile up). Disabled, nothing runs at all.
#include <memory>

#include "platform/Controls.h"

namespace platform_detail {
struct FrameClockImpl;
}

class TFrameClock : public TComponent {
 public:
  TFrameClock();
  ~TFrameClock() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  // Milliseconds on a steady clock; what OnFrame reads to place its picture.
  double Now() const;
  // Refreshes per second of the primary screen (60 where it does not say).
  double Rate() const;
  TNotifyEvent OnFrame;

  // Tests: the clock stands at milliseconds until set again, and no timer
  // delivers frames; Frame() delivers one as the timer would.
  void SetManualTime(double milliseconds);
  void Frame();

 private:
  std::unique_ptr<platform_detail::FrameClockImpl> Impl;
  bool FEnabled = false;
};
