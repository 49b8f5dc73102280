// Replays a data folder into a vote record file that grows, as a count in
// progress writes it: for tests, benchmarks and the README's live example.
//   grow_votes FROM TO [--rate N] [--interval MS] [--gzip] [--start-frames K]
// copies FROM's candidate list and icons into TO, writes the records of
// FROM's first K frames (2 unless given) to TO/data/tolvemi.chd, then
// appends the rest, N records a second (1000 unless given) in pieces every
// MS milliseconds (100 unless given): plain records, or each piece a gzip
// member of its own with --gzip. It reads the records with zlib and none of
// the program's code.
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t RecordBytes = 17;
namespace fs = std::filesystem;

struct Options {
  fs::path From, To;
  long Rate = 1000;
  long IntervalMs = 100;
  bool Gzip = false;
  long StartFrames = 2;
};

int Usage() {
  std::fputs(
      "usage: grow_votes FROM TO [--rate N] [--interval MS] [--gzip] [--start-frames K]\n"
      "copies FROM's data folder to TO, the vote records growing at N a second\n",
      stderr);
  return 2;
}

bool ParsePositive(const char* text, long& out) {
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || value <= 0) return false;
  out = value;
  return true;
}

// Every record byte of the file, plain or gzip (gzread takes both).
bool ReadRecords(const fs::path& path, std::string& out) {
  gzFile in = gzopen(path.c_str(), "rb");
  if (!in) return false;
  char buffer[1 << 16];
  int n;
  while ((n = gzread(in, buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<std::size_t>(n));
  const bool ok = n == 0;
  gzclose(in);
  out.resize(out.size() / RecordBytes * RecordBytes);
  return ok;
}

std::string GzipMember(const std::string& data) {
  z_stream z{};
  deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()), '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

std::int32_t StampAt(const std::string& records, std::size_t index) {
  const auto* p = reinterpret_cast<const unsigned char*>(records.data()) + index * RecordBytes;
  return static_cast<std::int32_t>(std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
                                   (std::uint32_t{p[3]} << 24));
}

// Records of the first `frames` runs of equal stamps.
std::size_t RecordsOfFrames(const std::string& records, long frames) {
  const std::size_t count = records.size() / RecordBytes;
  std::size_t i = 0;
  for (long f = 0; f < frames && i < count; ++f) {
    const std::int32_t stamp = StampAt(records, i);
    while (i < count && StampAt(records, i) == stamp) ++i;
  }
  return i;
}

bool WriteAll(FILE* file, const std::string& bytes) {
  return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size() && std::fflush(file) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  std::vector<std::string> folders;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--gzip") {
      options.Gzip = true;
    } else if ((a == "--rate" || a == "--interval" || a == "--start-frames") && i + 1 < argc) {
      long& target = a == "--rate" ? options.Rate : a == "--interval" ? options.IntervalMs : options.StartFrames;
      if (!ParsePositive(argv[++i], target)) return Usage();
    } else if (!a.empty() && a[0] == '-') {
      return Usage();
    } else {
      folders.push_back(a);
    }
  }
  if (folders.size() != 2) return Usage();
  options.From = folders[0];
  options.To = folders[1];

  std::string records;
  if (!ReadRecords(options.From / "data" / "tolvemi.chd", records)) {
    std::fprintf(stderr, "grow_votes: cannot read %s\n", (options.From / "data" / "tolvemi.chd").c_str());
    return 1;
  }
  std::error_code error;
  fs::create_directories(options.To / "data", error);
  fs::copy_file(options.From / "data" / "tolvemi.nmc", options.To / "data" / "tolvemi.nmc",
                fs::copy_options::overwrite_existing, error);
  if (fs::exists(options.From / "icon"))
    fs::copy(options.From / "icon", options.To / "icon",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);

  // The first frames are in place before anyone looks: written aside, then
  // renamed onto the name.
  const fs::path target = options.To / "data" / "tolvemi.chd";
  const fs::path aside = options.To / "data" / "tolvemi.chd.new";
  std::size_t done = RecordsOfFrames(records, options.StartFrames);
  {
    FILE* first = std::fopen(aside.c_str(), "wb");
    const std::string head = records.substr(0, done * RecordBytes);
    if (!first || !WriteAll(first, options.Gzip ? GzipMember(head) : head) || std::fclose(first) != 0) {
      std::fprintf(stderr, "grow_votes: cannot write %s\n", aside.c_str());
      return 1;
    }
    fs::rename(aside, target, error);
    if (error) return 1;
  }
  FILE* out = std::fopen(target.c_str(), "ab");
  if (!out) return 1;
  const std::size_t total = records.size() / RecordBytes;
  const auto interval = std::chrono::milliseconds(options.IntervalMs);
  auto next = std::chrono::steady_clock::now() + interval;
  double owed = 0;
  while (done < total) {
    std::this_thread::sleep_until(next);
    next += interval;
    owed += static_cast<double>(options.Rate) * static_cast<double>(options.IntervalMs) / 1000.0;
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(owed), total - done);
    if (count == 0) continue;
    owed -= static_cast<double>(count);
    const std::string piece = records.substr(done * RecordBytes, count * RecordBytes);
    if (!WriteAll(out, options.Gzip ? GzipMember(piece) : piece)) {
      std::fprintf(stderr, "grow_votes: cannot write %s\n", target.c_str());
      return 1;
    }
    done += count;
  }
  return std::fclose(out) == 0 ? 0 : 1;
}
