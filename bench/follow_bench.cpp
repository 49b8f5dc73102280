// Following a file being written: a writer appends 1,000 records every
// 100 ms (100 new frames of 10 candidates) for the run's length, and the
// real window, started with --follow on the demo's candidates, shows each
// piece's last frame. Timed from the moment the piece's bytes are written
// to the window having drawn the frame and the display having answered;
// the CPU share is the window's own, the writer's thread left out.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/sections.h"
#include "platform/Testing.h"
#include "tools/records.h"
#include "ui/Program.h"

namespace {

// PieceRecords must be a multiple of Candidates. The quotient, 100 frames, is used both to number
// the frames in Piece and to find the piece again in PieceOfStamp.
constexpr int PieceRecords = 1000;
constexpr int Candidates = 10;
constexpr int PieceMs = 100;
constexpr std::int32_t StartStamp = 1082192400;

// User plus system time in seconds. RUSAGE_SELF covers all threads of the process, RUSAGE_THREAD
// only the one that calls.
double CpuOf(int who) {
  rusage usage{};
  getrusage(who, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The records of piece k: frames k * 100 up, 10 candidates each.
std::string Piece(int k) {
  std::string bytes;
  bytes.reserve(PieceRecords * GeneratedRecordSize);
  unsigned char record[GeneratedRecordSize];
  for (int i = 0; i < PieceRecords; ++i) {
    // Frames are numbered on through the pieces: record 999 of piece 2 belongs to frame 2 * 100 +
    // 99 = 299.
    const int frame = k * (PieceRecords / Candidates) + i / Candidates;
    VoteRecord r;
    // One minute for each frame gives every frame its own stamp, which is what lets PieceOfStamp
    // work back to the piece.
    r.Time = StartStamp + 60 * frame;
    r.Candidate = static_cast<std::int8_t>(i % Candidates);
    const std::int32_t value = frame * (1 + i % Candidates);
    r.Values[0] = value;
    r.Values[1] = value / 2;
    r.Values[2] = value / 3;
    EncodeRecord(r, record);
    bytes.append(reinterpret_cast<const char*>(record), GeneratedRecordSize);
  }
  return bytes;
}

// The inverse of Piece: the stamp of frame 299 lies 17940 seconds after the start, 17940 / 60 =
// 299, and 299 / 100 gives piece 2.
int PieceOfStamp(std::int32_t stamp) { return (stamp - StartStamp) / 60 / (PieceRecords / Candidates); }

}  // namespace

void RunFollowBench(const BenchOptions& options, ResultTable& table) {
  const char* display = std::getenv("DISPLAY");
  const bool onDisplay = display && *display;
  const int seconds = options.Quick ? 10 : 60;
  // Set before RunSelf, because the child inherits the environment and picks its display from it.
  // The last argument replaces a value already set.
  setenv("QT_QPA_PLATFORM", onDisplay ? "xcb" : "offscreen", 1);
  bool ok = false;
  const std::string output = RunSelf({"--follow-child", options.DemoDir, std::to_string(seconds)}, ok);
  double median = 0, low = 0, high = 0, cpu = 0;
  int shown = 0, written = 0;
  const std::string what =
      Format("%s, 1,000 records every 100 ms for %d s", onDisplay ? "X display" : "offscreen", seconds);
  // The six numbers come in the order in which FollowChild prints them. Fewer than six, or a
  // failed child, gives a failing row instead of figures.
  if (!ok || std::sscanf(output.c_str(), "%lf %lf %lf %lf %d %d", &median, &low, &high, &cpu, &shown, &written) != 6) {
    table.Add({"follow", what, "child failed", "", "", "", "NOT met"});
    return;
  }
  // A piece never shown adds no time to the median or maximum, so it has to be counted separately
  // or it would go unnoticed.
  const bool allShown = shown == written;
  table.Add({"follow", what + Format(", %d of %d pieces shown", shown, written),
             Format("%.1f ms (%.1f-%.1f)", median, low, high), "", "", "<= 150 ms median and max",
             median <= 150 && high <= 150 && allShown ? "met" : "NOT met"});
  table.Add(
      {"cpu", what + ", following", Format("%.2f %% of a core", cpu), "", "", "<= 3 %", cpu <= 3 ? "met" : "NOT met"});
  table.Note(
      "follow: tolvemi --follow on a file a writer thread appends to, each piece's last frame timed from its bytes "
      "written to drawn and answered by the display (median, min-max over the pieces). cpu: the process's "
      "processor time less the writer thread's, over wall time.");
}

// Runs in the child process. Returns 1 when the setup fails; after a full run it ends the process
// itself and does not return.
int FollowChild(const std::string& demoDir, int seconds) {
  std::string work = (std::filesystem::temp_directory_path() / "tolvemi-follow-XXXXXX").string();
  // mkdtemp writes the real name over the X's in work, so the paths built below must come after
  // it.
  if (!mkdtemp(work.data())) return 1;
  std::error_code error;
  std::filesystem::create_directories(work + "/data");
  std::filesystem::copy_file(demoDir + "/data/tolvemi.nmc", work + "/data/tolvemi.nmc", error);
  std::filesystem::copy(demoDir + "/icon", work + "/icon", std::filesystem::copy_options::recursive, error);
  const std::string file = work + "/data/tolvemi.chd";
  {
    // Piece 0 is there before the window opens, so that it has a vote to load. It is not timed;
    // the measured pieces start at 1.
    FILE* first = std::fopen(file.c_str(), "wb");
    if (!first) return 1;
    const std::string start = Piece(0);
    std::fwrite(start.data(), 1, start.size(), first);
    std::fclose(first);
  }
  // The program looks for its data under the current directory, so this comes before RunProgram.
  // It also comes after the copies, which may use a relative demoDir.
  if (chdir(work.c_str()) != 0) return 1;

  SetMainWindowFollows(true);
  TApplication application;
  TForm1* form = nullptr;
  ProgramSteps steps;
  // Only keeps the window's address and starts no event loop; the calls to WaitForEvents below
  // handle the events.
  steps.Run = [&](TForm1& window, int&) { form = &window; };
  RunProgram(application, steps);
  if (!form) return 1;
  platform_testing::ShowForm(*form);
  platform_testing::WaitForEvents(300);
  // At the last frame, so that each new last frame is shown.
  form->TimeBar->SetPosition(form->TimeBar->Max());

  const int pieces = seconds * 1000 / PieceMs;
  // One slot more than there are pieces, so that the piece number is the index. The times are
  // atomic because the writer thread stores them while the window is running.
  std::vector<std::atomic<double>> writtenAt(static_cast<std::size_t>(pieces) + 1);
  std::vector<double> shownAt(static_cast<std::size_t>(pieces) + 1, -1);
  form->OnFollowed = [&](std::int32_t shownTime) {
    platform_testing::SyncWithDisplay();
    const int k = PieceOfStamp(shownTime);
    // Takes the first showing of a piece, and only while the bar stands at its end. A piece passed
    // over keeps -1 and counts as not shown.
    if (k > 0 && k <= pieces && shownAt[k] < 0 && form->TimeBar->Position() == form->TimeBar->Max())
      shownAt[k] = NowSeconds();
  };
  std::atomic<double> writerCpu{0};
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    FILE* out = std::fopen(file.c_str(), "ab");
    auto next = std::chrono::steady_clock::now();
    for (int k = 1; k <= pieces && out; ++k) {
      // Steps from the planned time, not from the present one, so that a late wake-up does not
      // delay all later pieces.
      next += std::chrono::milliseconds(PieceMs);
      std::this_thread::sleep_until(next);
      const std::string bytes = Piece(k);
      // Taken before the write, so that the window cannot show the piece earlier than its start
      // time. The flush below hands the bytes over at once instead of leaving them in the stream's
      // buffer.
      writtenAt[k] = NowSeconds();
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fflush(out);
    }
    if (out) std::fclose(out);
    // Must be read on this thread, and stored before writing turns false.
    writerCpu = CpuOf(RUSAGE_THREAD);
    writing = false;
  });
  const double wallStart = NowSeconds(), cpuStart = CpuOf(RUSAGE_SELF);
  while (writing) platform_testing::WaitForEvents(500);
  // The last piece may have been written just before the loop ended; this leaves time to show it.
  platform_testing::WaitForEvents(500);
  writer.join();
  // For example, 1.5 s for the process less 0.3 s for the writer, over 60 s, is 2 %.
  const double cpu = (CpuOf(RUSAGE_SELF) - cpuStart - writerCpu) / (NowSeconds() - wallStart) * 100;

  std::vector<double> ms;
  for (int k = 1; k <= pieces; ++k)
    if (shownAt[k] >= 0) ms.push_back((shownAt[k] - writtenAt[k]) * 1e3);
  std::sort(ms.begin(), ms.end());
  std::printf("%.3f %.3f %.3f %.3f %zu %d\n", Median(ms), ms.empty() ? 0 : ms.front(), ms.empty() ? 0 : ms.back(), cpu,
              ms.size(), pieces);
  // _exit neither flushes the streams nor runs destructors, so without this the result line could
  // be lost.
  std::fflush(stdout);
  std::filesystem::remove_all(work, error);
  _exit(0);
}
