// One tick of playback as the user sees it: the real window on the demo
// data, the timer's handler (the next frame built and drawn), the repaint it
// causes and the flush to the display, timed to the display's answer. Each
// case is a fresh process: its platform (offscreen, or X where a display is
// there), its window size and its device pixel ratio. Beside the demo, a
// vote of 128 candidates late in its course (every bar long at the fixed
// scale, its top moving each frame), at the fixed scale and at the
// automatic one, made by the outside benchmark's folder tool.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/sections.h"
#include "platform/Testing.h"
#include "ui/Program.h"

namespace {

struct TickCase {
  std::string Platform;  // QT_QPA_PLATFORM
  int Width, Height;     // client area
  const char* Ratio;     // QT_SCALE_FACTOR
  double TargetMs;       // 0: reported only
  std::string Kind;      // what plays: "" for the demo
  std::string Folder;
  bool AutoScale;
};

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Figures {
  double Median = 0, Min = 0, Max = 0, CpuPercent = 0;
};

bool RunCase(const TickCase& c, const BenchOptions& options, Figures& figures) {
  setenv("QT_QPA_PLATFORM", c.Platform.c_str(), 1);
  setenv("QT_SCALE_FACTOR", c.Ratio, 1);
  bool ok = false;
  const std::string output = RunSelf({"--tick-child", std::to_string(c.Width), std::to_string(c.Height), c.Folder,
                                      options.Quick ? "quick" : "full", c.AutoScale ? "auto" : "fixed"},
                                     ok);
  unsetenv("QT_SCALE_FACTOR");
  return ok && std::sscanf(output.c_str(), "%lf %lf %lf %lf", &figures.Median, &figures.Min, &figures.Max,
                           &figures.CpuPercent) == 4;
}

// The tall vote's folder, made once into a fresh temporary folder; empty
// when the tool failed.
std::string MakeTallFolder(std::string& scratch) {
  scratch = (std::filesystem::temp_directory_path() / "tolvemi-tick-XXXXXX").string();
  if (!mkdtemp(scratch.data())) {
    scratch.clear();
    return "";
  }
  const std::string folder = scratch + "/tall-128";
  const std::string command = std::string("'") + TOLVEMI_OUTSIDE_FOLDER + "' '" + folder + "' " +
                              std::to_string(128 * 2000) + " 128 plain tall";
  return std::system(command.c_str()) == 0 ? folder : "";
}

}  // namespace

