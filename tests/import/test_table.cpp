// tolvemi-import with one table, as other tools keep a race: wide or long,
// years, dates and offsets, separators, decimals and blanks, --top and
// --replace; the folder read back with the program's own readers, and bad
// input refused with its file, line and column.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "data/CandidateList.h"
#include "data/VoteData.h"
#include "platform/Graphics.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TestSupport.h"
#include "tools/import/Names.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Sjis;
using testing_support::TempCurrentDir;
using testing_support::WriteFile;
using Result = testing_support::ProgramRun;

Result Import(std::vector<std::string> args) {
  args.insert(args.begin(), TOLVEMI_IMPORT);
  return testing_support::FinishProgram(testing_support::StartProgram(args, "errors.txt", {"TZ=Asia/Tokyo"}),
                                        "errors.txt");
}

// Unix time of a UTC moment, and of one in Japan (UTC+9 all year).
std::int32_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  // Starts from all zeros, so the fields not set below, tm_isdst among them, hold no garbage.
  std::tm tm{};
  // tm counts years from 1900 and months from 0: January 1950 is tm_year 50, tm_mon 0.
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  // timegm takes the fields as UTC. mktime would take them in the test process's own zone, which
  // need not be the one given to the importer. The cast holds for moments from 1901-12-13 20:45:52
  // to 2038-01-19 03:14:07 UTC.
  return static_cast<std::int32_t>(timegm(&tm));
}
// Midnight in Japan is 15:00 UTC of the day before: Jst(1950, 1, 1) is Utc(1950, 1, 1) - 32400 =
// -631184400. The hour passed on stays in 0 to 23 because the offset is taken from the finished
// seconds.
std::int32_t Jst(int y, int mo, int d, int h = 0, int mi = 0) { return Utc(y, mo, d, h, mi) - 9 * 3600; }

// One candidate's record within a frame. The braces in the expected tables and in ReadFrames fill
// it by position, so the order of the fields must stay number, total, first, second.
struct Entry {
  int Candidate, Total, First, Second;
  // The == between two vectors of entries in the tests rests on this. It compares them position by
  // position, so the order of the records within a frame is tested too.
  bool operator==(const Entry& o) const {
    return Candidate == o.Candidate && Total == o.Total && First == o.First && Second == o.Second;
  }
};
// All records of one moment. It has no operator== of its own; the tests compare Time and Entries
// apart.
struct Frame {
  std::int32_t Time;
  std::vector<Entry> Entries;
};

// Text for failure messages, one line a frame, each record as number=total/first/second. The frame
// {Jst(2000, 1, 1), {{0, 5, 1, 0}, {1, 3, 0, 0}}} gives "946652400: 0=5/1/0 1=3/0/0".
std::string Describe(const std::vector<Frame>& frames) {
  std::string text;
  for (const Frame& f : frames) {
    text += std::to_string(f.Time) + ":";
    for (const Entry& e : f.Entries)
      text += " " + std::to_string(e.Candidate) + "=" + std::to_string(e.Total) + "/" + std::to_string(e.First) + "/" +
              std::to_string(e.Second);
    text += "\n";
  }
  return text;
}

// The folder as the program loads it.
std::vector<Frame> ReadFrames(const std::string& folder) {
  MinDatas frames;
  // The reader wants a place for the maxima; no test looks at them.
  MaxValueArray maxima{};
  std::vector<Frame> out;
  // A file that can't be read gives an empty list, not a failure here. It shows up in the callers,
  // which all expect at least one frame.
  if (!ReadVoteFile(AnsiString(folder + "\\data\\tolvemi.chd"), frames, maxima)) return out;
  for (const MinData& f : frames) {
    Frame frame{f.Time, {}};
    // Values holds total, first and second in this order, whatever order the table's columns had.
    for (const VoteData& v : f.Votes) frame.Entries.push_back({v.Candidate, v.Values[0], v.Values[1], v.Values[2]});
    out.push_back(frame);
  }
  return out;
}

