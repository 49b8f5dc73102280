#include "Jpeg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

#include "Graphics.h"
#include "SysUtils.h"
#include "Text.h"

namespace {

// Limits that keep a hostile header from costing gigabytes or minutes: the
// decoded pixels, libjpeg's own working memory (a progressive image keeps
// all its coefficients), the number of scans, and the file read in.
constexpr std::uint64_t MaxPixelBytes = std::uint64_t{128} << 20;
constexpr long MaxDecoderMemory = 256L << 20;
constexpr int MaxScans = 500;
constexpr off_t MaxFileBytes = off_t{256} << 20;

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : Fd(fd) {}
  ~FileDescriptor() {
    if (Fd >= 0) close(Fd);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int Get() const { return Fd; }

 private:
  int Fd;
};

// Reads a regular file whole. Linux has no share modes, so "others may read,
// nobody may write" cannot be asked for; a file that shrinks while being
// read is reported as not read whole.
std::vector<unsigned char> ReadWholeFile(const AnsiString& fileName) {
  // O_NONBLOCK keeps a FIFO from blocking the open; it is refused below.
  const FileDescriptor file(open(NativePath(fileName).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  struct stat info;
  if (file.Get() < 0 || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
    throw EFOpenError("Cannot open file \"" + fileName + "\"");
  if (info.st_size > MaxFileBytes) throw EReadError("File too large: \"" + fileName + "\"");
  std::vector<unsigned char> data(static_cast<std::size_t>(info.st_size));
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = read(file.Get(), data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw EReadError("Cannot read file \"" + fileName + "\"");
    got += static_cast<std::size_t>(n);
  }
  return data;
}

// libjpeg reports errors by calling error_exit, which must not return; it
// jumps back to the setjmp in RunGuarded.
struct ErrorTrap {
  jpeg_error_mgr Manager;  // first, so the library's pointer is also ours
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
};

ErrorTrap& TrapOf(j_common_ptr info) { return *reinterpret_cast<ErrorTrap*>(info->err); }

[[noreturn]] void Escape(j_common_ptr info) {
  ErrorTrap& trap = TrapOf(info);
  (*info->err->format_message)(info, trap.Message);
  std::longjmp(trap.Jump, 1);
}

// Warnings are failures: a cut-off file or corrupt scan data would otherwise
// decode as a full image padded with grey.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) Escape(info);
}

void OnProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number <= MaxScans) return;
  ErrorTrap& trap = TrapOf(info);
  std::snprintf(trap.Message, sizeof trap.Message, "JPEG has more than %d scans", MaxScans);
  std::longjmp(trap.Jump, 1);
}

using Step = void (*)(j_decompress_ptr info, void* context);

// The only frame a longjmp out of libjpeg lands in. It holds nothing with a
// destructor, and the steps it runs are plain library calls, so the jump
// skips no C++ cleanup.
bool RunGuarded(j_decompress_ptr info, ErrorTrap& trap, Step step, void* context) {
  if (setjmp(trap.Jump) != 0) return false;
  step(info, context);
  return true;
}

struct Source {
  const unsigned char* Data;
  std::size_t Size;
};

void Create(j_decompress_ptr info, void* context) {
  const auto* source = static_cast<const Source*>(context);
  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = MaxDecoderMemory;
  jpeg_mem_src(info, source->Data, static_cast<unsigned long>(source->Size));
}

void ReadHeader(j_decompress_ptr info, void*) { jpeg_read_header(info, TRUE); }

void Start(j_decompress_ptr info, void*) {
  // Grey and CMYK come out as they are and are turned into RGB here;
  // everything else libjpeg converts to RGB itself or refuses.
  switch (info->jpeg_color_space) {
    case JCS_GRAYSCALE:
      info->out_color_space = JCS_GRAYSCALE;
      break;
    case JCS_CMYK:
    case JCS_YCCK:
      info->out_color_space = JCS_CMYK;
      break;
    default:
      info->out_color_space = JCS_RGB;
      break;
  }
  jpeg_start_decompress(info);
}

struct RowRequest {
  JSAMPROW Row;
  JDIMENSION Read;
};

void ReadRow(j_decompress_ptr info, void* context) {
  auto* request = static_cast<RowRequest*>(context);
  request->Read = jpeg_read_scanlines(info, &request->Row, 1);
}

void Finish(j_decompress_ptr info, void*) { jpeg_finish_decompress(info); }

// The library's state. Its destructor runs even when a constructor that
// holds it fails, and jpeg_destroy_decompress is safe in every state from
// all-zero on.
struct LibraryState {
  LibraryState() {
    std::memset(&Info, 0, sizeof Info);
    Info.err = jpeg_std_error(&Trap.Manager);
    Trap.Manager.error_exit = Escape;
    Trap.Manager.emit_message = OnMessage;
    Trap.Message[0] = '\0';
    Progress.progress_monitor = OnProgress;
  }
  ~LibraryState() { jpeg_destroy_decompress(&Info); }
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;

