// The soak run: 10,000 ticks (or --ticks N) of playback on the demo data,
// starting over at the last frame, with the resident memory printed along
// the way. Memory that keeps growing here would grow in any long session.
#include <unistd.h>

#include <cstdio>

#include "bench/sections.h"
#include "platform/Testing.h"
#include "ui/Program.h"

int RunSoak(const BenchOptions& options) {
  const int Ticks = options.SoakTicks;
  const int Every = Ticks >= 10000 ? Ticks / 10 : 1000;
  // Growth below this after the warm-up counts as noise: the allocator and
  // Qt's caches settle in steps of a few pages.
  constexpr long NoiseKb = 512;

  UseOffscreenByDefault();
  if (chdir(options.DemoDir.c_str()) != 0) {
    std::fprintf(stderr, "soak: cannot enter %s\n", options.DemoDir.c_str());
    return 1;
  }
  TApplication application;
  bool finished = false;
  ProgramSteps steps;
  steps.Run = [&](TForm1& window, int& exitCode) {
    platform_testing::ShowForm(window);

    const long start = StatusKb("VmRSS");
    std::printf("soak: %d ticks of playback on %s\n", Ticks, options.DemoDir.c_str());
    std::printf("%8s  %10s\n", "ticks", "VmRSS kB");
    std::printf("%8d  %10ld\n", 0, start);
    long afterWarmUp = start;
    int restarts = 0;
    const double begin = NowSeconds();
    window.PlayButton->Click();
    for (int tick = 1; tick <= Ticks; ++tick) {
      // The last frame stops playback; start again from the first, as a user would.
      if (!window.IntervalTimer->Enabled()) {
        window.ResetButton->Click();
        window.PlayButton->Click();
        ++restarts;
      }
      platform_testing::Tick(*window.IntervalTimer);
      // Between ticks the window repaints, as the message loop would let it.
      // The window's own 100 ms timer may fire in here too; its ticks come on
      // top of the counted ones and only make the run longer.
      platform_testing::ProcessEvents();
      if (tick % Every == 0) {
        const long rss = StatusKb("VmRSS");
        if (tick == Every) afterWarmUp = rss;
        std::printf("%8d  %10ld\n", tick, rss);
      }
    }
    const double seconds = NowSeconds() - begin;
    const long end = StatusKb("VmRSS");
    const long growth = end - afterWarmUp;
    std::printf(
        "end: %ld kB; growth %+ld kB since the start, %+ld kB since tick %d; %d restarts from frame 0; %.1f s\n", end,
        end - start, growth, Every, restarts, seconds);
    std::printf("verdict: %s (noise allowance %ld kB)\n", growth <= NoiseKb ? "no growth beyond noise" : "MEMORY GROWS",
                NoiseKb);
    exitCode = growth <= NoiseKb ? 0 : 1;
    application.DestroyForms();
    finished = true;
  };
  const int exitCode = RunProgram(application, steps);
  // A run cut short by an exception fails.
  return finished ? exitCode : 1;
}
