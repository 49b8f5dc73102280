#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include "tests/support/TestSupport.h"

// After zlib: libjpeg's configuration header defines names zlib's uses.
#include "tests/support/JpegWriter.h"

namespace testing_support {

std::string Gzip(const std::string& data, int level) {
  z_stream stream{};
  // 15 + 16: a gzip wrapper around a full-size window.
  if (deflateInit2(&stream, level, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    throw std::runtime_error("deflateInit2");
  std::string out(deflateBound(&stream, static_cast<uLong>(data.size())) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  if (result != Z_STREAM_END) throw std::runtime_error("deflate");
  return out;
}

std::string MakeJpeg(int width, int height, std::uint32_t rgb, JpegKind kind) {
  JpegPlan plan;
  plan.Width = width;
  plan.Height = height;
  plan.Progressive = kind == JpegKind::Progressive;
  const auto red = static_cast<unsigned char>(rgb >> 16);
  if (kind == JpegKind::Greyscale) {
    plan.Space = JCS_GRAYSCALE;
    plan.Left = plan.Right = {red};
  } else {
    plan.Left = plan.Right = {red, static_cast<unsigned char>(rgb >> 8), static_cast<unsigned char>(rgb)};
  }
  return Compress(plan);
}

const std::string PngHeader = {
    '\x89', 'P',    'N',    'G',    '\r',   '\n',   '\x1A', '\n',    // signature
    '\x00', '\x00', '\x00', '\x0D', 'I',    'H',    'D',    'R',     // IHDR, 13 bytes
    '\x00', '\x00', '\x00', '\x10', '\x00', '\x00', '\x00', '\x10',  // 16 x 16
    '\x08', '\x02', '\x00', '\x00', '\x00',                          // 8-bit RGB
};

const std::string BmpHeader = {
    'B',    'M',                                                     // signature
    '\x46', '\x00', '\x00', '\x00',                                  // file size 70
    '\x00', '\x00', '\x00', '\x00',                                  // reserved
    '\x36', '\x00', '\x00', '\x00',                                  // pixels at 54
    '\x28', '\x00', '\x00', '\x00',                                  // header size 40
    '\x02', '\x00', '\x00', '\x00', '\x02', '\x00', '\x00', '\x00',  // 2 x 2
    '\x01', '\x00', '\x18', '\x00',                                  // 1 plane, 24 bits
};

namespace {

// The offset of the first marker FF code, or npos.
std::size_t FindMarker(const std::string& jpeg, unsigned char code) {
  for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
    if (static_cast<unsigned char>(jpeg[i]) == 0xFF && static_cast<unsigned char>(jpeg[i + 1]) == code) return i;
  return std::string::npos;
}

void PutBigEndian16(std::string& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<char>((value >> 8) & 0xFF);
  bytes[at + 1] = static_cast<char>(value & 0xFF);
}

}  // namespace

std::string WithDeclaredSize(std::string jpeg, int width, int height) {
  // SOF0 or SOF2: FF Cn, length (2), precision (1), height (2), width (2).
  std::size_t sof = FindMarker(jpeg, 0xC0);
  if (sof == std::string::npos) sof = FindMarker(jpeg, 0xC2);
  if (sof == std::string::npos) throw std::runtime_error("no frame header");
  PutBigEndian16(jpeg, sof + 5, height);
  PutBigEndian16(jpeg, sof + 7, width);
  return jpeg;
}

std::size_t ScanDataOffset(const std::string& jpeg) {
  // SOS: FF DA, then its length (2, counting itself), then the scan data.
  const std::size_t sos = FindMarker(jpeg, 0xDA);
  if (sos == std::string::npos || sos + 4 > jpeg.size()) throw std::runtime_error("no scan header");
  return sos + 2 + ((static_cast<unsigned char>(jpeg[sos + 2]) << 8) | static_cast<unsigned char>(jpeg[sos + 3]));
}

std::string WithCorruptScan(std::string jpeg) {
  // The scan data runs up to the EOI at the end.
  const std::size_t begin = ScanDataOffset(jpeg);
  const std::size_t end = jpeg.size() - 2;
  const std::size_t from = begin + (end - begin) / 4;
  // FF 00 is a stuffed FF byte: eight one bits of data.
  for (std::size_t i = from; i + 1 < end && i < from + 16; i += 2) {
    jpeg[i] = '\xFF';
    jpeg[i + 1] = '\x00';
  }
  return jpeg;
}

}  // namespace testing_support
