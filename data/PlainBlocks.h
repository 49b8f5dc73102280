#pragma once
// A plain file's records lie at known offsets, so they are read and decoded
// in blocks on several threads at once.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "data/ByteSource.h"
#include "data/FrameBuilder.h"

struct PlainBlocksResult {
  std::uint64_t Bytes = 0;  // read and joined, from the start of the source
  bool Failed = false;      // a read error: the blocks before it stand
  bool Short = false;       // the source ended before the records it held at the start
  bool OverBudget = false;  // the frames took the storage past the builder's byte budget
};

// Reads the first `records` records of the source into the builder, which
// holds none yet, each thread a stripe of about `stripeRecords` at a time
// (0: its own choice); progress gets the bytes joined so far.
PlainBlocksResult ReadPlainBlocks(const ByteSource& source, std::uint64_t records, std::size_t blockRecords,
                                  std::size_t stripeRecords, VoteFrameBuilder& builder,
                                  const std::function<void(std::uint64_t)>& progress);
