// TJPEGImage: JPEG files made here with libjpeg's compressor, decoded into
// bitmaps; files that are not JPEG, cut off or damaged fail with the
// exception the layer promises.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Jpeg.h"
#include "platform/SysUtils.h"
#include "tests/support/JpegWriter.h"
#include "tests/support/NearColour.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::Compress;
using testing_support::JpegPlan;
using testing_support::Near;
using testing_support::ScanDataOffset;
using testing_support::TempCurrentDir;
using testing_support::WithCorruptScan;
using testing_support::WithDeclaredSize;
using testing_support::WriteFile;

// Compresses small two-colour pictures into JPEG files in a temporary folder, loads them with
// TJPEGImage and compares the decoded bitmap, or the exception, with a table of cases. Work falls
// into two stages: LoadFromFile refuses what cannot be opened, has no usable header or exceeds a
// size limit, while damaged or excessive scan data fails only when the image is assigned to a
// bitmap. A good JPEG is Red on the left and Blue on the right unless its plan says otherwise, so
// two pixels are enough to tell a right decode from a wrong one. Helpers below cut, corrupt or
// rearrange the compressed bytes at marker positions.
constexpr TColor Red = 0x0000FF;  // TColor: 0x00BBGGRR
constexpr TColor Blue = 0xFF0000;
constexpr TColor Yellow = 0x00FFFF;
constexpr TColor Green = 0x00FF00;

// Each plan is compressed, loaded and drawn into a fresh bitmap, whose size must equal the plan's
// and whose two sampled pixels must match the row's colours.
TEST(Jpeg, DecodesAtTheStoredSizeInEachVariant) {
  struct Case {
    const char* What;
    JpegPlan Plan;
    const char* FileName;
    TColor Left, Right;
  };
  JpegPlan progressive;
  progressive.Progressive = true;
  progressive.Left = {0, 255, 0};
  progressive.Right = {255, 255, 255};
  JpegPlan grey;
  grey.Space = JCS_GRAYSCALE;
  grey.Left = {0x40};
  grey.Right = {0xC0};
  JpegPlan cmyk;
  cmyk.Space = JCS_CMYK;
  // In this inverted storage 255 means no ink and 0 means full ink, so the zeros in second and
  // third place put down magenta and yellow.
  cmyk.Left = {255, 0, 0, 255};     // inverted: magenta and yellow ink, red
  cmyk.Right = {255, 255, 0, 255};  // yellow ink only
  JpegPlan odd;
  // 17 x 9 is no multiple of the 8-pixel JPEG block, so the decoder has to crop the last blocks
  // instead of returning whole ones.
  odd.Width = 17;
  odd.Height = 9;
  JpegPlan tiny;
  tiny.Width = 1;
  tiny.Height = 1;
  JpegPlan rotated;
  rotated.RotatedByExif = true;
  const std::vector<Case> cases = {
      {"baseline", JpegPlan{}, "baseline.jpg", Red, Blue},
      {"progressive", progressive, "progressive.jpg", Green, 0xFFFFFF},
      {"greyscale", grey, "grey.jpg", 0x404040, 0xC0C0C0},
      {"Adobe CMYK", cmyk, "cmyk.jpg", Red, Yellow},
      {"odd size", odd, "odd.jpg", Red, Blue},
      {"one pixel", tiny, "tiny.jpg", Blue, Blue},  // the one pixel lies in the right half
      {"Exif orientation is not applied", rotated, "rotated.jpg", Red, Blue},
      {"the name says PNG, the content decides", JpegPlan{}, "picture.png", Red, Blue},
  };
  TempCurrentDir dir;
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.What);
      WriteFile(c.FileName, Compress(c.Plan));
      TJPEGImage jpeg;
      jpeg.LoadFromFile(c.FileName);
      EXPECT_EQ(jpeg.Width(), c.Plan.Width);
      EXPECT_EQ(jpeg.Height(), c.Plan.Height);
      TBitmap bitmap;
      bitmap.Assign(jpeg);
      // The sizes are asserted, not merely expected, because the pixel coordinates below are
      // worked out from the plan and would be outside a smaller bitmap.
      ASSERT_EQ(bitmap.Width(), c.Plan.Width);
      ASSERT_EQ(bitmap.Height(), c.Plan.Height);
      // The samples lie a quarter of the width in from each side, away from the colour edge in the
      // middle that lossy compression blurs. A width of 17 gives x = 4 and x = 12; a width of 1
      // gives x = 0 for both, which is why that row expects the same colour twice.
      const int y = c.Plan.Height / 2;
      EXPECT_TRUE(Near(bitmap.Canvas()->Pixel(c.Plan.Width / 4, y), c.Left));
      EXPECT_TRUE(Near(bitmap.Canvas()->Pixel(c.Plan.Width - 1 - c.Plan.Width / 4, y), c.Right));
    }();
}

