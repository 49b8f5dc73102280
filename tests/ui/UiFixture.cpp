/*
 * Prepares the data files a test describes and opens the main window on them. Records become
 * stored bytes and candidates become text lines, then the byte-level constructor writes both under
 * data/ before it creates the form. The paths are relative, so the window's temporary current
 * directory must already be in place.
 */
#include "tests/ui/UiFixture.h"

#include <stdexcept>

#include "platform/Testing.h"
#include "platform/Text.h"
#include "tools/records.h"

namespace ui_fixture {

std::string RecordBytes(const std::vector<Record>& records) {
  std::vector<VoteRecord> stored;
  stored.reserve(records.size());
  for (const Record& r : records) stored.push_back({r.Time, r.Candidate, {r.Total, r.First, r.Second}});
  return testing_support::RecordStream(stored);
}

std::vector<Record> Frames(int count, std::int32_t start, std::int32_t step, int candidates) {
  std::vector<Record> records;
  for (int f = 0; f < count; ++f)
    for (int c = 0; c < candidates; ++c) {
      // In frame 2 candidate 1 totals 2 * 10 + 2 = 22, with 11 and 7 as the choices, since the
      // divisions round down.
      const std::int32_t value = (c + 1) * 10 + f;
      records.push_back({start + f * step, static_cast<std::int8_t>(c), value, value / 2, value / 3});
    }
  return records;
}

std::string CandidateList(const std::vector<Candidate>& candidates) {
  std::string out;
  for (const Candidate& c : candidates) out += testing_support::Sjis(c.Name) + "\t" + c.Colour + "\r\n";
  return out;
}

Window::Window(const std::vector<Record>& records, const std::vector<Candidate>& candidates)
    : Window(RecordBytes(records), candidates.empty() ? std::string() : CandidateList(candidates)) {}

Window::Window(const std::string& voteFileBytes, const std::string& listBytes) {
  testing_support::WriteFile("data/tolvemi.chd", voteFileBytes);
  // Empty bytes leave the list file absent rather than empty.
  if (!listBytes.empty()) testing_support::WriteFile("data/tolvemi.nmc", listBytes);
  Form = std::make_unique<TForm1>(nullptr);
}

// Afterwards the members go in reverse order: the form first, then the folder it was opened in.
Window::~Window() {
  if (Form) Form->BeforeDestruction();
}

void Window::Show() { platform_testing::ShowForm(*Form); }

std::string WithoutPluginRemarks(const std::string& errors) {
  const std::string remark = "This plugin does not support propagateSizeHints()\n";
  std::string kept = errors;
  for (std::size_t at; (at = kept.find(remark)) != std::string::npos;) kept.erase(at, remark.size());
  return kept;
}

}  // namespace ui_fixture
