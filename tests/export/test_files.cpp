// The exporter as a program: its PNG frames against the window's chart, its
// MP4 and GIF read back through libavformat, and bad input refused without
// leaving a file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include "platform/Testing.h"
#include "tests/export/ExportFixture.h"
#include "tests/export/Media.h"
#include "ui/Unit1.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using export_fixture::Export;
using export_fixture::VoteFolder;

bool Dark(TColor c) { return (c & 0xFF) < 0x60 && ((c >> 8) & 0xFF) < 0x60 && ((c >> 16) & 0xFF) < 0x60; }

// The corner the date takes: everything else must be the window's chart.
bool InDateCorner(int x, int y, int width) { return x >= width - 110 && y < 20; }

std::string Png(const VoteFolder& folder, int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "%06d.png", frame);
  return (folder.Out() / name).string();
}

TEST(ExportFixture, NoTwoCandidatesOfAFrameTie) {
  // Descending order would otherwise leave ties in an order that depends on
  // the frames visited before, and the window visits fewer than a replay.
  for (std::size_t f = 0; f < export_fixture::FrameMinutes.size(); ++f) {
    std::set<std::int32_t> totals;
    int present = 0;
    for (int c = 0; c < export_fixture::CandidateCount; ++c)
      if (export_fixture::Present(c, static_cast<int>(f))) {
        ++present;
        totals.insert(export_fixture::Total(c, static_cast<int>(f)));
      }
    EXPECT_EQ(static_cast<int>(totals.size()), present) << f;
  }
}

TEST(ExportPng, FramesAreTheWindowsChartPixelForPixel) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    int measure, order;
    bool automatic;
    std::vector<int> frames;  // data frames = exported frames at step 1
  };
  const std::vector<Case> cases = {
      {"the window's start", {}, TotalPoints, DescendingOrder, false, {0, 3, 11}},
      {"list order, first choices", {"--order", "list", "--measure", "first"}, FirstChoices, ListOrder, false, {2, 7}},
      {"automatic scale", {"--scale", "0"}, TotalPoints, DescendingOrder, true, {5}},
  };
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      VoteFolder folder;
      std::vector<std::string> args = c.options;
      args.push_back(folder.Vote().string());
      args.push_back(folder.Out().string() + "/");
      const export_fixture::Run run = Export(args);
      ASSERT_EQ(run.ExitCode, 0) << run.Errors;
      ASSERT_EQ(folder.OutNames().size(), export_fixture::FrameMinutes.size());

      fs::current_path(folder.Vote());
      auto form = std::make_unique<TForm1>(nullptr);
      platform_testing::ShowForm(*form);
      if (c.order != DescendingOrder) {
        form->OrderSelectBox->SetItemIndex(c.order);
        form->OrderSelectBoxChange(nullptr);
      }
      if (c.measure != TotalPoints) {
        form->SourceSelectBox->SetItemIndex(c.measure);
        form->SourceSelectBoxChange(nullptr);
      }
      if (c.automatic) form->ScaleBar->SetPosition(0);
      for (int frame : c.frames) {
        SCOPED_TRACE(frame);
        form->TimeBar->SetPosition(frame);
        platform_testing::ProcessEvents();
        const media::File png = media::Read(Png(folder, frame));
        ASSERT_EQ(png.Frames.size(), 1u);
        const media::Picture& picture = png.Frames[0];
        ASSERT_EQ(picture.Width, form->Graph->Width());
        ASSERT_EQ(picture.Height, form->Graph->Height());
        int differing = 0, ink = 0;
        for (int y = 0; y < picture.Height; ++y)
          for (int x = 0; x < picture.Width; ++x) {
            if (InDateCorner(x, y, picture.Width)) {
              ink += Dark(picture.At(x, y));
              continue;
            }
            differing += picture.At(x, y) != platform_testing::ScreenPixel(*form->Graph, x, y);
          }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(ink, 20);
        // Compressed: the chart's flat colours take a small share of the
        // 3 bytes a pixel stored as they are.
        EXPECT_LT(fs::file_size(Png(folder, frame)), std::uintmax_t{3} * picture.Width * picture.Height / 10);
      }
      form->BeforeDestruction();
      form.reset();
      fs::current_path(folder.Vote().parent_path());
    }();
}

