// The candidate list reader: single lines, whole files, and icons, each in a
// fresh current directory with the list at data\tolvemi.nmc and the icons
// under icon\.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "data/CandidateList.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::JpegKind;
using testing_support::MakeJpeg;
using testing_support::WriteFile;

constexpr std::uint32_t Red = 0x0000FF;  // TColor: 0x00BBGGRR
constexpr std::uint32_t Green = 0x00FF00;
constexpr std::uint32_t Blue = 0xFF0000;

// The icon most lines name: 8 x 6, red.
const char* const IconName = "i.jpg";
constexpr int IconWidth = 8;
constexpr int IconHeight = 6;

// 表.jpg: 95 5C in CP932, E8 A1 A8 in UTF-8 on disk.
const char* const SjisIconName = "\x95\x5C.jpg";
const char* const DiskSjisIconName = "\xE8\xA1\xA8.jpg";

struct Tables {
  StringArray Names;
  UIntArray Colors;
  ImageArray Icons;

  std::size_t Size() const { return Names.size(); }
  bool HasIcon(std::size_t i) const { return Icons.at(i) != nullptr; }
};

class CandidateList : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string icon = MakeJpeg(IconWidth, IconHeight, 0xFF0000);
    WriteFile(std::string("icon/") + IconName, icon);
    WriteFile(std::string("icon/") + DiskSjisIconName, icon);
  }

  // Writes the list and reads it as the window does.
  static Tables Read(const std::string& list) {
    WriteFile("data/tolvemi.nmc", list);
    return ReadList();
  }

  static Tables ReadList() {
    Tables tables;
    ReadCandidateList("data\\tolvemi.nmc", "icon\\", tables.Names, tables.Colors, tables.Icons);
    // Each candidate line adds one entry to each table.
    EXPECT_EQ(tables.Colors.size(), tables.Names.size());
    EXPECT_EQ(tables.Icons.size(), tables.Names.size());
    return tables;
  }

 private:
  testing_support::TempCurrentDir Dir;
};

TEST(ScanColor, TakesTheLastSixHexDigitsAfterTheLastNonHexByte) {
  struct Case {
    std::string Text;
    std::size_t From;
    std::uint32_t Color;
    std::size_t End;
  };
  const std::vector<Case> cases = {
      {"FF0000", 0, Red, 6},
      {"00ff00", 0, Green, 6},
      {"0000FF", 0, Blue, 6},
      {"aBcDeF", 0, 0xEFCDAB, 6},    // mixed case: ABCDEF
      {"FF", 0, 0xFF0000, 2},        // 0x0000FF: blue
      {"", 0, 0, 0},                 // empty: black
      {"#FF0000", 0, 0, 0},          // '#' lies below '0': ends at once
      {"0xFF8000", 0, 0x0080FF, 8},  // 'x' clears what the '0' gave
      {"FF0000x", 0, 0, 7},          // a letter after G clears
      {"FF0000Z", 0, 0, 7},
      {"red", 0, 0xED0000, 3},       // e and d count, r clears
      {"12345678", 0, 0x785634, 8},  // 0x345678
      {"FFFFFFFFFF", 0, 0xFFFFFF, 10},
      {"FF:00FF00", 0, Green, 9},  // ':' (0x3A) clears
      {"FF@1", 0, 0x010000, 4},    // '@' (0x40) clears
      {"FF`1", 0, 0x010000, 4},    // '`' (0x60) clears
      {"FFzz", 0, 0, 4},           // 'z' (0x7A) is still inside
      {"FF{", 0, 0xFF0000, 2},     // '{' (0x7B) ends
      {"FF\x80", 0, 0xFF0000, 2},  // 0x80 and above end
      {"FF\xFF", 0, 0xFF0000, 2},
      {"FF/", 0, 0xFF0000, 2},  // '/' (0x2F) ends
      {"FF 00", 0, 0xFF0000, 2},
      {"FF\t00", 0, 0xFF0000, 2},
      {"AB\tFF0000", 3, Red, 9},  // from a position inside the line
      {"AB", 2, 0, 2},            // from the end
  };
  for (const Case& c : cases) {
    const ColorField field = ScanColor(c.Text, c.From);
    EXPECT_EQ(field.Color, c.Color) << '"' << c.Text << '"';
    EXPECT_EQ(field.End, c.End) << '"' << c.Text << '"';
  }
}