// The name of the exception a call throws, or "none".
template <class Call>
std::string Thrown(Call call) {
  // The first handler that matches wins, so the general Exception has to come last or it would
  // hide the names the tests compare. Something that is not an Exception leaves this helper and
  // fails the test by itself.
  try {
    call();
  } catch (const EFOpenError&) {
    return "EFOpenError";
  } catch (const EReadError&) {
    return "EReadError";
  } catch (const EJPEG&) {
    return "EJPEG";
  } catch (const Exception& e) {
    return std::string("other Exception: ") + e.what();
  }
  return "none";
}

// Every row first loads a good file into the same object, so the zero size checked after a failure
// shows that the failed load cleared the picture, not that there never was one.
TEST(Jpeg, LoadingFailsOnFilesThatCannotBeOpenedOrAreNoJpeg) {
  struct Case {
    const char* What;
    const char* Name;
    const char* Content;  // null: nothing written
    // The length is given apart from the pointer because the content is binary and a zero byte
    // would end a plain C string early.
    std::size_t Size;
    const char* Thrown;
  };
  const std::vector<Case> cases = {
      {"missing", "missing.jpg", nullptr, 0, "EFOpenError"},
      {"a folder", "folder.jpg", nullptr, 0, "EFOpenError"},
      {"empty", "empty.jpg", "", 0, "EJPEG"},
      {"PNG content", "png.jpg", testing_support::PngHeader.data(), testing_support::PngHeader.size(), "EJPEG"},
      {"BMP content", "bmp.jpg", testing_support::BmpHeader.data(), testing_support::BmpHeader.size(), "EJPEG"},
      {"text", "text.jpg", "hello\n", 6, "EJPEG"},
      {"the start marker alone", "soi.jpg", "\xFF\xD8", 2, "EJPEG"},
      {"start and end markers, no frame", "eoi.jpg", "\xFF\xD8\xFF\xD9", 4, "EJPEG"},
      {"a FIFO, never opened for reading", "fifo.jpg", nullptr, 0, "EFOpenError"},
      {"a link to /dev/zero", "zero.jpg", nullptr, 0, "EFOpenError"},
      {"a link to a JPEG named in another case", "LINK.JPG ", nullptr, 0, "none"},
  };
  TempCurrentDir dir;
  std::filesystem::create_directory("folder.jpg");
  // The FIFO and the links are made, and their rows run, where the system
  // has them.
  const std::vector<std::string> special = {"fifo.jpg", "zero.jpg", "LINK.JPG "};
  if (testing_support::HasFifosAndDevices) {
    // Opening a FIFO for reading blocks until a writer appears, and none ever does here: a loader
    // that opened it first and looked at its kind later would hang the test.
    ASSERT_EQ(mkfifo("fifo.jpg", 0600), 0);
    // Reading /dev/zero never reaches an end, so this must be refused by the kind of file and not
    // by its content.
    std::filesystem::create_symlink("/dev/zero", "zero.jpg");
    // The link may be made before its target exists; good.jpg is written just below, before any
    // row runs. The row asks for it in capitals and with a trailing space, so it loads only if the
    // name lookup forgives both.
    std::filesystem::create_symlink("good.jpg", "link.jpg");
  }
  WriteFile("good.jpg", Compress(JpegPlan{}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // A new row that needs a FIFO, a device or a link must also be added to the list of special
    // names, or it will run where the system has none.
    if (!testing_support::HasFifosAndDevices && std::find(special.begin(), special.end(), c.Name) != special.end()) {
      std::printf("[  SKIPPED ] %s: %s\n", c.What, testing_support::NoFifosOrDevices);
      continue;
    }
    if (c.Content != nullptr) WriteFile(c.Name, std::string(c.Content, c.Size));
    TJPEGImage jpeg;
    jpeg.LoadFromFile("good.jpg");
    EXPECT_EQ(Thrown([&] { jpeg.LoadFromFile(c.Name); }), c.Thrown);
    if (std::string(c.Thrown) == "none") {
      EXPECT_EQ(jpeg.Width(), 32);
      continue;
    }
    // The failed load leaves the image empty, and an empty image decodes to
    // an empty bitmap.
    EXPECT_EQ(jpeg.Width(), 0);
    EXPECT_EQ(jpeg.Height(), 0);
    TBitmap bitmap;
    // Given a size first, so that a width of 0 afterwards can only come from AssignTo.
    bitmap.SetSize(3, 3);
    jpeg.AssignTo(bitmap);
    EXPECT_EQ(bitmap.Width(), 0);
  }
}

// Where each scan's SOS marker stands: the markers walked by their lengths,
// the entropy-coded data after each scan header skipped up to the next
// marker that is neither a stuffed FF nor a restart.
std::vector<std::size_t> ScanStarts(const std::string& jpeg) {
  std::vector<std::size_t> starts;
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(jpeg[i]); };
  // SOI is a bare two-byte marker without a length field, so the walk by lengths can begin only
  // behind it.
  std::size_t i = 2;  // after SOI
  // Four bytes are needed for a marker and its length; the walk ends at the end marker FF D9, at
  // the end of a cut file, or where no marker stands.
  while (i + 4 <= jpeg.size() && byte(i) == 0xFF && byte(i + 1) != 0xD9) {
    // The length is stored high byte first and counts its own two bytes but not the marker's two,
    // hence the step of 2 + length. A header FF DA 00 0C has length 12, so its scan data begins 14
    // bytes after the marker.
    const std::size_t length = (byte(i + 2) << 8) | byte(i + 3);
    if (byte(i + 1) != 0xDA) {
      i += 2 + length;
      continue;
    }
    starts.push_back(i);
    i += 2 + length;
    // Scan data has no length of its own. FF 00 is a data byte FF, and FF D0 to FF D7 are restart
    // markers inside the scan; stopping at either would report a scan too short and lose the walk.
    while (i + 1 < jpeg.size() &&
           !(byte(i) == 0xFF && byte(i + 1) != 0x00 && (byte(i + 1) < 0xD0 || byte(i + 1) > 0xD7)))
      ++i;
  }
  return starts;
}

