// tolvemi-import as a user runs it: a CSV pair becomes a data folder that the
// program's readers load as written; bad input is refused with its place and
// leaves nothing behind; an existing folder is replaced only with --force.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/CandidateList.h"
#include "data/VoteData.h"
#include "platform/Graphics.h"
#include "tests/support/ChildProgram.h"
#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testing_support::Sjis;
using testing_support::TempCurrentDir;
using testing_support::WriteFile;

using Result = testing_support::ProgramRun;

// Starts the importer with standard error into a file, in the time zone the
// expected times are worked out for; returns its pid.
pid_t Start(const std::vector<std::string>& args, const char* errorFile) {
  // The importer's path comes from the build as a macro and must be argv[0], so the test's own
  // arguments follow it.
  std::vector<std::string> argv = {TOLVEMI_IMPORT};
  argv.insert(argv.end(), args.begin(), args.end());
  // JST is UTC+9 all year, so "2004-04-18 21:04" must be stored as 1082289840. The time range
  // quoted in the refusal for 2040 is also in JST: its end, 2038-01-19 12:14:07, is 2147483647.
  return testing_support::StartProgram(argv, errorFile, {"TZ=Asia/Tokyo"});
}

std::string ReadText(const fs::path& path) {
  // Binary mode matters because the gzip bytes of a record file pass through here to
  // MemberLengths. A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

Result Import(const std::vector<std::string>& args) {
  // The exact listings below do not name errors.txt, so they hold only if it is gone from the
  // folder when this returns.
  return testing_support::FinishProgram(Start(args, "errors.txt"), "errors.txt");
}

// Names in a folder, to see that a failure left nothing behind.
std::set<std::string> Listing(const fs::path& folder) {
  // A set makes the comparison independent of the order in which the file system lists entries.
  // Names starting with a dot are listed too, so a temporary folder left behind shows up. Only
  // names are compared, not contents.
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) names.insert(entry.path().generic_string());
  return names;
}

// The tests change to a temporary folder before they use this path, so a relative one would be
// looked up there.
const std::string Fixtures = IMPORT_FIXTURES;

