#include "platform/Jpeg.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
// jpeglib.h needs size_t and FILE declared before it.
#include <jpeglib.h>

// After jpeglib.h: its message macros use the library's structures.
#include <jerror.h>

#include "platform/Files.h"
#include "platform/Graphics.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"

namespace {

// Limits that keep a hostile header from costing gigabytes or minutes: the
// decoded pixels, libjpeg's own working memory (a progressive image keeps
// all its coefficients), the number of scans, the decoding work, and the
// file read in.
constexpr std::uint64_t MaxPixelBytes = std::uint64_t{128} << 20;
constexpr long MaxDecoderMemory = 256L << 20;
constexpr int MaxScans = 500;
// Each scan passes over the whole image, so scans times pixels bounds the
// time: about 32 scans of the largest image, or the 500 scans of a 1400 x
// 1400 one; a few tenths of a second either way.
constexpr std::uint64_t MaxScanPixels = std::uint64_t{1} << 30;
constexpr std::size_t MaxFileBytes = std::size_t{256} << 20;
// The most a frame's data take: every 8x8 block of every component at 1 KB
// (a block's worst Huffman coding with every byte stuffed is under half of
// that, and real files use a few bytes a block), and 1 MB for the tables and
// headers of the scans.
constexpr std::uint64_t MaxBytesPerBlock = 1024;
constexpr std::uint64_t MaxScanHeaderBytes = std::uint64_t{1} << 20;
// The file is read in pieces of this size, the header from the first ones.
constexpr std::size_t ChunkBytes = std::size_t{16} << 10;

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

enum class ChunkResult { Read, End, Failed, TooLarge };

// Appends the file's next piece to kept. Linux has no share modes, so
// "others may read, nobody may write" cannot be asked for; a file that
// changes while being read is read as it comes.
ChunkResult ReadChunk(int fd, std::vector<unsigned char>& kept) {
  if (kept.size() >= MaxFileBytes) return ChunkResult::TooLarge;
  const std::size_t old = kept.size();
  kept.resize(old + std::min(ChunkBytes, MaxFileBytes - old));
  for (;;) {
    const ssize_t n = read(fd, kept.data() + old, kept.size() - old);
    if (n < 0 && errno == EINTR) continue;
    kept.resize(old + static_cast<std::size_t>(n > 0 ? n : 0));
    if (n < 0) return ChunkResult::Failed;
    return n == 0 ? ChunkResult::End : ChunkResult::Read;
  }
}

// libjpeg reports errors by calling error_exit, which must not return; it
// jumps back to the setjmp in RunGuarded.
struct ErrorTrap {
  jpeg_error_mgr Manager;  // first, so the library's pointer is also ours
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX];
  // The data ended before their end marker.
  bool SawEnd = false;
  // Components of the scans seen so far, to tell whether a sequential image
  // whose data ended early had all its scans.
  int LastScan = 0;
  int ComponentsScanned = 0;
  // The caller's bound on the work, and whether it was passed.
  std::uint64_t WorkLimit = MaxScanPixels;
  bool OverWorkLimit = false;
  std::uint64_t Work = 0;
};

ErrorTrap& TrapOf(j_common_ptr info) { return *reinterpret_cast<ErrorTrap*>(info->err); }

[[noreturn]] void Escape(j_common_ptr info) {
  ErrorTrap& trap = TrapOf(info);
  (*info->err->format_message)(info, trap.Message);
  std::longjmp(trap.Jump, 1);
}

// Warnings are failures: a cut-off file or corrupt scan data would otherwise
// decode as a full image padded with grey. The one exception is the end of
// the data in place of the end marker: the decoder goes on with an end
// marker of its own, a scan cut short still warns that its data ran out,
// and whether every scan was there is judged after decoding.
void OnMessage(j_common_ptr info, int level) {
  if (level >= 0) return;
  if (info->err->msg_code == JWRN_JPEG_EOF) {
    TrapOf(info).SawEnd = true;
    return;
  }
  Escape(info);
}

void OnProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  ErrorTrap& trap = TrapOf(info);
  const int scan = decompress->input_scan_number;
  if (scan != trap.LastScan) {
    trap.LastScan = scan;
    trap.ComponentsScanned += decompress->comps_in_scan;
  }
  const std::uint64_t work = static_cast<std::uint64_t>(scan) * decompress->image_width * decompress->image_height;
  trap.Work = work;
  if (scan <= MaxScans && work <= MaxScanPixels && work <= trap.WorkLimit) return;
  if (scan <= MaxScans && work <= MaxScanPixels) {
    trap.OverWorkLimit = true;
    std::snprintf(trap.Message, sizeof trap.Message, "JPEG decoding over the work limit");
  } else {
    std::snprintf(trap.Message, sizeof trap.Message, "JPEG needs too much work: %d scans of %u x %u pixels", scan,
                  decompress->image_width, decompress->image_height);
  }
  std::longjmp(trap.Jump, 1);
}

// libjpeg's input from an open file, a piece at a time. Every byte read is
// kept, so that the header can be judged before the rest is read and the
// file is read only once.
struct FileSource {
  jpeg_source_mgr Manager;  // first, so the library's pointer is also ours
  int Fd = -1;
  std::vector<unsigned char> Kept;
  std::size_t Offered = 0;  // bytes of Kept handed to the library
  ChunkResult Failure = ChunkResult::Read;
};

FileSource& SourceOf(j_decompress_ptr info) { return *reinterpret_cast<FileSource*>(info->src); }

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr info) {
  FileSource& source = SourceOf(info);
  if (source.Offered == source.Kept.size()) {
    const ChunkResult result = ReadChunk(source.Fd, source.Kept);
    if (result == ChunkResult::Failed || result == ChunkResult::TooLarge) {
      source.Failure = result;
      ERREXIT(info, JERR_FILE_READ);
    }
  }
  if (source.Offered == source.Kept.size()) {
    // As libjpeg's own sources do: an end marker where the file ends.
    static const JOCTET EndMarker[2] = {0xFF, JPEG_EOI};
    WARNMS(info, JWRN_JPEG_EOF);
    source.Manager.next_input_byte = EndMarker;
    source.Manager.bytes_in_buffer = sizeof EndMarker;
    return TRUE;
  }
  source.Manager.next_input_byte = source.Kept.data() + source.Offered;
  source.Manager.bytes_in_buffer = source.Kept.size() - source.Offered;
  source.Offered = source.Kept.size();
  return TRUE;
}