// The candidate list as the program's reader gives it: the place of a name is the number its
// records carry in Entry::Candidate, and colours, if asked for, follow the same order. Names come
// back in CP932, so expected ones beyond ASCII go through Sjis(). Icons are read and dropped.
StringArray ReadNames(const std::string& folder, UIntArray* colours = nullptr) {
  StringArray names;
  UIntArray colors;
  ImageArray icons;
  ReadCandidateList(AnsiString(folder + "\\data\\tolvemi.nmc"), AnsiString(folder + "\\icon\\"), names, colors, icons);
  if (colours) *colours = colors;
  return names;
}

// A table the importer must accept, with exit status 0, and what must be read back from the folder
// it writes.
struct Good {
  const char* What;
  std::string Table;
  std::vector<std::string> Options;
  // In order of time, even where the table's rows are not; within a frame, in the order the
  // records are stored.
  std::vector<Frame> Frames;
  // In the order of the candidate numbers, so Names[i] belongs to the entries with Candidate i.
  StringArray Names;
  std::string Note;  // a part of standard error, empty for none at all
};

TEST(ImportTable, SmallTablesBecomeTheFramesTheReadersLoad) {
  // Shared by the first two cases, which differ by --fill alone. Japan has no value in 1955: the
  // first case expects no record for it there, the second repeats the 5 of 1950. The quoted 1,200
  // has a comma as thousands separator, and the blank line before 1960 must make no frame.
  const std::string years = "year,France,Japan,Chile\n1950,\"1,200\",5,\n1955,1300,,80\n\n1960,,7,90\n";
  const StringArray fjc = {"France", "Japan", "Chile"};
  // Some expected numbers, worked out. Offsets: 02:30:15.250-0130 is 04:00:15 UTC with the
  // fraction dropped, and 05:30+05 is 00:30 UTC, so the fourth row becomes the second frame.
  // Rounding: 1,000.25 times 10 is 10002.5, giving 10003, and -0.05 times 10 is -0.5, giving -1.
  // Long tables number candidates by first appearance: Beta comes first in the file and is 0, yet
  // the frame of 2012-01-01 lists Alpha (1) first, as its rows do.
  const std::vector<Good> cases = {
      {"wide, years, separators and empty cells",
       years,
       {},
       {{Jst(1950, 1, 1), {{0, 1200, 0, 0}, {1, 5, 0, 0}}},
        {Jst(1955, 1, 1), {{0, 1300, 0, 0}, {2, 80, 0, 0}}},
        {Jst(1960, 1, 1), {{1, 7, 0, 0}, {2, 90, 0, 0}}}},
       fjc,
       ""},
      {"wide, empty cells filled with the last value",
       years,
       {"--fill", "previous"},
       {{Jst(1950, 1, 1), {{0, 1200, 0, 0}, {1, 5, 0, 0}}},
        {Jst(1955, 1, 1), {{0, 1300, 0, 0}, {1, 5, 0, 0}, {2, 80, 0, 0}}},
        {Jst(1960, 1, 1), {{0, 1300, 0, 0}, {1, 7, 0, 0}, {2, 90, 0, 0}}}},
       fjc,
       ""},
      {"wide, dates in an unnamed column, rows out of order",
       "when,A1,B2\n2012/01/03,3,30\n2012-01-01,1,10\n2012-1-2,2,20\n",
       {},
       {{Jst(2012, 1, 1), {{0, 1, 0, 0}, {1, 10, 0, 0}}},
        {Jst(2012, 1, 2), {{0, 2, 0, 0}, {1, 20, 0, 0}}},
        {Jst(2012, 1, 3), {{0, 3, 0, 0}, {1, 30, 0, 0}}}},
       {"A1", "B2"},
       ""},
      {"wide, months and a trailing empty column",
       "date,Ab,Cd,\n2020-11,1,2,\n2020-12,3,4,\n",
       {},
       {{Jst(2020, 11, 1), {{0, 1, 0, 0}, {1, 2, 0, 0}}}, {Jst(2020, 12, 1), {{0, 3, 0, 0}, {1, 4, 0, 0}}}},
       {"Ab", "Cd"},
       ""},
      {"wide, ISO 8601 with Z and offsets",
       "time,Ab\n2012-01-01T00:00:00Z,1\n2012-01-01T10:00:00+09:00,2\n2012-01-01 02:30:15.250-0130,3\n"
       "2012-01-01T05:30+05,4\n",
       {},
       {{Utc(2012, 1, 1), {{0, 1, 0, 0}}},
        {Utc(2012, 1, 1, 0, 30), {{0, 4, 0, 0}}},
        {Utc(2012, 1, 1, 1), {{0, 2, 0, 0}}},
        {Utc(2012, 1, 1, 4, 0, 15), {{0, 3, 0, 0}}}},
       {"Ab"},
       ""},
      {"wide, local times, Japanese time column",
       "日時,東京,大阪\n2004-04-18 21:05,10,8\n2004-04-18T21:06:30,12,9\n",
       {},
       {{Jst(2004, 4, 18, 21, 5), {{0, 10, 0, 0}, {1, 8, 0, 0}}},
        {Jst(2004, 4, 18, 21, 6) + 30, {{0, 12, 0, 0}, {1, 9, 0, 0}}}},
       {Sjis("東京"), Sjis("大阪")},
       ""},
      {"wide, Unix seconds of five digits and more, negative too",
       "time,Ab\n-100000,1\n86400,2\n1082289600,3\n",
       {},
       {{-100000, {{0, 1, 0, 0}}}, {86400, {{0, 2, 0, 0}}}, {1082289600, {{0, 3, 0, 0}}}},
       {"Ab"},
       ""},
      {"wide, --unix-time takes short numbers as seconds",
       "time,Ab\n1955,1\n1956,2\n",
       {"--unix-time"},
       {{1955, {{0, 1, 0, 0}}}, {1956, {{0, 2, 0, 0}}}},
       {"Ab"},
       ""},
      {"wide, space and no-break space as thousands separators",
       "year,Ab,Cd\n2000,1 234,\"-1\xC2\xA0"
       "234\xC2\xA0"
       "567\"\n2001,\" 12 \",+7\n",
       {},
       {{Jst(2000, 1, 1), {{0, 1234, 0, 0}, {1, -1234567, 0, 0}}}, {Jst(2001, 1, 1), {{0, 12, 0, 0}, {1, 7, 0, 0}}}},
       {"Ab", "Cd"},
       ""},
      {"wide, decimals with --multiply, rounded halves away from zero",
       "year,Ab,Cd\n2000,2.5,0.05\n2001,\"1,000.25\",-0.05\n",
       {"--multiply", "10"},
       {{Jst(2000, 1, 1), {{0, 25, 0, 0}, {1, 1, 0, 0}}}, {Jst(2001, 1, 1), {{0, 10003, 0, 0}, {1, -1, 0, 0}}}},
       {"Ab", "Cd"},
       ""},
      {"wide, world population with --divide",
       "year,World,Asia\n2020,\"7,840,952,880\",\"4,663,086,535\"\n",
       {"--divide", "1000"},
       {{Jst(2020, 1, 1), {{0, 7840953, 0, 0}, {1, 4663087, 0, 0}}}},
       {"World", "Asia"},
       ""},
      {"wide, --top keeps the largest in table order and names the rest",
       "year,Ab,Cd,Ef,Gh\n2000,5,9,1,\n2001,6,2,3,\n",
       {"--top", "2"},
       {{Jst(2000, 1, 1), {{0, 5, 0, 0}, {1, 9, 0, 0}}}, {Jst(2001, 1, 1), {{0, 6, 0, 0}, {1, 2, 0, 0}}}},
       {"Ab", "Cd"},
       "--top 2 leaves out 1: \"Ef\" (largest 3)"},
      {"wide, a column without values is left out",
       "year,Ab,Cd,Ef\n2000,5,,1\n2001,6,,3\n",
       {},
       {{Jst(2000, 1, 1), {{0, 5, 0, 0}, {1, 1, 0, 0}}}, {Jst(2001, 1, 1), {{0, 6, 0, 0}, {1, 3, 0, 0}}}},
       {"Ab", "Ef"},
       "no values, left out: \"Cd\""},
      {"wide, --replace writes the nearest CP932 form",
       "year,Zoë,Ülker,Ørsted\n2000,1,2,3\n",
       {"--replace"},
       {{Jst(2000, 1, 1), {{0, 1, 0, 0}, {1, 2, 0, 0}, {2, 3, 0, 0}}}},
       {"Zoe", "Ulker", "Orsted"},
       "\"Ülker\" written as \"Ulker\""},
      {"long, dates and names, no first or second, out of order",
       "date,candidate,total\n2012-01-02,Beta,20\n2012-01-01,Alpha,1\n2012-01-02,Alpha,2\n2012-01-01,Beta,10\n",
       {},
       {{Jst(2012, 1, 1), {{1, 1, 0, 0}, {0, 10, 0, 0}}}, {Jst(2012, 1, 2), {{0, 20, 0, 0}, {1, 2, 0, 0}}}},
       {"Beta", "Alpha"},
       ""},
      {"long, all measures, columns in another order, names of digits",
       "candidate,second,first,total,time\n42,1,2,3,2000\n17,4,5,6,2000\n",
       {},
       {{Jst(2000, 1, 1), {{0, 3, 2, 1}, {1, 6, 5, 4}}}},
       {"42", "17"},
       ""},
      {"long, an empty total makes no record, empty measures are 0",
       "time,candidate,total,first\n2000,Ab,5,1\n2000,Cd,3,\n2001,Ab,,2\n2001,Cd,4,1\n",
       {},
       {{Jst(2000, 1, 1), {{0, 5, 1, 0}, {1, 3, 0, 0}}}, {Jst(2001, 1, 1), {{1, 4, 1, 0}}}},
       {"Ab", "Cd"},
       ""},
      {"long, --fill previous repeats the candidate's last value",
       "time,candidate,total,first\n2000,Ab,5,1\n2000,Cd,3,\n2001,Ab,,2\n2001,Cd,4,1\n",
       {"--fill", "previous"},
       {{Jst(2000, 1, 1), {{0, 5, 1, 0}, {1, 3, 0, 0}}}, {Jst(2001, 1, 1), {{0, 5, 2, 0}, {1, 4, 1, 0}}}},
       {"Ab", "Cd"},
       ""},
  };
  // One folder serves all cases; t.csv is written anew for each, and out is cleared.
  const TempCurrentDir dir;
  // The body is a lambda called at once, because a failed ASSERT returns from the function it
  // stands in. Here that ends one case and lets the loop go on to the next.
  for (const Good& c : cases)
    [&] {
      SCOPED_TRACE(c.What);
      // Clears the folder of the case before, so what is read back below can't be left over from
      // it.
      fs::remove_all("out");
      WriteFile("t.csv", c.Table);
      std::vector<std::string> args = {"t.csv", "out"};
      args.insert(args.end(), c.Options.begin(), c.Options.end());
      const Result result = Import(args);
      // Without a successful import there is no folder worth reading, so the case stops here and
      // shows the importer's own message.
      ASSERT_EQ(result.Status, 0) << result.Errors;
      // Standard error goes to a file here, not a terminal, so a run with nothing to report must
      // leave it fully empty, without a progress bar or summary.
      if (c.Note.empty())
        EXPECT_EQ(result.Errors, "");
      else
        EXPECT_NE(result.Errors.find(c.Note), std::string::npos) << result.Errors;
      const std::vector<Frame> frames = ReadFrames("out");
      // The sizes are compared first, and the loop stops at the first difference, so c.Frames[f]
      // stays within its vector.
      bool same = frames.size() == c.Frames.size();
      for (std::size_t f = 0; same && f < frames.size(); ++f)
        same = frames[f].Time == c.Frames[f].Time && frames[f].Entries == c.Frames[f].Entries;
      EXPECT_TRUE(same) << "read:\n" << Describe(frames) << "expected:\n" << Describe(c.Frames);
      EXPECT_EQ(ReadNames("out"), c.Names);
    }();
}

