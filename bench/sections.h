#pragma once
// The parts of the benchmark. Each adds its rows to the one result table.
#include <cstdint>
#include <string>

#include "bench/harness.h"

struct BenchOptions {
  bool Quick = false;
  std::string DemoDir;  // holds data/ and icon/ as the program expects them
  std::string WorkDir;  // scratch space for generated files
  int SoakTicks = 10000;
  // The tick's window size, "WxH"; empty: the designed size and 1920x1080.
  std::string TickSize;
  // The load's record count ("16M" or a number); empty: 1M, 16M and 64M.
  std::string LoadRecords;
};

// Loading: ReadVoteFile against a bare gzread loop over the same file, and
// the memory each record takes once loaded.
void RunLoadBench(const BenchOptions& options, ResultTable& table);
// In a fresh process: loads the file and prints the peak and the held
// memory growth in bytes.
int MemoryChild(const std::string& path);
// A gzip file cut short at start: its read against the whole file's.
void RunCutBench(const BenchOptions& options, ResultTable& table);

// Start-up: a fresh process up to the first frame painted, against a bare
// window.
void RunStartupBench(const BenchOptions& options, ResultTable& table);
// kind "demo" or "bare"; startNanoseconds is the parent's monotonic clock
// just before this process was started.
int StartupChild(const std::string& kind, const std::string& demoDir, std::int64_t startNanoseconds);
// One tick on screen, in the real window, per platform, size and ratio.
void RunTickBench(const BenchOptions& options, ResultTable& table);
// In a fresh process: the window at the size, timed ticks; prints the
// median, min and max in ms and the CPU share while playing.
int TickChild(int width, int height, const std::string& demoDir, bool quick, bool autoScale);
// Smooth play in the real window: one picture between two frames against
// the stepwise tick, and the CPU share while playing smooth.
void RunSmoothBench(const BenchOptions& options, ResultTable& table);
// In a fresh process: prints the picture's and the stepwise tick's median,
// min and max in ms, the CPU share and the pictures per second.
int SmoothChild(int width, int height, const std::string& demoDir, bool quick);
// Following a file that grows: the new frame on screen after its bytes,
// and the CPU share, in a fresh process.
void RunFollowBench(const BenchOptions& options, ResultTable& table);
// In a fresh process: follows a file a thread writes for the seconds
// given; prints the median, min and max latency in ms, the CPU share, and
// the pieces shown and written.
int FollowChild(const std::string& demoDir, int seconds);
// Playback of the demo for SoakTicks ticks, printing the resident memory.
int RunSoak(const BenchOptions& options);

// Sets QT_QPA_PLATFORM=offscreen unless the caller chose a platform.
void UseOffscreenByDefault();
