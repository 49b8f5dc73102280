/*
 * Sorts a program's arguments into options and operands and settles the cases where the program
 * does not have to run. Parse returns at the first error with Action set to Error; Answer then
 * turns Action into output and an exit code, or -1 to carry on. Wrong prints error lines both for
 * Answer and for callers that find errors of their own.
 */
#include "tools/cli/Arguments.h"

#include <cstdio>

namespace cli {

namespace {

const OptionRule* Find(const std::vector<OptionRule>& known, const std::string& name) {
  for (const OptionRule& rule : known)
    if (rule.Name == name) return &rule;
  return nullptr;
}

// Overrides an Action set earlier, so "--help --bogus" ends as an error and not as help.
Arguments Failed(Arguments result, std::string message) {
  result.Action = Arguments::TAction::Error;
  result.Error = std::move(message);
  return result;
}

}  // namespace

bool Arguments::Has(const std::string& name) const {
  for (const Option& option : Options)
    if (option.Name == name) return true;
  return false;
}

Arguments Parse(const std::vector<std::string>& args, const std::vector<OptionRule>& known) {
  Arguments result;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The size test has to stand before arg[0], since an argument may be empty; an empty one
    // becomes an operand.
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      result.Operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    if (arg == "--help" || arg == "-h" || arg == "--version") {
      if (result.Action == Arguments::TAction::Run)
        result.Action = arg == "--version" ? Arguments::TAction::Version : Arguments::TAction::Help;
      continue;
    }
    // Only the first '=' splits: "--name=a=b" gives the value "a=b". Without one, equals is npos
    // and substr takes the whole argument.
    const std::size_t equals = arg.find('=');
    const std::string name = arg.substr(0, equals);
    const OptionRule* rule = Find(known, name);
    if (rule == nullptr) return Failed(std::move(result), "unknown option '" + name + "'");
    Option option{name, ""};
    if (equals != std::string::npos) {
      if (!rule->TakesValue) return Failed(std::move(result), "the option " + name + " takes no value");
      option.Value = arg.substr(equals + 1);
    } else if (rule->TakesValue) {
      if (i + 1 >= args.size()) return Failed(std::move(result), "the option " + name + " needs a value");
      // The next argument is taken whatever it looks like, even "--help" or "--".
      option.Value = args[++i];
    }
    result.Options.push_back(std::move(option));
  }
  return result;
}

std::string VersionLine(const Program& program) { return program.Name + " " + TOLVEMI_VERSION; }

int Answer(const Program& program, const Arguments& arguments) {
  switch (arguments.Action) {
    case Arguments::TAction::Help:
      std::fputs(program.Usage.c_str(), stdout);
      return Success;
    case Arguments::TAction::Version:
      std::printf("%s\n", VersionLine(program).c_str());
      return Success;
    case Arguments::TAction::Error:
      return Wrong(program, arguments.Error);
    case Arguments::TAction::Run:
      break;
  }
  return -1;
}

int Wrong(const Program& program, const std::string& message) {
  std::fprintf(stderr, "%s: %s (see %s --help)\n", program.Name.c_str(), message.c_str(), program.Name.c_str());
  return WrongCommandLine;
}

}  // namespace cli