void SkipInput(j_decompress_ptr info, long count) {
  if (count <= 0) return;
  jpeg_source_mgr& manager = SourceOf(info).Manager;
  auto left = static_cast<std::size_t>(count);
  while (left > manager.bytes_in_buffer) {
    left -= manager.bytes_in_buffer;
    manager.bytes_in_buffer = 0;
    FillInput(info);
  }
  manager.next_input_byte += left;
  manager.bytes_in_buffer -= left;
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

struct MemorySource {
  const unsigned char* Data;
  std::size_t Size;
};

void CreateOnMemory(j_decompress_ptr info, void* context) {
  const auto* source = static_cast<const MemorySource*>(context);
  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = MaxDecoderMemory;
  jpeg_mem_src(info, source->Data, static_cast<unsigned long>(source->Size));
}

void CreateOnFile(j_decompress_ptr info, void* context) {
  auto* source = static_cast<FileSource*>(context);
  jpeg_create_decompress(info);
  info->mem->max_memory_to_use = MaxDecoderMemory;
  source->Manager.init_source = InitSource;
  source->Manager.fill_input_buffer = FillInput;
  source->Manager.skip_input_data = SkipInput;
  source->Manager.resync_to_restart = jpeg_resync_to_restart;
  source->Manager.term_source = TermSource;
  source->Manager.next_input_byte = nullptr;
  source->Manager.bytes_in_buffer = 0;
  info->src = &source->Manager;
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

// One libjpeg decompressor, its header read: over bytes in memory, or over
// an open file whose source outlives it.
class Decompressor {
 public:
  Decompressor(const std::vector<unsigned char>& data, std::uint64_t workLimit) : Input{data.data(), data.size()} {
    State.Trap.WorkLimit = workLimit;
    Start(CreateOnMemory, &Input);
  }
  explicit Decompressor(FileSource& file) : Input{nullptr, 0} { Start(CreateOnFile, &file); }

  void Run(Step step, void* context) {
    if (RunGuarded(&State.Info, State.Trap, step, context)) return;
    if (State.Trap.OverWorkLimit) throw EJPEGWorkLimit(State.Trap.Message);
    throw EJPEG(State.Trap.Message);
  }
  const jpeg_decompress_struct& Info() const { return State.Info; }
  const ErrorTrap& Trap() const { return State.Trap; }

 private:
  void Start(Step create, void* context) {
    Run(create, context);
    // After creation: jpeg_create_decompress clears the field.
    State.Info.progress = &State.Progress;
    Run(ReadHeader, nullptr);
  }

  LibraryState State;
  MemorySource Input;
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

// Data that ended before their end marker decode when every scan was there:
// a progressive image has each coefficient refined to its last bit, a
// sequential one has had every component in a scan.
void CheckComplete(const jpeg_decompress_struct& info, const ErrorTrap& trap) {
  if (!trap.SawEnd) return;
  bool complete = trap.ComponentsScanned >= info.num_components;
  if (info.progressive_mode) {
    for (int c = 0; c < info.num_components; ++c)
      for (int k = 0; k < DCTSIZE2; ++k) complete = complete && info.coef_bits[c][k] == 0;
  }
  if (!complete) throw EJPEG("JPEG data ends early");
}

[[noreturn]] void ThrowReadFailure(const FileSource& source, const AnsiString& fileName) {
  if (source.Failure == ChunkResult::TooLarge) throw EReadError("File too large: \"" + fileName + "\"");
  throw EReadError("Cannot read file \"" + fileName + "\"");
}

}  // namespace

void TJPEGImage::LoadFromFile(const AnsiString& fileName) {
  Data.clear();
  FWidth = 0;
  FHeight = 0;
  const FileDescriptor file(OpenRegularForReading(fileName));
  struct stat info;
  if (file.Get() < 0 || fstat(file.Get(), &info) != 0) throw EFOpenError("Cannot open file \"" + fileName + "\"");
  if (static_cast<std::uint64_t>(info.st_size) > MaxFileBytes) throw EReadError("File too large: \"" + fileName + "\"");
  FileSource source;
  source.Fd = file.Get();
  int width = 0;
  int height = 0;
  std::uint64_t components = 1;
  try {
    const Decompressor header(source);
    CheckSize(header.Info());
    width = static_cast<int>(header.Info().image_width);
    height = static_cast<int>(header.Info().image_height);
    components = static_cast<std::uint64_t>(std::max(header.Info().num_components, 1));
  } catch (const EJPEG&) {
    if (source.Failure != ChunkResult::Read) ThrowReadFailure(source, fileName);
    throw;
  }
  if (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) > FPixelLimit)
    throw EJPEGPixelLimit("JPEG image over the pixel limit");
  // The header passed: now the rest of the file, up to what the frame can
  // need. A file with more (a header before gigabytes of nothing) is not
  // read further; its data then end where the reading stopped.
  const std::uint64_t blocks =
      ((static_cast<std::uint64_t>(width) + 7) / 8) * ((static_cast<std::uint64_t>(height) + 7) / 8);
  const std::uint64_t frameBytes = source.Kept.size() + MaxScanHeaderBytes + blocks * components * MaxBytesPerBlock;
  const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(frameBytes, MaxFileBytes));
  source.Kept.reserve(std::min(static_cast<std::size_t>(info.st_size), wanted));
  while (source.Kept.size() < wanted) {
    const ChunkResult result = ReadChunk(file.Get(), source.Kept);
    if (result == ChunkResult::End) break;
    if (result != ChunkResult::Read) {
      source.Failure = result;
      ThrowReadFailure(source, fileName);
    }
  }
  if (source.Kept.size() > wanted) source.Kept.resize(wanted);
  Data = std::move(source.Kept);
  FWidth = width;
  FHeight = height;
}

void TJPEGImage::AssignTo(TBitmap& bitmap) const {
  FWorkDone = 0;
  // An image never loaded, or whose load failed, holds no picture.
  if (Data.empty()) {
    bitmap.SetSize(0, 0);
    return;
  }
  Decompressor decoder(Data, FWorkLimit);
  // What it cost is known whichever way the decoding ends.
  struct CountWork {
    const Decompressor& Decoder;
    std::uint64_t& Done;
    ~CountWork() { Done = Decoder.Trap().Work; }
  } count{decoder, FWorkDone};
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
  CheckComplete(info, decoder.Trap());
  decoder.Run(Finish, nullptr);
}
