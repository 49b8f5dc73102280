// The text edge: CP932 to and from UTF-8, program paths, text-mode reading,
// local time and the exception box's text.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::ScopedTimeZone;
using testing_support::TempCurrentDir;
using testing_support::WriteFile;

// A std::string and not a literal, so that + can join it to the plain text beside it in the
// tables.
const std::string Replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// An unusable byte gives one U+FFFD, and a lead byte without a good trail uses up only itself. So
// 85 40 21 becomes U+FFFD, then @ and !, while A0 FD FE FF becomes four replacements.
TEST(Cp932, DecodesToUtf8AndReplacesOnlyWhatIsInvalid) {
  struct Case {
    const char* What;
    // Strings and not char pointers: the row with the NUL is built with its length, 3, and a
    // pointer would end the text after its first letter.
    std::string Cp932;
    std::string Utf8;
  };
  const std::vector<Case> cases = {
      {"ASCII, backslash and tilde kept", "a\\b~c", "a\\b~c"},
      {"表: trail byte 5C", "\x95\x5C", "表"},
      {"ソ: trail byte 5C", "\x83\x5C", "ソ"},
      {"表ソ together", "\x95\x5C\x83\x5C", "表ソ"},
      {"half-width katakana", "\xB1\xB2\xDF", "ｱｲﾟ"},
      {"NEC row 13 characters", "\x87\x40\x87\x54\x87\x90", "①Ⅰ≒"},
      {"NEC-selected IBM extensions", "\xED\x40\xEE\xEF", "纊ⅰ"},
      {"IBM extensions", "\xFA\x40\xFA\x5C\xFB\xFC", "ⅰ纊髙"},
      {"full-width minus and wave dash", "\x81\x7C\x81\x60", "－～"},
      {"user-defined area to private use", "\xF0\x40", "\xEE\x80\x80"},
      {"a byte no character starts with", "a\x80z", "a" + Replacement + "z"},
      {"A0 and FD to FF", "\xA0\xFD\xFE\xFF", Replacement + Replacement + Replacement + Replacement},
      {"a lead byte before ASCII keeps the ASCII", "\x81 x", Replacement + " x"},
      {"a lead byte before an unassigned trail", "\x85\x40!", Replacement + "@!"},
      {"a lead byte cut off at the end", "ab\x95", "ab" + Replacement},
      {"a lead byte alone", "\x83", Replacement},
      {"empty", "", ""},
      {"NUL kept", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // EXPECT lets the loop go on after a failure, and What names the row that failed.
  for (const Case& c : cases) EXPECT_EQ(Cp932ToUtf8(c.Cp932), c.Utf8) << c.What;
}

// One '?' stands for a whole character or a whole broken sequence, not for each of its bytes: the
// four bytes of 😀 give one '?', and so do the two bytes E8 A1 when the third is missing.
TEST(Cp932, EncodesUtf8AndMarksWhatCp932Lacks) {
  struct Case {
    const char* What;
    std::string Utf8;
    std::string Cp932;
  };
  const std::vector<Case> cases = {
      {"ASCII", "data\\x~", "data\\x~"},
      {"表ソ", "表ソ", "\x95\x5C\x83\x5C"},
      {"half-width katakana", "ｱﾟ", "\xB1\xDF"},
      {"NEC row 13 characters", "①Ⅰ", "\x87\x40\x87\x54"},
      // CP932 holds these twice; the IBM extension code is the one written.
      {"IBM extensions", "ⅰ纊髙", "\xFA\x40\xFA\x5C\xFB\xFC"},
      {"∵ is the JIS code", "∵", "\x81\xE6"},
      {"a character CP932 lacks", "a€b", "a?b"},
      {"outside the BMP", "x😀y", "x?y"},
      {"Hangul", "한", "?"},
      {"an invalid byte",
       "a\xFF"
       "b",
       "a?b"},
      {"a lone continuation byte", "\x80z", "?z"},
      {"a sequence cut off at the end", "ab\xE8\xA1", "ab?"},
      {"a sequence cut off inside", "\xE8\xA1z", "?z"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToCp932(c.Utf8), c.Cp932) << c.What;
}

// Codes that share a character with another code cannot pass here. ED 40 decodes to 纊, for
// example, and 纊 is written as FA 5C, so the bytes would come back changed.
TEST(Cp932, RoundTripsEveryCharacterWithOneCode) {
  // Bytes to UTF-8 and back give the same bytes.
  const std::vector<std::string> texts = {
      "\x95\x5C\x83\x5C",                  // 表ソ
      "\xB1\xB6\xDD\xDE\xDF",              // ｱｶﾝﾞﾟ
      "\x87\x40\x87\x5F\x87\x7E",          // NEC row 13: ①㍉㍻
      "\xFA\x40\xFA\x55\xFB\xFC\xFC\x4B",  // IBM extensions, first to last
      "\x82\xA0\x88\x9F\x98\x9F\xEA\xA4",  // あ亜弌熙
      "\x93\x8A\x95[\x8C\x8B\x89\xCA",     // 投票結果
      "abc\\~",
  };
  // The message shows the decoded text, since raw CP932 bytes are not readable as UTF-8 output.
  for (const std::string& text : texts) EXPECT_EQ(Utf8ToCp932(Cp932ToUtf8(text)), text) << Cp932ToUtf8(text);
}

// The order matters because 5C is also a trail byte. With slashes put in first, 95 5C would become
// 95 2F and 表 would be lost; decoded first, only real backslashes are left to turn.
TEST(NativePath, DecodesFirstThenTurnsBackslashesIntoSlashes) {
  struct Case {
    // Program is in CP932, as the application writes its paths, and Native in UTF-8.
    std::string Program;
    std::string Native;
  };
  const std::vector<Case> cases = {
      {"data\\tolvemi.chd", "data/tolvemi.chd"},
      {"icon\\", "icon/"},
      {"icon\\\x95\x5C.jpg", "icon/表.jpg"},  // 95 5C is one character
      {"\x83\x5C\\\x83\x5C", "ソ/ソ"},
      {"a\\\\b", "a//b"},
      {"plain/slash", "plain/slash"},
      {"bad\\\x80", "bad/" + Replacement},
      {"", ""},
  };
  // An empty folder: none of the paths exists, so none is looked up loosely.
  TempCurrentDir dir;
  for (const Case& c : cases) EXPECT_EQ(NativePath(c.Program), c.Native) << c.Program;
}

// True when every part of a path made in the current folder is on disk
// under exactly its name.
bool OnDiskAsWritten(const std::string& utf8) {
  // Starts from the current folder and checks one level at a time, so a folder's name is compared
  // as strictly as the file's.
  std::filesystem::path folder = ".";
  for (const auto& part : testing_support::Utf8Path(utf8)) {
    // A trailing slash, as in "data/", yields an empty last part, which names nothing to look for.
    if (part.empty()) continue;
    bool found = false;
    // Lists the folder instead of asking whether the path exists: a file system that ignores case
    // would say yes to OK.jpg when it holds only ok.jpg.
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      found = found || entry.path().filename() == part;
    if (!found) return false;
    // Goes down only after the part was found, so the next listing opens a folder that is there.
    folder /= part;
  }
  return true;
}

// The rows fix the order of choice for each part of the path: the exact name first, then a name
// equal but for ASCII case and trailing spaces and dots, and if neither is there the part stays as
// decoded.
TEST(NativePath, FindsNamesAsASystemIgnoringCaseAndTrailingSpacesAndDots) {
  struct Case {
    const char* What;
    std::vector<std::string> Files;  // made in an empty folder; a trailing '/' makes a folder
    std::string Program;
    std::string Native;
  };
  // With data/ and Data/a.txt on disk, "data" matches exactly and is taken, so the result is
  // data/a.txt although no such file exists: a folder once chosen is not given up for another.
  // Between oK.jpg and Ok.jpg the second wins, as 'O' (4F) comes before 'o' (6F).
  const std::vector<Case> cases = {
      {"the exact path", {"data/tolvemi.chd"}, "data\\tolvemi.chd", "data/tolvemi.chd"},
      {"folder and file in another case", {"data/tolvemi.chd"}, "Data\\TOLVEMI.CHD", "data/tolvemi.chd"},
      {"a file in upper case named in lower case", {"icon/OK.JPG"}, "icon\\ok.jpg", "icon/OK.JPG"},
      {"a trailing space", {"icon/ok.jpg"}, "icon\\ok.jpg ", "icon/ok.jpg"},
      {"trailing dots and spaces with another case", {"icon/ok.jpg"}, "icon\\OK.JPG. .", "icon/ok.jpg"},
      {"a trailing space on the folder", {"icon/ok.jpg"}, "icon \\ok.jpg", "icon/ok.jpg"},
      {"a name on disk with a trailing dot", {"icon/ok.jpg."}, "icon\\ok.jpg", "icon/ok.jpg."},
      {"subfolders", {"icon/Sub/Deeper/x.jpg"}, "ICON\\sub\\deeper\\X.jpg", "icon/Sub/Deeper/x.jpg"},
      {"the exact name wins over another case", {"icon/ok.jpg", "icon/OK.jpg"}, "icon\\OK.jpg", "icon/OK.jpg"},
      {"and the other way round", {"icon/ok.jpg", "icon/OK.jpg"}, "icon\\ok.jpg", "icon/ok.jpg"},
      {"of two loose matches the first in byte order", {"icon/oK.jpg", "icon/Ok.jpg"}, "icon\\ok.jpg", "icon/Ok.jpg"},
      {"an exact folder wins even when the file is in the other one",
       {"data/", "Data/a.txt"},
       "data\\a.txt",
       "data/a.txt"},
      {"Shift-JIS names compare byte for byte",
       {"icon/\xE8\xA1\xA8.jpg"},
       "icon\\\x95\x5C.JPG ",
       "icon/\xE8\xA1\xA8.jpg"},
      // Ａ (82 60) and ａ (82 81) are no ASCII letters.
      {"full-width letters keep their case", {"icon/\xEF\xBC\xA1.jpg"}, "icon\\\x82\x81.jpg", "icon/\xEF\xBD\x81.jpg"},
      {"nothing matches: the path as decoded", {"icon/a.jpg"}, "icon\\b.jpg", "icon/b.jpg"},
      {"a missing folder: the path as decoded", {"icon/a.jpg"}, "icons\\A.JPG", "icons/A.JPG"},
      {"\"..\" with a space is no parent", {"a.jpg", "icon/"}, "icon\\.. \\a.jpg", "icon/.. /a.jpg"},
      {"dots alone match nothing", {"icon/x"}, "icon\\...\\x", "icon/.../x"},
      {"\"..\" is kept, the name after it looked up", {"A.jpg", "icon/"}, "icon\\..\\a.jpg", "icon/../A.jpg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A new folder for each row, so that files made for one row cannot match in the next.
    TempCurrentDir dir;
    // back() needs at least one character, so no row may list an empty name.
    for (const std::string& file : c.Files) {
      if (file.back() == '/')
        std::filesystem::create_directories(testing_support::Utf8Path(file));
      else
        WriteFile(file, "x");
    }
    // Windows keeps no two names that differ in case only, and no name
    // ending in a dot: there such a row has nothing to look up.
    if (!std::all_of(c.Files.begin(), c.Files.end(), OnDiskAsWritten)) {
      // GTEST_SKIP would return from the whole test here and lose the rows that follow, so only
      // this row is passed over, with a printed note.
      std::printf("[  SKIPPED ] %s: this file system cannot hold these names as written\n", c.What);
      continue;
    }
    EXPECT_EQ(NativePath(c.Program), c.Native);
  }
}

// What counts is whether the path ever climbs above its start, not whether it contains "..".
// "sub\..\a.jpg" goes down one and up one and stays inside; "sub\..\..\a.jpg" goes up once more
// and is refused.
TEST(StaysInsideFolder, RefusesAbsolutePathsAndClimbsOut) {
  struct Case {
    std::string Path;
    bool Inside;
  };
  // Both separators are covered, and paths are CP932. 表 goes down one level, so one ".." after it
  // returns to the start and a second one leaves the folder.
  const std::vector<Case> cases = {
      {"a.jpg", true},
      {"sub\\a.jpg", true},
      {"sub/a.jpg", true},
      {"sub\\..\\a.jpg", true},
      {".\\a.jpg", true},
      {"", true},
      {"...\\a.jpg", true},  // a name of three dots, no parent
      {"..\\a.jpg", false},
      {"../a.jpg", false},
      {"..", false},
      {"sub\\..\\..\\a.jpg", false},
      {"sub/../../a.jpg", false},
      {"\\etc\\passwd", false},
      {"/etc/passwd", false},
      {"\\\\server\\share\\a.jpg", false},
      {"\x95\x5C\\..\\..\\a.jpg", false},  // 表 is one component, 5C its trail byte
      {"\x95\x5C\\..\\a.jpg", true},
  };
  for (const Case& c : cases) EXPECT_EQ(StaysInsideFolder(c.Path), c.Inside) << c.Path;
}

// Every line the loop reads until Eof, empty reads included.
std::vector<std::string> ReadAll(TTextFile& file, std::size_t maxBytes) {
  std::vector<std::string> lines;
  // Eof is asked before each read, so the empty read that discovers the end is kept in the list.
  // The guard makes a reader that never reaches its end fail on the comparison instead of hanging
  // the test.
  for (int guard = 0; !file.Eof() && guard < 10000; ++guard) lines.push_back(file.ReadLine(maxBytes));
  return lines;
}

// The end is noticed only by a read that runs into it. After "cd\n" the file is not yet at Eof and
// one more read gives ""; without the final LF, the read of "cd" meets the end itself and no empty
// line follows.
TEST(TextFile, DropsCarriageReturnsStopsAtEofByteAndCutsLongLines) {
  struct Case {
    const char* What;
    std::string Content;
    std::size_t MaxBytes;
    std::vector<std::string> Lines;
  };
  // MaxBytes limits the bytes handed back, the LF among them. With 3, "abcdefgh\n" gives "abc",
  // "def" and "gh\n", but "abc\n" gives "abc" and then "\n", as the LF would be a fourth byte.
  const std::vector<Case> cases = {
      {"LF lines, then the empty read at the end", "ab\ncd\n", 1023, {"ab\n", "cd\n", ""}},
      {"CR LF reads as LF", "ab\r\ncd\r\n", 1023, {"ab\n", "cd\n", ""}},
      {"a CR inside a line vanishes", "a\rb\r\r\n", 1023, {"ab\n", ""}},
      {"the last line needs no LF", "ab\ncd", 1023, {"ab\n", "cd"}},
      {"0x1A ends the file",
       "ab\ncd\x1A"
       "ef\ngh\n",
       1023,
       {"ab\n", "cd"}},
      {"0x1A first",
       "\x1A"
       "ab\n",
       1023,
       {""}},
      {"empty file", "", 1023, {""}},
      {"blank lines", "\n\n", 1023, {"\n", "\n", ""}},
      {"a long line in pieces", "abcdefgh\n", 3, {"abc", "def", "gh\n", ""}},
      {"the LF that does not fit comes alone", "abc\nd", 3, {"abc", "\n", "d"}},
      {"dropped CRs do not count", "a\r\rbc\rd", 3, {"abc", "d"}},
      {"NUL bytes are data", std::string("a\0b\n", 4), 1023, {std::string("a\0b\n", 4), ""}},
  };
  TempCurrentDir dir;
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.What);
      WriteFile("list.txt", c.Content);
      TTextFile file;
      ASSERT_TRUE(file.Open("list.txt"));
      // Holds for the empty file too, since nothing has been read yet.
      EXPECT_FALSE(file.Eof());
      EXPECT_EQ(ReadAll(file, c.MaxBytes), c.Lines);
      // Shows that ReadAll stopped at the end of the file and not at its guard.
      EXPECT_TRUE(file.Eof());
      EXPECT_EQ(file.ReadLine(c.MaxBytes), "");  // nothing after the end
    }();
}

TEST(TextFile, ReadsLinesOfAtMost1023Bytes) {
  TempCurrentDir dir;
  // 2500 is 1023 + 1023 + 454, so the LF fits in the third piece and a fourth, empty read finds
  // the end.
  WriteFile("long.txt", std::string(2500, 'x') + "\n");
  TTextFile file;
  ASSERT_TRUE(file.Open("long.txt"));
  const std::vector<std::string> lines = ReadAll(file, 1023);
  // An ASSERT, because the lines below index up to 3 and would reach past a shorter vector.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], std::string(1023, 'x'));
  EXPECT_EQ(lines[1], std::string(1023, 'x'));
  EXPECT_EQ(lines[2], std::string(454, 'x') + "\n");
  EXPECT_EQ(lines[3], "");
}

TEST(TextFile, OpensProgramPathsAndFailsQuietly) {
  TempCurrentDir dir;
  // The file is made under its UTF-8 name and opened below by its CP932 path, so Open has to
  // convert the name as well as the backslash.
  WriteFile("data/\xE8\xA1\xA8.txt", "line\n");  // data/表.txt
  TTextFile file;
  ASSERT_TRUE(file.Open("data\\\x95\x5C.txt"));
  EXPECT_EQ(file.ReadLine(1023), "line\n");

  // A file that failed to open behaves like one already read to its end, so a loop that runs until
  // Eof does nothing.
  TTextFile missing;
  EXPECT_FALSE(missing.Open("data\\missing.txt"));
  EXPECT_TRUE(missing.Eof());
  EXPECT_EQ(missing.ReadLine(1023), "");
}

TEST(TextFile, OpensOnlyRegularFilesAndNeverBlocks) {
  // Must come before the mkfifo and the device links, which need a system that has them.
  if (!testing_support::HasFifosAndDevices) GTEST_SKIP() << testing_support::NoFifosOrDevices;
  TempCurrentDir dir;
  WriteFile("data/list.txt", "line\n");
  std::filesystem::create_directories("data/folder");
  // Checked, because without the fifo its row would be refused as a missing file and prove
  // nothing.
  ASSERT_EQ(mkfifo("data/fifo", 0600), 0);
  // /dev/zero never ends, so the link must be judged by what it points to.
  std::filesystem::create_symlink("/dev/zero", "data/zero");
  // The target is relative to the folder that holds the link, hence no "data/" in it.
  std::filesystem::create_symlink("list.txt", "data/link");
  struct Case {
    const char* Path;
    bool Opens;
  };
  const std::vector<Case> cases = {
      {"data\\list.txt", true}, {"data\\link", true},   // a link to a regular file is that file
      {"data\\folder", false},  {"data\\fifo", false},  // no writer: a blocking open would wait for ever
      {"/dev/zero", false},     {"data\\zero", false}, {"data\\missing.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Path);
    TTextFile file;
    EXPECT_EQ(file.Open(c.Path), c.Opens);
    EXPECT_EQ(file.Eof(), !c.Opens);
    EXPECT_EQ(file.ReadLine(1023), c.Opens ? "line\n" : "");
    // The bare descriptor follows the same rule as Open. A negative value means refused; otherwise
    // the caller owns it and has to close it.
    const int fd = OpenRegularForReading(c.Path);
    EXPECT_EQ(fd >= 0, c.Opens);
    if (fd >= 0) close(fd);
  }
}

TEST(TextFile, CountsTheBytesItReads) {
  TempCurrentDir dir;
  // The literal is split after \x1A because 'e' and 'f' are hex digits and would be taken into the
  // escape. The file holds 9 bytes, of which "ef" is never counted.
  WriteFile("list.txt",
            "ab\r\ncd\x1A"
            "ef");
  TTextFile file;
  ASSERT_TRUE(file.Open("list.txt"));
  EXPECT_EQ(file.ReadLine(1023), "ab\n");
  EXPECT_EQ(file.BytesRead(), 4u);  // the dropped CR counts
  EXPECT_EQ(file.ReadLine(1023), "cd");
  EXPECT_EQ(file.BytesRead(), 7u);  // and so does the 0x1A that ends the file
}

// The zone changes from row to row within one process, so a zone remembered from the first call
// would fail the later rows.
TEST(LocalTime, FollowsTzAsItIsSetNow) {
  if (!testing_support::CanSetTimeZone) GTEST_SKIP() << testing_support::SystemZoneOnly;
  struct Case {
    // POSIX offsets say what to add to local time to get UTC, so JST-9 is nine hours ahead of UTC
    // and EST5 five hours behind.
    const char* Zone;  // POSIX rules, so no time zone database is needed
    std::int64_t Time;
    int Year, Month, Day, Hour, Minute;
  };
  // The EST5EDT rule runs summer time from the second Sunday in March to the first in November:
  // 09:00 UTC in April is 05:00, four hours behind, while midnight UTC on 1 January is 19:00 the
  // day before, five behind. Time -1 is an ordinary moment, one second before 1970, not an error
  // mark.
  const std::vector<Case> cases = {
      {"UTC0", 0, 1970, 1, 1, 0, 0},
      {"JST-9", 0, 1970, 1, 1, 9, 0},
      {"JST-9", 1082192400, 2004, 4, 17, 18, 0},  // 09:00 UTC
      {"EST5EDT,M3.2.0,M11.1.0", 1082192400, 2004, 4, 17, 5, 0},
      {"EST5EDT,M3.2.0,M11.1.0", 1072915200, 2003, 12, 31, 19, 0},
      {"UTC0", -1, 1969, 12, 31, 23, 59},
      {"UTC0", 2147483647, 2038, 1, 19, 3, 14},
  };
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(std::string(c.Zone) + " " + std::to_string(c.Time));
      // Has to be set before LocalTime is called, and lasts to the end of this row.
      ScopedTimeZone zone(c.Zone);
      std::tm out{};
      ASSERT_TRUE(LocalTime(c.Time, out));
      // tm_year counts from 1900 and tm_mon from 0, so both are shifted before comparing.
      EXPECT_EQ(out.tm_year + 1900, c.Year);
      EXPECT_EQ(out.tm_mon + 1, c.Month);
      EXPECT_EQ(out.tm_mday, c.Day);
      EXPECT_EQ(out.tm_hour, c.Hour);
      EXPECT_EQ(out.tm_min, c.Minute);
    }();
}

// These limits lie about 292 billion years from 1970, far beyond what the int in tm_year can hold,
// so the call must report failure.
TEST(LocalTime, FailsWhereNoCalendarDateExists) {
  ScopedTimeZone zone("UTC0");
  std::tm out{};
  EXPECT_FALSE(LocalTime(INT64_MAX, out));
  EXPECT_FALSE(LocalTime(INT64_MIN, out));
}

// The rule compares the last byte with '.' (0x2E) and adds a full stop only when that byte is
// greater. It has to be compared unsigned: 0xBD is 189 and gets the stop, but as a signed char it
// would be -67 and get none. An empty message has no last byte and stays empty.
TEST(ExceptionBoxText, AddsAFullStopAfterBytesThatSortAfterIt) {
  struct Case {
    std::string Message;
    std::string Text;
  };
  // The long literals are broken before 'e' and 'B' because these are hex digits and would
  // otherwise join the \x83 in front of them.
  const std::vector<Case> cases = {
      {"", ""},
      {"Range error", "Range error."},
      {"Done.", "Done."},  // '.' does not sort after itself
      {"Why?", "Why?."},   // '?' (0x3F) sorts after
      {"Stop!", "Stop!"},  // '!' (0x21) sorts before
      {"a-", "a-"},        // '-' (0x2D) sorts before
      {"a/", "a/."},       // '/' (0x2F) sorts after
      {"42", "42."},
      {"a ", "a "},
      // スクロールバー プロパティが範囲を越えました: the last trail byte is 0xBD.
      {"\x83X\x83N\x83\x8D\x81[\x83\x8B\x83o\x81[ \x83v\x83\x8D\x83p\x83"
       "e\x83"
       "B\x82\xAA\x94\xCD\x88\xCD\x82\xF0"
       "\x89z\x82\xA6\x82\xDC\x82\xB5\x82\xBD",
       "\x83X\x83N\x83\x8D\x81[\x83\x8B\x83o\x81[ \x83v\x83\x8D\x83p\x83"
       "e\x83"
       "B\x82\xAA\x94\xCD\x88\xCD\x82\xF0"
       "\x89z\x82\xA6\x82\xDC\x82\xB5\x82\xBD."},
      {"abc", "abc."},
      {"abc.", "abc."},
      {"ends with !", "ends with !"},
      {"ends with -", "ends with -"},
      {"ends with /", "ends with /."},
      {"ends with 9", "ends with 9."},
      {testing_support::Sjis("範囲を越えました"), testing_support::Sjis("範囲を越えました") + "."},  // last byte 0xBD
  };
  for (const Case& c : cases) EXPECT_EQ(ExceptionBoxText(c.Message), c.Text) << c.Message;
}

}  // namespace