// Runs the importer on the fixture pair, then loads both written files with the program's own
// readers and compares what they give with values worked out by hand.
TEST(Import, CsvPairBecomesTheFolderTheReadersLoad) {
  const TempCurrentDir dir;
  const Result result = Import({Fixtures + "/records.csv", Fixtures + "/candidates.csv", "vote"});
  ASSERT_EQ(result.Status, 0) << result.Errors;
  EXPECT_EQ(result.Errors, "");  // quiet when standard error is no terminal
  // The listing is exact, so it also fails on any extra file. Three candidates have a picture but
  // only two files are expected, as two of them share the sun.
  EXPECT_EQ(Listing("."),
            (std::set<std::string>{"./vote", "./vote/data", "./vote/data/tolvemi.chd", "./vote/data/tolvemi.nmc",
                                   "./vote/icon", "./vote/icon/sun.jpg", "./vote/icon/cloud.jpg"}));

  // The rows in time order, ties in CSV order; 21:04 JST is 12:04 UTC.
  struct Entry {
    // Total, First and Second are compared with Values[0], Values[1] and Values[2] in that order.
    int Candidate, Total, First, Second;
  };
  // Rows with the same time make one frame, with one entry for each row.
  struct Frame {
    std::int32_t Time;
    std::vector<Entry> Entries;
  };
  // The last frame starts with candidate 3 and then 0, which shows that entries within a frame
  // keep the order of the rows and are not sorted by candidate number.
  const std::vector<Frame> expected = {
      {1082289840, {{0, 10, 4, 2}, {1, 8, 3, 2}}},
      {1082289900, {{0, 30, 12, 6}, {1, 22, 9, 4}, {2, 15, 6, 3}, {3, 5, 2, 1}}},
      {1082289960, {{3, 9, 4, 1}, {0, 41, 17, 7}, {1, 30, 12, 6}, {2, 26, 11, 4}}},
  };
  MinDatas frames;
  MaxValueArray maxima{};
  VoteFileReport report;
  // The readers take the path with backslashes, while the listing above names the same file with
  // slashes. Nothing after this line has a meaning if the read fails, hence the ASSERT.
  ASSERT_TRUE(ReadVoteFile("vote\\data\\tolvemi.chd", frames, maxima, &report));
  EXPECT_TRUE(report.Compressed);
  EXPECT_EQ(report.End, TVoteFileEnd::Complete);
  // The three frames hold 2 + 4 + 4 = 10 records of 17 bytes, 170 bytes in all, so no part of a
  // record may be left over.
  EXPECT_EQ(report.FragmentBytes, 0u);
  // The loop indexes frames by the expected count, so a different size has to end the test here.
  ASSERT_EQ(frames.size(), expected.size());
  for (std::size_t f = 0; f < expected.size(); ++f) {
    SCOPED_TRACE("frame " + std::to_string(f));
    EXPECT_EQ(frames[f].Time, expected[f].Time);
    EXPECT_EQ(frames[f].Votes.size(), expected[f].Entries.size());
    // The size check above does not end the test, so a frame of the wrong size is skipped before
    // its entries are indexed, and the other frames are still compared.
    if (frames[f].Votes.size() != expected[f].Entries.size()) continue;
    for (std::size_t e = 0; e < expected[f].Entries.size(); ++e) {
      const VoteData& v = frames[f].Votes[e];
      const Entry& x = expected[f].Entries[e];
      EXPECT_EQ(v.Candidate, x.Candidate) << "entry " << e;
      EXPECT_EQ(v.Values[0], x.Total) << "entry " << e;
      EXPECT_EQ(v.Values[1], x.First) << "entry " << e;
      EXPECT_EQ(v.Values[2], x.Second) << "entry " << e;
    }
  }
  // The largest value of each measure over all frames. Here all three come from one entry,
  // candidate 0 at 1082289960.
  EXPECT_EQ(maxima, (MaxValueArray{41, 17, 7}));

  StringArray names;
  UIntArray colors;
  ImageArray icons;
  ReadCandidateList("vote\\data\\tolvemi.nmc", "vote\\icon\\", names, colors, icons);
  // The comma and the double quotes inside names must come through the CSV quoting unchanged, and
  // the Japanese names must come back in the encoding that Sjis gives.
  EXPECT_EQ(names, (StringArray{"Kita, Hanako", Sjis("南 次郎"), "Sora \"the cloud\"", Sjis("表参道")}));
  // The byte order is the reverse of the CSV's RRGGBB: 0x3030E8 is the colour written E83030
  // there.
  EXPECT_EQ(colors, (UIntArray{0x3030E8, 0xF06C2A, 0xE8C010, 0x008AFF}));  // 0x00BBGGRR
  ASSERT_EQ(icons.size(), 4u);
  // The sun is 40 x 40 and orange inside its circle; the cloud 36 x 30.
  ASSERT_NE(icons[0], nullptr);
  EXPECT_EQ(icons[0]->Width(), 40);
  EXPECT_EQ(icons[0]->Height(), 40);
  // The picture is stored as JPEG, which is lossy, so each channel may differ by up to 24 from the
  // orange FF9900. Red is the lowest byte, green the next and blue the one above.
  const TColor centre = icons[0]->Canvas()->Pixel(20, 20);
  EXPECT_NEAR(static_cast<int>(centre & 0xFF), 0xFF, 24);
  EXPECT_NEAR(static_cast<int>((centre >> 8) & 0xFF), 0x99, 24);
  EXPECT_NEAR(static_cast<int>(centre >> 16), 0x00, 24);
  // A candidate without a picture keeps its place in the list as a null entry, so that icons,
  // names and colours share one index.
  EXPECT_EQ(icons[1], nullptr);
  ASSERT_NE(icons[2], nullptr);
  EXPECT_EQ(icons[2]->Width(), 36);
  EXPECT_EQ(icons[2]->Height(), 30);
  ASSERT_NE(icons[3], nullptr);  // the same picture, one file
  EXPECT_EQ(icons[3]->Width(), 40);
}

const std::string Candidates = "name,colour,icon\nAlpha,FF0000,\nBeta,#00FF00,\nGamma,0000ff,\n";
const std::string Header = "time,candidate,total,first,second\n";
const std::string Records = Header + "2004-04-18 21:05,Alpha,1,1,0\n2004-04-18 21:05,Beta,2,1,1\n";

