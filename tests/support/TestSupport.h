#pragma once
// Shared test helpers: a temporary current directory and file writing.
#include <filesystem>
#include <string>

#include "Types.h"

namespace testing_support {

// Makes a fresh folder the current directory for the life of the object,
// then restores the previous one and removes the folder.
class TempCurrentDir {
 public:
  TempCurrentDir();
  ~TempCurrentDir();
  TempCurrentDir(const TempCurrentDir&) = delete;
  TempCurrentDir& operator=(const TempCurrentDir&) = delete;
  const std::filesystem::path& Path() const { return Dir; }

 private:
  std::filesystem::path Previous;
  std::filesystem::path Dir;
};

// Writes bytes to a path relative to the current directory, creating folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// UTF-8 text as the program holds it.
AnsiString Sjis(const std::string& utf8);

}  // namespace testing_support
