// The exporter's speed. Two modes:
//   export_bench draw DEMO_FOLDER [RUNS]
//     frames drawn per second, without encoding, over the demo's whole
//     replay at the designed size and at 1920x1080;
//   export_bench encode-raw WIDTH HEIGHT FPS OUTPUT.mp4
//     RGBA frames from standard input into the exporter's own MP4 encoder,
//     so that the matplotlib peer is timed against the same encoder;
//   export_bench make-vote RECORDS OUTPUT.chd
//     a gzip vote record file of about RECORDS records: 40 candidates a
//     minute, for the page's benchmark;
//   export_bench raw-frames DEMO_FOLDER WIDTH HEIGHT FRAMES
//     the exporter's first FRAMES pictures of the demo at WIDTH x HEIGHT, as
//     tolvemi-export --size WIDTHxHEIGHT --to FRAMES-1 draws them, to
//     standard output as BGRA rows, so that ffmpeg encodes the same
//     pictures.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/CandidateList.h"
#include "platform/Forms.h"
#include "tools/export/Replay.h"
#include "tools/export/Video.h"
#include "tools/records.h"
#include "ui/Unit1.h"

namespace {

double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

int Draw(const char* folder, int runs) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication application;
  application.Initialize();
  if (chdir(folder) != 0) {
    std::fprintf(stderr, "export_bench: no folder %s\n", folder);
    return 2;
  }
  MinDatas frames;
  MaxValueArray maxValues = {0, 0, 0};
  if (!ReadVoteFile(DataFileName, frames, maxValues) || frames.empty()) {
    std::fprintf(stderr, "export_bench: cannot read the vote in %s\n", folder);
    return 2;
  }
  StringArray names;
  UIntArray colors;
  ImageArray icons;
  ReadCandidateList(NameFileName, IconDirectory, names, colors, icons);
  const CandidateTables tables{names, colors, icons};
  const std::vector<std::uint32_t> shown =
      exporter::ReplayFrames(frames, 0, static_cast<std::uint32_t>(frames.size() - 1), 1);

  struct Size {
    int Width, Height;
    double Ratio;
  };
  // 1080p both ways: 1920x1080 logical pixels, and the layout of 960x540 at ratio 2.
  for (const Size size : {Size{665, 393, 1}, Size{665, 393, 2}, Size{1920, 1080, 1}, Size{960, 540, 2}}) {
    std::vector<double> rates;
    for (int run = 0; run < runs; ++run) {
      exporter::FrameRenderer renderer(frames, tables, DescendingOrder, TotalPoints, maxValues[TotalPoints], size.Width,
                                       size.Height, size.Ratio);
      const double start = Now();
      for (std::uint32_t index : shown) renderer.DrawFrame(index);
      rates.push_back(static_cast<double>(shown.size()) / (Now() - start));
    }
    std::sort(rates.begin(), rates.end());
    std::printf("draw %dx%d ratio %g (%dx%d pixels): %.0f frames/s (median of %d runs of %zu frames)\n", size.Width,
                size.Height, size.Ratio, static_cast<int>(size.Width * size.Ratio),
                static_cast<int>(size.Height * size.Ratio), rates[rates.size() / 2], runs, shown.size());
  }
  return 0;
}

