/*
 * Hands on a source's bytes unchanged from a given offset, until a read that gives none settles
 * how the stream ended.
 */
#include <memory>

#include "data/RecordStream.h"

namespace {

// Plain data, delivered as stored, straight into the caller's block.
class PlainStream final : public RecordStream {
 public:
  PlainStream(const ByteSource& source, std::uint64_t offset) : Source(source), Offset(offset) {}

  long Read(unsigned char* out, std::size_t capacity) override {
    // The first end or error is final: the source is not asked again, even if it has grown.
    if (Ended) return Damaged ? -1 : 0;
    const long long n = Source.ReadAt(Offset, out, capacity);
    if (n > 0) {
      Offset += static_cast<std::uint64_t>(n);
      return static_cast<long>(n);
    }
    Ended = true;
    Damaged = n < 0;
    return Damaged ? -1 : 0;
  }
  // Also Complete before any end is met, so it tells something only once Read gave 0 or -1.
  TVoteFileEnd End() const override { return Damaged ? TVoteFileEnd::Damaged : TVoteFileEnd::Complete; }
  bool Compressed() const override { return false; }
  // Counts from the source's beginning: begun at offset 100, it gives 128 after 28 bytes.
  std::uint64_t SourceBytesRead() const override { return Offset; }

 private:
  const ByteSource& Source;
  std::uint64_t Offset;
  bool Ended = false;
  bool Damaged = false;
};

}  // namespace

std::unique_ptr<RecordStream> MakePlainStream(const ByteSource& source, std::uint64_t offset) {
  return std::make_unique<PlainStream>(source, offset);
}
