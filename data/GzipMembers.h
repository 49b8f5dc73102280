#pragma once
// A gzip file of several members inflates on several threads at once: each
// member is inflated and its records decoded on a thread of its own, and
// the members are taken in file order. Only members that prove whole are
// taken this way; from the first that does not, the member reader goes on
// in turn, so that a cut, damage or data after the members end the read as
// they always have.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "data/ByteSource.h"
#include "data/FrameBuilder.h"
#include "data/VoteRecord.h"

// Offsets where a gzip member may begin: 0, and every later place whose
// bytes begin a member header as writers make them. Some may lie inside a
// member's data, and a member whose header looks unusual may be missed;
// either only costs speed. A source with no second start in its first
// sixteenth (or 4 MiB) is taken for one member without a look further.
std::vector<std::uint64_t> FindMemberStarts(const ByteSource& source);

struct GzipMembersResult {
  // The source offset after the last member taken, where the member reader
  // goes on.
  std::uint64_t Resume = 0;
  std::uint64_t StreamBytes = 0;  // inflated from the members taken
  // The start of a record that the members taken end inside.
  unsigned char Held[RecordSize] = {};
  std::size_t HeldBytes = 0;
  bool Stopped = false;  // the record limit or the byte budget ended the read
};

// Takes the members that begin at `starts` (FindMemberStarts') into the
// builder, which holds none yet, for as long as each begins where the one
// before ended and proves whole. recordLimit: the records to keep, as the
// builder's. progress gets the source bytes and the inflated bytes taken.
GzipMembersResult ReadGzipMembers(const ByteSource& source, const std::vector<std::uint64_t>& starts,
                                  std::size_t inputBlock, std::uint64_t recordLimit, VoteFrameBuilder& builder,
                                  const std::function<void(std::uint64_t done, std::uint64_t inflated)>& progress);