// The last two bytes are the end marker, so the junk lands between the scan data and FF D9.
std::string WithBytesBeforeEnd(std::string jpeg) { return jpeg.insert(jpeg.size() - 2, "junk"); }

// libjpeg by itself treats missing or bad scan data as a warning and fills the gap, which would
// give a partly grey picture. These rows require such data to end in EJPEG instead, and quickly.
TEST(Jpeg, DecodingFailsOnCutOffDamagedOrAbsurdData) {
  JpegPlan plan;
  plan.Width = 64;
  plan.Height = 64;
  const std::string baseline = Compress(plan);
  // The same plan is used again, so the baseline file has to be compressed before this flag is
  // set.
  plan.Progressive = true;
  const std::string progressive = Compress(plan);
  struct Case {
    const char* What;
    std::string Content;
  };
  // The cuts are placed by marker: size() - 4 drops the end marker and two bytes before it, and
  // ScanStarts(...).back() keeps every scan but the last one whole, so only the absence of that
  // scan can give the file away.
  const std::vector<Case> cases = {
      {"cut right after the scan header", baseline.substr(0, ScanDataOffset(baseline))},
      {"cut in the scan data", baseline.substr(0, ScanDataOffset(baseline) + 20)},
      {"cut two bytes before its end marker", baseline.substr(0, baseline.size() - 4)},
      {"progressive, cut after its first scans", progressive.substr(0, progressive.size() * 2 / 3)},
      {"progressive, cut right before its last scan", progressive.substr(0, ScanStarts(progressive).back())},
      {"progressive, cut inside its first scan", progressive.substr(0, ScanStarts(progressive).front() + 40)},
      {"bad Huffman codes", WithCorruptScan(baseline)},
      {"extraneous bytes before the end marker", WithBytesBeforeEnd(baseline)},
  };
  TempCurrentDir dir;
  WriteFile("good.jpg", baseline);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile("case.jpg", c.Content);
    TJPEGImage jpeg;
    jpeg.LoadFromFile("case.jpg");  // the header is sound
    const auto start = std::chrono::steady_clock::now();
    TBitmap bitmap;
    EXPECT_EQ(Thrown([&] { bitmap.Assign(jpeg); }), "EJPEG");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    // The same object goes on to decode the next file.
    jpeg.LoadFromFile("good.jpg");
    // A new bitmap, so the colour checked below cannot be left over from the failed decode.
    TBitmap next;
    next.Assign(jpeg);
    EXPECT_EQ(next.Width(), 64);
    EXPECT_TRUE(Near(next.Canvas()->Pixel(8, 8), Red));
  }
}

