/*
 * Gives tests a disposable current directory, a scoped time zone, file writing and encoded vote
 * records. The two guard classes save process-wide state when built and restore it when destroyed,
 * so their lifetimes must nest. The WriteFile overloads all end in the one taking a path, which
 * resolves relative names against whatever directory is current.
 */
#include "tests/support/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "platform/Text.h"
#include "tools/records.h"

namespace testing_support {

TempCurrentDir::TempCurrentDir() : Previous(std::filesystem::current_path()) {
  std::random_device random;
  Dir = std::filesystem::temp_directory_path() / ("tolvemi-test-" + std::to_string(random()));
  std::filesystem::create_directories(Dir);
  std::filesystem::current_path(Dir);
}

TempCurrentDir::~TempCurrentDir() {
  std::error_code ignored;
  // Left before removal, because Windows does not delete a process's current directory. The error
  // codes keep the destructor from throwing.
  std::filesystem::current_path(Previous, ignored);
  std::filesystem::remove_all(Dir, ignored);
}

ScopedTimeZone::ScopedTimeZone(const char* zone) {
  // Copied into a string because setenv may invalidate the pointer getenv returned.
  if (const char* old = std::getenv("TZ")) Old = old;
  setenv("TZ", zone, 1);
}

ScopedTimeZone::~ScopedTimeZone() {
  if (Old)
    setenv("TZ", Old->c_str(), 1);
  else
    unsetenv("TZ");
}

std::filesystem::path Utf8Path(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  // A bare file name has no parent, and an empty path cannot be created.
  if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteFile(const std::string& utf8Path, const std::string& bytes) { WriteFile(Utf8Path(utf8Path), bytes); }

void WriteFile(const char* utf8Path, const std::string& bytes) { WriteFile(std::string(utf8Path), bytes); }

std::string RecordStream(const std::vector<VoteRecord>& records) {
  std::string out(records.size() * GeneratedRecordSize, '\0');
  for (std::size_t i = 0; i < records.size(); ++i)
    EncodeRecord(records[i], reinterpret_cast<unsigned char*>(out.data()) + i * GeneratedRecordSize);
  return out;
}

AnsiString Sjis(const std::string& utf8) { return Utf8ToCp932(utf8); }

}  // namespace testing_support