// Each case spoils one of the two CSV files and checks the exit status, the place named, a part of
// the reason, and that the folder is as it was before.
TEST(Import, BadInputIsRefusedWithItsPlaceAndLeavesNothing) {
  struct Case {
    const char* What;
    std::string Records;
    std::string Candidates;
    std::string Place;    // "file, line L, column C"
    std::string Message;  // a part of what follows
  };
  std::string many = "name,colour,icon\n";
  for (int i = 0; i < 129; ++i) many += "Name " + std::to_string(i) + ",102030,\n";
  const std::vector<Case> cases = {
      {"a character CP932 lacks", Records, Candidates + "Zoë,123456,\n", "c.csv, line 5, column 1 (name)",
       "\"ë\" (U+00EB)"},
      {"a character CP932 only approximates", Records, Candidates + "a〜b,123456,\n", "c.csv, line 5, column 1 (name)",
       "U+301C"},
      {"not UTF-8", Records, Candidates + "caf\xE9,123456,\n", "c.csv, line 5, column 1 (name)", "0xE9"},
      {"duplicate candidate", Records, Candidates + "Beta,123456,\n", "c.csv, line 5, column 1 (name)",
       "already candidate 1 (line 3)"},
      {"name of digits only", Records, Candidates + "42,123456,\n", "c.csv, line 5, column 1 (name)", "digits"},
      {"one-byte name without icon", Records, Candidates + "X,123456,\n", "c.csv, line 5, column 1 (name)",
       "at least 2"},
      {"colour word", Records, Candidates + "Delta,red,\n", "c.csv, line 5, column 2 (colour)", "RRGGBB"},
      {"colour too short", Records, Candidates + "Delta,#FFF,\n", "c.csv, line 5, column 2 (colour)", "RRGGBB"},
      {"missing picture", Records, Candidates + "Delta,123456,nothere.png\n", "c.csv, line 5, column 3 (icon)",
       "nothere.png"},
      {"picture that is text", Records, Candidates + "Delta,123456,c.csv\n", "c.csv, line 5, column 3 (icon)",
       "cannot use the picture"},
      {"129 candidates", Records, many, "c.csv, line 130", "more than 128"},
      {"header without colour", Records, "name,icon\nAlpha,\n", "c.csv, line 1", "no column \"colour\""},
      {"unknown candidate name", Header + "2004-04-18 21:05,Omega,1,1,0\n", Candidates,
       "r.csv, line 2, column 2 (candidate)", "unknown candidate \"Omega\""},
      {"candidate number without line", Header + "2004-04-18 21:05,3,1,1,0\n", Candidates,
       "r.csv, line 2, column 2 (candidate)", "no line"},
      {"candidate number above 127", Header + "2004-04-18 21:05,128,1,1,0\n", Candidates,
       "r.csv, line 2, column 2 (candidate)", "above 127"},
      {"value above 32 bits", Records + "2004-04-18 21:06,0,2147483648,1,0\n", Candidates,
       "r.csv, line 4, column 3 (total)", "outside signed 32 bits (-2147483648 to 2147483647): --divide 10"},
      {"value below 32 bits", Records + "2004-04-18 21:06,0,1,1,-2147483649\n", Candidates,
       "r.csv, line 4, column 5 (second)", "--divide 10"},
      {"decimal without --multiply", Records + "2004-04-18 21:06,0,1,1.5,0\n", Candidates,
       "r.csv, line 4, column 4 (first)", "--multiply 10"},
      {"value not a number", Records + "2004-04-18 21:06,0,1,1x,0\n", Candidates, "r.csv, line 4, column 4 (first)",
       "\"1x\" is not a number"},
      {"time that does not parse", Records + "yesterday,0,1,1,0\n", Candidates, "r.csv, line 4, column 1 (time)",
       "not a time"},
      {"date that does not exist", Records + "2004-02-30 10:00,0,1,1,0\n", Candidates, "r.csv, line 4, column 1 (time)",
       "no such date"},
      {"time after 2038", Records + "2040-01-01 00:00,0,1,1,0\n", Candidates, "r.csv, line 4, column 1 (time)",
       "1901-12-14 05:45:52 to 2038-01-19 12:14:07 local time"},
      {"Unix time above 32 bits", Records + "2147483648,0,1,1,0\n", Candidates, "r.csv, line 4, column 1 (time)",
       "Unix time -2147483648 to 2147483647"},
      {"candidate twice at one time", Records + "2004-04-18 21:05,0,5,5,0\n", Candidates,
       "r.csv, line 4, column 2 (candidate)", "on line 2"},
      {"candidate twice at one time, rows out of order",
       Header + "2004-04-18 21:06,Beta,2,1,1\n2004-04-18 21:05,Alpha,1,1,0\n\n2004-04-18 21:06,1,3,2,1\n", Candidates,
       "r.csv, line 5, column 2 (candidate)", "on line 2"},
      {"empty field", Records + "2004-04-18 21:06,0,,1,0\n", Candidates, "r.csv, line 4, column 3 (total)", "empty"},
      {"short row", Records + "2004-04-18 21:06,0,1\n", Candidates, "r.csv, line 4, column 4", "3 of 5"},
      {"long row", Records + "2004-04-18 21:06,0,1,1,0,9\n", Candidates, "r.csv, line 4, column 6",
       "more fields than the header"},
      {"stray quote", Records + "2004-04-18 21:06,0,1\"2,1,0\n", Candidates, "r.csv, line 4, column 3", "quote"},
      {"quote not closed", Records + "2004-04-18 21:06,\"0,1,1,0\n", Candidates, "r.csv, line 4, column 2",
       "not closed"},
      {"unknown column", "time,candidate,total,first,third\n", Candidates, "r.csv, line 1, column 5",
       "unknown column \"third\""},
      {"no records", Header, Candidates, "r.csv: no records", ""},
      {"UTF-16", "\xFF\xFEt\0i\0", Candidates, "r.csv, line 1", "UTF-16"},
  };
  const TempCurrentDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile("r.csv", c.Records);
    WriteFile("c.csv", c.Candidates);
    // Taken after both inputs are written and before the import, so that any difference afterwards
    // is the importer's doing.
    const std::set<std::string> before = Listing(".");
    const Result result = Import({"r.csv", "c.csv", "out"});
    EXPECT_EQ(result.Status, 1);
    EXPECT_NE(result.Errors.find("tolvemi-import: " + c.Place), std::string::npos) << result.Errors;
    EXPECT_NE(result.Errors.find(c.Message), std::string::npos) << result.Errors;
    EXPECT_EQ(Listing("."), before);
  }
}