TEST_F(CandidateList, SingleLinesGiveNameColourAndIcon) {
  struct Case {
    const char* What;
    std::string Line;
    bool Candidate;
    std::string Name;
    std::uint32_t Color;
    bool Icon;
  };
  const std::vector<Case> cases = {
      {"10 bytes, LF counted", "AB\tFF0000\n", true, "AB", Red, false},
      {"9 bytes", "A\tFF0000\n", false, "", 0, false},
      {"9 bytes as the last line without LF", "AB\tFF0000", false, "", 0, false},
      {"red", "Red\tFF0000\n", true, "Red", Red, false},
      {"green, lower case", "Green\t00ff00\n", true, "Green", Green, false},
      {"blue", "Blue\t0000FF\n", true, "Blue", Blue, false},
      {"FF alone is blue", "Shorty\tFF\n", true, "Shorty", Blue, false},
      {"'#' ends the colour, so no icon", "Hash\t#FF0000\ti.jpg\n", true, "Hash", 0, false},
      {"0x prefix", "Prefix\t0xFF8000\n", true, "Prefix", 0x0080FF, false},
      {"x after the digits, icon kept", "LetterX\tFF0000x\ti.jpg\n", true, "LetterX", 0, true},
      {"Z after the digits, icon kept", "LetterZ\tFF0000Z\ti.jpg\n", true, "LetterZ", 0, true},
      {"the word red", "Words\tred\n", true, "Words", 0xED0000, false},
      {"more than six digits", "Eight\t12345678\n", true, "Eight", 0x785634, false},
      {"a space before the icon TAB", "Space\tFF0000 \ti.jpg\n", true, "Space", Red, false},
      {"two TABs after the name", "TwoTabs\t\ti.jpg\n", true, "TwoTabs", 0, true},
      {"name and colour only", "NameColour\tFF0000\n", true, "NameColour", Red, false},
      {"with an icon", "WithIcon\t00FF00\ti.jpg\n", true, "WithIcon", Green, true},
      {"an empty icon name", "EmptyIcon\tFF0000\t\n", true, "EmptyIcon", Red, false},
      {"text after the icon's TAB", "After\tFF0000\ti.jpg\tignored\ttoo\n", true, "After", Red, true},
      {"icon name up to the end of the line", "LastLine\t0000FF\ti.jpg", true, "LastLine", Blue, true},
      {"a byte above 'z' ends the colour",
       "High\tFF\x80"
       "00\ti.jpg\n",
       true, "High", Blue, false},
      {"'{' ends the colour", "Brace\tFF{\ti.jpg\n", true, "Brace", Blue, false},
      {"an empty name", "\tFF0000\ti.jpg\n", true, "", Red, true},
      {"the name kept as it stands, spaces included", " Two  Words \t00ff00\n", true, " Two  Words ", Green, false},
      {"Shift-JIS name and icon name", "\x95\x5C\x8E\xA6\tFF0000\t\x95\x5C.jpg\n", true, "\x95\x5C\x8E\xA6", Red, true},
      {"no TAB: the line without its LF, black", "NoTabAtAll\n", true, "NoTabAtAll", 0, false},
      {"no TAB and no LF", "NoTabAtAllEither", true, "NoTabAtAllEither", 0, false},
      {"an icon that is not there", "Missing\tFF0000\tnone.jpg\n", true, "Missing", Red, false},
  };
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.What);
      const Tables tables = Read(c.Line);
      ASSERT_EQ(tables.Size(), c.Candidate ? 1u : 0u);
      if (!c.Candidate) return;
      EXPECT_EQ(tables.Names[0], c.Name);
      EXPECT_EQ(tables.Colors[0], c.Color);
      ASSERT_EQ(tables.HasIcon(0), c.Icon);
      if (c.Icon) {
        EXPECT_EQ(tables.Icons[0]->Width(), IconWidth);
        EXPECT_EQ(tables.Icons[0]->Height(), IconHeight);
      }
    }();
}

