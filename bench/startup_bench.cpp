// Start-up: from the start of a fresh process to the first frame painted,
// with the demo data, against the same for a bare window of the same size.
// Each sample is a new process, so fonts, Qt and the data are loaded anew.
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

struct Sample {
  double TotalMs = 0;   // from the parent's spawn call
  double InsideMs = 0;  // from the application object's construction
};

bool RunChild(const std::string& kind, const std::string& demoDir, Sample& sample) {
  bool ok = false;
  const std::int64_t start = MonotonicNanoseconds();
  const std::string output = RunSelf({"--startup-child", kind, demoDir, std::to_string(start)}, ok);
  return ok && std::sscanf(output.c_str(), "%lf %lf", &sample.TotalMs, &sample.InsideMs) == 2;
}

}  // namespace

void RunStartupBench(const BenchOptions& options, ResultTable& table) {
  // The user waits for a real display, so that is what the target judges;
  // offscreen, which needs no display, is reported beside it and judged only
  // where no display is there.
  std::vector<std::string> platforms = {"offscreen"};
  const char* display = std::getenv("DISPLAY");
  if (display && *display) platforms.push_back("xcb");
  const char* chosen = std::getenv("QT_QPA_PLATFORM");
  const std::string restore = chosen ? chosen : "";
  constexpr double TargetRatio = 1.2;
  const int runs = options.Quick ? 5 : 15;
  for (const std::string& platform : platforms) {
    setenv("QT_QPA_PLATFORM", platform.c_str(), 1);
    const std::string what = std::string(platform == "xcb" ? "X display" : "offscreen") +
                             ", demo data, process start to first frame painted";
    const bool judged = platform == platforms.back();
    std::vector<double> demoTotal, demoInside, bareTotal, bareInside;
    bool failed = false;
    // Turn about, so that the machine's ups and downs fall on both alike.
    for (int i = 0; i < runs && !failed; ++i) {
      std::fprintf(stderr, "start-up: %s, run %d of %d\n", platform.c_str(), i + 1, runs);
      Sample demo, bare;
      if (!RunChild("demo", options.DemoDir, demo) || !RunChild("bare", options.DemoDir, bare)) {
        failed = true;
        break;
      }
      demoTotal.push_back(demo.TotalMs);
      demoInside.push_back(demo.InsideMs);
      bareTotal.push_back(bare.TotalMs);
      bareInside.push_back(bare.InsideMs);
    }
    if (failed) {
      table.Add({"start-up", what, "child failed", "", "", "", judged ? "NOT met" : ""});
      continue;
    }
    auto figures = [](const std::vector<double>& total, const std::vector<double>& inside) {
      return Format("%.1f ms (%.1f-%.1f), %.1f in main", Median(total), *std::min_element(total.begin(), total.end()),
                    *std::max_element(total.begin(), total.end()), Median(inside));
    };
    const double ratio = Median(demoTotal) / Median(bareTotal);
    table.Add({"start-up", what, figures(demoTotal, demoInside), figures(bareTotal, bareInside) + ", bare window",
               Format("%.2fx", ratio), judged ? Format("<= %.2fx bare window", TargetRatio) : "",
               judged ? (ratio <= TargetRatio ? "met" : "NOT met") : ""});
  }
  if (restore.empty())
    unsetenv("QT_QPA_PLATFORM");
  else
    setenv("QT_QPA_PLATFORM", restore.c_str(), 1);
  table.Note(
      "start-up: a fresh process from the parent's spawn to the first frame painted (window exposed, events "
      "processed), on the demo data, against a bare window of the same size started the same way; the two "
      "take turns; median (min-max) of the runs, and the median from the application object on (in main).");
}

int StartupChild(const std::string& kind, const std::string& demoDir, std::int64_t startNanoseconds) {
  UseOffscreenByDefault();
  // The program opens its files relative to the current directory.
  if (kind == "demo" && chdir(demoDir.c_str()) != 0) return 1;
  const std::int64_t inside = MonotonicNanoseconds();
  TApplication application;
  bool shown = false;
  if (kind == "demo") {
    ProgramSteps steps;
    steps.Run = [&](TForm1& window, int&) {
      platform_testing::ShowForm(window);
      shown = true;
    };
    RunProgram(application, steps);
  } else {
    StartApplication(application);
    TForm* form = nullptr;
    application.CreateForm(form);
    form->SetClientSize(665, 484);
    platform_testing::ShowForm(*form);
    shown = true;
  }
  if (!shown) return 1;
  const std::int64_t end = MonotonicNanoseconds();
  std::printf("%.3f %.3f\n", (end - startNanoseconds) / 1e6, (end - inside) / 1e6);
  std::fflush(stdout);
  // What was measured is done; tearing the window down is no part of it.
  _exit(0);
}