// One sequential scan per component, as some writers store them.
std::vector<jpeg_scan_info> ScanPerComponent(int components) {
  std::vector<jpeg_scan_info> scans;
  for (int c = 0; c < components; ++c) {
    // Zeroed first, because a sequential scan needs Ah and Al to be 0 and they are not set below.
    jpeg_scan_info scan{};
    scan.comps_in_scan = 1;
    scan.component_index[0] = c;
    // Coefficients 0 to 63 are the whole 8 x 8 block: a sequential scan carries all of them at
    // once.
    scan.Ss = 0;
    scan.Se = 63;
    scans.push_back(scan);
  }
  return scans;
}

// Relies on the file ending with the two-byte marker FF D9, as the compressor leaves it.
std::string WithoutEndMarker(const std::string& jpeg) { return jpeg.substr(0, jpeg.size() - 2); }

// The counterpart of the cut files above: when every scan is complete and only FF D9 is absent,
// the picture must decode in full; when a whole scan is absent, it must not.
TEST(Jpeg, DataThatLackOnlyTheEndMarkerDecodeAndDataCutBeforeAScanDoNot) {
  JpegPlan baseline;
  baseline.Width = 40;
  baseline.Height = 24;
  JpegPlan progressive = baseline;
  progressive.Progressive = true;
  JpegPlan grey = baseline;
  grey.Space = JCS_GRAYSCALE;
  grey.Left = {0x20};
  grey.Right = {0xE0};
  JpegPlan cmyk = baseline;
  cmyk.Space = JCS_CMYK;
  cmyk.Left = {255, 0, 0, 255};
  cmyk.Right = {255, 255, 0, 255};
  JpegPlan separate = baseline;
  separate.Scans = ScanPerComponent(3);
  const std::string separateFile = Compress(separate);
  // Guards the last row, which cuts before the third scan. Had the compressor put all components
  // into one scan, that cut would remove all the picture data and test something else.
  ASSERT_EQ(ScanStarts(separateFile).size(), 3u);
  struct Case {
    const char* What;
    std::string Content;
    bool Decodes;
    TColor Left, Right;
  };
  const std::vector<Case> cases = {
      {"baseline", WithoutEndMarker(Compress(baseline)), true, Red, Blue},
      {"progressive", WithoutEndMarker(Compress(progressive)), true, Red, Blue},
      {"greyscale", WithoutEndMarker(Compress(grey)), true, 0x202020, 0xE0E0E0},
      {"Adobe CMYK", WithoutEndMarker(Compress(cmyk)), true, Red, Yellow},
      {"a scan per component", WithoutEndMarker(separateFile), true, Red, Blue},
      {"a scan per component, the last one missing", separateFile.substr(0, ScanStarts(separateFile).back()), false, 0,
       0},
  };
  TempCurrentDir dir;
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.What);
      WriteFile("case.jpg", c.Content);
      TJPEGImage jpeg;
      jpeg.LoadFromFile("case.jpg");
      TBitmap bitmap;
      EXPECT_EQ(Thrown([&] { bitmap.Assign(jpeg); }), c.Decodes ? "none" : "EJPEG");
      // A refused file has no picture to compare, so its row ends here and its colours are left at
      // 0.
      if (!c.Decodes) return;
      ASSERT_EQ(bitmap.Width(), 40);
      ASSERT_EQ(bitmap.Height(), 24);
      // The bottom row too: nothing is padded with grey.
      for (int y : {0, 23}) {
        EXPECT_TRUE(Near(bitmap.Canvas()->Pixel(5, y), c.Left)) << y;
        EXPECT_TRUE(Near(bitmap.Canvas()->Pixel(34, y), c.Right)) << y;
      }
    }();
}

