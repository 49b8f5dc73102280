// tolvemi-check run for real on small folders, each damaged in one way: the
// exit code, and the line that names the problem.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/records.h"

namespace {

using testing_support::Gzip;
using testing_support::MakeJpeg;
using testing_support::Sjis;
using testing_support::TempCurrentDir;
using testing_support::WriteFile;

// 2004-04-18 21:00 in Tokyo.
constexpr std::int32_t T = 1082289600;

// The part of a vote record that a test chooses; Records derives the other two stored values from
// Total. Candidate is a signed byte, so a row can also name -3, and 127 is the highest number it
// can hold.
struct Rec {
  std::int32_t Time;
  std::int8_t Candidate;
  std::int32_t Total;
};

// Stores the total, its half and its third, in integer division: a Total of 302 becomes 302, 151
// and 100. The result is the plain stream, 17 bytes a record, which the cuts and byte counts in
// the rows below rely on. Compression is a separate step, so a row can damage either form.
std::string Records(const std::vector<Rec>& records) {
  std::vector<VoteRecord> stored;
  for (const Rec& r : records) stored.push_back({r.Time, r.Candidate, {r.Total, r.Total / 2, r.Total / 3}});
  return testing_support::RecordStream(stored);
}

// Three frames a minute apart, candidates 0, 1 and 2 in each.
std::vector<Rec> GoodRecords() {
  // Each of the nine totals is different, from 100 for candidate 0 in the first frame to 302 for
  // candidate 2 in the last, so the largest values in the report come from one known record.
  std::vector<Rec> out;
  for (int f = 0; f < 3; ++f)
    for (std::int8_t c = 0; c < 3; ++c) out.push_back({T + 60 * f, c, 100 * (c + 1) + f});
  return out;
}

const std::string GoodList = Sjis("赤\tFF0000\ti.jpg\r\n青\t0000FF\r\n緑の党\t00FF00\ti.jpg\r\n");

// A folder in the current directory that the checker reads as "v".
struct Folder {
  // The defaults make a folder without problems. A test changes the members first and calls Write
  // afterwards, as nothing reaches the disk before that.
  std::string Chd = Gzip(Records(GoodRecords()));
  std::string Nmc = GoodList;
  // False leaves the path free, either because the missing file is what the row tests or because
  // Extra puts a folder or a FIFO there.
  bool WithChd = true;
  bool WithNmc = true;
  std::function<void()> Extra = [] {};

