// Smooth play as the user sees it: the real window on the demo data with
// the bars' motion on, each picture between two frames (interpolation,
// drawing, repaint and flush, timed to the display's answer) against the
// stepwise tick at the same size in the same process, and the CPU share
// while the window plays with a picture for each refresh of the screen.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/sections.h"
#include "platform/Testing.h"
#include "ui/Program.h"

namespace {

struct SmoothCase {
  std::string Platform;  // QT_QPA_PLATFORM
  int Width, Height;     // client area
  bool Targeted;         // the targets hold at 1920x1080; other sizes are reported only
};

constexpr double PictureTargetMs = 2;
constexpr double CpuTargetPercent = 15;
// Pictures drawn between two ticks in the timed part: one motion of six
// steps, as a 100 ms interval at 60 pictures a second gives.
constexpr int StepsPerMotion = 6;

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures {
  double Median = 0, Min = 0, Max = 0;              // one picture between two frames
  double StepMedian = 0, StepMin = 0, StepMax = 0;  // one stepwise tick, the peer
  double CpuPercent = 0, PicturesPerSecond = 0;
};

bool RunCase(const SmoothCase& c, const BenchOptions& options, Figures& f) {
  setenv("QT_QPA_PLATFORM", c.Platform.c_str(), 1);
  bool ok = false;
  const std::string output = RunSelf({"--smooth-child", std::to_string(c.Width), std::to_string(c.Height),
                                      options.DemoDir, options.Quick ? "quick" : "full"},
                                     ok);
  return ok && std::sscanf(output.c_str(), "%lf %lf %lf %lf %lf %lf %lf %lf", &f.Median, &f.Min, &f.Max, &f.StepMedian,
                           &f.StepMin, &f.StepMax, &f.CpuPercent, &f.PicturesPerSecond) == 8;
}

// One step of the window, handled and on the display, in milliseconds.
template <class Step>
double Timed(Step step) {
  const double start = NowSeconds();
  step();
  platform_testing::ProcessEvents();
  platform_testing::SyncWithDisplay();
  return (NowSeconds() - start) * 1e3;
}

}  // namespace

void RunSmoothBench(const BenchOptions& options, ResultTable& table) {
  std::vector<std::string> platforms = {"offscreen"};
  const char* display = std::getenv("DISPLAY");
  if (display && *display) platforms.push_back("xcb");
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string restore = chosen ? chosen : "";
  std::vector<SmoothCase> cases;
  for (const std::string& platform : platforms) {
    cases.push_back({platform, 665, 484, false});
    cases.push_back({platform, 1920, 1080, true});
  }
  for (const SmoothCase& c : cases) {
    std::fprintf(stderr, "smooth: %s %dx%d\n", c.Platform.c_str(), c.Width, c.Height);
    Figures f;
    const std::string what =
        Format("%s, %dx%d, ratio 1", c.Platform == "xcb" ? "X display" : "offscreen", c.Width, c.Height);
    if (!RunCase(c, options, f)) {
      table.Add({"smooth", what, "child failed", "", "", "", c.Targeted ? "NOT met" : ""});
      continue;
    }
    table.Add({"smooth", what + ", one picture", Format("%.3f ms (%.3f-%.3f)", f.Median, f.Min, f.Max),
               Format("stepwise tick %.3f ms (%.3f-%.3f)", f.StepMedian, f.StepMin, f.StepMax),
               Format("%.2fx", f.Median / f.StepMedian), c.Targeted ? Format("<= %.0f ms", PictureTargetMs) : "",
               c.Targeted ? (f.Median <= PictureTargetMs ? "met" : "NOT met") : ""});
    table.Add({"cpu", what + ", playing smooth", Format("%.2f %% of a core", f.CpuPercent),
               Format("%.1f pictures/s", f.PicturesPerSecond), "",
               c.Targeted ? Format("<= %.0f %%", CpuTargetPercent) : "",
               c.Targeted ? (f.CpuPercent <= CpuTargetPercent ? "met" : "NOT met") : ""});
  }
  if (restore.empty())
    unsetenv("QT_QPA_PLATFORM");
  else
    setenv("QT_QPA_PLATFORM", restore.c_str(), 1);
  table.Note(
      "smooth: the real window on the demo data with the motion on; one picture between two frames "
      "(interpolation, drawing, repaint, flush and a round trip to the display) per sample, six pictures a "
      "tick, against the stepwise tick of the same window size in the same process; median (min-max), a fresh "
      "process per case. cpu: the program's processor time over wall time while it plays smooth at the 100 ms "
      "interval, a picture for each refresh of the screen (the rate beside it).");
}

