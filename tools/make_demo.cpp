// Writes the bundled demo: a fictional vote of twelve candidates over 26
// hours, its candidate list and the candidates' icons, all derived from one
// seed. Run as: make_demo <directory>; it fills <directory>/data and
// <directory>/icon. The same build always writes the same bytes.
#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/icons.h"
#include "tools/records.h"
#include "tools/splitmix.h"

namespace {

constexpr std::uint64_t Seed = 20040417;
constexpr std::int32_t StartTime = 1082192400;   // 2004-04-17 09:00 UTC, 18:00 in Japan
constexpr int Frames = 26 * 60;                  // one frame a minute
constexpr int WarmUpMinutes = 90;                // counted before the first frame
constexpr int KeyStep = 4 * 60;                  // the support curves below have a point every 4 hours
constexpr int KeyPoints = Frames / KeyStep + 2;  // hours 0, 4, ..., 24 and 28

struct Candidate {
  const char* Name;  // CP932
  const char* Tag;   // for the summary printed to the terminal
  std::uint32_t Rgb;
  const char* IconName;  // CP932, or null for none
  IconDesign Icon;
  int FirstFrame;          // the first frame that has a record for the candidate
  int Support[KeyPoints];  // relative pull on first choices, every 4 hours
};

// The story: Sato opens strong and fades, Takahashi leads through the night,
// Suzuki takes over in the morning, and Sora's late surge decides it in the
// last hours. Omote joins as a write-in after four hours.
const Candidate Candidates[] = {
    {"\x8D\xB2\x93\xA1",
     "sato",
     0xE83030,
     "c01.jpg",
     {IconStyle::Face, 32, 32},
     0,  // 佐藤
     {330, 200, 110, 90, 80, 70, 60, 60}},
    {"\x97\xE9\x96\xD8",
     "suzuki",
     0x2A6CF0,
     nullptr,
     {},
     0,  // 鈴木
     {150, 170, 220, 290, 280, 210, 160, 160}},
    {"\x8D\x82\x8B\xB4",
     "takahashi",
     0x28B040,
     "c03.jpg",
     {IconStyle::Letter, 40, 48, 0, 'T'},
     0,  // 高橋
     {140, 280, 340, 190, 130, 100, 90, 90}},
    {"\x93\x63\x92\x86",
     "tanaka",
     0x6050E0,
     nullptr,
     {},
     0,  // 田中
     {100, 100, 100, 100, 100, 100, 100, 100}},
    {"\x94\x5C\x93\x6F",
     "noto",
     0xA040E0,
     nullptr,
     {},
     0,  // 能登
     {80, 90, 100, 110, 130, 150, 130, 130}},
    {"\x83\x5C\x83\x89",
     "sora",
     0x10C0E8,
     "c06.jpg",
     {IconStyle::SunAndCloud, 33, 40},
     0,  // ソラ
     {40, 50, 60, 80, 130, 300, 480, 480}},
    {"\x8E\x52\x96\x7B",
     "yamamoto",
     0xE040B0,
     nullptr,
     {},
     0,  // 山本
     {90, 80, 70, 70, 70, 70, 60, 60}},
    {"\x92\x86\x91\xBA",
     "nakamura",
     0x10A890,
     "c08.jpg",
     {IconStyle::FaceWithHair, 39, 48},
     0,  // 中村
     {60, 70, 80, 90, 100, 110, 110, 110}},
    {"\x82\xDD\x82\xA9\x82\xF1",
     "mikan",
     0xFF8A00,
     "c09.jpg",
     {IconStyle::Fruit, 36, 36},
     0,  // みかん
     {70, 110, 140, 90, 70, 60, 60, 60}},
    {"\x8F\xAC\x97\xD1",
     "kobayashi",
     0x90D020,
     nullptr,
     {},
     0,  // 小林
     {50, 50, 50, 50, 50, 50, 50, 50}},
    {"\x82\xD0\x82\xDC\x82\xED\x82\xE8",
     "himawari",
     0xF0C000,
     nullptr,
     {},
     0,  // ひまわり
     {30, 40, 60, 90, 120, 130, 110, 110}},
    {"\x95\x5C",
     "omote",
     0xFF6088,
     "\x95\x5C"
     ".jpg",
     {IconStyle::Star, 35, 42},
     4 * 60,  // 表, 表.jpg
     {0, 60, 90, 110, 100, 80, 70, 70}},
};
constexpr int CandidateCount = sizeof Candidates / sizeof Candidates[0];

// Ballots per minute, every 4 hours: an opening rush, a quiet night
// (hours 6 to 14 are midnight to 8 in Japan) and a closing rush.
const int BallotRate[KeyPoints] = {130, 80, 40, 18, 55, 85, 140, 140};

// Linear between the points around minute t.
int Interpolate(const int* points, int t) {
  const int k = t / KeyStep, within = t % KeyStep;
  return points[k] + (points[k + 1] - points[k]) * within / KeyStep;
}

// Picks an index by weight; weights[skip] is left out when skip >= 0.
int Pick(SplitMix64& random, const std::vector<std::uint32_t>& weights, int skip) {
  std::uint32_t total = 0;
  for (int i = 0; i < static_cast<int>(weights.size()); ++i)
    if (i != skip) total += weights[i];
  if (total == 0) return -1;
  std::uint32_t r = random.Below(total);
  for (int i = 0; i < static_cast<int>(weights.size()); ++i) {
    if (i == skip) continue;
    if (r < weights[i]) return i;
    r -= weights[i];
  }
  return -1;
}

// The names stay CP932 inside the program; only the file system sees UTF-8,
// as the program's own path mapping does.
std::string DiskName(const std::string& cp932) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = cp932, out(cp932.size() * 4, '\0');
  char* src = in.data();
  char* dst = out.data();
  std::size_t left = in.size(), room = out.size();
  const bool ok = iconv(cd, &src, &left, &dst, &room) != static_cast<std::size_t>(-1);
  iconv_close(cd);
  if (!ok) return {};
  out.resize(out.size() - room);
  return out;
}

