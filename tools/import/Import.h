#pragma once
// CSV to a data folder: one table (wide or long, Table.h), or a records CSV
// in long form and a candidates CSV in; data/tolvemi.chd (gzip),
// data/tolvemi.nmc (CP932) and icon/*.jpg out.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/import/Cells.h"
#include "tools/import/CsvReader.h"

struct ImportProgress {
  const char* Stage = "";       // "reading", "sorting", "compressing"
  std::uint64_t BytesRead = 0;  // of the records CSV
  std::uint64_t BytesTotal = 0;
  std::uint64_t Rows = 0;
};

struct ImportRequest {
  std::string RecordsCsv;     // the records, or the one table
  std::string CandidatesCsv;  // required beside a records CSV, optional beside a table
  TimeOptions Times;
  NumberOptions Numbers;
  bool Replace = false;  // names CP932 cannot write take their nearest form
  // The table alone:
  bool FillPrevious = false;  // an empty cell repeats the candidate's last value
  int Top = 0;                // keep this many candidates, those of the largest maxima; 0 keeps all
  std::string Folder;         // an empty folder to fill
  // Heard now and then while the import runs.
  std::function<void(const ImportProgress&)> Progress;
  // Set when an interrupt comes: the import stops soon after, with an error.
  const std::atomic<int>* Stop = nullptr;
};

struct ImportSummary {
  std::uint64_t Records = 0;
  std::uint64_t Frames = 0;
  int Candidates = 0;
  int Icons = 0;
  bool Reordered = false;  // the rows were not in time order
  // Lines for the user: names written in another form, candidates left out.
  std::vector<std::string> Notes;
};

// False with the first problem in error; the folder may then hold part of
// the output and is the caller's to remove.
bool ImportInto(const ImportRequest& request, ImportSummary& summary, InputError& error);
