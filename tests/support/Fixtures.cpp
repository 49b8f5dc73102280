#include "TestSupport.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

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
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  const bool grey = kind == JpegKind::Greyscale;
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  if (kind == JpegKind::Progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  const unsigned char pixel[3] = {static_cast<unsigned char>(rgb >> 16), static_cast<unsigned char>(rgb >> 8),
                                  static_cast<unsigned char>(rgb)};
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  for (int x = 0; x < width; ++x)
    for (int c = 0; c < info.input_components; ++c) row[static_cast<std::size_t>(x * info.input_components + c)] = pixel[c];
  while (info.next_scanline < info.image_height) {
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  std::free(buffer);
  return out;
}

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

std::string WithCorruptScan(std::string jpeg) {
  // SOS: FF DA, then its length (2, counting itself), then the scan data up
  // to the EOI at the end.
  const std::size_t sos = FindMarker(jpeg, 0xDA);
  if (sos == std::string::npos) throw std::runtime_error("no scan header");
  const std::size_t begin = sos + 2 + ((static_cast<unsigned char>(jpeg[sos + 2]) << 8) |
                                       static_cast<unsigned char>(jpeg[sos + 3]));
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