// Colours come from the palette by name alone, so a name keeps its colour
// whatever else the table holds; CANDIDATES.csv gives its own, and icons.
TEST(ImportTable, ColoursComeFromThePaletteByNameOrFromTheCandidatesFile) {
  const TempCurrentDir dir;
  // Alpha is number 0 in this table and 3 in the next, while the other names differ too: a colour
  // chosen by position would change between them.
  WriteFile("one.csv", "year,Alpha,Beta\n2000,1,2\n");
  WriteFile("two.csv", "year,Gamma,Beta,Delta,Alpha\n2000,1,2,3,4\n");
  ASSERT_EQ(Import({"one.csv", "a"}).Status, 0);
  ASSERT_EQ(Import({"two.csv", "b"}).Status, 0);
  UIntArray first, second;
  ReadNames("a", &first);
  ReadNames("b", &second);
  // Stops before the indexing below if either list came back short.
  ASSERT_EQ(first.size(), 2u);
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(first[0], second[3]);  // Alpha
  EXPECT_EQ(first[1], second[1]);  // Beta
  // Swaps the red and blue bytes, since a TColor is 0x00BBGGRR and the palette holds 0xRRGGBB:
  // 0x302010 becomes 0x102030.
  const auto rgb = [](TColor c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); };
  for (const TColor c : second)
    EXPECT_NE(std::find(NamePalette.begin(), NamePalette.end(), rgb(c)), NamePalette.end()) << std::hex << c;
  // Four names, at least two colours: the hash spreads them.
  EXPECT_GT(std::set<TColor>(second.begin(), second.end()).size(), 1u);

  fs::create_directories("pics");
  // Lists the names in another order than the table, leaves Alpha's colour empty and adds a name
  // the table lacks.
  WriteFile("pics/c.csv", "name,colour,icon\nBeta,#102030,\nAlpha,,\nNobody,FFFFFF,\n");
  ASSERT_EQ(Import({"one.csv", "c", "--candidates", "pics/c.csv"}).Status, 0);
  UIntArray given;
  // Numbers still follow the table's columns, not the candidates file, and Nobody becomes no
  // candidate.
  EXPECT_EQ(ReadNames("c", &given), (StringArray{"Alpha", "Beta"}));
  // Alpha's empty colour falls back to the one its name had in the first import; Beta takes its
  // own.
  EXPECT_EQ(given, (UIntArray{first[0], 0x302010}));  // 0x00BBGGRR
}