  void Write() const {
    // Made explicitly, so that Extra finds the folder whichever of the two files is switched off.
    std::filesystem::create_directories("v/data");
    if (WithChd) WriteFile("v/data/tolvemi.chd", Chd);
    if (WithNmc) WriteFile("v/data/tolvemi.nmc", Nmc);
    WriteFile("v/icon/i.jpg", MakeJpeg(8, 6, 0xFF0000));
    // Must come last: mkfifo and create_symlink do not make parent folders, so v/data and v/icon
    // have to exist by now.
    Extra();
  }
};

struct Result {
  // Stays -1 when the checker cannot be started. The tests expect 0, 1 or 2, so such a run fails
  // its comparison instead of passing by chance.
  int Code = -1;
  std::string Output;
};

// Runs the checker through the shell and collects stdout and stderr as one text. The arguments are
// not quoted, so "a b" arrives as two arguments and an empty string as none; the program's own
// path is quoted and may hold spaces.
Result RunCheck(const std::string& arguments) {
  Result result;
  // The times below are Tokyo's, whatever the test runner passes on.
  const std::string command = std::string("TZ=Asia/Tokyo '") + CHECK_PROGRAM + "' " + arguments + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.Output.append(buffer, n);
  // The output has been read to its end by now, so the checker cannot be stuck on a full pipe
  // while pclose waits for it. The status is a wait status: its exit code has a meaning only after
  // a normal exit, and anything else becomes -1.
  const int status = pclose(pipe);
  result.Code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

struct Case {
  const char* Label;
  // Gets a good Folder before it is written and changes what the row is about; files beyond the
  // two in data go through Extra.
  std::function<void(Folder&)> Damage;
  std::vector<std::string> Says;  // each must appear in the output
};

std::string Gzipped(const std::vector<Rec>& records) { return Gzip(Records(records)); }

// Rows for FindsTheProblem, which expects exit code 1 for each one. A label becomes part of a test
// name, so it must be unique and hold only letters, digits and underscores. Texts in Says may be
// fragments: where a number depends on zlib's buffering, the row gives the words before and after
// it instead.
const Case Cases[] = {
    {"no_vote_file", [](Folder& f) { f.WithChd = false; }, {"problem: data/tolvemi.chd: missing: the program ends"}},
    {"vote_file_is_a_folder",
     [](Folder& f) {
       f.WithChd = false;
       f.Extra = [] { std::filesystem::create_directories("v/data/tolvemi.chd"); };
     },
     {"problem: data/tolvemi.chd: cannot be opened"}},
    {"empty_vote_file", [](Folder& f) { f.Chd = ""; }, {"0 records in 0 frames", "holds no records"}},
    {"a_record_cut_in_two",
     [](Folder& f) { f.Chd = Records(GoodRecords()) + "12345"; },
     {"plain, 9 records in 3 frames", "ends 5 bytes into a record, after 9 whole records"}},
    {"gzip_cut_short",
     [](Folder& f) {
       // Stored, so that the cut falls after the fourth whole record.
       const std::string gz = Gzip(Records(GoodRecords()), 0);
       // The gzip header takes 10 bytes and the stored block's header 5, so the 86 bytes kept hold
       // 71 bytes of records: four whole ones of 17 bytes, 68 in all, and 3 bytes of the fifth.
       // Another compression level would move the cut to an unknown record.
       f.Chd = gz.substr(0, 10 + 5 + 4 * 17 + 3);
     },
     {"the gzip stream ends early, after 4 whole records", "ends 3 bytes into a record"}},
    {"gzip_bad_checksum",
     [](Folder& f) {
       // How many records come before the damage is zlib's buffering.
       std::string gz = Gzip(Records(GoodRecords()));
       // A gzip member ends in a 4-byte CRC and a 4-byte length, so the sixth byte from the end
       // belongs to the CRC. The records still inflate correctly and just the final check fails.
       // XOR with a nonzero value is sure to change the byte.
       gz[gz.size() - 6] = static_cast<char>(gz[gz.size() - 6] ^ 0x55);
       f.Chd = gz;
     },
     {"the gzip stream is damaged after ", " whole records: the program stops with an error box"}},
    {"records_appended_to_a_gzip_file",
     [](Folder& f) {
       // The two added records stay plain, 2 times 17 or 34 bytes, and are not counted: the report
       // still says 9 records in 3 frames.
       f.Chd = Gzip(Records(GoodRecords())) + Records({{T + 180, 0, 1}, {T + 180, 1, 2}});
     },
     {"problem: data/tolvemi.chd: 34 bytes follow the last gzip member without starting a new one",
      "gzip-compressed, 9 records in 3 frames"}},
    {"time_goes_back",
     [](Folder& f) {
       // The good records end at T + 120, so the tenth, at T, goes back from 21:02 to 21:00. The
       // next one moves forward to T + 60 and the last goes back again: two steps back, of which
       // the output spells out the first.
       std::vector<Rec> records = GoodRecords();
       records.push_back({T, 0, 1});
       records.push_back({T + 60, 0, 1});
       records.push_back({T, 0, 1});
       f.Chd = Gzipped(records);
     },
     {"record 10 goes back in time, to 2004-04-18 21:00:00 after 2004-04-18 21:02:00", "time goes back 2 times"}},
    {"no_candidate_list", [](Folder& f) { f.WithNmc = false; }, {"problem: data/tolvemi.nmc: missing"}},
    {"candidate_list_is_a_fifo",
     [](Folder& f) {
       f.WithNmc = false;
       // Opening a FIFO for reading waits for a writer, and none comes here. A checker that opened
       // it before looking at the file type would hang the test.
       f.Extra = [] { ASSERT_EQ(mkfifo("v/data/tolvemi.nmc", 0600), 0); };
     },
     {"problem: data/tolvemi.nmc: cannot be opened (no regular file, or not readable): the bars have no names"}},
    {"candidate_list_is_a_folder",
     [](Folder& f) {
       f.WithNmc = false;
       f.Extra = [] { std::filesystem::create_directories("v/data/tolvemi.nmc"); };
     },
     {"problem: data/tolvemi.nmc: cannot be opened"}},
    {"empty_candidate_list", [](Folder& f) { f.Nmc = "\n\n"; }, {"0 candidates", "holds no candidate lines"}},
    {"short_line_shifts_the_numbers",
     [](Folder& f) { f.Nmc = Sjis("赤\tFF0000\ti.jpg\nA\tFF0000\n青\t0000FF\n緑の党\t00FF00\n"); },
     {"data/tolvemi.nmc line 2: \"A<TAB>FF0000\" is ignored: 9 bytes, and a candidate line needs 10; the later "
      "lines take the numbers from 1 on",
      "candidate 1, line 3: \"青\""}},
    {"line_without_tab",
     [](Folder& f) { f.Nmc = Sjis("赤\tFF0000\nno tab on this line\n緑の党\t00FF00\n"); },
     {"data/tolvemi.nmc line 2: no TAB: the whole line is the name"}},
    {"list_saved_as_utf8",
     [](Folder& f) { f.Nmc = "Ab\tFF0000\n赤い党\t0000FF\n緑の党\t00FF00\n"; },
     {"data/tolvemi.nmc line 2: the list is UTF-8, but the program reads CP932"}},
    {"colour_with_hash_loses_the_icon",
     [](Folder& f) { f.Nmc = Sjis("赤\t#FF0000\ti.jpg\n青\t0000FF\n緑\t00FF00\n"); },
     {"line 1: the colour \"#FF0000\" is not six hex digits RRGGBB: the bar is drawn in 000000",
      "line 1: the icon after the colour is not loaded"}},
    {"colour_too_short",
     [](Folder& f) { f.Nmc = Sjis("赤\tFF0000\n青さん\tFF00\n緑\t00FF00\n"); },
     {"line 2: the colour \"FF00\" is not six hex digits RRGGBB: the bar is drawn in 00FF00"}},
    {"icon_missing",
     [](Folder& f) { f.Nmc = Sjis("赤\tFF0000\tgone.jpg\n青\t0000FF\n緑\t00FF00\n"); },
     {"line 1: the icon \"gone.jpg\" is missing: there is no icon/gone.jpg"}},
    {"icon_not_jpeg",
     [](Folder& f) {
       f.Nmc = Sjis("赤\tFF0000\tp.png\n青\t0000FF\n緑\t00FF00\n");
       // The file exists, so the checker gets past the test for a missing icon and has to judge
       // the content.
       f.Extra = [] { WriteFile("v/icon/p.png", testing_support::PngHeader); };
     },
     {"line 1: the icon \"p.png\" is not a readable JPEG file ("}},
    {"icon_undecodable",
     [](Folder& f) {
       f.Nmc = Sjis("赤\tFF0000\tbad.jpg\n青\t0000FF\n緑\t00FF00\n");
       // The headers stay valid and only the compressed picture data is spoilt, which gives a
       // different message from a file that is no JPEG at all.
       f.Extra = [] { WriteFile("v/icon/bad.jpg", testing_support::WithCorruptScan(MakeJpeg(64, 64, 0x00FF00))); };
     },
     {"line 1: the icon \"bad.jpg\" is a JPEG that does not decode ("}},
    {"icon_is_a_folder",
     [](Folder& f) {
       f.Nmc = Sjis("赤\tFF0000\tdir\n青\t0000FF\n緑\t00FF00\n");
       f.Extra = [] { std::filesystem::create_directories("v/icon/dir"); };
     },
     {"line 1: the icon \"dir\" is a folder, icon/dir"}},
    {"icon_outside_the_icon_folder",
     [](Folder& f) { f.Nmc = Sjis("赤\tFF0000\t../data/tolvemi.nmc\n青\t0000FF\n緑\t00FF00\n"); },
     {"line 1: the icon \"../data/tolvemi.nmc\" is outside the icon folder"}},
    {"icon_links_out_of_the_icon_folder",
     [](Folder& f) {
       // The first name is a link to a file; the second goes through a link to a folder, with
       // backslashes as separators. Neither contains "..", so a check of the name's text alone
       // would accept both.
       f.Nmc = Sjis("赤\tFF0000\tabs.jpg\n青\t0000FF\troot\\etc\\hostname\n緑\t00FF00\n");
       f.Extra = [] {
         WriteFile("v/elsewhere.jpg", MakeJpeg(8, 6, 0xFF0000));
         // The target has to be absolute: a relative one is resolved from the link's own folder
         // and would lead to v/icon/v/elsewhere.jpg. The target is a good JPEG, so its place is
         // the one reason to refuse it.
         std::filesystem::create_symlink(std::filesystem::absolute("v/elsewhere.jpg"), "v/icon/abs.jpg");
         std::filesystem::create_symlink("/", "v/icon/root");
       };
     },
     {"line 1: the icon \"abs.jpg\" is outside the icon folder",
      "line 2: the icon \"root\\etc\\hostname\" is outside the icon folder"}},
    {"list_longer_than_the_program_takes",
     [](Folder& f) {
       std::string list = GoodList;
       // Each added line is 12 bytes and so long enough to count as a candidate. With the three
       // good ones that makes 65543, past the limit of 65536.
       for (int i = 0; i < 65540; ++i) list += "Name\t00FF00\n";
       f.Nmc = list;
     },
     {"data/tolvemi.nmc: more than 65536 candidate lines or their bytes: the program stops with an error box"}},
    {"line_numbers_count_blank_lines",
     [](Folder& f) { f.Nmc = GoodList + std::string(60000, '\n') + Sjis("黄\tFFFF00\n"); },
     {"data/tolvemi.nmc line 60004: candidate 3 is named by no record"}},
    {"candidates_past_127",
     [](Folder& f) {
       std::string list = GoodList;
       for (int i = 3; i < 130; ++i) list += "Name\t00FF00\n";
       f.Nmc = list;
     },
     {"more than 128 candidates: records can name candidates 0 to 127 only", "candidate 127, line 128"}},
    {"icon_name_empty",
     [](Folder& f) { f.Nmc = Sjis("赤\tFF0000\t\n青\t0000FF\n緑\t00FF00\n"); },
     {"line 1: a TAB after the colour but no icon name"}},
    {"records_name_unlisted_candidates",
     [](Folder& f) {
       std::vector<Rec> records = GoodRecords();
       // The extra records share the last frame's time, so they do not also count as going back.
       // Number 5 is above the list and -3 below zero; using one once and the other twice covers
       // "1 record names" and "2 records name".
       records.push_back({T + 120, 5, 1});
       records.push_back({T + 120, -3, 1});
       records.push_back({T + 120, -3, 1});
       f.Chd = Gzipped(records);
     },
     {"data/tolvemi.chd: 2 records name candidate -3, which has no line in the list (its numbers: 0 to 2)",
      "data/tolvemi.chd: 1 record names candidate 5, which has no line"}},
    {"list_line_no_record_uses",
     [](Folder& f) { f.Nmc = GoodList + Sjis("黄\tFFFF00\n"); },
     {"data/tolvemi.nmc line 4: candidate 3 is named by no record"}},
    {"line_longer_than_the_reader_takes",
     [](Folder& f) { f.Nmc = GoodList + std::string(1100, 'x') + "\tFFFF00\n"; },
     {"data/tolvemi.nmc line 4: longer than 1023 bytes", "candidate 3, line 4", "candidate 4, line 4"}},
};

// Google Test builds a new fixture for each row, so each row writes its "v" into a current
// directory of its own and sees no files from another row.
class Check : public ::testing::TestWithParam<Case> {
 protected:
  TempCurrentDir Dir;
};

TEST(CheckFolder, AGoodFolderIsDescribedAndPasses) {
  TempCurrentDir dir;
  Folder().Write();
  const Result result = RunCheck("v");
  EXPECT_EQ(result.Code, 0) << result.Output;
  // Most of these lines include their line end, so text added after them is noticed too. The
  // largest values come from candidate 2 in the last frame: 302, then 302 / 2 = 151 and 302 / 3 =
  // 100.
  for (const char* line :
       {"vote records: data/tolvemi.chd, gzip-compressed, 9 records in 3 frames\n",
        "time span: 2004-04-18 21:00:00 to 2004-04-18 21:02:00, local time\n",
        "largest values: total points 302, first choices 151, second choices 100\n",
        "candidate list: data/tolvemi.nmc, 3 candidates\n",
        "  candidate 0, line 1: \"赤\", colour FF0000, icon \"i.jpg\" 8x6\n",
        "  candidate 1, line 2: \"青\", colour 0000FF, no icon\n",
        "  candidate 2, line 3: \"緑の党\", colour 00FF00, icon \"i.jpg\" 8x6\n", "no problems found\n"})
    EXPECT_NE(result.Output.find(line), std::string::npos) << line << "\nin:\n" << result.Output;
  // The closing "no problems found" does not contain "problem:" with its colon, so this search
  // finds real problem lines alone.
  EXPECT_EQ(result.Output.find("problem:"), std::string::npos) << result.Output;
}

// Unix time of a moment in Tokyo (UTC+9 all through these years).
std::int32_t Tokyo(int y, int mo, int d, int h = 0, int mi = 0) {
  // Reads the fields as UTC with timegm, which ignores the time zone of the test run, and takes
  // off Tokyo's nine hours: 2004-04-18 21:00 gives T. The result must fit 32 bits, which limits
  // the years to about 1902 to 2037.
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  return static_cast<std::int32_t>(timegm(&tm) - 9 * 3600);
}

// Frames the program plays as written, though their maker likely meant
// something else: a warning, and the exit code stays 0.
TEST(CheckFolder, WarnsOfYearsTakenAsSecondsAndOfAHundredYearsOrMore) {
  struct Row {
    const char* What;
    std::vector<std::int32_t> Times;
    std::string Warning;  // empty: none
  };
  // The rows sit on both sides of each limit: -9999 and 9999 still count as near 1970, while a
  // single frame at 10000 ends the warning for the whole file. The row with INT32_MIN and
  // INT32_MAX has a span that does not fit a 32-bit difference. Times rise within each row,
  // because a step back would be a problem and change the exit code.
  const std::vector<Row> rows = {
      {"years as seconds", {1950, 1955, 1960}, "every frame lies within 10000 seconds of 1970-01-01"},
      {"small numbers around 0", {-9999, 0, 9999}, "every frame lies within 10000 seconds"},
      {"one frame over two hours later", {1950, 1955, 9999}, "every frame lies within 10000 seconds"},
      {"one frame further", {1950, 10000}, ""},
      {"a minute short of a hundred years", {Tokyo(1920, 1, 1), Tokyo(2019, 12, 31, 23, 59)}, ""},
      {"a hundred years",
       {Tokyo(1920, 1, 1), Tokyo(2020, 1, 1)},
       "the frames span 100 years and more, from 1920-01-01 00:00:00 to 2020-01-01 00:00:00"},
      {"all a record can hold", {INT32_MIN, INT32_MAX}, "the frames span 136 years"},
      {"a day in 2004", {T, T + 60}, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.What);
    TempCurrentDir dir;
    Folder folder;
    std::vector<Rec> records;
    // Every frame has candidates 0, 1 and 2, matching the default list, so the times are all the
    // checker can remark on.
    for (const std::int32_t time : row.Times)
      for (std::int8_t c = 0; c < 3; ++c) records.push_back({time, c, 10 + c});
    folder.Chd = Gzipped(records);
    folder.Write();
    const Result result = RunCheck("v");
    EXPECT_EQ(result.Code, 0) << result.Output;
    if (row.Warning.empty())
      EXPECT_EQ(result.Output.find("warning:"), std::string::npos) << result.Output;
    else
      EXPECT_NE(result.Output.find("warning: data/tolvemi.chd: " + row.Warning), std::string::npos) << result.Output;
  }
}

TEST_P(Check, FindsTheProblem) {
  Folder folder;
  // Before Write, which takes the members as they are at that moment.
  GetParam().Damage(folder);
  folder.Write();
  const Result result = RunCheck("v");
  EXPECT_EQ(result.Code, 1) << result.Output;
  for (const std::string& line : GetParam().Says)
    EXPECT_NE(result.Output.find(line), std::string::npos) << line << "\nin:\n" << result.Output;
  EXPECT_EQ(result.Output.find("no problems found"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(DamagedFolders, Check, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.Label); });

// Damage inside the deflate data inflates to garbage before zlib notices:
// the checker names the damage alone, not the times and candidate numbers
// of records the program never shows.
TEST(CheckFolder, ADamagedStreamIsNotDescribedRecordByRecord) {
  TempCurrentDir dir;
  std::vector<Rec> records;
  // Three thousand records make the compressed data long, so the byte in the middle is well away
  // from the gzip header and the closing checksum.
  for (int f = 0; f < 1000; ++f)
    for (std::int8_t c = 0; c < 3; ++c) records.push_back({T + 60 * f, c, 100 * (c + 1) + f});
  Folder folder;
  folder.Chd = Gzipped(records);
  folder.Chd[folder.Chd.size() / 2] = static_cast<char>(folder.Chd[folder.Chd.size() / 2] ^ 0xFF);
  folder.Write();
  const Result result = RunCheck("v");
  EXPECT_EQ(result.Code, 1) << result.Output;
  EXPECT_NE(result.Output.find("problem: data/tolvemi.chd: the gzip stream is damaged after "), std::string::npos)
      << result.Output;
  // The count proves that the damage is the sole problem reported, including kinds that the
  // phrases below do not list.
  EXPECT_NE(result.Output.find("1 problem found"), std::string::npos) << result.Output;
  for (const char* noise : {"goes back in time", "no line in the list", "into a record", "is named by no record"})
    EXPECT_EQ(result.Output.find(noise), std::string::npos) << noise << "\nin:\n" << result.Output;
}

TEST(CheckFolder, WhatIsNoFolderCannotBeReadAtAll) {
  TempCurrentDir dir;
  WriteFile("file", "x");
  struct Usage {
    std::string Arguments;
    std::string Says;
  };
  // These arguments give no folder to check, which is exit code 2, apart from the 1 for problems
  // found inside a folder. The fresh current directory makes sure that "nowhere" and "-x" do not
  // exist. After "--" the text "-x" is a folder name and no longer an option.
  for (const Usage& u : {Usage{"", "tolvemi-check: FOLDER is missing (see tolvemi-check --help)"},
                         Usage{"a b", "tolvemi-check: one FOLDER only (see tolvemi-check --help)"},
                         Usage{"nowhere", "no folder named 'nowhere'"}, Usage{"file", "no folder: 'file'"},
                         Usage{"-x", "tolvemi-check: unknown option '-x' (see tolvemi-check --help)"},
                         Usage{"-- -x", "no folder named '-x'"}}) {
    const Result result = RunCheck(u.Arguments);
    EXPECT_EQ(result.Code, 2) << u.Arguments;
    EXPECT_NE(result.Output.find(u.Says), std::string::npos) << result.Output;
  }
}

}  // namespace
