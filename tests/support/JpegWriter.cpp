/*
 * Turns a plan into a complete JPEG held in a string, taking libjpeg through its required
 * sequence: destination, settings, start, markers, scanlines, finish. One row is built and written
 * for every line, so the picture varies only from left to right. Errors go to libjpeg's standard
 * handler, which prints a message and exits the program.
 */
#include "tests/support/JpegWriter.h"

#include <cstdlib>

namespace testing_support {

// APP1 Exif with one IFD entry: Orientation (0x0112) = 6, "rotate 90°".
const std::string ExifRotate90 = {
    'E',    'x',    'i',    'f',    '\0', '\0',  // Exif identifier
    'I',    'I',    '\x2A', '\x00',              // little-endian TIFF
    '\x08', '\x00', '\x00', '\x00',              // first IFD at 8
    '\x01', '\x00',                              // one entry
    '\x12', '\x01', '\x03', '\x00',              // tag 0x0112, SHORT
    '\x01', '\x00', '\x00', '\x00',              // count 1
    '\x06', '\x00', '\x00', '\x00',              // value 6
    '\x00', '\x00', '\x00', '\x00',              // no next IFD
};

std::string Compress(const JpegPlan& plan) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // libjpeg allocates and grows this buffer with malloc; destroying the compressor does not
  // release it, hence the free below.
  jpeg_mem_dest(&info, &buffer, &size);
  const int components = static_cast<int>(plan.Left.size());
  info.image_width = static_cast<JDIMENSION>(plan.Width);
  info.image_height = static_cast<JDIMENSION>(plan.Height);
  info.input_components = components;
  info.in_color_space = plan.Space;
  // The defaults depend on in_color_space, so it is set before, and quality and scans after, which
  // the defaults would otherwise reset.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 95, TRUE);
  if (plan.Progressive) jpeg_simple_progression(&info);
  if (!plan.Scans.empty()) {
    info.scan_info = plan.Scans.data();
    info.num_scans = static_cast<int>(plan.Scans.size());
  }
  jpeg_start_compress(&info, TRUE);
  // Markers are accepted only between the start and the first scanline.
  if (plan.RotatedByExif)
    jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET*>(ExifRotate90.data()),
                      static_cast<unsigned>(ExifRotate90.size()));
  std::vector<unsigned char> row;
  for (int x = 0; x < plan.Width; ++x) {
    // An odd width gives the extra column to the right: width 5 has 2 left, 3 right.
    const std::vector<unsigned char>& half = x < plan.Width / 2 ? plan.Left : plan.Right;
    row.insert(row.end(), half.begin(), half.end());
  }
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

}  // namespace testing_support