// 130 columns, more than the records can number: --top 128 keeps all but
// the two of the smallest values, in table order.
TEST(ImportTable, TopKeepsTheLargestOfMoreCandidatesThanTheRecordsNumber) {
  const TempCurrentDir dir;
  std::string header = "year", first = "2000", second = "2001";
  StringArray kept;
  // Candidate Ni has 1000 + i in the first row and nothing in the second. N7 and N70 have 1, then
  // 2, so their largest value, which the note must name, comes from the second row.
  for (int i = 0; i < 130; ++i) {
    const std::string name = "N" + std::to_string(i);
    header += "," + name;
    // N7 and N70 stay below every other candidate's largest value.
    const bool small = i == 7 || i == 70;
    first += "," + std::to_string(small ? 1 : 1000 + i);
    second += small ? ",2" : ",";
    if (!small) kept.push_back(AnsiString(name));
  }
  WriteFile("t.csv", header + "\n" + first + "\n" + second + "\n");
  const Result result = Import({"t.csv", "out", "--top", "128"});
  ASSERT_EQ(result.Status, 0) << result.Errors;
  EXPECT_NE(result.Errors.find("--top 128 leaves out 2: \"N7\" (largest 2), \"N70\" (largest 2)"), std::string::npos)
      << result.Errors;
  EXPECT_EQ(ReadNames("out"), kept);
  const std::vector<Frame> frames = ReadFrames("out");
  ASSERT_EQ(frames.size(), 1u);  // the second row holds only the two left out
  ASSERT_EQ(frames[0].Entries.size(), 128u);
  // Leaving out a column moves later candidates down: N8 to N69 by one, N71 to N129 by two. So the
  // last entry, number 127, is N129 with 1129.
  EXPECT_EQ(frames[0].Entries[7], (Entry{7, 1008, 0, 0}));  // N8, now number 7
  EXPECT_EQ(frames[0].Entries[127], (Entry{127, 1129, 0, 0}));
}

