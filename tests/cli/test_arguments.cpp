// The companion programs' shared command line: what each set of arguments
// reads as, and what the answering options print and return.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/cli/Arguments.h"

namespace {

using Action = cli::Arguments::TAction;

// A program with one flag and one option taking a value.
const std::vector<cli::OptionRule> Known = {{"--force", false}, {"--step", true}};

// Operands and Options are compared when Expected is not Error, ErrorMentions when it is; the
// other fields of a row are ignored.
struct ParseCase {
  const char* Label;
  std::vector<std::string> Args;
  Action Expected;
  std::vector<std::string> Operands;
  std::string Options;  // name=value pairs, comma separated, in order
  std::string ErrorMentions;
};

// An option with a value takes the next argument whatever it looks like, so "--step -3" gives -3.
// Repeated options are all kept, in order. The first of --help and --version decides the action,
// but parsing goes on to the end, so an unknown option after --help still turns the result into an
// error.
const ParseCase ParseCases[] = {
    {"nothing", {}, Action::Run, {}, "", ""},
    {"operands_in_order", {"a", "b", "c"}, Action::Run, {"a", "b", "c"}, "", ""},
    {"flag_between_operands", {"a", "--force", "b"}, Action::Run, {"a", "b"}, "--force=", ""},
    {"value_as_next_argument", {"--step", "5", "a"}, Action::Run, {"a"}, "--step=5", ""},
    {"value_after_equals", {"--step=5", "a"}, Action::Run, {"a"}, "--step=5", ""},
    {"empty_value_after_equals", {"--step=", "a"}, Action::Run, {"a"}, "--step=", ""},
    {"value_may_start_with_dash", {"--step", "-3"}, Action::Run, {}, "--step=-3", ""},
    {"repeated_in_order", {"--step", "1", "--force", "--step=2"}, Action::Run, {}, "--step=1,--force=,--step=2", ""},
    {"dash_dash_ends_options", {"--", "--force", "-x"}, Action::Run, {"--force", "-x"}, "", ""},
    {"lone_dash_is_an_operand", {"-"}, Action::Run, {"-"}, "", ""},
    {"long_help", {"--help"}, Action::Help, {}, "", ""},
    {"short_help", {"-h", "a"}, Action::Help, {"a"}, "", ""},
    {"version", {"a", "--version"}, Action::Version, {"a"}, "", ""},
    {"first_answer_wins", {"--version", "--help"}, Action::Version, {}, "", ""},
    {"help_after_dash_dash_is_an_operand", {"--", "--help"}, Action::Run, {"--help"}, "", ""},
    {"unknown_long", {"--frobnicate"}, Action::Error, {}, "", "unknown option '--frobnicate'"},
    {"unknown_short", {"-x", "a"}, Action::Error, {}, "", "unknown option '-x'"},
    {"unknown_after_help", {"--help", "--bogus"}, Action::Error, {}, "", "'--bogus'"},
    {"unknown_with_value", {"--colour=red"}, Action::Error, {}, "", "unknown option '--colour'"},
    {"missing_value", {"a", "--step"}, Action::Error, {}, "", "the option --step needs a value"},
    {"value_for_a_flag", {"--force=yes"}, Action::Error, {}, "", "the option --force takes no value"},
};

// Rows are named by their label in the test's name and in its messages.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.Label; }

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

// Writes a flag as its name and "=", the same as an option with an empty value, so "--force=" in a
// row means that no value was stored. An empty list gives an empty string.
std::string Joined(const std::vector<cli::Option>& options) {
  std::string text;
  for (const cli::Option& option : options) text += (text.empty() ? "" : ",") + option.Name + "=" + option.Value;
  return text;
}

TEST_P(ParseTest, ReadsAsExpected) {
  const ParseCase& c = GetParam();
  const cli::Arguments parsed = cli::Parse(c.Args, Known);
  EXPECT_EQ(parsed.Action, c.Expected);
  // An error row stops after its message. What was collected before the error is left unchecked:
  // "a --step" has an operand in front, yet its row lists none.
  if (c.Expected == Action::Error) {
    EXPECT_NE(parsed.Error.find(c.ErrorMentions), std::string::npos) << parsed.Error;
    EXPECT_EQ(parsed.Error.find('\n'), std::string::npos) << "one line: " << parsed.Error;
    return;
  }
  EXPECT_EQ(parsed.Operands, c.Operands);
  EXPECT_EQ(Joined(parsed.Options), c.Options);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ParseTest, ::testing::ValuesIn(ParseCases),
                         [](const auto& info) { return std::string(info.param.Label); });

// --step consumes "--force" as its value, so this is a valid run with one option. Has must look at
// the parsed options, not search the raw arguments.
TEST(Arguments, HasNamesOnlyWhatWasGiven) {
  const cli::Arguments parsed = cli::Parse({"--step", "--force"}, Known);
  EXPECT_EQ(parsed.Action, Action::Run);
  EXPECT_FALSE(parsed.Has("--force")) << "--force was the value of --step";
  EXPECT_TRUE(parsed.Has("--step"));
}

struct AnswerCase {
  const char* Label;
  std::vector<std::string> Args;
  // -1 means that nothing was answered and the program should go on with its own work; other
  // values are exit codes. It must differ from 0, which --help and --version return.
  int Code;
  std::string Out;
  std::string Err;
};

const cli::Program Demo{"demo-tool", "Usage: demo-tool FOLDER\n"};

// Answers to a question go to stdout with code 0 and errors to stderr with code 2, and each row
// also requires the other stream to be empty. The version macro has to be a string literal, since
// it is joined to its neighbours at compile time.
const AnswerCase AnswerCases[] = {
    {"help_prints_usage", {"--help"}, 0, "Usage: demo-tool FOLDER\n", ""},
    {"version_prints_name_and_version", {"--version"}, 0, "demo-tool " TOLVEMI_TEST_VERSION "\n", ""},
    {"error_is_one_line_and_2", {"--bogus"}, 2, "", "demo-tool: unknown option '--bogus' (see demo-tool --help)\n"},
    {"a_run_is_left_to_the_program", {"a"}, -1, "", ""},
};

void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.Label; }

class AnswerTest : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerTest, PrintsAndReturns) {
  const AnswerCase& c = GetParam();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int code = cli::Answer(Demo, cli::Parse(c.Args, Known));
  // Both captures end before the first comparison, as Google Test prints failures to stdout and
  // they would otherwise end up in the captured text.
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(code, c.Code);
  EXPECT_EQ(out, c.Out);
  EXPECT_EQ(err, c.Err);
}

// The prefix is the same as for ParseTest; the test names still differ because the fixture's name
// is part of them.
INSTANTIATE_TEST_SUITE_P(Arguments, AnswerTest, ::testing::ValuesIn(AnswerCases),
                         [](const auto& info) { return std::string(info.param.Label); });

}  // namespace