// Bytes this process has read through system calls so far.
std::uint64_t BytesReadByProcess() {
  // The file holds lines such as "rchar: 1234", read as pairs of a key and a number. Where it does
  // not exist the loop never runs and the result is 0, which the caller takes as a reason to skip.
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return 0;
}

// A sound header followed by 64 MB of nothing (a sparse tail): a refusal
// from the header reads a few kilobytes of it.
TEST(Jpeg, HeadersOverTheLimitsAreRefusedBeforeTheRestIsRead) {
  if (BytesReadByProcess() == 0) GTEST_SKIP() << "no /proc/self/io";
  JpegPlan plan;
  plan.Width = 64;
  plan.Height = 64;
  const std::string baseline = Compress(plan);
  struct Case {
    const char* What;
    std::string Header;
    std::uint64_t PixelLimit;
    const char* Thrown;
  };
  // The largest value switches the caller's limit off in effect, so those rows show the refusals
  // that hold without it.
  constexpr std::uint64_t NoLimit = std::numeric_limits<std::uint64_t>::max();
  // Counted at four bytes a pixel, 8192 x 4096 is exactly 2^27 bytes, or 128 MB, and the 4097th
  // row puts the picture 32768 bytes over. In the last row 64 x 64 is 4096 pixels, one more than
  // its limit.
  const std::vector<Case> cases = {
      {"declared 60000 x 60000", WithDeclaredSize(baseline, 60000, 60000), NoLimit, "EJPEG"},
      {"declared 65500 x 65500, the largest JPEG allows", WithDeclaredSize(baseline, 65500, 65500), NoLimit, "EJPEG"},
      {"declared 8192 x 4097, just over 128 MB", WithDeclaredSize(baseline, 8192, 4097), NoLimit, "EJPEG"},
      {"declared 0 pixels high", WithDeclaredSize(baseline, 64, 0), NoLimit, "EJPEG"},
      {"declared 0 pixels wide", WithDeclaredSize(baseline, 0, 64), NoLimit, "EJPEG"},
      {"64 x 64 over a limit of 4095 pixels", baseline, 4095, "EJPEGPixelLimit"},
  };
  TempCurrentDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    WriteFile("case.jpg", c.Header);
    std::filesystem::resize_file("case.jpg", c.Header.size() + (std::uintmax_t{64} << 20));
    TJPEGImage jpeg;
    // Set before loading, because the limit is applied while the header is read.
    jpeg.SetPixelLimit(c.PixelLimit);
    const std::uint64_t before = BytesReadByProcess();
    // Thrown does not tell EJPEGPixelLimit from EJPEG, so the handlers are spelled out here, the
    // more specific one first.
    const std::string thrown = [&]() -> std::string {
      try {
        jpeg.LoadFromFile("case.jpg");
      } catch (const EJPEGPixelLimit&) {
        return "EJPEGPixelLimit";
      } catch (const EJPEG&) {
        return "EJPEG";
      } catch (const Exception& e) {
        return e.what();
      }
      return "none";
    }();
    EXPECT_EQ(thrown, c.Thrown);
    // The sparse tail takes no disk space but counts in full when read, so a loader that read the
    // whole file would show over 64 MB against this bound of 1 MB.
    EXPECT_LT(BytesReadByProcess() - before, std::uint64_t{1} << 20);
    EXPECT_EQ(jpeg.Width(), 0);
  }
  // At the limit the image loads, the whole file with it.
  WriteFile("fits.jpg", baseline);
  TJPEGImage jpeg;
  // 64 x 64 is exactly 4096, so the limit itself is still allowed.
  jpeg.SetPixelLimit(4096);
  jpeg.LoadFromFile("fits.jpg");
  TBitmap bitmap;
  bitmap.Assign(jpeg);
  EXPECT_EQ(bitmap.Width(), 64);
  EXPECT_TRUE(Near(bitmap.Canvas()->Pixel(60, 60), Blue));
}