// A table the importer must refuse, with the place and the reason it must name.
struct Bad {
  const char* What;
  std::string Table;
  std::vector<std::string> Options;
  // Matched from the start of the message but not to its end, so a place may stop short of the
  // column's name.
  std::string Place;    // "file, line L, column C (name)"
  // Looked for anywhere in standard error; an empty one matches any text, which leaves the check
  // to Place.
  std::string Message;  // a part of what follows
};

TEST(ImportTable, BadInputIsRefusedWithItsFileLineAndColumn) {
  // A table of 130 candidates for the case without --top. Column 1 is the year, so N0 stands in
  // column 2 and N128, the first past number 127, in column 130, where the error must point.
  std::string wideHeader = "year";
  std::string wideRow = "2000";
  for (int i = 0; i < 130; ++i) {
    wideHeader += ",N" + std::to_string(i);
    wideRow += "," + std::to_string(i);
  }
  const std::vector<Bad> cases = {
      {"value not a number",
       "year,Ab,Cd\n2000,1,2\n2001,x1,2\n",
       {},
       "t.csv, line 3, column 2 (Ab)",
       "\"x1\" is not a number"},
      {"thousands in groups of two", "year,Ab\n2000,\"1,00\"\n", {}, "t.csv, line 2, column 2 (Ab)", "not a number"},
      {"decimal without --multiply",
       "year,Ab\n2000,2.25\n",
       {},
       "t.csv, line 2, column 2 (Ab)",
       "--multiply 100 keeps 2 decimals"},
      {"value above 32 bits",
       "year,World\n2020,\"7,840,952,880\"\n",
       {},
       "t.csv, line 2, column 2 (World)",
       "--divide 10 would fit it"},
      {"value above 32 bits after --multiply",
       "year,Ab\n2020,300000000\n",
       {"--multiply", "10"},
       "t.csv, line 2, column 2 (Ab)",
       "--divide 10 would fit it"},
      {"year before the first moment",
       "year,Ab\n1901,1\n",
       {},
       "t.csv, line 2, column 1 (year)",
       "\"1901\" lies outside the times a record can hold, 1901-12-14 05:45:52 to 2038-01-19 12:14:07 local time"},
      {"year after the last moment",
       "year,Ab\n2039,1\n",
       {},
       "t.csv, line 2, column 1 (year)",
       "1901-12-13 20:45:52 to 2038-01-19 03:14:07 UTC"},
      {"offset time after the last moment",
       "time,Ab\n2038-01-19T03:14:08Z,1\n",
       {},
       "t.csv, line 2, column 1 (time)",
       "lies outside"},
      {"offset out of range",
       "time,Ab\n2012-01-01T00:00+25:00,1\n",
       {},
       "t.csv, line 2, column 1 (time)",
       "is not a time"},
      {"no such day", "date,Ab\n2011-02-29,1\n", {}, "t.csv, line 2, column 1 (date)", "no such date"},
      {"empty time", "year,Ab\n2000,1\n,2\n", {}, "t.csv, line 3, column 1 (year)", "the time is empty"},
      {"first column neither named nor holding times",
       "country,Ab\nFrance,1\n",
       {},
       "t.csv, line 2, column 1",
       "a long table names its columns time,candidate,total"},
      {"a time twice",
       "year,Ab\n2000,1\n2001,2\n2000,3\n",
       {},
       "t.csv, line 4, column 1 (year)",
       "comes again, after line 2"},
      {"a candidate column twice",
       "year,Ab,Cd,Ab\n2000,1,2,3\n",
       {},
       "t.csv, line 1, column 4",
       "comes twice, in column 2"},
      {"a name with a line break", "year,Ab,\"C\nd\"\n2000,1,2\n", {}, "t.csv, line 1, column 3", "control character"},
      {"long, a name with a tab",
       "time,candidate,total\n2000,\"A\tb\",1\n",
       {},
       "t.csv, line 2, column 2 (candidate)",
       "control character"},
      {"a column without a name", "year,Ab,,Cd\n2000,1,2,3\n", {}, "t.csv, line 1, column 3", "no name"},
      {"more values than the header names",
       "year,Ab\n2000,1,2\n",
       {},
       "t.csv, line 2, column 3",
       "more fields than the header"},
      {"a name CP932 lacks",
       "year,Ab,Côte\n2000,1,2\n",
       {},
       "t.csv, line 1, column 3",
       "\"ô\" (U+00F4), which CP932 cannot hold exactly (--replace"},
      {"a name --replace has no form for",
       "year,Ab,A\xF0\x9F\x98\x80\n2000,1,2\n",
       {"--replace"},
       "t.csv, line 1, column 3",
       "U+1F600"},
      {"two names alike after --replace",
       "year,Zoë,Zoe\n2000,1,2\n",
       {"--replace"},
       "t.csv, line 1, column 3",
       "\"Zoe\" is written as \"Zoe\", as is \"Zoë\" (line 1, column 2)"},
      {"a one-byte name", "year,A,Bc\n2000,1,2\n", {}, "t.csv, line 1, column 2", "at least 2"},
      {"130 candidates without --top",
       wideHeader + "\n" + wideRow + "\n",
       {},
       "t.csv, line 1, column 130",
       "the table has 130 candidates, and the records number them 0 to 127: --top 128"},
      {"no rows", "year,Ab\n", {}, "t.csv: no rows", ""},
      {"no values", "year,Ab\n2000,\n", {}, "t.csv: no values", ""},
      {"long, a candidate twice at one time",
       "time,candidate,total\n2000,Ab,1\n2001,Ab,2\n2000,Ab,3\n",
       {},
       "t.csv, line 4, column 2 (candidate)",
       "already has a row at this time, on line 2"},
      {"long, empty candidate",
       "time,candidate,total\n2000,Ab,1\n2000,,3\n",
       {},
       "t.csv, line 3, column 2 (candidate)",
       "the candidate is empty"},
      {"long, no total column", "time,candidate,first\n2000,Ab,1\n", {}, "t.csv, line 1", "no column \"total\""},
      {"long, unknown column",
       "time,candidate,total,votes\n2000,Ab,1,2\n",
       {},
       "t.csv, line 1, column 4",
       "unknown column \"votes\""},
      {"long, value not a number",
       "time,candidate,total,second\n2000,Ab,1,two\n",
       {},
       "t.csv, line 2, column 4 (second)",
       "\"two\" is not a number"},
      {"candidates file with a bad colour",
       "year,Ab\n2000,1\n",
       {"--candidates", "c.csv"},
       "c.csv, line 2, column 2 (colour)",
       "not RRGGBB"},
      {"candidates file with a missing picture",
       "year,Ab\n2000,1\n",
       {"--candidates", "c2.csv"},
       "c2.csv, line 2, column 3 (icon)",
       "nothere.png"},
  };
  const TempCurrentDir dir;
  // For the last two cases: "red" is not six hex digits, and nothere.png is never made.
  WriteFile("c.csv", "name,colour,icon\nAb,red,\n");
  WriteFile("c2.csv", "name,colour,icon\nAb,,nothere.png\n");
  // The checks here are all EXPECT, which lets the loop go on after a failure, so no lambda is
  // needed.
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile("t.csv", c.Table);
    std::vector<std::string> args = {"t.csv", "out"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const Result result = Import(args);
    // 1 stands for refused input; wrong options end with 2, as the last test checks.
    EXPECT_EQ(result.Status, 1);
    // The program's name in front ties Place to the start of the message, so the same words
    // further on don't count.
    EXPECT_NE(result.Errors.find("tolvemi-import: " + c.Place), std::string::npos) << result.Errors;
    EXPECT_NE(result.Errors.find(c.Message), std::string::npos) << result.Errors;
    // A refused import must leave no output folder, which is also why none is cleared between
    // cases.
    EXPECT_FALSE(fs::exists("out"));
  }
}

