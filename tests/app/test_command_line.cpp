// The program's command line: what each set of arguments asks for, and
// entering the named folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/CommandLine.h"
#include "tests/support/TestSupport.h"

namespace {

using Action = CommandLine::TAction;
using testing_support::TempCurrentDir;
using testing_support::WriteFile;

// One row of the parser's table. The fields are filled by position, so a row that expects Follow
// must also spell out Choose, Smooth and Interval before it, while a row that stops early expects
// the defaults below.
struct ParseCase {
  const char* Label;
  std::vector<std::string> Arguments;
  Action Expected;
  std::string Folder;         // for Run and the answering options
  // A piece the message must contain, not the whole message.
  std::string ErrorMentions;  // for Error
  bool Choose = false;
  bool Smooth = false;
  // Rows that give no interval expect 100, so the parser's default is checked by each of them that
  // does not end in Error.
  int Interval = 100;
  bool Follow = false;
};

// Each label becomes part of a test name, so it must be unique and hold only letters, digits and
// underscores. The rows fix both ends of the interval: 19 is refused, 20 and 5000 are taken, 5001
// is refused. They also show that an answering option does not end the checking: --version before
// -h gives Version, yet --help before --bogus gives Error.
const ParseCase ParseCases[] = {
    {"none", {}, Action::Run, "", ""},
    {"folder", {"votes/2004"}, Action::Run, "votes/2004", ""},
    {"long_help", {"--help"}, Action::Help, "", ""},
    {"short_help", {"-h"}, Action::Help, "", ""},
    {"version", {"--version"}, Action::Version, "", ""},
    {"first_answer_wins", {"--version", "-h"}, Action::Version, "", ""},
    {"help_after_folder", {"demo", "--help"}, Action::Help, "demo", ""},
    {"dash_dash_ends_options", {"--", "-odd"}, Action::Run, "-odd", ""},
    {"lone_dash_is_a_folder", {"-"}, Action::Run, "-", ""},
    {"unknown_long", {"--frobnicate"}, Action::Error, "", "'--frobnicate'"},
    {"unknown_short", {"-x", "demo"}, Action::Error, "", "'-x'"},
    {"qt_option_is_ours_to_refuse", {"-platform", "xcb"}, Action::Error, "", "'-platform'"},
    {"unknown_after_help", {"--help", "--bogus"}, Action::Error, "", "'--bogus'"},
    {"two_folders", {"a", "b"}, Action::Error, "", "'b'"},
    {"empty_folder_name", {""}, Action::Error, "", "empty"},
    {"choose", {"--choose"}, Action::Run, "", "", true},
    {"choose_from_a_folder", {"--choose", "votes"}, Action::Run, "votes", "", true},
    {"choose_after_the_folder", {"votes", "--choose"}, Action::Run, "votes", "", true},
    {"folder_named_choose", {"--", "--choose"}, Action::Run, "--choose", "", false},
    {"smooth", {"--smooth", "demo"}, Action::Run, "demo", "", false, true},
    {"interval", {"--interval", "1000"}, Action::Run, "", "", false, false, 1000},
    {"interval_joined", {"--interval=20", "--smooth"}, Action::Run, "", "", false, true, 20},
    {"interval_highest", {"--interval", "5000", "votes"}, Action::Run, "votes", "", false, false, 5000},
    {"interval_too_short", {"--interval", "19"}, Action::Error, "", "'19'"},
    {"interval_too_long", {"--interval", "5001"}, Action::Error, "", "'5001'"},
    {"interval_not_a_number", {"--interval", "1e3"}, Action::Error, "", "'1e3'"},
    {"interval_negative", {"--interval=-100"}, Action::Error, "", "'-100'"},
    {"interval_without_value", {"--interval"}, Action::Error, "", "milliseconds"},
    {"folder_after_dash_dash_named_interval", {"--", "--interval"}, Action::Run, "--interval", ""},
    {"follow", {"--follow"}, Action::Run, "", "", false, false, 100, true},
    {"follow_a_folder", {"votes", "--follow", "--smooth"}, Action::Run, "votes", "", false, true, 100, true},
    {"folder_named_follow", {"--", "--follow"}, Action::Run, "--follow", ""},
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, GivesTheAction) {
  const ParseCase& c = GetParam();
  const CommandLine result = ParseCommandLine(c.Arguments);
  EXPECT_EQ(result.Action, c.Expected);
  // In an Error row the other fields of the result are left unchecked, so the parser is free in
  // what it leaves there.
  if (c.Expected == Action::Error) {
    // The quotes in the expected piece matter: '19' with its quotes is not found in a message
    // about '190'.
    EXPECT_NE(result.Error.find(c.ErrorMentions), std::string::npos) << result.Error;
    EXPECT_EQ(result.Error.find('\n'), std::string::npos) << "one line: " << result.Error;
  } else {
    // Compared for Help and Version as well: demo before --help must still come back as the
    // folder.
    EXPECT_EQ(result.Folder, c.Folder);
    EXPECT_EQ(result.Choose, c.Choose);
    EXPECT_EQ(result.Smooth, c.Smooth);
    EXPECT_EQ(result.Interval, c.Interval);
    EXPECT_EQ(result.Follow, c.Follow);
    EXPECT_TRUE(result.Error.empty());
  }
}

// Names each case by its label instead of its index, so a failure reads
// Arguments/ParseTest.GivesTheAction/two_folders.
INSTANTIATE_TEST_SUITE_P(Arguments, ParseTest, ::testing::ValuesIn(ParseCases),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST(CommandLine, UsageNamesTheFolderContentAndWhereTheFormatsAre) {
  const std::string usage = UsageText();
  // EXPECT rather than ASSERT lets one run report every part the text lacks.
  for (const char* part : {"tolvemi [FOLDER]", "data/tolvemi.chd", "data/tolvemi.nmc", "icon/", "Your own data",
                           "--choose", "--follow", "--help", "--version", "--smooth", "--interval MS"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
}

TEST(CommandLine, EntersAnExistingFolder) {
  TempCurrentDir dir;
  std::filesystem::create_directories("votes/2004");
  std::string error;
  ASSERT_TRUE(EnterFolder("votes/2004", error)) << error;
  // The expected path starts from dir.Path() because the relative name would now be looked up
  // inside the folder just entered. canonical resolves symbolic links, which the system's current
  // path has already resolved.
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(dir.Path() / "votes/2004"));
}

TEST(CommandLine, RefusesWhatIsNoFolder) {
  TempCurrentDir dir;
  WriteFile("plain.txt", "x");
  // Taken before both refused calls and compared after them, so neither may move the process.
  const std::filesystem::path before = std::filesystem::current_path();
  std::string error;
  EXPECT_FALSE(EnterFolder("missing", error));
  EXPECT_EQ(error, "no folder named 'missing'");
  // The same string is passed again, so the exact comparison below also shows that the second
  // message replaces the first instead of being added to it.
  EXPECT_FALSE(EnterFolder("plain.txt", error));
  EXPECT_EQ(error, "'plain.txt' is not a folder");
  EXPECT_EQ(std::filesystem::current_path(), before);
}

TEST(CommandLine, TheMissingFileLineNamesFileFolderAndTheWayOut) {
  TempCurrentDir dir;
  // Read back from the system so that the folder is spelled as the current path gives it.
  const std::string here = std::filesystem::current_path().string();
  EXPECT_EQ(NoVoteFileText("data/tolvemi.chd"),
            "no vote record file 'data/tolvemi.chd' in " + here + "; to open another folder, name it: tolvemi FOLDER");
  // A file that is there yet cannot be opened is not called missing.
  WriteFile("data/tolvemi.chd", "");
  // rfind with position 0 can match only at the start, so this checks the beginning of the message
  // and leaves its ending open. The file name is the same as above; only the file's existence has
  // changed.
  EXPECT_EQ(
      NoVoteFileText("data/tolvemi.chd").rfind("cannot open the vote record file 'data/tolvemi.chd' in " + here, 0),
      0u);
}

}  // namespace