// Records are handed to the compressing thread in blocks of about a megabyte
// while reading goes on; a refusal many blocks in must stop that thread
// before the blocks go, and still leave nothing.
TEST(Import, BadRowAfterManyBlocksIsRefusedAndLeavesNothing) {
  const TempCurrentDir dir;
  // A record takes 17 bytes, so a block of 61680 records is 1048560 bytes, the most whole records
  // that fit in 1 MiB.
  std::string records = Header;
  // Four whole blocks of 61680 records: the refused row comes just as the
  // last of them has been handed over.
  constexpr int Rows = 4 * 61680;
  // Three rows share each minute, one for each candidate, so no row is refused as a repeat before
  // the bad one. The product wraps at 32 bits and the shift then keeps it within signed 32 bits:
  // row 1 gives 2654435761 >> 1 = 1327217880, where the unshifted number would be refused as too
  // large.
  for (int row = 0; row < Rows; ++row)
    // Values that vary keep the compressor busy, so blocks are still queued.
    records += std::to_string(1082289840 + 60 * (row / 3)) + "," + std::to_string(row % 3) + "," +
               std::to_string((row * 2654435761u) >> 1) + "," + std::to_string(row) + ",0\n";
  records += "yesterday,0,1,1,0\n";
  WriteFile("r.csv", records);
  WriteFile("c.csv", Candidates);
  const std::set<std::string> before = Listing(".");
  const Result result = Import({"r.csv", "c.csv", "out"});
  EXPECT_EQ(result.Status, 1);
  EXPECT_NE(result.Errors.find("r.csv, line " + std::to_string(Rows + 2) + ", column 1 (time)"), std::string::npos)
      << result.Errors;
  EXPECT_EQ(Listing("."), before);
}

namespace {

// The inflated lengths of a gzip file's members, each inflated on its own
// by zlib; empty where one is not whole.
std::vector<std::size_t> MemberLengths(const std::string& bytes) {
  std::vector<std::size_t> lengths;
  std::string out(1 << 20, '\0');
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Zeroed fields make zlib use its own allocator. The 16 added to the window bits below makes
    // inflate accept only the gzip format, and it then stops at the end of one member.
    z_stream stream{};
    if (inflateInit2(&stream, 15 + 16) != Z_OK) return {};
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
    stream.avail_in = static_cast<uInt>(bytes.size() - at);
    int result = Z_OK;
    // The inflated bytes are not kept: each pass writes over the same 1 MiB buffer, and total_out
    // does the counting. A member that is cut short ends the loop with Z_BUF_ERROR once inflate
    // can make no more progress.
    while (result == Z_OK) {
      stream.next_out = reinterpret_cast<Bytef*>(out.data());
      stream.avail_out = static_cast<uInt>(out.size());
      result = inflate(&stream, Z_NO_FLUSH);
    }
    const std::size_t length = stream.total_out;
    // total_in covers the member's header and trailer as well as its data, so this lands on the
    // first byte of the next member, or on the end of the file.
    at += stream.total_in;
    inflateEnd(&stream);
    // One bad member discards the lengths found so far. The empty result cannot equal an expected
    // list, as each of those has at least one member.
    if (result != Z_STREAM_END) return {};
    lengths.push_back(length);
  }
  return lengths;
}

