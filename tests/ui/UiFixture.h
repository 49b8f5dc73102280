#pragma once
// Builds vote record files and candidate lists in a temporary current
// directory and opens the main window on them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/Text.h"
#include "tests/support/TestSupport.h"
#include "ui/Unit1.h"

namespace ui_fixture {

struct Record {
  std::int32_t Time;
  std::int8_t Candidate;
  std::int32_t Total;
  std::int32_t First;
  std::int32_t Second;
};

// 17 bytes per record, little-endian, no header.
std::string RecordBytes(const std::vector<Record>& records);

// count frames from the stamp start, step seconds apart, each with the
// candidates 0 up: in frame f candidate c totals (c + 1) * 10 + f, with half
// and a third of that as its first and second choices.
std::vector<Record> Frames(int count, std::int32_t start, std::int32_t step, int candidates);

struct Candidate {
  std::string Name;  // UTF-8, written as CP932
  std::string Colour;
};
std::string CandidateList(const std::vector<Candidate>& candidates);

// Standard error without the test platform's remark when a window it cannot
// size is shown: the load window comes after half a second, so on a busy
// machine one of two otherwise equal starts shows it. The program's own
// lines stay.
std::string WithoutPluginRemarks(const std::string& errors);

// A temporary current directory holding data/tolvemi.chd (and the list when
// given), and the window built on them.
class Window {
 public:
  explicit Window(const std::vector<Record>& records, const std::vector<Candidate>& candidates = {});
  Window(const std::string& voteFileBytes, const std::string& listBytes);
  ~Window();
  TForm1& operator*() { return *Form; }
  TForm1* operator->() { return Form.get(); }

  // Repaints happen as on screen: shown, so paint events reach the form.
  void Show();
  std::string DateText() { return Cp932ToUtf8(Form->DateTimeLabel->Caption()); }

 private:
  testing_support::TempCurrentDir Dir;
  std::unique_ptr<TForm1> Form;
};

}  // namespace ui_fixture