// A progressive scan script for one grey component: the DC, then each AC
// coefficient alone, first at a reduced precision `al` and then refined bit
// by bit; 64 * (al + 1) scans.
std::vector<jpeg_scan_info> SuccessiveScans(int al) {
  std::vector<jpeg_scan_info> scans;
  auto add = [&](int ss, int se, int ah, int bit) {
    jpeg_scan_info scan{};
    scan.comps_in_scan = 1;
    scan.component_index[0] = 0;
    scan.Ss = ss;
    scan.Se = se;
    scan.Ah = ah;
    scan.Al = bit;
    scans.push_back(scan);
  };
  for (int k = 0; k < 64; ++k) {
    // The first pass over a coefficient has Ah = 0 and leaves out its lowest `al` bits. With al =
    // 2 the passes are (0,2), (2,1) and (1,0): each refinement names the previous precision as Ah
    // and adds one bit.
    add(k, k, 0, al);
    for (int bit = al; bit > 0; --bit) add(k, k, bit, bit - 1);
  }
  return scans;
}

// Two separate limits are tried: the number of scans, and the scans multiplied by the pixels. 1600
// x 1600 is 2,560,000 pixels; 448 scans of it make 1,146,880,000, over 2^30 = 1,073,741,824, while
// 64 scans make 163,840,000.
TEST(Jpeg, ProgressiveScansAndTheirWorkAreLimited) {
  struct Case {
    int Al;
    int Size;
    bool Decodes;
  };
  // Small images: 64 and 448 scans are within the limit, 704 are not. At
  // 1600 x 1600 pixels, 448 scans are over the work limit of 2^30 pixel
  // scans, 64 are not.
  const std::vector<Case> cases = {{0, 32, true}, {6, 32, true}, {10, 32, false}, {0, 1600, true}, {6, 1600, false}};
  TempCurrentDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(64 * (c.Al + 1)) + " scans of " + std::to_string(c.Size));
    JpegPlan plan;
    plan.Width = c.Size;
    plan.Height = c.Size == 32 ? 16 : c.Size;
    plan.Space = JCS_GRAYSCALE;
    plan.Left = {0x30};
    plan.Right = {0xD0};
    plan.Scans = SuccessiveScans(c.Al);
    WriteFile("scans.jpg", Compress(plan));
    TJPEGImage jpeg;
    jpeg.LoadFromFile("scans.jpg");
    TBitmap bitmap;
    EXPECT_EQ(Thrown([&] { bitmap.Assign(jpeg); }), c.Decodes ? "none" : "EJPEG");
    if (c.Decodes) {
      // Four pixels in from the right edge lies in the right half at both sizes, and row 8 exists
      // even in the image only 16 high.
      EXPECT_TRUE(Near(bitmap.Canvas()->Pixel(c.Size - 4, 8), 0xD0D0D0));
    }
  }
}

TEST(Jpeg, OneObjectLoadsFilesInTurn) {
  TempCurrentDir dir;
  JpegPlan small;
  small.Width = 5;
  small.Height = 3;
  JpegPlan large;
  large.Width = 40;
  large.Height = 30;
  WriteFile("small.jpg", Compress(small));
  WriteFile("large.jpg", Compress(large));
  TJPEGImage jpeg;
  // Large, small and large again: a size or buffer kept from the previous file would show in
  // either direction.
  for (const char* name : {"large.jpg", "small.jpg", "large.jpg"}) {
    jpeg.LoadFromFile(name);
    TBitmap bitmap;
    bitmap.Assign(jpeg);
    const JpegPlan& plan = std::string(name) == "small.jpg" ? small : large;
    EXPECT_EQ(bitmap.Width(), plan.Width) << name;
    EXPECT_EQ(bitmap.Height(), plan.Height) << name;
  }
}

// The second Shift-JIS byte of this character is 5C, the same value as the backslash. A mapping
// that turned every 5C byte into a slash would split the character and miss the file.
TEST(Jpeg, LoadsAShiftJisPathThroughThePathMapping) {
  TempCurrentDir dir;
  WriteFile("icon/\xE8\xA1\xA8.jpg", Compress(JpegPlan{}));  // icon/表.jpg
  TJPEGImage jpeg;
  jpeg.LoadFromFile("icon\\\x95\x5C.jpg");
  EXPECT_EQ(jpeg.Width(), 32);
}

}  // namespace