// Bytes zlib's gzread gives for a file, reading its members as one stream.
std::size_t GzreadBytes(const std::string& path) {
  // gzread passes a file that is not gzip through unchanged, so the byte count alone does not show
  // that the file is compressed. MemberLengths shows that.
  gzFile file = gzopen(path.c_str(), "rb");
  if (!file) return 0;
  std::string block(1 << 16, '\0');
  std::size_t total = 0;
  // Signed and declared outside the loop, because gzread gives -1 on an error and the return below
  // still needs to tell that from the 0 at the end.
  int n;
  while ((n = gzread(file, block.data(), static_cast<unsigned>(block.size()))) > 0) total += n;
  gzclose(file);
  return n < 0 ? 0 : total;
}

}  // namespace

// The records go out in gzip members of 4 blocks of 61680 records each (the
// program inflates members on several threads), which gzip, zcat, zlib's
// gzread and the program read as one stream.
TEST(Import, RecordsAreWrittenAsGzipMembersThatReadAsOneStream) {
  // 246720 records, or 4194240 bytes once inflated.
  constexpr std::size_t Member = 4 * 61680;
  struct Case {
    const char* Name;
    std::size_t Rows;
    bool Sorted;                       // rows in time order; otherwise the importer sorts them
    std::vector<std::size_t> Members;  // records in each
  };
  // The sizes sit on and around the member boundary: a full member must not be followed by an
  // empty one, and a single record more must get a member of its own, 17 bytes long.
  const std::vector<Case> cases = {
      {"a few rows", 100, true, {100}},
      {"exactly one member", Member, true, {Member}},
      {"one record more", Member + 1, true, {Member, 1}},
      {"two and a half members", 2 * Member + Member / 2, true, {Member, Member, Member / 2}},
      {"two and a half members, sorted first", 2 * Member + Member / 2, false, {Member, Member, Member / 2}},
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.Name);
      // A new folder for each row, since an import without --force refuses an out folder that
      // already holds files.
      const TempCurrentDir dir;
      std::string records = Header;
      // The total of each record is its place in time order, which lets the checks below tell the
      // largest value and the order from the row count alone. In the unsorted case of 616800 rows,
      // row 0 gets place 308400 and row 308400 gets place 0.
      for (std::size_t row = 0; row < c.Rows; ++row) {
        // Unsorted: the first half of the stamps after the second.
        const std::size_t at = c.Sorted ? row : (row + c.Rows / 2) % c.Rows;
        records += std::to_string(1082289840 + 60 * (at / 3)) + "," + std::to_string(at % 3) + "," +
                   std::to_string(at) + ",1,0\n";
      }
      WriteFile("r.csv", records);
      WriteFile("c.csv", Candidates);
      const Result result = Import({"r.csv", "c.csv", "out"});
      ASSERT_EQ(result.Status, 0) << result.Errors;
      const std::string path = "out/data/tolvemi.chd";
      std::vector<std::size_t> expected;
      for (const std::size_t n : c.Members) expected.push_back(n * 17);
      EXPECT_EQ(MemberLengths(ReadText(path)), expected);
      // The command-line tools are tried only where there is a shell to run them. gzip -t checks
      // the checksum of every member, and the zcat count shows that the members join without loss.
      if (testing_support::HasPosixShell) {
        EXPECT_EQ(std::system(("gzip -t " + path).c_str()), 0);
        EXPECT_EQ(std::system(("test \"$(zcat " + path + " | wc -c)\" = " + std::to_string(c.Rows * 17)).c_str()), 0);
      }
      EXPECT_EQ(GzreadBytes(path), c.Rows * 17);
      MinDatas frames;
      MaxValueArray maxima{};
      VoteFileReport report;
      ASSERT_TRUE(ReadVoteFile("out\\data\\tolvemi.chd", frames, maxima, &report));
      EXPECT_EQ(report.End, TVoteFileEnd::Complete);
      EXPECT_EQ(report.Records, c.Rows);
      // Three rows make a frame and the division rounds up: 100 rows give 34 frames, the last with
      // one row.
      EXPECT_EQ(frames.size(), (c.Rows + 2) / 3);
      EXPECT_EQ(maxima[0], static_cast<std::int32_t>(c.Rows - 1));
      // Frames one minute apart without a gap show that the rows were sorted over the whole file,
      // not just within a member. The loop stops at the first wrong frame, as there can be 205600
      // of them.
      for (std::size_t f = 0; f < frames.size(); ++f)
        if (frames[f].Time != static_cast<std::int32_t>(1082289840 + 60 * f)) {
          ADD_FAILURE() << "frame " << f << " at " << frames[f].Time;
          break;
        }
    }();
}

