#pragma once
// The exporter's command line.
#include <cstdint>
#include <string>
#include <vector>

#include "chart/BarList.h"
#include "data/VoteData.h"

namespace exporter {

enum class OutputKind { Mp4, Gif, PngFolder, Html };

// A --from or --to as given: a frame number or a local time.
struct FrameRef {
  bool Given = false;
  bool IsTime = false;
  std::int64_t Value = 0;  // the frame number, or Unix time
};

struct Options {
  std::string Folder;
  std::string Output;
  OutputKind Kind = OutputKind::Mp4;
  int Measure = TotalPoints;
  int Order = DescendingOrder;
  int Scale = -1;  // -1: the window's start scale, the measure's maximum
  int StepMinutes = 1;
  FrameRef From, To;
  int Width = 665;
  int Height = 393;
  double Ratio = 1.0;
  double Fps = 10.0;
  double HoldSeconds = 0.0;
  int Smooth = 0;
  int Threads = 0;  // encoder threads, 0 for the encoder's choice
  bool Help = false;
  bool Version = false;
};

// Parses argv[1..]; false with a one-line message on bad input.
bool ParseOptions(const std::vector<std::string>& args, Options& options, std::string& error);

// A local time as "YYYY-MM-DD hh:mm[:ss]" (or with T), or "YY/MM/DD hh:mm" as
// the window's label writes it; false when it is none of them.
bool ParseLocalTime(const std::string& text, std::int64_t& unixTime);

extern const char* const Usage;

}  // namespace exporter
