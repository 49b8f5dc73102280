#pragma once
// Helpers of the readers' tests: a temporary current directory, files,
// gzip streams and JPEG files made with zlib and libjpeg themselves.
#include <cstdint>
#include <filesystem>
#include <string>

namespace fixtures {

// A fresh folder as the current directory for the life of the object; the
// previous current directory comes back and the folder goes afterwards.
class TempCurrentDir {
 public:
  TempCurrentDir();
  ~TempCurrentDir();
  TempCurrentDir(const TempCurrentDir&) = delete;
  TempCurrentDir& operator=(const TempCurrentDir&) = delete;

 private:
  std::filesystem::path Previous;
  std::filesystem::path Dir;
};

// Writes bytes to a path (relative to the current directory), making its
// folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// One gzip member holding data, at a zlib level (0 stores the data).
std::string Gzip(const std::string& data, int level = 6);

enum class JpegKind { Baseline, Progressive, Greyscale };

// A JPEG of one colour (0xRRGGBB; the grey level of its red byte for
// Greyscale), quality 90.
std::string MakeJpeg(int width, int height, std::uint32_t rgb, JpegKind kind = JpegKind::Baseline);

// The same JPEG with the frame header claiming another size.
std::string WithDeclaredSize(std::string jpeg, int width, int height);

// The same JPEG with the middle of its entropy-coded data overwritten by
// all-one bits, which no Huffman table may hold.
std::string WithCorruptScan(std::string jpeg);

}  // namespace fixtures