int SmoothChild(int width, int height, const std::string& demoDir, bool quick) {
  if (chdir(demoDir.c_str()) != 0) return 1;
  TApplication application;
  TForm1* form = nullptr;
  ProgramSteps steps;
  steps.Run = [&](TForm1& window, int&) { form = &window; };
  RunProgram(application, steps);
  if (!form) return 1;
  platform_testing::ShowForm(*form);
  platform_testing::ResizeClient(*form, width, height);
  platform_testing::WaitForEvents(200);

  // Playing smooth for real: the 100 ms timer and the screen's pace.
  long pictures = 0;
  const TNotifyEvent drawPicture = form->MotionClock->OnFrame;
  form->MotionClock->OnFrame = [&](TObject* sender) {
    ++pictures;
    drawPicture(sender);
  };
  // Playback may have stopped by itself at the last frame of a short record.
  auto play = [&](bool on) {
    if (form->IntervalTimer->Enabled() != on) form->PlayButton->Click();
  };
  form->SetSmooth(true);
  play(true);
  platform_testing::WaitForEvents(500);
  pictures = 0;
  const double wallStart = NowSeconds(), cpuStart = CpuSeconds();
  platform_testing::WaitForEvents(quick ? 2000 : 5000);
  const double wall = NowSeconds() - wallStart;
  const double cpu = (CpuSeconds() - cpuStart) / wall * 100;
  const double rate = pictures / wall;
  play(false);
  form->ResetButton->Click();

  // Timed: ticks and pictures come from the bench, one at a time, with the
  // motion's clock in its hand; the timer is on, as while playing, but its
  // own interval never comes round, and the motion lasts that interval.
  form->MotionClock->SetManualTime(0);
  form->IntervalTimer->SetInterval(1 << 30);
  const double interval = form->IntervalTimer->Interval();
  play(true);
  const int motions = quick ? 60 : 400;
  std::vector<double> picture, stepwise;
  auto wrap = [&] {
    if (form->TimeBar->Position() >= form->TimeBar->Max()) {
      form->ResetButton->Click();
      platform_testing::ProcessEvents();
    }
  };
  auto motion = [&](bool record) {
    wrap();
    form->MotionClock->SetManualTime(0);
    Timed([&] { platform_testing::Tick(*form->IntervalTimer); });
    for (int i = 1; i <= StepsPerMotion; ++i) {
      form->MotionClock->SetManualTime(interval * i / StepsPerMotion);
      const double ms = Timed([&] { form->MotionClock->Frame(); });
      if (record && i < StepsPerMotion) picture.push_back(ms);
    }
  };
  for (int i = 0; i < 20; ++i) motion(false);
  for (int i = 0; i < motions; ++i) motion(true);
  // The peer: the same window stepwise.
  form->SetSmooth(false);
  for (int i = 0; i < 100; ++i) {
    wrap();
    Timed([&] { platform_testing::Tick(*form->IntervalTimer); });
  }
  for (int i = 0; i < motions; ++i) {
    wrap();
    stepwise.push_back(Timed([&] { platform_testing::Tick(*form->IntervalTimer); }));
  }
  std::sort(picture.begin(), picture.end());
  std::sort(stepwise.begin(), stepwise.end());
  std::printf("%.4f %.4f %.4f %.4f %.4f %.4f %.3f %.2f\n", Median(picture), picture.front(), picture.back(),
              Median(stepwise), stepwise.front(), stepwise.back(), cpu, rate);
  std::fflush(stdout);
  _exit(0);
}