// Peak signal to noise ratio of a decoded picture against a PNG frame,
// over the PNG's area.
double Psnr(const media::Picture& decoded, const media::Picture& exact) {
  double sum = 0;
  for (int y = 0; y < exact.Height; ++y)
    for (int x = 0; x < exact.Width; ++x)
      for (int shift = 0; shift < 24; shift += 8) {
        const double d = static_cast<double>((decoded.At(x, y) >> shift) & 0xFF) - ((exact.At(x, y) >> shift) & 0xFF);
        sum += d * d;
      }
  const double mse = sum / (3.0 * exact.Width * exact.Height);
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST(ExportVideo, Mp4AndGifHoldEveryFrameOfTheReplay) {
  struct Case {
    const char* output;
    std::vector<std::string> options;
    const char* codec;
    const char* pixels;  // as stored; the GIF decoder gives no palette format
    int width, height;   // of the stream
    std::size_t frames;
    double minimumPsnr;
  };
  // Step 2 over the fixture shows frames 0, 2, 4, 6, 8, 10 and 11.
  const std::vector<Case> cases = {
      {"out.mp4", {"--step", "2"}, "h264", "yuv420p", 666, 394, 7, 30},  // padded to even
      {"even.mp4", {"--step", "2", "--size", "400x300"}, "h264", "yuv420p", 400, 300, 7, 30},
      {"smooth.mp4", {"--step", "2", "--smooth", "2"}, "h264", "yuv420p", 666, 394, 19, 30},
      {"ratio.mp4", {"--step", "2", "--size", "400x300", "--ratio", "2"}, "h264", "yuv420p", 800, 600, 7, 30},
      {"out.gif", {"--step", "2", "--hold", "1"}, "gif", nullptr, 665, 393, 17, 30},  // 10 more at 10 fps
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.output);
      VoteFolder folder;
      std::vector<std::string> args = c.options;
      args.push_back(folder.Vote().string());
      args.push_back((folder.Out() / c.output).string());
      const export_fixture::Run run = Export(args);
      ASSERT_EQ(run.ExitCode, 0) << run.Errors;
      EXPECT_EQ(folder.OutNames(), std::vector<std::string>{c.output});  // no temporary left
      const media::File file = media::Read((folder.Out() / c.output).string());
      EXPECT_EQ(file.Codec, c.codec);
      if (c.pixels != nullptr) {
        EXPECT_EQ(file.PixelFormat, c.pixels);
      }
      EXPECT_EQ(file.Width, c.width);
      EXPECT_EQ(file.Height, c.height);
      ASSERT_EQ(file.Frames.size(), c.frames);

      // The same replay as PNG frames, exact, to measure the loss against.
      args.back() = (folder.Out() / "png").string() + "/";
      ASSERT_EQ(Export(args).ExitCode, 0);
      for (std::size_t k : {std::size_t{0}, c.frames / 2, c.frames - 1}) {
        SCOPED_TRACE(k);
        const media::Picture exact =
            media::Read(
                (folder.Out() / "png" / (std::string(6 - std::to_string(k).size(), '0') + std::to_string(k) + ".png"))
                    .string())
                .Frames.at(0);
        const media::Picture& decoded = file.Frames[k];
        EXPECT_GE(Psnr(decoded, exact), c.minimumPsnr);
        if (std::string(c.codec) == "gif") {
          // The chart's flat colours are in the palette: most pixels come back exact.
          int same = 0;
          for (int y = 0; y < exact.Height; ++y)
            for (int x = 0; x < exact.Width; ++x) same += decoded.At(x, y) == exact.At(x, y);
          EXPECT_GT(same, exact.Width * exact.Height * 97 / 100);
          const std::set<std::uint32_t> colours(decoded.Pixels.begin(), decoded.Pixels.end());
          EXPECT_LE(colours.size(), 256u);
        }
      }
    }();
}

