#pragma once
// The command line of a companion program, read one way for all of them:
// options before, after or between the operands; "--name value" or
// "--name=value"; "--" ends the options; --help (-h) and --version answer
// without running the program. What the program runs into later is its own.
#include <string>
#include <vector>

namespace cli {

// The exit codes every program uses.
constexpr int Success = 0;
constexpr int Problem = 1;           // the input or the machine got in the way
constexpr int WrongCommandLine = 2;  // the program was called the wrong way

struct OptionRule {
  std::string Name;  // with its dashes: "--force"
  bool TakesValue = false;
};

struct Option {
  std::string Name;
  std::string Value;  // empty for an option without a value
};

struct Arguments {
  enum class TAction { Run, Help, Version, Error };
  TAction Action = TAction::Run;
  std::vector<Option> Options;        // in the order given
  std::vector<std::string> Operands;  // everything that is not an option
  std::string Error;                  // one line, when Action is Error

  bool Has(const std::string& name) const;
};

// Reads argv[1] on. Of --help and --version the first one given answers; an
// unknown option, a value given to a flag or a missing value is an error. A
// lone "-" is an operand.
Arguments Parse(const std::vector<std::string>& args, const std::vector<OptionRule>& known);

// What a program says about itself. Usage is the whole --help text, its
// first line "Usage: NAME ...".
struct Program {
  std::string Name;
  std::string Usage;
};

// The "NAME VERSION" line --version prints.
std::string VersionLine(const Program& program);

// Answers --help and --version on standard output and a parse error on
// standard error: returns the exit code the program ends with then, or -1
// when it has to run.
int Answer(const Program& program, const Arguments& arguments);

// One line on standard error, "NAME: MESSAGE (see NAME --help)"; returns
// WrongCommandLine.
int Wrong(const Program& program, const std::string& message);

}  // namespace cli