bool WriteVotes(const std::filesystem::path& path) {
  RecordWriter writer;
  if (!writer.Open(path.string(), 9)) return false;
  SplitMix64 random(Seed);
  std::vector<std::int32_t> first(CandidateCount, 0), second(CandidateCount, 0);
  std::vector<std::uint32_t> firstPull(CandidateCount), secondPull(CandidateCount);
  std::vector<std::pair<int, std::int32_t>> leaders;

  // One minute of ballots at the standings of frame t.
  auto castBallots = [&](int t) {
    for (int c = 0; c < CandidateCount; ++c) {
      const bool running = t >= Candidates[c].FirstFrame;
      const int pull = running ? Interpolate(Candidates[c].Support, t) : 0;
      firstPull[c] = static_cast<std::uint32_t>(pull);
      // Second choices spread more evenly than first choices.
      secondPull[c] = running ? static_cast<std::uint32_t>(pull / 2 + 60) : 0;
    }
    const int rate = Interpolate(BallotRate, t);
    const int ballots = rate - rate / 4 + static_cast<int>(random.Below(static_cast<std::uint32_t>(rate / 2 + 1)));
    for (int b = 0; b < ballots; ++b) {
      const int one = Pick(random, firstPull, -1);
      if (one < 0) continue;
      ++first[one];
      // One ballot in eight names nobody second.
      if (random.Below(8) == 0) continue;
      const int two = Pick(random, secondPull, one);
      if (two >= 0) ++second[two];
    }
  };
  // The record starts with the count under way, so that its first frame
  // already shows bars of some height against the whole vote's maximum.
  for (int w = 0; w < WarmUpMinutes; ++w) castBallots(0);

  for (int t = 0; t < Frames; ++t) {
    castBallots(t);

    VoteRecord record;
    record.Time = StartTime + 60 * t;
    for (int c = 0; c < CandidateCount; ++c) {
      if (t < Candidates[c].FirstFrame) continue;
      record.Candidate = static_cast<std::int8_t>(c);
      record.Values[0] = 2 * first[c] + second[c];
      record.Values[1] = first[c];
      record.Values[2] = second[c];
      if (!writer.Write(record)) return false;
    }

    if (t % 120 == 0 || t == Frames - 1) {
      // A line every two hours: the top three by total points.
      std::vector<int> order;
      for (int c = 0; c < CandidateCount; ++c) order.push_back(c);
      std::stable_sort(order.begin(), order.end(),
                       [&](int a, int b) { return 2 * first[a] + second[a] > 2 * first[b] + second[b]; });
      std::printf("  hour %2d:", t / 60);
      for (int i = 0; i < 3; ++i)
        std::printf("  %-9s %6d", Candidates[order[i]].Tag, 2 * first[order[i]] + second[order[i]]);
      std::printf("\n");
    }
  }
  return writer.Close();
}

bool WriteCandidateList(const std::filesystem::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  for (const Candidate& c : Candidates) {
    char colour[8];
    std::snprintf(colour, sizeof colour, "%06X", static_cast<unsigned>(c.Rgb));
    std::string line = std::string(c.Name) + "\t" + colour;
    if (c.IconName) line += std::string("\t") + c.IconName;
    line += "\r\n";
    std::fwrite(line.data(), 1, line.size(), file);
  }
  const bool ok = std::ferror(file) == 0;
  return std::fclose(file) == 0 && ok;
}

bool WriteIcons(const std::filesystem::path& folder) {
  for (const Candidate& c : Candidates) {
    if (!c.IconName) continue;
    IconDesign design = c.Icon;
    design.Rgb = c.Rgb;
    const std::string name = DiskName(c.IconName);
    if (name.empty()) return false;
    if (!WriteJpeg((folder / name).string(), DrawIcon(design), design.Width, design.Height)) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = argv[1];
  std::error_code error;
  std::filesystem::create_directories(root / "data", error);
  std::filesystem::create_directories(root / "icon", error);
  if (error) {
    std::fprintf(stderr, "make_demo: cannot create %s: %s\n", root.c_str(), error.message().c_str());
    return 1;
  }
  std::printf("make_demo: %d candidates, %d frames\n", CandidateCount, Frames);
  if (!WriteVotes(root / "data" / "tolvemi.chd")) {
    std::fprintf(stderr, "make_demo: cannot write the vote records\n");
    return 1;
  }
  if (!WriteCandidateList(root / "data" / "tolvemi.nmc")) {
    std::fprintf(stderr, "make_demo: cannot write the candidate list\n");
    return 1;
  }
  if (!WriteIcons(root / "icon")) {
    std::fprintf(stderr, "make_demo: cannot write the icons\n");
    return 1;
  }
  return 0;
}