void RunTickBench(const BenchOptions& options, ResultTable& table) {
  std::vector<std::string> platforms = {"offscreen"};
  const char* display = std::getenv("DISPLAY");
  if (display && *display) platforms.push_back("xcb");
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string restore = chosen ? chosen : "";
  // The targets hold at the designed size and at 1920x1080; other sizes are
  // reported only.
  struct Size {
    int Width, Height;
    double TargetMs;
  };
  std::vector<Size> sizes = {{665, 484, 0.6}, {1920, 1080, 1.5}};
  if (!options.TickSize.empty()) {
    Size chosen{0, 0, 0};
    if (std::sscanf(options.TickSize.c_str(), "%dx%d", &chosen.Width, &chosen.Height) != 2 || chosen.Width <= 0 ||
        chosen.Height <= 0) {
      table.Add({"tick", "--size " + options.TickSize + ": not a size (WxH)", "", "", "", "", "NOT met"});
      return;
    }
    for (const Size& known : sizes)
      if (known.Width == chosen.Width && known.Height == chosen.Height) chosen.TargetMs = known.TargetMs;
    sizes = {chosen};
  }
  std::string scratch;
  const std::string tall = MakeTallFolder(scratch);
  std::vector<TickCase> cases;
  for (const std::string& platform : platforms)
    for (const Size& size : sizes) {
      for (const char* ratio : {"1", "2"})
        cases.push_back({platform, size.Width, size.Height, ratio, std::string(ratio) == "1" ? size.TargetMs : 0, "",
                         options.DemoDir, false});
      // The tall vote at ratio 1 only: its figures are held against the
      // plain widget from outside.
      for (const bool automatic : {false, true})
        cases.push_back({platform, size.Width, size.Height, "1", 0,
                         automatic ? "128 bars, automatic scale" : "128 tall bars, fixed scale", tall, automatic});
    }
  for (const TickCase& c : cases) {
    std::fprintf(stderr, "tick: %s %dx%d ratio %s %s\n", c.Platform.c_str(), c.Width, c.Height, c.Ratio,
                 c.Kind.c_str());
    Figures f;
    const std::string what =
        Format("%s, %dx%d, ratio %s", c.Platform == "xcb" ? "X display" : "offscreen", c.Width, c.Height, c.Ratio) +
        (c.Kind.empty() ? "" : ", " + c.Kind);
    if (c.Folder.empty()) {
      table.Add({"tick", what, "no folder (outside_folder failed)", "", "", "", ""});
      continue;
    }
    if (!RunCase(c, options, f)) {
      table.Add({"tick", what, "child failed", "", "", "", c.TargetMs > 0 ? "NOT met" : ""});
      continue;
    }
    const bool timed = c.TargetMs > 0;
    table.Add({"tick", what, Format("%.3f ms (%.3f-%.3f)", f.Median, f.Min, f.Max), "", "",
               timed ? Format("<= %.1f ms", c.TargetMs) : "",
               timed ? (f.Median <= c.TargetMs ? "met" : "NOT met") : ""});
    table.Add({"cpu", what + ", playing", Format("%.2f %% of a core", f.CpuPercent), "", "", timed ? "< 2 %" : "",
               timed ? (f.CpuPercent < 2 ? "met" : "NOT met") : ""});
  }
  if (!scratch.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(scratch, ignored);
  }
  if (restore.empty())
    unsetenv("QT_QPA_PLATFORM");
  else
    setenv("QT_QPA_PLATFORM", restore.c_str(), 1);
  table.Note(
      "tick: the real window on the demo data, one timer tick (handler, repaint, flush and a round trip to "
      "the display) per sample, a new frame each tick; median (min-max) of the samples, each a fresh process "
      "per case. \"128 tall bars\": 2,000 frames of 128 candidates whose values start near their largest, so "
      "that at the fixed scale every bar is long and its top moves each frame; \"automatic scale\" the same "
      "with the scale bar at 0. cpu: the program's own processor time over wall time while the 100 ms timer "
      "plays.");
}

int TickChild(int width, int height, const std::string& demoDir, bool quick, bool autoScale) {
  if (chdir(demoDir.c_str()) != 0) return 1;
  TApplication application;
  // The program's own start; the ticks below are the bench's loop.
  TForm1* form = nullptr;
  ProgramSteps steps;
  steps.Run = [&](TForm1& window, int&) { form = &window; };
  RunProgram(application, steps);
  if (!form) return 1;
  platform_testing::ShowForm(*form);
  platform_testing::ResizeClient(*form, width, height);
  platform_testing::WaitForEvents(200);
  // The scale bar at 0: each frame's largest value sets the scale.
  if (autoScale) form->ScaleBar->SetPosition(0);
  platform_testing::ProcessEvents();

  // Ticks come from the bench, one at a time: the timer is on, as while
  // playing, but its own interval never comes round.
  form->IntervalTimer->SetInterval(1 << 30);
  form->PlayButton->Click();
  const int samples = quick ? 300 : 2000;
  std::vector<double> ms;
  ms.reserve(samples);
  auto tick = [&] {
    if (form->TimeBar->Position() >= form->TimeBar->Max()) {
      form->ResetButton->Click();
      platform_testing::ProcessEvents();
      platform_testing::SyncWithDisplay();
    }
    const double start = NowSeconds();
    platform_testing::Tick(*form->IntervalTimer);
    platform_testing::ProcessEvents();
    platform_testing::SyncWithDisplay();
    return (NowSeconds() - start) * 1e3;
  };
  for (int i = 0; i < 100; ++i) tick();
  for (int i = 0; i < samples; ++i) ms.push_back(tick());
  std::sort(ms.begin(), ms.end());

  // Playing for real: the timer's own ticks, every 100 ms.
  form->PlayButton->Click();
  form->IntervalTimer->SetInterval(100);
  form->ResetButton->Click();
  form->PlayButton->Click();
  const double wallStart = NowSeconds(), cpuStart = CpuSeconds();
  platform_testing::WaitForEvents(quick ? 2000 : 5000);
  const double cpu = (CpuSeconds() - cpuStart) / (NowSeconds() - wallStart) * 100;

  std::printf("%.4f %.4f %.4f %.3f\n", Median(ms), ms.front(), ms.back(), cpu);
  std::fflush(stdout);
  _exit(0);
}
