// tolvemi_bench: loading, one tick and start-up measured against their
// limits in one run, printed as one table. Exits with 1 when a target is
// not met.
//   tolvemi_bench            the full run
//   tolvemi_bench --quick    fewer and smaller samples
//   tolvemi_bench --soak     10,000 ticks of playback, memory along the way
//   --ticks N                the soak's length instead
//   --demo DIR               the demo folder (data/ and icon/) to use
//   --markdown               the table again as Markdown, for RESULTS.md
//   --only load|tick|startup one part alone, for profiling
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "sections.h"

void UseOffscreenByDefault() {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tolvemi_bench [--quick] [--soak [--ticks N]] [--demo DIR] [--markdown]"
               " [--only load|tick|startup]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Children started by the benchmark itself.
  if (argc == 3 && std::string(argv[1]) == "--memory-child") return MemoryChild(argv[2]);
#ifdef TOLVEMI_BENCH_HAVE_WINDOW
  if (argc == 5 && std::string(argv[1]) == "--startup-child")
    return StartupChild(argv[2], argv[3], std::strtoll(argv[4], nullptr, 10));
#endif

  BenchOptions options;
  options.DemoDir = TOLVEMI_DEMO_DIR;
  bool soak = false, markdown = false;
  std::string only;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick") options.Quick = true;
    else if (arg == "--soak") soak = true;
    else if (arg == "--markdown") markdown = true;
    else if (arg == "--demo" && i + 1 < argc) options.DemoDir = argv[++i];
    else if (arg == "--only" && i + 1 < argc) only = argv[++i];
    else if (arg == "--ticks" && i + 1 < argc) options.SoakTicks = std::max(1, std::atoi(argv[++i]));
    else return Usage();
  }
  options.DemoDir = std::filesystem::absolute(options.DemoDir).string();

  if (soak) {
#ifdef TOLVEMI_BENCH_HAVE_WINDOW
    return RunSoak(options);
#else
    std::fprintf(stderr, "tolvemi_bench: built without the window (TOLVEMI_BENCH_HAVE_WINDOW off)\n");
    return 1;
#endif
  }

  ResultTable table;
  auto wanted = [&](const char* part) { return only.empty() || only == part; };
  if (wanted("load")) {
    std::string work = (std::filesystem::temp_directory_path() / "tolvemi-bench-XXXXXX").string();
    if (!mkdtemp(work.data())) {
      std::perror("tolvemi_bench: mkdtemp");
      return 1;
    }
    options.WorkDir = work;
    RunLoadBench(options, table);
    std::error_code ignored;
    std::filesystem::remove_all(work, ignored);
  }
  if (wanted("tick")) {
#ifdef TOLVEMI_BENCH_HAVE_CHART
    RunTickBench(options, table);
#else
    table.Add({"tick", "left out: built without the chart (TOLVEMI_BENCH_HAVE_CHART off)", "", "", "", "", ""});
#endif
  }
  if (wanted("startup")) {
#ifdef TOLVEMI_BENCH_HAVE_WINDOW
    RunStartupBench(options, table);
#else
    table.Add({"start-up", "left out: built without the window (TOLVEMI_BENCH_HAVE_WINDOW off)", "", "", "", "", ""});
#endif
  }

  std::printf("\n%s%s\n\n", MachineLine().c_str(), options.Quick ? ", --quick" : "");
  table.Print();
  if (markdown) {
    std::printf("\n");
    table.PrintMarkdown();
  }
  return table.AllMet() ? 0 : 1;
}