TEST(ExportErrors, BadInputEndsWith2AndLeavesNoFile) {
  struct Case {
    std::vector<std::string> args;  // VOTE and OUT stand for the fixture's folders
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--bogus", "VOTE", "OUT/a.mp4"}, "unknown option '--bogus' (see tolvemi-export --help)"},
      {{"--step", "0", "VOTE", "OUT/a.mp4"}, "bad value for --step"},
      {{"--measure", "best", "VOTE", "OUT/a.gif"}, "bad value for --measure"},
      {{"VOTE", "OUT/a.avi"}, "unknown output type"},
      {{"VOTE/none", "OUT/a.mp4"}, "data folder missing"},
      {{"OUT", "OUT/a.mp4"}, "cannot open the vote record file"},
      {{"VOTE", "OUT/missing/a.mp4"}, "output folder missing"},
      {{"VOTE", "OUT/missing/frames/"}, "output folder missing"},
      {{"--from", "99", "VOTE", "OUT/a.mp4"}, "past the last frame"},
      {{"--from", "5", "--to", "2", "VOTE", "OUT/a.gif"}, "--to lies before --from"},
      {{"--order", "size", "VOTE", "OUT/a.html"}, "bad value for --order"},
      {{"OUT", "OUT/a.html"}, "cannot open the vote record file"},
      {{"VOTE", "OUT/missing/a.html"}, "output folder missing"},
      {{"--from", "99", "VOTE", "OUT/a.htm"}, "past the last frame"},
      {{"--size", "8192x8192", "--ratio", "8", "VOTE", "OUT/a.mp4"}, "65536x65536 device pixels"},
      {{"--size", "8192x8192", "--ratio", "8", "VOTE", "OUT/a.gif"}, "65536x65536 device pixels"},
      {{"--size", "8192x8192", "--ratio", "8", "VOTE", "OUT/frames/"}, "65536x65536 device pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    VoteFolder folder;
    std::vector<std::string> args;
    for (std::string a : c.args) {
      if (a.rfind("VOTE", 0) == 0) a = folder.Vote().string() + a.substr(4);
      if (a.rfind("OUT", 0) == 0) a = folder.Out().string() + a.substr(3);
      args.push_back(a);
    }
    const export_fixture::Run run = Export(args);
    EXPECT_EQ(run.ExitCode, 2);
    EXPECT_EQ(run.Errors.rfind("tolvemi-export: ", 0), 0u) << run.Errors;
    EXPECT_NE(run.Errors.find(c.message), std::string::npos) << run.Errors;
    EXPECT_EQ(std::count(run.Errors.begin(), run.Errors.end(), '\n'), 1) << run.Errors;
    EXPECT_TRUE(folder.OutNames().empty());
  }
}

// An export of many large frames to output, long enough to be interrupted,
// its standard error into errors; the pid, or -1.
pid_t StartLongExport(const VoteFolder& folder, const std::string& output, const fs::path& errors) {
  std::vector<std::string> all = {export_fixture::ExportProgram(), "--size", "1920x1080", "--smooth", "30",
                                  folder.Vote().string(),          output};
  std::vector<char*> argv;
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

// Each interrupt removes the temporary file and ends the export by its
// signal, as a shell reports it: 130 for Ctrl+C, 143 for SIGTERM, 129 for
// SIGHUP (the layer's interrupt watcher, which the importer shares).
TEST(ExportErrors, EachInterruptRemovesTheTemporaryFileAndEndsByItsSignal) {
  struct Case {
    int Signal;
    int Status;  // as a shell shows it
  };
  const Case cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const Case& c : cases) {
    SCOPED_TRACE(strsignal(c.Signal));
    VoteFolder folder;
    const fs::path output = folder.Out() / "long.mp4";
    const fs::path errors = folder.Out().parent_path() / "errors.txt";
    const pid_t pid = StartLongExport(folder, output.string(), errors);
    ASSERT_GT(pid, 0);
    // Wait until the temporary file is being written.
    bool writing = false;
    for (int i = 0; i < 400 && !writing; ++i) {
      for (const std::string& name : folder.OutNames()) writing = writing || fs::file_size(folder.Out() / name) > 0;
      if (!writing) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(writing);
    ASSERT_FALSE(fs::exists(output));
    kill(pid, c.Signal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(128 + WTERMSIG(status), c.Status);
    EXPECT_TRUE(folder.OutNames().empty());
    std::ifstream in(errors, std::ios::binary);
    const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(said.find("tolvemi-export: interrupted, nothing written\n"), std::string::npos) << said;
  }
}

// PNG frames stay where an interrupt finds them: the message names them,
// and only the frame being written is removed.
TEST(ExportErrors, CtrlCDuringPngFramesSaysWhichStay) {
  VoteFolder folder;
  const fs::path frames = folder.Out() / "frames";
  const fs::path errors = folder.Out().parent_path() / "errors.txt";
  const pid_t pid = StartLongExport(folder, frames.string() + "/", errors);
  ASSERT_GT(pid, 0);
  auto pngs = [&] {
    std::size_t n = 0;
    std::error_code code;
    for (const auto& entry : fs::directory_iterator(frames, code))
      n += entry.path().extension() == ".png" && entry.path().filename().string()[0] != '.';
    return n;
  };
  for (int i = 0; i < 800 && pngs() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  kill(pid, SIGINT);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << status;
  EXPECT_EQ(128 + WTERMSIG(status), 130);
  const std::size_t kept = pngs();
  ASSERT_GE(kept, 3u);
  char last[16];
  std::snprintf(last, sizeof last, "%06zu.png", kept - 1);
  std::ifstream in(errors, std::ios::binary);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(said.find("tolvemi-export: interrupted, " + std::to_string(kept) +
                      " frames stay in the output folder, 000000.png to " + last + "\n"),
            std::string::npos)
      << said;
  std::size_t allEntries = 0;
  for (const auto& entry : fs::directory_iterator(frames)) allEntries += entry.is_regular_file();
  EXPECT_EQ(allEntries, kept) << "no partial file stays";
}

// The temporary name beside an output of up to 255 bytes fits in a file name.
TEST(ExportFiles, OutputNamesOfUpTo255BytesAreWritten) {
  for (std::size_t length : {240u, 251u, 255u}) {
    SCOPED_TRACE(length);
    VoteFolder folder;
    const std::string name = std::string(length - 4, 'n') + ".gif";
    const export_fixture::Run run = Export({"--size", "80x60", folder.Vote().string(), (folder.Out() / name).string()});
    EXPECT_EQ(run.ExitCode, 0) << run.Errors;
    EXPECT_EQ(folder.OutNames(), std::vector<std::string>{name});
  }
}

}  // namespace