// The two-file form reads times and numbers as a table does, and takes
// --replace for its candidates file.
TEST(ImportTable, TwoFilesTakeTheSameTimesNumbersAndReplace) {
  const TempCurrentDir dir;
  WriteFile("c.csv", "name,colour,icon\nZoë,FF0000,\nBeta,00FF00,\n");
  // The first two rows name one moment in two ways, 00:00 UTC and 09:00 at +09:00, and must share
  // a frame. The second and third give the candidate by number, 1 for Beta and 0 for Zoë, counted
  // in the order of c.csv. The 1955 row comes last but must be read back first.
  WriteFile("r.csv",
            "time,candidate,total,first,second\n2012-01-01T00:00:00Z,Zoë,\"1,234\",2.5,0\n"
            "2012-01-01T09:00+09:00,1,\"2 000\",1,0.04\n1955,0,7,0,0\n");
  // Without --replace the ë, which CP932 lacks, is refused, and the place named is in the
  // candidates file, not the records.
  const Result refused = Import({"r.csv", "c.csv", "out"});
  EXPECT_EQ(refused.Status, 1);
  EXPECT_NE(refused.Errors.find("c.csv, line 2, column 1 (name)"), std::string::npos) << refused.Errors;
  const Result result = Import({"r.csv", "c.csv", "out", "--replace", "--multiply", "10"});
  ASSERT_EQ(result.Status, 0) << result.Errors;
  EXPECT_NE(result.Errors.find("c.csv, line 2: \"Zoë\" written as \"Zoe\""), std::string::npos) << result.Errors;
  // --multiply 10 applies to all three measures: 1,234 gives 12340, 2.5 gives 25 and 0.04 gives
  // 0.4, rounded to 0.
  const std::vector<Frame> expected = {{Jst(1955, 1, 1), {{0, 70, 0, 0}}},
                                       {Utc(2012, 1, 1), {{0, 12340, 25, 0}, {1, 20000, 10, 0}}}};
  const std::vector<Frame> frames = ReadFrames("out");
  bool same = frames.size() == expected.size();
  for (std::size_t f = 0; same && f < frames.size(); ++f)
    same = frames[f].Time == expected[f].Time && frames[f].Entries == expected[f].Entries;
  EXPECT_TRUE(same) << "read:\n" << Describe(frames) << "expected:\n" << Describe(expected);
  EXPECT_EQ(ReadNames("out"), (StringArray{"Zoe", "Beta"}));
}