  jpeg_decompress_struct Info;
  ErrorTrap Trap;
  jpeg_progress_mgr Progress{};
};

// One libjpeg decompressor over bytes in memory, its header read.
class Decompressor {
 public:
  explicit Decompressor(const std::vector<unsigned char>& data) : Input{data.data(), data.size()} {
    Run(Create, &Input);
    // After creation: jpeg_create_decompress clears the field.
    State.Info.progress = &State.Progress;
    Run(ReadHeader, nullptr);
  }

  void Run(Step step, void* context) {
    if (!RunGuarded(&State.Info, State.Trap, step, context)) throw EJPEG(State.Trap.Message);
  }
  const jpeg_decompress_struct& Info() const { return State.Info; }

 private:
  LibraryState State;
  Source Input;
};

std::uint32_t Pack(unsigned r, unsigned g, unsigned b) { return (r << 16) | (g << 8) | b; }

// One decoded row as 0x00RRGGBB words.
void PackRow(const jpeg_decompress_struct& info, const JSAMPLE* in, std::uint32_t* out) {
  const JDIMENSION width = info.output_width;
  if (info.out_color_space == JCS_GRAYSCALE) {
    for (JDIMENSION x = 0; x < width; ++x) out[x] = Pack(in[x], in[x], in[x]);
  } else if (info.out_color_space == JCS_CMYK) {
    // Adobe's writers store CMYK inverted (0 is full ink).
    const bool inverted = info.saw_Adobe_marker;
    for (JDIMENSION x = 0; x < width; ++x, in += 4) {
      unsigned c = in[0], m = in[1], y = in[2], k = in[3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      out[x] = Pack(c * k / 255, m * k / 255, y * k / 255);
    }
  } else {
    for (JDIMENSION x = 0; x < width; ++x, in += 3) out[x] = Pack(in[0], in[1], in[2]);
  }
}

void CheckSize(const jpeg_decompress_struct& info) {
  const std::uint64_t bytes = std::uint64_t{info.image_width} * info.image_height * 4;
  if (bytes > MaxPixelBytes) throw EJPEG("JPEG image too large");
}

}  // namespace

void TJPEGImage::LoadFromFile(const AnsiString& fileName) {
  Data.clear();
  ImageWidth = 0;
  ImageHeight = 0;
  std::vector<unsigned char> bytes = ReadWholeFile(fileName);
  const Decompressor header(bytes);
  ImageWidth = static_cast<int>(header.Info().image_width);
  ImageHeight = static_cast<int>(header.Info().image_height);
  Data = std::move(bytes);
}

void TJPEGImage::AssignTo(TBitmap& bitmap) const {
  // An image never loaded, or whose load failed, holds no picture.
  if (Data.empty()) {
    bitmap.SetSize(0, 0);
    return;
  }
  Decompressor decoder(Data);
  CheckSize(decoder.Info());
  decoder.Run(Start, nullptr);
  const jpeg_decompress_struct& info = decoder.Info();
  const int width = static_cast<int>(info.output_width);
  const int height = static_cast<int>(info.output_height);
  bitmap.SetSize(width, height);
  if (bitmap.Width() != width || bitmap.Height() != height || bitmap.ScanLine(0) == nullptr)
    throw EOutOfResources("Not enough memory for the image");
  std::vector<JSAMPLE> row(static_cast<std::size_t>(width) * static_cast<std::size_t>(info.output_components));
  RowRequest request{row.data(), 0};
  for (int y = 0; y < height; ++y) {
    decoder.Run(ReadRow, &request);
    if (request.Read != 1) throw EJPEG("JPEG data ends early");
    PackRow(info, row.data(), bitmap.ScanLine(y));
  }
  decoder.Run(Finish, nullptr);
}
