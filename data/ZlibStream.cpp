#include <zlib.h>

#include <algorithm>
#include <memory>

#include "data/RecordStream.h"

namespace {

// zlib's reading block: 60 records. gzread fills whole requests until the
// data end, so records never straddle two blocks.
constexpr unsigned ZlibBlockSize = 1020;

// zlib's gz interface, exactly as the reading rules are written against it,
// but for one fault of zlib 1.2.13's: when a member is cut where the gz
// layer's output buffer fills, the bytes inflate still holds are lost and
// the read ends with no error, a cut taken for a whole file. A buffer larger
// than anything the file can inflate to never fills, so it is asked for.
class ZlibStream final : public RecordStream {
 public:
  ZlibStream(int fd, std::uint64_t fileSize) : File(fd >= 0 ? gzdopen(fd, "rb") : nullptr) {
    // No deflate stream inflates by more than about 1032 times; gzbuffer's
    // size is the input's, the output's is twice that.
    const std::uint64_t most = fileSize * 1032 / 2 + 1;
    if (File) gzbuffer(File, static_cast<unsigned>(std::clamp<std::uint64_t>(most, 8192, std::uint64_t{1} << 27)));
  }
  ZlibStream(const ZlibStream&) = delete;
  ZlibStream& operator=(const ZlibStream&) = delete;
  ~ZlibStream() override {
    if (File) gzclose(File);
  }
  bool Opened() const { return File != nullptr; }

  long Read(unsigned char* out, std::size_t capacity) override {
    const int n = gzread(File, out, static_cast<unsigned>(std::min<std::size_t>(capacity, ZlibBlockSize)));
    if (n < 0) Failed = true;
    return n;
  }
  TVoteFileEnd End() const override {
    if (Failed) return TVoteFileEnd::Damaged;
    int error = Z_OK;
    gzerror(File, &error);
    // zlib says "unexpected end of file" with Z_BUF_ERROR for a cut member.
    return error == Z_BUF_ERROR ? TVoteFileEnd::CutShort : TVoteFileEnd::Complete;
  }
  bool Compressed() const override { return gzdirect(File) == 0; }
  std::uint64_t SourceBytesRead() const override {
    const z_off_t offset = gzoffset(File);
    return offset > 0 ? static_cast<std::uint64_t>(offset) : 0;
  }

 private:
  gzFile File;
  bool Failed = false;
};

}  // namespace

std::unique_ptr<RecordStream> MakeZlibStream(const TReadFile& file) {
  const int fd = file.DuplicateDescriptor();
  auto stream = std::make_unique<ZlibStream>(fd, file.Size());
  if (stream->Opened()) return stream;
  // gzdopen did not take the descriptor.
  CloseDescriptor(fd);
  return nullptr;
}
