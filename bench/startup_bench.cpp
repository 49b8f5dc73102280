// Start-up: from the start of a fresh process to the first frame painted,
// with the demo data, against the same for a bare window of the same size.
// Each sample is a new process, so fonts, Qt and the data are loaded anew.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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
  const int runs = options.Quick ? 3 : 9;
  std::vector<double> demoTotal, demoInside, bareTotal, bareInside;
  for (int i = 0; i < runs; ++i) {
    std::fprintf(stderr, "start-up: run %d of %d\n", i + 1, runs);
    Sample demo, bare;
    if (!RunChild("demo", options.DemoDir, demo) || !RunChild("bare", options.DemoDir, bare)) {
      table.Add({"start-up", "demo data", "child failed", "", "", "", ""});
      return;
    }
    demoTotal.push_back(demo.TotalMs);
    demoInside.push_back(demo.InsideMs);
    bareTotal.push_back(bare.TotalMs);
    bareInside.push_back(bare.InsideMs);
  }
  const double demo = Median(demoTotal), bare = Median(bareTotal);
  table.Add({"start-up", "demo data, process start to first frame painted",
             Format("%.1f ms (%.1f in main)", demo, Median(demoInside)),
             Format("%.1f ms (%.1f) bare window", bare, Median(bareInside)), Format("%.2fx", demo / bare), "", ""});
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
