#pragma once
// Candidates on their way into the data folder: read from a candidates CSV,
// their names made CP932, their pictures made icons, their list written.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "data/VoteRecord.h"
#include "platform/Types.h"
#include "tools/import/CsvReader.h"

// Records can number list lines 0 to MaxCandidateNumber.
constexpr int MaxCandidates = MaxCandidateNumber + 1;

struct Candidate {
  std::string Name;  // UTF-8, as written
  AnsiString Cp932Name;
  std::uint32_t Rgb = 0;  // RRGGBB
  bool HasColour = false;
  std::string Icon;  // the picture's path as written, relative to IconBase, or empty
  std::string IconBase;
  // Where the name and the icon were written, for messages.
  std::string File;
  std::uint64_t Line = 0;
  int NameColumn = 1;
  std::string NameHeader = "name";  // the name column's, or empty
  std::string IconFile;
  std::uint64_t IconLine = 0;
  int IconColumn = 0;
};

// The character at offset for a message: itself and its code point, or the
// byte when it is not UTF-8.
std::string DescribeCharacter(const std::string& text, std::size_t offset);

// A name as the list holds it. With replace, characters CP932 lacks take
// their nearest form (see Names.h) and replaced is set. False with the
// reason in message.
bool NameToCp932(const std::string& name, bool replace, AnsiString& out, bool& replaced, std::string& message);

struct CandidatesCsvOptions {
  // The table names the candidates; this file only adds colours and icons:
  // a colour may be empty, and names are taken as they stand.
  bool ForTable = false;
  bool Replace = false;
};

// Reads CANDIDATES.csv (name,colour,icon), its rows in order. A name
// written in another form is told in notes.
bool ReadCandidatesCsv(const std::string& path, const CandidatesCsvOptions& options, std::vector<Candidate>& out,
                       std::vector<std::string>& notes, InputError& error);

// Converts each picture once into folder/icon/, however many candidates
// share it. Icon names come back in CP932, empty for none.
bool WriteIcons(const std::string& folder, const std::vector<Candidate>& candidates, const std::atomic<int>* stop,
                std::vector<AnsiString>& iconNames, int& written, InputError& error);

// One line per candidate, in order, so that line i is candidate i.
bool WriteCandidateList(const std::string& path, const std::vector<Candidate>& candidates,
                        const std::vector<AnsiString>& iconNames, InputError& error);
