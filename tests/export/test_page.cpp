// The exported web page in headless Chromium against the exporter's own
// pictures of the same frames, which are the window's chart: bars, boxes
// and icons to the pixel, the glyphs of the texts within a tolerance, since
// the browser draws them in its own font. And the page's name decoding
// against the program's CP932 conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/CandidateList.h"
#include "platform/Text.h"
#include "tests/export/Browser.h"
#include "tests/export/ExportFixture.h"
#include "tests/export/Media.h"
#include "tools/records.h"

namespace {

namespace fs = std::filesystem;
using export_fixture::Export;
using export_fixture::VoteFolder;

constexpr std::uint32_t White = 0xFFFFFF, Black = 0, NameBox = 0xFF8000, ValueBox = 0x80FFFF;

int Channel(std::uint32_t c, int k) { return static_cast<int>((c >> (8 * k)) & 0xFF); }

// Where p lies between box (0) and ink (1), or -1 when it is no blend of
// the two.
double OnRamp(std::uint32_t p, std::uint32_t ink, std::uint32_t box) {
  int widest = 0;
  for (int k = 1; k < 3; ++k)
    if (std::abs(Channel(ink, k) - Channel(box, k)) > std::abs(Channel(ink, widest) - Channel(box, widest))) widest = k;
  const double span = Channel(ink, widest) - Channel(box, widest);
  const double a = std::clamp((Channel(p, widest) - Channel(box, widest)) / span, 0.0, 1.0);
  for (int k = 0; k < 3; ++k) {
    const double expected = Channel(box, k) + a * (Channel(ink, k) - Channel(box, k));
    // Both draw a glyph as a blend of ink over box; a box of a slightly
    // other colour is no such blend.
    if (std::abs(Channel(p, k) - expected) > 4) return -1;
  }
  return a;
}

struct Difference {
  int Other = 0;  // pixels that differ and are no text on both sides
  int Text = 0;   // pixels that differ inside texts
  double PageInk = 0, ExactInk = 0;
  std::string FirstOther;
};

// Pixels may differ only where both pictures show a text's ink on its box.
Difference Compare(const media::Picture& page, const media::Picture& exact) {
  const std::uint32_t background = exact.At(0, 0);
  const std::pair<std::uint32_t, std::uint32_t> texts[] = {{White, NameBox}, {Black, ValueBox}, {Black, background}};
  Difference d;
  for (int y = 0; y < exact.Height; ++y)
    for (int x = 0; x < exact.Width; ++x) {
      const std::uint32_t p = page.At(x, y), e = exact.At(x, y);
      if (p == e) continue;
      bool text = false;
      for (const auto& [ink, box] : texts) {
        const double a = OnRamp(p, ink, box), b = OnRamp(e, ink, box);
        if (a >= 0 && b >= 0) {
          text = true;
          d.PageInk += a;
          d.ExactInk += b;
          break;
        }
      }
      if (text) {
        ++d.Text;
      } else if (d.Other++ == 0) {
        char where[96];
        std::snprintf(where, sizeof where, "(%d, %d): page %06X, exporter %06X", x, y, p, e);
        d.FirstOther = where;
      }
    }
  return d;
}

media::Picture ReadPng(const std::string& bytes, const fs::path& scratch) {
  {
    std::ofstream out(scratch, std::ios::binary);
    out << bytes;
  }
  media::File file = media::Read(scratch.string());
  fs::remove(scratch);
  if (file.Frames.size() != 1) throw std::runtime_error("no picture in " + scratch.string());
  return file.Frames[0];
}

std::string Frame(int n) {
  const std::string digits = std::to_string(n);
  return std::string(6 - digits.size(), '0') + digits + ".png";
}

// A second vote: more candidates than the sort handles by insertion alone,
// ties in every measure, candidates the list does not name, values at and
// below 0, and list lines the reader takes in its own ways.
void WriteOddVote(const fs::path& vote) {
  fs::create_directories(vote / "data");
  fs::create_directories(vote / "icon");
  std::vector<VoteRecord> records;
  for (int f = 0; f < 3; ++f)
    for (int c = 0; c < 40; ++c) {
      VoteRecord r;
      r.Time = export_fixture::FirstStamp + f * 120;
      r.Candidate = static_cast<std::int8_t>(c == 39 ? -3 : c);
      r.Values[0] = (c * 7 % 5) * 300 + f * 50 - (c == 5 ? 900 : 0);
      r.Values[1] = (c % 3) * 100;
      r.Values[2] = c == 2 ? 0 : 400 - c;
      records.push_back(r);
    }
  testing_support::WriteFile(vote / "data" / "tolvemi.chd",
                             testing_support::Gzip(testing_support::RecordStream(records)));
  std::string list;
  const char* colours[] = {"E02020", "2060e0", "20A040", "C040C0", "F0A000", "208080", "806020", "4040F0"};
  for (int c = 0; c < 38; ++c) {
    std::string name = c % 4 == 1 ? testing_support::Sjis(c % 8 == 1 ? "表示" : "ひまわり") : "N" + std::to_string(c);
    if (c == 3) {
      list += "NoTabAtAll" + std::to_string(c) + "\r\n";  // a name in black
      continue;
    }
    if (c == 6) {
      list += name + "\t#FF0000\tb.jpg\n";  // black, and no icon
      list += "A\tFF0000\n\r\n";            // too short: no candidate
      continue;
    }
    if (c == 9) {
      list += name + "\t1234FF0000\tnone.jpg\n";  // digits past six fall off; a missing icon
      continue;
    }
    list += name + "\t" + colours[c % 8] + (c % 5 == 2 ? "\tb.jpg" : "") + "\r\n";
  }
  testing_support::WriteFile(vote / "data" / "tolvemi.nmc", list);
  testing_support::WriteFile(vote / "icon" / "b.jpg", testing_support::MakeJpeg(31, 50, 0x3070C0));
}

TEST(ExportPage, OneFileWithoutNetworkReferences) {
  VoteFolder folder;
  const fs::path page = folder.Out() / "replay.html";
  const export_fixture::Run run = Export({folder.Vote().string(), page.string()});
  ASSERT_EQ(run.ExitCode, 0) << run.Errors;
  EXPECT_EQ(folder.OutNames(), std::vector<std::string>{"replay.html"});
  std::ifstream in(page, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* reference : {"http:", "https:", "//", "src=\"", "href=", "@import", "url("}) {
    SCOPED_TRACE(reference);
    // "//" may stand in the script's comments only, never in an address.
    if (std::string(reference) == "//") {
      EXPECT_EQ(text.find("://"), std::string::npos);
      continue;
    }
    EXPECT_EQ(text.find(reference), std::string::npos);
  }
  EXPECT_NE(text.find("data:image/png;base64,"), std::string::npos);  // the fixture's one icon
}

struct PageCase {
  const char* name;
  bool odd;                           // the second vote
  std::vector<std::string> options;   // of both exports
  std::string fragment;               // what the page is asked to do
  std::vector<std::string> pictures;  // the exporter's picture to compare with: options, then the frame
  int frame;                          // the exporter's picture, or Last
  double ratio;
};
constexpr int Last = -1;  // the replay's last picture

// Each row in its own call: an ASSERT ends that row, not the test.
void CheckCanvases(const std::vector<PageCase>& cases) {
  for (const PageCase& c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      VoteFolder folder;
      fs::path vote = folder.Vote();
      if (c.odd) {
        vote = folder.Out().parent_path() / "odd";
        WriteOddVote(vote);
      }
      std::vector<std::string> args = c.options;
      args.push_back(vote.string());
      args.push_back((folder.Out() / "replay.html").string());
      export_fixture::Run run = Export(args);
      ASSERT_EQ(run.ExitCode, 0) << run.Errors;
      args = c.options;
      args.insert(args.end(), c.pictures.begin(), c.pictures.end());
      args.push_back(vote.string());
      args.push_back((folder.Out() / "png").string() + "/");
      run = Export(args);
      ASSERT_EQ(run.ExitCode, 0) << run.Errors;

      const browser::Report report = browser::Open(folder.Out() / "replay.html", c.fragment, c.ratio);
      ASSERT_TRUE(report.Opened) << report.Errors;
      ASSERT_EQ(report.String("error"), "") << report.Text.substr(0, 300);
      if (c.fragment.find("play") != std::string::npos) {
        EXPECT_TRUE(report.Flag("played"));
      }
      const media::Picture page = ReadPng(browser::CanvasPng(report), folder.Out() / "canvas.png");
      int frame = c.frame;
      if (frame == Last)
        while (fs::exists(folder.Out() / "png" / Frame(frame + 1))) ++frame;
      const media::Picture exact = media::Read((folder.Out() / "png" / Frame(frame)).string()).Frames.at(0);
      ASSERT_EQ(page.Width, exact.Width);
      ASSERT_EQ(page.Height, exact.Height);
      const Difference d = Compare(page, exact);
      EXPECT_EQ(d.Other, 0) << d.FirstOther;
      // Glyphs differ in shape, not in amount: the ink where the pictures
      // differ is about the same on both sides.
      EXPECT_LT(d.Text, exact.Width * exact.Height / 30);
      if (d.ExactInk > 30) {
        EXPECT_GT(d.PageInk, d.ExactInk * 0.4);
        EXPECT_LT(d.PageInk, d.ExactInk * 2.5);
      }
    }();
}

TEST(ExportPage, CanvasIsTheWindowsChart) {
  CheckCanvases({
      {"the start", false, {}, "dump=canvas", {}, 0, 1},
      {"measure and order changed",
       false,
       {},
       "measure=1&order=1&dump=canvas",
       {"--measure", "first", "--order", "list"},
       0,
       1},
      {"second choices, descending", false, {}, "measure=2&dump=canvas", {"--measure", "second"}, 0, 1},
      {"started by the options",
       false,
       {"--measure", "first", "--order", "list", "--scale", "0", "--from", "4"},
       "dump=canvas",
       {},
       0,
       1},
  });
}

TEST(ExportPage, PlayedAndAtRatio2AsTheWindowShowsThem) {
  CheckCanvases({
      {"played to the last frame", false, {}, "play&dump=canvas", {}, Last, 1},
      {"step 3 played to the end", false, {"--step", "3"}, "play&dump=canvas", {}, Last, 1},
      {"device pixel ratio 2", false, {}, "dump=canvas", {"--ratio", "2"}, 0, 2},
  });
}

TEST(ExportPage, ControlsAreTheWindows) {
  CheckCanvases({
      // The controls, as a user moves them.
      {"the scale bar at 0: automatic", false, {}, "scale=0&dump=canvas", {"--scale", "0"}, 0, 1},
      {"the time bar moved", false, {}, "time=5&dump=canvas", {}, 5, 1},
      {"back to the start", false, {}, "time=7&reset&dump=canvas", {}, 0, 1},
      {"the step bar at 3, played", false, {}, "speed=3&play&dump=canvas", {"--step", "3"}, Last, 1},
      {"the space bar plays", false, {}, "key=%20&dump=canvas", {}, Last, 1},
  });
}

TEST(ExportPage, SmoothingIsTheExporters) {
  CheckCanvases({
      // The first picture between the first two frames, and the frame after them.
      {"smoothed, between two frames",
       false,
       {"--smooth", "2", "--order", "list"},
       "play&ticks=1&dump=canvas",
       {},
       1,
       1},
      {"smoothed, the next frame", false, {"--smooth", "2"}, "play&ticks=3&dump=canvas", {}, 3, 1},
      // In descending order the bars slide between their slots.
      {"smoothed in descending order, between two frames",
       false,
       {"--smooth", "2"},
       "play&ticks=2&dump=canvas",
       {},
       2,
       1},
  });
}

TEST(ExportPage, OddVotesAsTheWindowShowsThem) {
  CheckCanvases({
      {"ties, unlisted, odd lines", true, {}, "dump=canvas", {}, 0, 1},
      {"ties played to the end", true, {}, "play&dump=canvas", {}, Last, 1},
      {"a smaller chart", true, {"--size", "300x200"}, "dump=canvas", {}, 0, 1},
      // Icons of odd width, stretched on a fractional grid.
      {"device pixel ratio 1.5", true, {}, "dump=canvas", {"--ratio", "1.5"}, 0, 1.5},
  });
}

// The program's conversion of every single byte and every two bytes with
// a lead of 80 to FF, and of the demo's names, against the page's decoder
// in the browser.
TEST(ExportPage, NamesDecodeAsTheProgramConvertsThem) {
  std::vector<std::string> samples;
  for (int b = 0; b < 256; ++b) samples.push_back(std::string(1, static_cast<char>(b)));
  for (int lead = 0x80; lead < 0x100; ++lead)
    for (int trail = 0; trail < 0x100; ++trail)
      samples.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  {
    StringArray names;
    UIntArray colors;
    ImageArray icons;
    const fs::path demo = TOLVEMI_DEMO_FOLDER;
    ReadCandidateList((demo / "data" / "tolvemi.nmc").string(), (demo / "icon").string() + "/", names, colors, icons);
    ASSERT_GT(names.size(), 5u);
    samples.insert(samples.end(), names.begin(), names.end());
  }
  auto hex = [](const std::string& bytes) {
    std::string out;
    char two[3];
    for (unsigned char c : bytes) {
      std::snprintf(two, sizeof two, "%02X", c);
      out += two;
    }
    return out;
  };
  auto json = [](const std::string& utf8) {
    std::string out = "\"";
    for (unsigned char c : utf8) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += static_cast<char>(c);
      } else if (c < 0x20 || c == '<' || c == 0x7F) {
        char e[8];
        std::snprintf(e, sizeof e, "\\u%04x", c);
        out += e;
      } else {
        out += static_cast<char>(c);
      }
    }
    return out + "\"";
  };
  std::string cases = "[";
  for (std::size_t i = 0; i < samples.size(); ++i)
    cases += (i ? "," : "") + std::string("[\"") + hex(samples[i]) + "\"," + json(Cp932ToUtf8(samples[i])) + "]";
  cases += "]";
  std::ifstream in(TOLVEMI_PAGE_NAMES_SCRIPT, std::ios::binary);
  const std::string names((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_FALSE(names.empty());
  const std::string html =
      "<!DOCTYPE html><meta charset=\"utf-8\"><body><script type=\"application/json\" id=\"cases\">" + cases +
      "</script><script>" + names + R"(
const cases = JSON.parse(document.getElementById('cases').textContent);
const wrong = [];
for (const [hex, expected] of cases) {
  const bytes = new Uint8Array(hex.match(/../g).map((h) => parseInt(h, 16)));
  const got = decodeCp932(bytes);
  if (got !== expected) wrong.push([hex, got, expected]);
}
const out = document.createElement('pre');
out.id = 'tolvemi-dump';
out.hidden = true;
out.textContent = JSON.stringify({ checked: cases.length, wrongCount: wrong.length, wrong: JSON.stringify(wrong.slice(0, 400)).replace(/"/g, "'") });
document.body.appendChild(out);
</script>)";
  VoteFolder folder;
  const fs::path page = folder.Out() / "names.html";
  testing_support::WriteFile(page, html);
  const browser::Report report = browser::Open(page, "", 1, 2000);
  ASSERT_TRUE(report.Opened) << report.Errors;
  EXPECT_EQ(report.Number("checked"), static_cast<double>(samples.size()));
  EXPECT_EQ(report.Number("wrongCount"), 0) << report.String("wrong");
}

}  // namespace
