// tolvemi_bench: loading, a cut file, one tick, smooth play and start-up measured against their
// limits in one run, printed as one table. Exits with 1 when a target is
// not met.
//   tolvemi_bench            the full run
//   tolvemi_bench --quick    fewer and smaller samples
//   tolvemi_bench --soak     10,000 ticks of playback, memory along the way
//   --ticks N                the soak's length instead
//   --demo DIR               the demo folder (data/ and icon/) to use
//   --markdown               the table again as Markdown, for RESULTS.md
//   --only load|cut|tick|smooth|startup|follow one part alone, for profiling
//   --size WxH               the tick at this window size only
//   --records N              the load at N records only (16M: 16 million)
// Each part runs in a process of its own (this program again, with
// --section), so that what one part leaves behind (caches, a grown heap,
// Qt's state) cannot move another part's baseline.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/sections.h"

void UseOffscreenByDefault() {
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: tolvemi_bench [--quick] [--soak [--ticks N]] [--demo DIR] [--markdown]"
               " [--only load|cut|tick|smooth|startup|follow] [--size WxH] [--records N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Children started by the benchmark itself.
  if (argc == 3 && std::string(argv[1]) == "--memory-child") return MemoryChild(argv[2]);
  if (argc == 5 && std::string(argv[1]) == "--startup-child")
    return StartupChild(argv[2], argv[3], std::strtoll(argv[4], nullptr, 10));
  if (argc == 4 && std::string(argv[1]) == "--follow-child") return FollowChild(argv[2], std::atoi(argv[3]));
  if (argc == 7 && std::string(argv[1]) == "--tick-child")
    return TickChild(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], std::string(argv[5]) == "quick",
                     std::string(argv[6]) == "auto");
  if (argc == 6 && std::string(argv[1]) == "--smooth-child")
    return SmoothChild(std::atoi(argv[2]), std::atoi(argv[3]), argv[4], std::string(argv[5]) == "quick");

  BenchOptions options;
  options.DemoDir = TOLVEMI_DEMO_DIR;
  bool soak = false, markdown = false;
  std::string only, section;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--quick")
      options.Quick = true;
    else if (arg == "--soak")
      soak = true;
    else if (arg == "--markdown")
      markdown = true;
    else if (arg == "--demo" && i + 1 < argc)
      options.DemoDir = argv[++i];
    else if (arg == "--only" && i + 1 < argc)
      only = argv[++i];
    else if (arg == "--section" && i + 1 < argc)
      section = argv[++i];
    else if (arg == "--size" && i + 1 < argc)
      options.TickSize = argv[++i];
    else if (arg == "--records" && i + 1 < argc)
      options.LoadRecords = argv[++i];
    else if (arg == "--ticks" && i + 1 < argc)
      options.SoakTicks = std::max(1, std::atoi(argv[++i]));
    else
      return Usage();
  }
  options.DemoDir = std::filesystem::absolute(options.DemoDir).string();

  if (soak) return RunSoak(options);

  if (!section.empty()) {
    ResultTable part;
    if (section == "load" || section == "cut") {
      std::string work = (std::filesystem::temp_directory_path() / "tolvemi-bench-XXXXXX").string();
      if (!mkdtemp(work.data())) {
        std::perror("tolvemi_bench: mkdtemp");
        return 1;
      }
      options.WorkDir = work;
      if (section == "load")
        RunLoadBench(options, part);
      else
        RunCutBench(options, part);
      std::error_code ignored;
      std::filesystem::remove_all(work, ignored);
    } else if (section == "tick") {
      RunTickBench(options, part);
    } else if (section == "smooth") {
      RunSmoothBench(options, part);
    } else if (section == "startup") {
      RunStartupBench(options, part);
    } else if (section == "follow") {
      RunFollowBench(options, part);
    } else {
      return Usage();
    }
    part.Send();
    return 0;
  }

  ResultTable table;
  for (const char* part : {"load", "cut", "tick", "smooth", "startup", "follow"}) {
    if (!only.empty() && only != part) continue;
    std::vector<std::string> arguments = {"--section", part, "--demo", options.DemoDir};
    if (options.Quick) arguments.push_back("--quick");
    if (!options.TickSize.empty()) arguments.insert(arguments.end(), {"--size", options.TickSize});
    if (!options.LoadRecords.empty()) arguments.insert(arguments.end(), {"--records", options.LoadRecords});
    bool ok = false;
    const std::string output = RunSelf(arguments, ok);
    if (!ok) table.Add({part, "the section's process failed", "", "", "", "", "NOT met"});
    table.Receive(output);
  }

  std::printf("\n%s%s\n\n", MachineLine().c_str(), options.Quick ? ", --quick" : "");
  table.Print();
  if (markdown) {
    std::printf("\n");
    table.PrintMarkdown();
  }
  return table.AllMet() ? 0 : 1;
}