TEST(Import, ExistingFolderIsReplacedOnlyWithForce) {
  struct Case {
    const char* What;
    std::vector<std::string> Files;  // in out/ before the import; "out" alone: a file named out
    bool Force;
    bool Replaced;
  };
  // Without --force a folder is used only if it is missing or empty. With it, a folder that holds
  // anything besides an import's own files is still refused, and so is a plain file of that name.
  const std::vector<Case> cases = {
      {"no folder yet", {}, false, true},
      {"an empty folder", {"out/"}, false, true},
      {"an earlier import", {"out/data/tolvemi.chd", "out/icon/old.jpg"}, false, false},
      {"an earlier import, forced", {"out/data/tolvemi.chd", "out/icon/old.jpg"}, true, true},
      {"other files, forced", {"out/data/tolvemi.chd", "out/notes.txt"}, true, false},
      {"a file, forced", {"out"}, true, false},
  };
  const TempCurrentDir dir;
  WriteFile("r.csv", Records);
  WriteFile("c.csv", Candidates);
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.What);
      fs::remove_all("out");
      for (const std::string& file : c.Files) {
        // An empty folder has no file to bring it into being, so a trailing slash marks a name to
        // be created as a folder.
        if (file.back() == '/')
          fs::create_directories(file);
        else
          WriteFile(file, "old");
      }
      const std::set<std::string> before = Listing(".");
      std::vector<std::string> args = {"r.csv", "c.csv", "out"};
      if (c.Force) args.push_back("--force");
      const Result result = Import(args);
      if (c.Replaced) {
        EXPECT_EQ(result.Status, 0) << result.Errors;
        MinDatas frames;
        MaxValueArray maxima{};
        ASSERT_TRUE(ReadVoteFile("out\\data\\tolvemi.chd", frames, maxima));
        EXPECT_EQ(frames.size(), 1u);
        // The old folder must be replaced as a whole: a picture from the earlier import would
        // remain if the new files were merely written over it.
        EXPECT_FALSE(fs::exists("out/icon/old.jpg"));
        // There is no out/icon because none of these candidates has a picture.
        EXPECT_EQ(Listing("."), (std::set<std::string>{"./r.csv", "./c.csv", "./out", "./out/data",
                                                       "./out/data/tolvemi.chd", "./out/data/tolvemi.nmc"}));
      } else {
        EXPECT_EQ(result.Status, 1);
        EXPECT_NE(result.Errors.find("out"), std::string::npos) << result.Errors;
        EXPECT_EQ(Listing("."), before);
        // The listing compares names only, so this catches a file rewritten under its old name.
        // Every refused case has at least one file, so the index is valid.
        EXPECT_EQ(ReadText(c.Files[0]), "old");
      }
    }();
}

// In std::filesystem a path that ends in a slash has an empty filename, so these spellings are a
// case of their own. All must give the same folder as "out", with nothing left inside or beside
// it.
TEST(Import, FolderNamedWithATrailingSlashIsThatFolder) {
  const TempCurrentDir dir;
  WriteFile("r.csv", Records);
  WriteFile("c.csv", Candidates);
  for (const char* name : {"out/", "out//", "./out/"}) {
    SCOPED_TRACE(name);
    // The folder from the previous spelling would make this import fail, as --force is not given.
    fs::remove_all("out");
    const Result result = Import({"r.csv", "c.csv", name});
    EXPECT_EQ(result.Status, 0) << result.Errors;
    EXPECT_EQ(Listing("."), (std::set<std::string>{"./r.csv", "./c.csv", "./out", "./out/data",
                                                   "./out/data/tolvemi.chd", "./out/data/tolvemi.nmc"}));
  }
}

}  // namespace
