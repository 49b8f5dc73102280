/*
 * Calls OnFrame from a repeating timer paced by the primary screen's refresh rate, and tells time
 * in milliseconds since construction until SetManualTime stops the timer and fixes the time by
 * hand.
 */
#include "platform/FrameClock.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>
#include <cmath>

#include "platform/Widgets_p.h"

namespace platform_detail {
struct FrameClockImpl {
  QTimer Timer;
  QElapsedTimer Elapsed;
  bool Manual = false;
  double ManualTime = 0;
};
}  // namespace platform_detail

TFrameClock::TFrameClock() : Impl(std::make_unique<platform_detail::FrameClockImpl>()) {
  Impl->Timer.setTimerType(Qt::PreciseTimer);
  Impl->Elapsed.start();
  QObject::connect(&Impl->Timer, &QTimer::timeout, [this] { platform_detail::Guarded([this] { Frame(); }); });
}

TFrameClock::~TFrameClock() = default;

void TFrameClock::SetEnabled(bool enabled) {
  FEnabled = enabled;
  // The rate is read only as the timer starts: 60 gives lround(16.67) = 17 ms, kept until the
  // clock is disabled and enabled again.
  if (!enabled || Impl->Manual)
    Impl->Timer.stop();
  else if (!Impl->Timer.isActive())
    Impl->Timer.start(static_cast<int>(std::lround(1000 / Rate())));
}

double TFrameClock::Now() const {
  if (Impl->Manual) return Impl->ManualTime;
  return static_cast<double>(Impl->Elapsed.nsecsElapsed()) / 1e6;
}

double TFrameClock::Rate() const {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const double rate = screen != nullptr ? screen->refreshRate() : 0;
  // A screen may report nothing, or nonsense; 60 is what most show.
  return rate >= 10 && rate <= 1000 ? rate : 60;
}

void TFrameClock::SetManualTime(double milliseconds) {
  // Nothing here clears Manual again, so a later SetEnabled(true) starts no timer.
  Impl->Manual = true;
  Impl->ManualTime = milliseconds;
  Impl->Timer.stop();
}

void TFrameClock::Frame() {
  // A direct call while disabled delivers nothing either.
  if (FEnabled && OnFrame) OnFrame(this);
}