// Names, colours and which entries have icons, as one line of text.
std::string Describe(const Tables& tables) {
  std::string out;
  for (std::size_t i = 0; i < tables.Size(); ++i) {
    char color[16];
    std::snprintf(color, sizeof color, "%06X", tables.Colors[i]);
    out += "[" + tables.Names[i] + " " + color + (tables.HasIcon(i) ? " icon" : "") + "]";
  }
  return out;
}

TEST_F(CandidateList, WholeFilesReadInTextMode) {
  struct Case {
    const char* What;
    std::string List;
    std::string Tables;  // as Describe writes them
  };
  const std::vector<Case> cases = {
      {"LF line ends", "Alpha\tFF0000\ti.jpg\nBeta\t00FF00\nGamma\t0000FF\ti.jpg\n",
       "[Alpha 0000FF icon][Beta 00FF00][Gamma FF0000 icon]"},
      {"CR LF line ends read alike", "Alpha\tFF0000\ti.jpg\r\nBeta\t00FF00\r\nGamma\t0000FF\ti.jpg\r\n",
       "[Alpha 0000FF icon][Beta 00FF00][Gamma FF0000 icon]"},
      {"a CR anywhere vanishes", "Al\rpha\tFF\r0000\ti.j\rpg\r\r\n", "[Alpha 0000FF icon]"},
      {"blank and short lines take no number", "Alpha\tFF0000\n\n\r\nshort\t1\nBeta\t00FF00\n",
       "[Alpha 0000FF][Beta 00FF00]"},
      {"0x1A ends the list", "Alpha\tFF0000\nBeta\t00FF00\x1AGamma\t0000FF\nDelta\t0000FF\n",
       "[Alpha 0000FF][Beta 00FF00]"},
      {"0x1A cuts its line below 10 bytes",
       "Alpha\tFF0000\nBeta\t0\x1A"
       "0FF00\n",
       "[Alpha 0000FF]"},
      {"the last line without LF", "Alpha\tFF0000\nBeta\t00FF00\ti.jpg", "[Alpha 0000FF][Beta 00FF00 icon]"},
      {"the same name twice: two candidates", "Same\tFF0000\nSame\t00FF00\n", "[Same 0000FF][Same 00FF00]"},
      {"a line without TAB keeps the numbering", "Alpha\tFF0000\nno tab in here\nBeta\t00FF00\n",
       "[Alpha 0000FF][no tab in here 000000][Beta 00FF00]"},
      {"empty file", "", ""},
      {"only short lines", "\n\nabc\n123456789", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    EXPECT_EQ(Describe(Read(c.List)), c.Tables);
  }
}

TEST_F(CandidateList, LongLinesAreReadIn1023BytePieces) {
  struct Case {
    const char* What;
    std::string List;
    std::vector<std::string> Names;
    std::vector<std::uint32_t> Colors;
  };
  const std::string n1030(1030, 'N');
  const std::string n1020(1020, 'N');
  const std::string pad(1022 - std::string("Fits\tFF0000\t").size(), 'p');
  const std::vector<Case> cases = {
      {"the rest of a long line is a line of its own",
       n1030 + "\tFF0000\n",
       {std::string(1023, 'N'), std::string(7, 'N')},
       {0, Red}},
      {"the cut falls inside the colour; a short rest is ignored",
       n1020 + "\tFF0000\n",
       {n1020},
       {Blue}},  // the piece ends after "FF"
      {"1022 bytes and LF fit in one line",
       "Fits\tFF0000\t" + pad + "\nNext\t00FF00\n",
       {"Fits", "Next"},
       {Red, Green}},
      {"1023 bytes and LF: the LF alone is a short line",
       "Fits\tFF0000\t" + pad + "q\nNext\t00FF00\n",
       {"Fits", "Next"},
       {Red, Green}},
      {"2100 bytes without TAB: three pieces",
       std::string(2100, 'x') + "\n",
       {std::string(1023, 'x'), std::string(1023, 'x'), std::string(54, 'x')},
       {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const Tables tables = Read(c.List);
    EXPECT_EQ(tables.Names, c.Names);
    EXPECT_EQ(tables.Colors, c.Colors);
  }
}

// The line-by-line view that reports use holds exactly the reader's
// candidates, and numbers the lines as an editor does.
TEST_F(CandidateList, LinesAsReadMatchTheTablesAndTheFilesLineNumbers) {
  const std::string list =
      "AB\tFF0000\r\n"  // line 1: 10 bytes once the CR is dropped
      "\n"              // line 2: blank
      "A\tFF0000\n"     // line 3: 9 bytes
      + std::string(1030, 'N') +
      "\t00FF00\n"             // line 4: two pieces
      "no tab in this line\n"  // line 5
      "Last\t0000FF\x1A"
      "after\tthe end\n";
  WriteFile("data/tolvemi.nmc", list);
  std::vector<CandidateListLine> lines;
  ASSERT_TRUE(ReadCandidateLines("data\\tolvemi.nmc", lines));
  std::string seen;
  for (const CandidateListLine& line : lines)
    seen += std::to_string(line.Number) + (line.Continued ? "+" : "") + (line.IsCandidate ? "c" : "-") + ":" +
            std::to_string(line.Text.size()) + " ";
  EXPECT_EQ(seen, "1c:10 2-:1 3-:9 4c:1023 4+c:15 5c:20 6c:11 ");
  const Tables tables = ReadList();
  StringArray names;
  for (const CandidateListLine& line : lines)
    if (line.IsCandidate) names.push_back(ParseCandidateLine(line.Text).Name);
  EXPECT_EQ(names, tables.Names);
  lines.clear();
  EXPECT_FALSE(ReadCandidateLines("data\\missing.nmc", lines));
  EXPECT_TRUE(lines.empty());
  // A bound of 25 bytes (CRs counted) stops after the line that passes it: the
  // first piece of line 4.
  ASSERT_TRUE(ReadCandidateLines("data\\tolvemi.nmc", lines, 25));
  EXPECT_EQ(lines.size(), 4u);
}

// Anything but a regular file is a list that cannot be opened: the tables
// stay empty, and nothing blocks or reads for ever.
TEST_F(CandidateList, NoListOrASpecialFileGivesEmptyTables) {
  if (!testing_support::HasFifosAndDevices) GTEST_SKIP() << testing_support::NoFifosOrDevices;
  struct Case {
    const char* What;
    std::function<void()> Make;  // makes data/tolvemi.nmc
  };
  const std::vector<Case> cases = {
      {"no list at all", [] {}},
      {"a folder", [] { std::filesystem::create_directories("data/tolvemi.nmc"); }},
      {"a FIFO without a writer", [] { ASSERT_EQ(mkfifo("data/tolvemi.nmc", 0600), 0); }},
      {"a link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "data/tolvemi.nmc"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    std::filesystem::remove_all("data");
    std::filesystem::create_directories("data");
    c.Make();
    EXPECT_EQ(ReadList().Size(), 0u);
  }
}

TEST_F(CandidateList, TablesAreAppendedTo) {
  WriteFile("data/tolvemi.nmc", "Alpha\tFF0000\ti.jpg\n");
  Tables tables;
  tables.Names = {"kept"};
  tables.Colors = {7};
  tables.Icons.push_back(nullptr);
  ReadCandidateList("data\\tolvemi.nmc", "icon\\", tables.Names, tables.Colors, tables.Icons);
  EXPECT_EQ(Describe(tables), "[kept 000007][Alpha 0000FF icon]");
}

// Lines naming one file share its bitmap, however the name is spelt; two
// files of the same content are two bitmaps.
TEST_F(CandidateList, LinesNamingOneIconFileShareItsBitmap) {
  WriteFile("icon/copy.jpg", MakeJpeg(IconWidth, IconHeight, 0xFF0000));
  const Tables tables = Read(
      "One\tFF0000\ti.jpg\nTwo\t00FF00\ti.jpg\nUpper\tFF0000\tI.JPG\nSpace\tFF0000\ti.jpg \n"
      "Copy\tFF0000\tcopy.jpg\nNone\tFF0000\n");
  ASSERT_EQ(tables.Size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) ASSERT_TRUE(tables.HasIcon(i)) << i;
  EXPECT_EQ(tables.Icons[1], tables.Icons[0]);
  EXPECT_EQ(tables.Icons[2], tables.Icons[0]);
  EXPECT_EQ(tables.Icons[3], tables.Icons[0]);
  EXPECT_NE(tables.Icons[4], tables.Icons[0]);
  EXPECT_EQ(tables.Icons[0].use_count(), 4);
  EXPECT_EQ(tables.Icons[4]->Width(), IconWidth);
}

// Icons are taken in list order while their pixels fit; one that would pass
// the limit is left out, a smaller one after it still fits, and a file
// already loaded costs nothing more.
TEST_F(CandidateList, IconPixelsHaveALimit) {
  WriteFile("icon/b.jpg", MakeJpeg(8, 6, 0x00FF00));
  WriteFile("icon/c.jpg", MakeJpeg(8, 6, 0x0000FF));
  WriteFile("icon/d.jpg", MakeJpeg(2, 2, 0xFFFFFF));
  WriteFile("icon/e.jpg", MakeJpeg(1, 1, 0xFFFFFF));
  WriteFile("data/tolvemi.nmc",
            "A\tFF0000\ti.jpg\n"   // 48 pixels of 100
            "B\tFF0000\tb.jpg\n"   // 96
            "A2\tFF0000\ti.jpg\n"  // shared: still 96
            "C\tFF0000\tc.jpg\n"   // 144 would pass the limit: left out
            "D\tFF0000\td.jpg\n"   // 100: fits
            "C2\tFF0000\tc.jpg\n"  // left out again
            "E\tFF0000\te.jpg\n"   // 101: left out
            "None\tFF0000\n");
  Tables tables;
  CandidateListReport report;
  CandidateListLimits limits;
  limits.IconPixels = 100;
  ReadCandidateList("data\\tolvemi.nmc", "icon\\", tables.Names, tables.Colors, tables.Icons, &report, limits);
  EXPECT_EQ(
      Describe(tables),
      "[A 0000FF icon][B 0000FF icon][A2 0000FF icon][C 0000FF][D 0000FF icon][C2 0000FF][E 0000FF][None 0000FF]");
  EXPECT_EQ(report.IconsLeftOut, 3u);
  EXPECT_FALSE(report.TooLarge);
  ASSERT_TRUE(tables.HasIcon(4));
  EXPECT_EQ(tables.Icons[4]->Width(), 2);  // at its own size
}

TEST_F(CandidateList, TheListStopsAtItsLineAndByteLimits) {
  const std::string candidate = "Alpha\tFF0000\n";  // 13 bytes
  auto lines = [&](int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += candidate;
    return text;
  };
  struct Case {
    const char* What;
    std::string List;
    bool TooLarge;
    std::size_t Names;
  };
  // 4 lines allowed, so 4096 bytes.
  const std::vector<Case> cases = {
      {"as many lines as allowed", lines(4), false, 4},
      {"one line more", lines(5), true, 4},
      {"short lines after the last one allowed", lines(4) + "\n\nshort\n", false, 4},
      {"the allowed lines, then more bytes than allowed", lines(4) + std::string(4100, '\n'), true, 4},
      {"the bytes run out before the lines", std::string(4090, '\n') + lines(2), true, 0},
  };
  CandidateListLimits limits;
  limits.Lines = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile("data/tolvemi.nmc", c.List);
    Tables tables;
    CandidateListReport report;
    ReadCandidateList("data\\tolvemi.nmc", "icon\\", tables.Names, tables.Colors, tables.Icons, &report, limits);
    EXPECT_EQ(report.TooLarge, c.TooLarge);
    EXPECT_EQ(report.LineLimit, 4u);
    EXPECT_EQ(tables.Size(), c.Names);
  }
  // A regular file of 1 GB of zero bytes (sparse): every 1023 of them are a
  // candidate line, and the read stops after the lines allowed.
  WriteFile("data/tolvemi.nmc", "");
  std::filesystem::resize_file("data/tolvemi.nmc", std::uintmax_t{1} << 30);
  limits.Lines = 100;
  Tables tables;
  CandidateListReport report;
  const auto start = std::chrono::steady_clock::now();
  ReadCandidateList("data\\tolvemi.nmc", "icon\\", tables.Names, tables.Colors, tables.Icons, &report, limits);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(report.TooLarge);
  EXPECT_EQ(tables.Size(), 100u);
}

// Names that stay inside icon/ load, subfolders included; names that are
// absolute or climb out give no icon, though the file they name is a JPEG.
TEST_F(CandidateList, IconNamesMustStayInsideTheIconFolder) {
  WriteFile("outside.jpg", MakeJpeg(IconWidth, IconHeight, 0xFF0000));
  WriteFile("icon/sub/deep.jpg", MakeJpeg(3, 5, 0xFF0000));
  const std::string absolute = std::filesystem::absolute("outside.jpg").string();
  struct Case {
    std::string Name;
    bool Icon;
  };
  const std::vector<Case> cases = {
      {"sub\\deep.jpg", true},   {"sub/deep.jpg", true},
      {"SUB\\Deep.JPG", true},   {"sub\\..\\i.jpg", true},
      {".\\i.jpg", true},        {"..\\outside.jpg", false},
      {"../outside.jpg", false}, {"sub\\..\\..\\outside.jpg", false},
      {absolute, false},
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.Name);
      const Tables tables = Read("Case\tFF0000\t" + c.Name + "\n");
      ASSERT_EQ(tables.Size(), 1u);
      EXPECT_EQ(tables.HasIcon(0), c.Icon);
    }();
}

// Links inside icon/ are followed only while they lead to what lies inside
// it: the resolved path must stay in the resolved folder.
TEST_F(CandidateList, LinksOutOfTheIconFolderAreRefused) {
  if (!testing_support::HasSymbolicLinks) GTEST_SKIP() << testing_support::NoSymbolicLinks;
  WriteFile("elsewhere/x.jpg", MakeJpeg(IconWidth, IconHeight, 0xFF0000));
  WriteFile("icon/real/y.jpg", MakeJpeg(3, 5, 0xFF0000));
  namespace fs = std::filesystem;
  fs::create_symlink(fs::absolute("elsewhere/x.jpg"), "icon/abs.jpg");
  fs::create_symlink("../elsewhere/x.jpg", "icon/rel.jpg");
  fs::create_symlink("/", "icon/root");
  fs::create_symlink("..", "icon/up");
  fs::create_symlink("i.jpg", "icon/alias.jpg");
  fs::create_symlink("real", "icon/linked");
  fs::create_symlink("gone.jpg", "icon/dangling.jpg");
  struct Case {
    std::string Name;
    TIconOutcome Outcome;
  };
  const std::vector<Case> cases = {
      {"abs.jpg", TIconOutcome::Outside},
      {"rel.jpg", TIconOutcome::Outside},
      {"root\\etc\\hostname", TIconOutcome::Outside},
      {"up\\elsewhere\\x.jpg", TIconOutcome::Outside},
      {"ABS.JPG", TIconOutcome::Outside},
      {"alias.jpg", TIconOutcome::Loaded},
      {"linked\\y.jpg", TIconOutcome::Loaded},
      {"dangling.jpg", TIconOutcome::Missing},
      {"up", TIconOutcome::Outside},
      {"real", TIconOutcome::Folder},
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.Name);
      WriteFile("data/tolvemi.nmc", "Case\tFF0000\t" + c.Name + "\n");
      Tables tables;
      CandidateListReport report;
      ReadCandidateList("data\\tolvemi.nmc", "icon\\", tables.Names, tables.Colors, tables.Icons, &report);
      ASSERT_EQ(tables.Size(), 1u);
      ASSERT_EQ(report.Icons.size(), 1u);
      EXPECT_EQ(report.Icons[0].Outcome, c.Outcome);
      EXPECT_EQ(tables.HasIcon(0), c.Outcome == TIconOutcome::Loaded);
    }();
}

// Each line's icon is reported as the read found it, the failures with the
// layer's message, so that a tool can say why without loading it again.
TEST_F(CandidateList, EachLinesIconIsReported) {
  WriteFile("icon/p.png", "\x89PNG\r\n\x1a\n");
  std::filesystem::create_directories("icon/dir");
  WriteFile("data/tolvemi.nmc",
            "Loaded\tFF0000\ti.jpg\n"
            "NoIcon\tFF0000\n"
            "Gone\tFF0000\tgone.jpg\n"
            "Dir\tFF0000\tdir\n"
            "Png\tFF0000\tp.png\n"
            "Shared\tFF0000\tI.JPG\n");
  Tables tables;
  CandidateListReport report;
  ReadCandidateList("data\\tolvemi.nmc", "icon\\", tables.Names, tables.Colors, tables.Icons, &report);
  ASSERT_EQ(report.Icons.size(), 6u);
  const TIconOutcome expected[] = {TIconOutcome::Loaded, TIconOutcome::None,    TIconOutcome::Missing,
                                   TIconOutcome::Folder, TIconOutcome::NotJpeg, TIconOutcome::Loaded};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(report.Icons[i].Outcome, expected[i]) << i;
  EXPECT_EQ(report.Icons[0].Width, IconWidth);
  EXPECT_EQ(report.Icons[0].Height, IconHeight);
  EXPECT_EQ(report.Icons[0].Native, "icon/i.jpg");
  EXPECT_EQ(report.Icons[2].Native, "icon/gone.jpg");
  EXPECT_FALSE(report.Icons[4].Message.empty());
  EXPECT_EQ(tables.Icons[5], tables.Icons[0]);
}

// The decoding work of all icons together is bounded, in pixels times
// scans: icons past it are left out and counted, a file already decoded
// costs nothing more, and what was spent on an icon that failed counts too.
TEST_F(CandidateList, IconDecodingWorkHasALimit) {
  WriteFile("icon/a.jpg", MakeJpeg(10, 10, 0xFF0000));                         // 1 scan: 100
  WriteFile("icon/b.jpg", MakeJpeg(10, 10, 0x00FF00));                         // 100
  WriteFile("icon/p.jpg", MakeJpeg(10, 10, 0x0000FF, JpegKind::Progressive));  // several scans
  WriteFile("icon/c.jpg", MakeJpeg(5, 5, 0x0000FF));                           // 25
  WriteFile("data/tolvemi.nmc",
            "A\tFF0000\ta.jpg\n"
            "A2\tFF0000\ta.jpg\n"
            "B\tFF0000\tb.jpg\n"
            "P\tFF0000\tp.jpg\n"
            "C\tFF0000\tc.jpg\n");
  struct Case {
    std::uint64_t Work;
    const char* Described;
    std::size_t OverWork;
  };
  const std::vector<Case> cases = {
      {1u << 20, "[A 0000FF icon][A2 0000FF icon][B 0000FF icon][P 0000FF icon][C 0000FF icon]", 0},
      {250, "[A 0000FF icon][A2 0000FF icon][B 0000FF icon][P 0000FF][C 0000FF]", 2},
      {150, "[A 0000FF icon][A2 0000FF icon][B 0000FF][P 0000FF][C 0000FF]", 3},
      {50, "[A 0000FF][A2 0000FF][B 0000FF][P 0000FF][C 0000FF]", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Work);
    Tables tables;
    CandidateListReport report;
    CandidateListLimits limits;
    limits.IconWork = c.Work;
    ReadCandidateList("data\\tolvemi.nmc", "icon\\", tables.Names, tables.Colors, tables.Icons, &report, limits);
    EXPECT_EQ(Describe(tables), c.Described);
    EXPECT_EQ(report.IconsOverWork, c.OverWork);
    EXPECT_EQ(report.IconWorkLimit, c.Work);
    EXPECT_EQ(report.IconsLeftOut, 0u);
  }
}

// Special files named as icons are never opened for reading: a FIFO would
// block, a device could deliver for ever.
TEST_F(CandidateList, SpecialFilesAsIconsGiveNull) {
  if (!testing_support::HasFifosAndDevices) GTEST_SKIP() << testing_support::NoFifosOrDevices;
  ASSERT_EQ(mkfifo("icon/fifo.jpg", 0600), 0);
  std::filesystem::create_symlink("/dev/zero", "icon/zero.jpg");
  std::filesystem::create_directories("icon/folder.jpg");
  const Tables tables = Read(
      "Fifo\tFF0000\tfifo.jpg\nZero\tFF0000\tzero.jpg\nFolder\tFF0000\tfolder.jpg\n"
      "Next\t00FF00\ti.jpg\n");
  EXPECT_EQ(Describe(tables), "[Fifo 0000FF][Zero 0000FF][Folder 0000FF][Next 00FF00 icon]");
}

TEST_F(CandidateList, IconDecodesToItsPixels) {
  WriteFile("icon/green.jpg", MakeJpeg(4, 3, 0x00FF00));
  const Tables tables = Read("Green\t00FF00\tgreen.jpg\n");
  ASSERT_TRUE(tables.HasIcon(0));
  TBitmap& icon = *tables.Icons[0];
  ASSERT_EQ(icon.Width(), 4);
  ASSERT_EQ(icon.Height(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) {
      const TColor pixel = icon.Canvas()->Pixel(x, y);
      // Quality 95 keeps a flat colour within a few steps.
      EXPECT_LT(pixel & 0xFF, 16u) << x << "," << y;
      EXPECT_GT((pixel >> 8) & 0xFF, 239u) << x << "," << y;
      EXPECT_LT((pixel >> 16) & 0xFF, 16u) << x << "," << y;
    }
}

// The icon file of each case stands at icon/<name>; the next line names a
// good icon and must load whatever happened before it.
TEST_F(CandidateList, IconFilesLoadByContentAndFailuresGiveNull) {
  const std::string baseline = MakeJpeg(64, 48, 0x3366CC);
  struct Case {
    const char* What;
    const char* Name;
    std::string Content;  // not written when Missing
    bool Missing;
    bool Loads;
    int Width, Height;
  };
  const std::vector<Case> cases = {
      {"baseline", "b.jpg", baseline, false, true, 64, 48},
      {"progressive", "p.jpg", MakeJpeg(9, 7, 0x808080, JpegKind::Progressive), false, true, 9, 7},
      {"greyscale", "g.jpg", MakeJpeg(5, 4, 0x808080, JpegKind::Greyscale), false, true, 5, 4},
      {"a JPEG named .png", "jpeg.png", MakeJpeg(3, 2, 0xFFFFFF), false, true, 3, 2},
      {"a JPEG without extension", "jpeg", MakeJpeg(2, 3, 0xFFFFFF), false, true, 2, 3},
      {"missing", "missing.jpg", "", true, false, 0, 0},
      {"empty", "empty.jpg", "", false, false, 0, 0},
      {"PNG content named .jpg", "png.jpg", testing_support::PngHeader, false, false, 0, 0},
      {"BMP content named .jpg", "bmp.jpg", testing_support::BmpHeader, false, false, 0, 0},
      {"text named .jpg", "text.jpg", "not a picture at all\n", false, false, 0, 0},
      {"only the JPEG start marker", "soi.jpg", "\xFF\xD8", false, false, 0, 0},
      {"cut after the headers", "cut1.jpg", baseline.substr(0, baseline.find("\xFF\xDA") + 20), false, false, 0, 0},
      {"cut in the scan data", "cut2.jpg", baseline.substr(0, baseline.size() - 30), false, false, 0, 0},
      {"without its end marker, the scan complete", "cut3.jpg", baseline.substr(0, baseline.size() - 2), false, true,
       64, 48},
      {"corrupt scan data", "bad.jpg", testing_support::WithCorruptScan(baseline), false, false, 0, 0},
      {"a header claiming 60000 x 60000", "huge.jpg", testing_support::WithDeclaredSize(baseline, 60000, 60000), false,
       false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    if (!c.Missing) WriteFile(std::string("icon/") + c.Name, c.Content);
    const auto start = std::chrono::steady_clock::now();
    const Tables tables = Read(std::string("Case\tFF0000\t") + c.Name + "\nNext\t00FF00\t" + IconName + "\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    if (tables.Size() != 2u) {
      ADD_FAILURE() << tables.Size() << " candidates";
      continue;
    }
    EXPECT_EQ(tables.HasIcon(0), c.Loads);
    if (c.Loads && tables.HasIcon(0)) {
      EXPECT_EQ(tables.Icons[0]->Width(), c.Width);
      EXPECT_EQ(tables.Icons[0]->Height(), c.Height);
    }
    EXPECT_TRUE(tables.HasIcon(1) && tables.Icons[1]->Width() == IconWidth);
  }
}

TEST_F(CandidateList, ShiftJisIconNameOpensItsFileThroughTheIconFolder) {
  // 表 is 95 5C: its trail byte must not become a folder separator.
  const Tables tables = Read(std::string("Sjis\tFF0000\t") + SjisIconName + "\n");
  ASSERT_EQ(tables.Size(), 1u);
  ASSERT_TRUE(tables.HasIcon(0));
  EXPECT_EQ(tables.Icons[0]->Width(), IconWidth);
}

}  // namespace
