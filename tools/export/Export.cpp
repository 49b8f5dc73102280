/*
 * Exports a range of vote records as a page, a video, a GIF or a folder of PNG frames. RunExport
 * settles the options, the picture size and the output path first, then enters the data folder,
 * reads the records and starts the application. A page leaves early through WritePage; the other
 * kinds share one loop, in which each picture goes either to the video writer or to a PNG of its
 * own. Output files are begun through TAtomicOutput and put in place by Commit. Refused input
 * returns 2, a failure while writing 1.
 */
#include "tools/export/Export.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "data/CandidateList.h"
#include "data/DataFolder.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Forms.h"
#include "platform/ImageSave.h"
#include "platform/Interrupt.h"
#include "platform/Output.h"
#include "tools/cli/Arguments.h"
#include "tools/export/Options.h"
#include "tools/export/Output.h"
#include "tools/export/Page.h"
#include "tools/export/Replay.h"
#include "tools/export/Video.h"

namespace exporter {

namespace {

namespace fs = std::filesystem;

// Returns the same value as cli::WrongCommandLine, but prints no pointer to --help as cli::Wrong
// does.
int BadInput(const std::string& message) {
  std::fprintf(stderr, "tolvemi-export: %s\n", message.c_str());
  return 2;
}

// Where the output goes, checked before any work: the folder must exist
// (a PNG folder named with a trailing / is made when its parent exists).
bool PrepareOutput(Options& o, std::string& error) {
  std::error_code ec;
  fs::path target = fs::absolute(o.Output, ec);
  // The comma operator stores the message and then makes false the returned value; the returns
  // below work the same way.
  if (ec) return error = "bad output path: " + o.Output, false;
  if (o.Kind == OutputKind::PngFolder) {
    if (!fs::is_directory(target, ec)) {
      const fs::path parent = target.parent_path().parent_path();  // "a/b/" has the parent path "a/b"
      if (!fs::is_directory(parent, ec)) return error = "output folder missing: " + parent.string(), false;
      // create_directory also returns false when the folder is already there, so a second look
      // accepts one that another process made in the meantime.
      if (!fs::create_directory(target, ec) && !fs::is_directory(target, ec))
        return error = "cannot make the output folder " + target.string(), false;
    }
  } else {
    const fs::path parent = target.parent_path();
    if (!fs::is_directory(parent, ec)) return error = "output folder missing: " + parent.string(), false;
    if (fs::is_directory(target, ec)) return error = "output is a folder: " + target.string(), false;
  }
  // The absolute path is kept because RunExport changes the working folder afterwards; a relative
  // one would then point into the data folder.
  o.Output = target.string();
  return true;
}

// The chart's colours as the palette of a GIF.
std::vector<std::uint32_t> PaletteFor(const UIntArray& colors) {
  const chart::ChartColorSet chartColors = chart::ChartColors();
  std::vector<std::uint32_t> flat(chartColors.Flat.begin(), chartColors.Flat.end());
  // Keeps the low 24 bits only: 0xFF123456 becomes 0x123456.
  for (std::uint32_t c : colors) flat.push_back(c & 0xFFFFFF);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> inkOnBox;
  for (const chart::TextColors& text : chartColors.Text) inkOnBox.emplace_back(text.Ink, text.Box);
  return ChartPalette(flat, inkOnBox);
}

// The page holds the data and plays them itself: nothing is drawn here.
int WritePage(const Options& o, const MinDatas& frames, const CandidateTables& tables, std::uint32_t first,
              std::uint32_t last) {
  std::string page, error;
  if (!MakePage(PageInput{o, frames, tables, first, last}, page, error)) {
    std::fprintf(stderr, "tolvemi-export: %s\n", error.c_str());
    return 1;
  }
  TAtomicOutput file;
  std::string why;
  // The chain stops at the first failure, so Commit runs only after the bytes were written.
  // Discard comes before the interrupt test, so it has run whichever way the function ends.
  if (!file.Begin(o.Output, TAtomicOutput::TKind::File, why) || !WriteFileBytes(file.Path(), page) ||
      !file.Commit(why)) {
    file.Discard();
    if (InterruptSignal().load() != 0) EndByInterrupt();
    std::fprintf(stderr, "tolvemi-export: cannot write %s\n", o.Output.c_str());
    return 1;
  }
  return 0;
}

// Thrown from the drawing loop when an interrupt came, so that the outputs
// under way are removed on the way out.
struct Interrupted {};

// Begins an output beside target, or throws why it cannot.
void BeginOutput(TAtomicOutput& output, const std::string& target) {
  std::string why;
  if (!output.Begin(target, TAtomicOutput::TKind::File, why))
    throw std::runtime_error("cannot write beside " + target + ": " + why);
}

// Zeros pad the number to six digits, so that names sort in frame order: 0 gives "000000.png", 42
// gives "000042.png".
std::string FrameName(long n) {
  char name[32];
  std::snprintf(name, sizeof name, "%06ld.png", n);
  return name;
}

}  // namespace

int RunExport(const std::vector<std::string>& args) {
  Options o;
  std::string error;
  const cli::Program program{"tolvemi-export", Usage};
  if (!ParseOptions(args, o, error)) return cli::Wrong(program, error);
  if (o.Help) {
    std::fputs(Usage, stdout);
    return cli::Success;
  }
  if (o.Version) {
    std::printf("%s\n", cli::VersionLine(program).c_str());
    return cli::Success;
  }
  // Before anything is allocated or written: an impossible picture would
  // otherwise take memory until the system ends the program.
  if (!CheckPictureSize(o, AvailableMemory(), error)) return BadInput(error);
  if (!PrepareOutput(o, error)) return BadInput(error);

  // The window reads its files relative to the folder it starts in.
  std::string why;
  if (ChangeFolder(o.Folder, why) != TChangeFolder::Entered) return BadInput("data folder missing: " + o.Folder);
  MinDatas frames;
  MaxValueArray maxValues = {0, 0, 0};
  VoteFileReport report;
  const std::string voteFile = ShownPath(DataFileName);
  VoteFileOptions options;
  // As the window reads it: a file over the limit is refused before reading.
  options.RefuseAtOnce = true;
  if (!ReadVoteFile(DataFileName, frames, maxValues, &report, options))
    return BadInput("cannot open the vote record file " + voteFile + " in " + o.Folder);
  if (report.End == TVoteFileEnd::Damaged) return BadInput("the vote record file " + voteFile + " is damaged");
  if (report.End == TVoteFileEnd::TooLarge) return BadInput("the vote record file " + voteFile + " is too large");
  if (frames.empty()) return BadInput("the vote record file " + voteFile + " holds no records");
  std::uint32_t first = 0, last = 0;
  if (!ResolveRange(frames, o.From, o.To, first, last, error)) return BadInput(error);
  if (report.End == TVoteFileEnd::CutShort)
    std::fprintf(stderr, "tolvemi-export: %s is cut short; its whole records are shown\n", voteFile.c_str());
  if (report.UnreadBytes > 0)
    std::fprintf(stderr,
                 "tolvemi-export: %s holds %llu bytes after its last gzip member that begin no member; left unread\n",
                 voteFile.c_str(), static_cast<unsigned long long>(report.UnreadBytes));
  // No display is needed: the chart is drawn into bitmaps.
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Set before the application starts, because Qt chooses its platform then. A value from the
  // environment is kept, and an empty one counts as none.
  if (platform == nullptr || *platform == '\0') setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication application;
  application.Initialize();

  StringArray names;
  UIntArray colors;
  ImageArray icons;
  ReadCandidateList(NameFileName, IconDirectory, names, colors, icons);
  const CandidateTables tables{names, colors, icons};
  if (o.Kind == OutputKind::Html) return WritePage(o, frames, tables, first, last);

  const std::vector<std::uint32_t> shown = ReplayFrames(frames, first, last, o.StepMinutes);
  // A negative Scale falls back to the entry of maxValues for the chosen measure.
  const int scale = o.Scale >= 0 ? o.Scale : maxValues[o.Measure];
  // Rounded to the nearest whole frame, halves upwards: 2.5 seconds at 25 frames a second give 63.
  const long holdFrames = std::lround(o.HoldSeconds * o.Fps);
  // One frame for the start, Smooth + 1 for each later step, then the hold. Five shown frames with
  // Smooth 3 and 60 hold frames make 1 + 4 * 4 + 60 = 77. shown must not be empty, since size() -
  // 1 is unsigned. The total has to match the number of emit calls below.
  const long total = 1 + static_cast<long>(shown.size() - 1) * (o.Smooth + 1) + holdFrames;

  FrameRenderer renderer(frames, tables, o.Order, o.Measure, scale, o.Width, o.Height, o.Ratio);
  // Taken from the renderer's picture and not from the options, so that the video writer is opened
  // with the size of the pictures it gets.
  const int width = renderer.Picture().DeviceWidth(), height = renderer.Picture().DeviceHeight();
  Progress progress(total);
  long done = 0;
  try {
    // Declared before video, so that when an exception unwinds the block the writer is destroyed
    // first and the output it writes to after it.
    TAtomicOutput file;
    std::unique_ptr<VideoWriter> video;
    if (o.Kind == OutputKind::Mp4) {
      BeginOutput(file, o.Output);
      video = OpenMp4(file.Path(), width, height, o.Fps, o.Threads, ColorToRGB(clMenu));
    } else if (o.Kind == OutputKind::Gif) {
      BeginOutput(file, o.Output);
      video = OpenGif(file.Path(), width, height, o.Fps, PaletteFor(colors));
    }
    // Every output frame passes through here, in-between ones included, since DrawFrameAfter is
    // handed this function. An interrupt is therefore noticed before each frame is written. done
    // is the number of frames finished so far and also the number in the next PNG's name.
    auto emit = [&] {
      if (InterruptSignal().load() != 0) throw Interrupted{};
      if (video) {
        video->Write(renderer.Picture());
      } else {
        TAtomicOutput png;
        BeginOutput(png, (fs::path(o.Output) / FrameName(done)).string());
        std::string why;
        if (!SaveBitmapPng(renderer.Picture(), png.Path()) || !png.Commit(why)) {
          // The signal may be what made the write fail, so it is looked at again before an error
          // is reported.
          if (InterruptSignal().load() != 0) throw Interrupted{};
          throw std::runtime_error("cannot write " + FrameName(done) + " in " + o.Output);
        }
        // done is raised only below, so the frame just committed is counted with + 1.
        NoteFramesKept(done + 1);
      }
      progress.Update(++done);
    };
    renderer.DrawFrame(shown[0]);
    emit();
    for (std::size_t k = 1; k < shown.size(); ++k) {
      renderer.DrawFrameAfter(shown[k], o.Smooth, emit);
      emit();
    }
    // The hold repeats the last picture without drawing it again.
    for (long i = 0; i < holdFrames; ++i) emit();
    if (video) {
      video->Finish();
      // The writer is finished and destroyed before Commit puts its file in place.
      video.reset();
      std::string why;
      if (!file.Commit(why)) {
        if (InterruptSignal().load() != 0) throw Interrupted{};
        throw std::runtime_error("cannot rename the output into place: " + o.Output);
      }
    }
  } catch (const Interrupted&) {
    // The outputs under way are gone with their objects.
    EndByInterrupt();
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "\ntolvemi-export: %s\n", fault.what());
    return 1;
  }
  progress.Finish();
  return 0;
}

}  // namespace exporter