int RawFrames(const char* folder, int width, int height, long count) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication application;
  application.Initialize();
  if (chdir(folder) != 0) {
    std::fprintf(stderr, "export_bench: no folder %s\n", folder);
    return 2;
  }
  MinDatas frames;
  MaxValueArray maxValues = {0, 0, 0};
  if (!ReadVoteFile(DataFileName, frames, maxValues) || frames.empty()) {
    std::fprintf(stderr, "export_bench: cannot read the vote in %s\n", folder);
    return 2;
  }
  StringArray names;
  UIntArray colors;
  ImageArray icons;
  ReadCandidateList(NameFileName, IconDirectory, names, colors, icons);
  const CandidateTables tables{names, colors, icons};
  const auto last = static_cast<std::uint32_t>(std::min<long>(count, static_cast<long>(frames.size())) - 1);
  const std::vector<std::uint32_t> shown = exporter::ReplayFrames(frames, 0, last, 1);
  exporter::FrameRenderer renderer(frames, tables, DescendingOrder, TotalPoints, maxValues[TotalPoints], width, height);
  TBitmap& picture = renderer.Picture();
  std::vector<unsigned char> row(static_cast<std::size_t>(picture.DeviceWidth()) * 4);
  auto emit = [&] {
    for (int y = 0; y < picture.DeviceHeight(); ++y) {
      const std::uint32_t* in = picture.PixelRow(y);
      for (int x = 0; x < picture.DeviceWidth(); ++x) {
        row[4 * x] = static_cast<unsigned char>(in[x]);
        row[4 * x + 1] = static_cast<unsigned char>(in[x] >> 8);
        row[4 * x + 2] = static_cast<unsigned char>(in[x] >> 16);
        row[4 * x + 3] = 0xFF;
      }
      if (std::fwrite(row.data(), 1, row.size(), stdout) != row.size()) throw std::runtime_error("short write");
    }
  };
  renderer.DrawFrame(shown[0]);
  emit();
  for (std::size_t k = 1; k < shown.size(); ++k) {
    renderer.DrawFrameAfter(shown[k], 0, emit);
    emit();
  }
  std::fflush(stdout);
  std::fprintf(stderr, "export_bench: %zu frames of %dx%d\n", shown.size(), picture.DeviceWidth(),
               picture.DeviceHeight());
  return 0;
}

int EncodeRaw(int width, int height, double fps, const char* output) {
  TBitmap picture;
  picture.SetSize(width, height);
  auto video = exporter::OpenMp4(output, width, height, fps, 0, 0xFFFFFF);
  std::vector<unsigned char> rgba(static_cast<std::size_t>(width) * height * 4);
  long count = 0;
  while (std::fread(rgba.data(), 1, rgba.size(), stdin) == rgba.size()) {
    for (int y = 0; y < height; ++y) {
      std::uint32_t* row = picture.ScanLine(y);
      const unsigned char* in = rgba.data() + static_cast<std::size_t>(y) * width * 4;
      for (int x = 0; x < width; ++x)
        row[x] = 0xFF000000u | (static_cast<std::uint32_t>(in[4 * x]) << 16) |
                 (static_cast<std::uint32_t>(in[4 * x + 1]) << 8) | in[4 * x + 2];
    }
    video->Write(picture);
    ++count;
  }
  video->Finish();
  std::fprintf(stderr, "export_bench: %ld frames encoded\n", count);
  return 0;
}

int MakeVote(long records, const char* output) {
  constexpr int Candidates = 40;
  RecordWriter writer;
  if (!writer.Open(output, 6)) return 2;
  std::int32_t totals[Candidates] = {};
  for (long i = 0; i < records; ++i) {
    const int c = static_cast<int>(i % Candidates);
    const long minute = i / Candidates;
    // Every candidate gains a little each minute, some faster than others.
    totals[c] += static_cast<std::int32_t>((c * 7919 + minute * 31) % 97 + (c % 5) * 3);
    VoteRecord r;
    r.Time = 1082192400 + static_cast<std::int32_t>(minute * 60);
    r.Candidate = static_cast<std::int8_t>(c);
    r.Values[0] = totals[c];
    r.Values[1] = totals[c] / 3;
    r.Values[2] = totals[c] / 4;
    if (!writer.Write(r)) return 1;
  }
  return writer.Close() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "draw" && argc >= 3) return Draw(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
  if (mode == "make-vote" && argc == 4) return MakeVote(std::atol(argv[2]), argv[3]);
  if (mode == "raw-frames" && argc == 6)
    return RawFrames(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::max(1L, std::atol(argv[5])));
  if (mode == "encode-raw" && argc == 6)
    return EncodeRaw(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]), argv[5]);
  std::fprintf(stderr,
               "usage: export_bench draw DEMO_FOLDER [RUNS]\n"
               "       export_bench encode-raw WIDTH HEIGHT FPS OUTPUT.mp4 < rgba-frames\n"
               "       export_bench make-vote RECORDS OUTPUT.chd\n"
               "       export_bench raw-frames DEMO_FOLDER WIDTH HEIGHT FRAMES > bgra-frames\n");
  return 2;
}