// Wrong options and option values must end with status 2 and a message that says what is allowed.
TEST(ImportTable, OptionsForOneTableAreRefusedWithTwoFiles) {
  const TempCurrentDir dir;
  struct Case {
    std::vector<std::string> Args;
    std::string Message;
  };
  // None of these CSV files is ever written, so the messages must come from the arguments alone,
  // before a missing file could be reported. 129 and 0 lie one step outside their ranges, and
  // --divide stands last with no word after it.
  const std::vector<Case> cases = {
      {{"r.csv", "c.csv", "out", "--top", "3"}, "go with one TABLE.csv"},
      {{"r.csv", "c.csv", "out", "--fill", "previous"}, "go with one TABLE.csv"},
      {{"t.csv", "out", "--fill", "next"}, "--fill takes one word: previous"},
      {{"t.csv", "out", "--top", "129"}, "from 1 to 128"},
      {{"t.csv", "out", "--multiply", "0"}, "from 1 to 1000000000"},
      {{"t.csv", "out", "--divide"}, "the option --divide needs a value"},
  };
  for (const Case& c : cases) {
    // Joins the arguments into one line, so a failure shows which command it belongs to.
    std::string line;
    for (const std::string& arg : c.Args) line += " " + arg;
    SCOPED_TRACE(line);
    const Result result = Import(c.Args);
    EXPECT_EQ(result.Status, 2);
    EXPECT_NE(result.Errors.find(c.Message), std::string::npos) << result.Errors;
  }
}

}  // namespace
