// The vote record reader over byte fixtures: plain, gzip, several members,
// cut short and damaged.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "data/ByteSource.h"
#include "data/FrameBuilder.h"
#include "data/GzipMembers.h"
#include "data/VoteData.h"
#include "data/VoteRecord.h"
#include "tests/support/TestSupport.h"
#include "tools/records.h"

namespace {

using testing_support::Gzip;
using testing_support::TempCurrentDir;
using testing_support::WriteFile;

struct Rec {
  std::int32_t Time;
  std::uint8_t Candidate;  // the byte as stored
  std::int32_t Values[3];
};

std::string Encode(const std::vector<Rec>& records) {
  std::vector<VoteRecord> stored;
  stored.reserve(records.size());
  for (const Rec& r : records)
    stored.push_back({r.Time, static_cast<std::int8_t>(r.Candidate), {r.Values[0], r.Values[1], r.Values[2]}});
  return testing_support::RecordStream(stored);
}

// A frame as text, "time:candidate(v0,v1,v2),...".
std::string FrameText(const MinData& frame) {
  std::string out = std::to_string(frame.Time) + ":";
  for (std::size_t i = 0; i < frame.Votes.size(); ++i) {
    const VoteData& v = frame.Votes[i];
    if (i > 0) out += ',';
    out += std::to_string(v.Candidate) + "(" + std::to_string(v.Values[0]) + "," + std::to_string(v.Values[1]) + "," +
           std::to_string(v.Values[2]) + ")";
  }
  return out;
}

// Frames as text, "time:candidate(v0,v1,v2),...|time:...", so that a
// mismatch shows where it lies.
std::string Summary(const MinDatas& frames) {
  std::string out;
  for (const MinData& frame : frames) {
    if (!out.empty()) out += '|';
    out += FrameText(frame);
  }
  return out;
}

struct Loaded {
  bool Opened = false;
  MinDatas Frames;
  MaxValueArray Max{};
};

// Writes the bytes as the vote record file and reads it by its program path.
Loaded Load(const std::string& bytes) {
  WriteFile("data/tolvemi.chd", bytes);
  Loaded loaded;
  loaded.Opened = ReadVoteFile("data\\tolvemi.chd", loaded.Frames, loaded.Max);
  return loaded;
}

enum class Storage { Plain, Gzip, Members };

// Members: the stream cut at several byte offsets, each piece its own gzip
// member, so that members end inside records and inside blocks.
std::string Store(const std::string& stream, Storage storage) {
  if (storage == Storage::Plain) return stream;
  if (storage == Storage::Gzip) return Gzip(stream);
  std::string out;
  std::size_t from = 0;
  for (std::size_t cut : {std::size_t{1}, std::size_t{20}, std::size_t{1021}, stream.size()}) {
    if (cut <= from || cut > stream.size()) continue;
    out += Gzip(stream.substr(from, cut - from));
    from = cut;
  }
  return out;
}

const char* StorageName(Storage storage) {
  switch (storage) {
    case Storage::Plain:
      return "plain";
    case Storage::Gzip:
      return "gzip";
    default:
      return "gzip members";
  }
}

TEST(VoteFile, DecodesEachFieldLittleEndianWithSignedCandidate) {
  const std::string record = {
      '\x10', '\x32', '\x54', '\x76',  // time stamp 0x76543210
      '\x85',                          // candidate byte 0x85: -123
      '\x01', '\x00', '\x00', '\x80',  // total points 0x80000001: -2147483647
      '\xFF', '\xFF', '\xFF', '\x7F',  // first choices 0x7FFFFFFF
      '\xFE', '\xFF', '\xFF', '\xFF',  // second choices 0xFFFFFFFE: -2
  };
  TempCurrentDir dir;
  const Loaded loaded = Load(record);
  ASSERT_TRUE(loaded.Opened);
  EXPECT_EQ(Summary(loaded.Frames), "1985229328:-123(-2147483647,2147483647,-2)");
  EXPECT_EQ(loaded.Max, (MaxValueArray{0, 2147483647, 0}));
}

struct GroupCase {
  const char* Name;
  std::vector<Rec> Records;
  std::string Trailing;  // bytes after the last whole record
  std::string Frames;    // as Summary writes them
  MaxValueArray Max;
};

TEST(VoteFile, GroupsRunsOfEqualTimeStampsAndTakesSignedMaxima) {
  const std::int32_t t = 1082192400;  // 2004-04-17 09:00 UTC
  const std::vector<GroupCase> cases = {
      {"t, t, t+60: two frames",
       {{t, 0, {1, 2, 3}}, {t, 1, {4, 5, 6}}, {t + 60, 0, {7, 8, 9}}},
       "",
       "1082192400:0(1,2,3),1(4,5,6)|1082192460:0(7,8,9)",
       {7, 8, 9}},
      {"t, t+60, t: three frames, not merged or sorted",
       {{t, 0, {1, 1, 1}}, {t + 60, 0, {2, 2, 2}}, {t, 1, {3, 3, 3}}},
       "",
       "1082192400:0(1,1,1)|1082192460:0(2,2,2)|1082192400:1(3,3,3)",
       {3, 3, 3}},
      {"a candidate twice at one stamp: two entries in file order",
       {{t, 2, {5, 0, 0}}, {t, 2, {6, 0, 0}}},
       "",
       "1082192400:2(5,0,0),2(6,0,0)",
       {6, 0, 0}},
      {"one record", {{t, 3, {10, 20, 30}}}, "", "1082192400:3(10,20,30)", {10, 20, 30}},
      {"every value 0 or negative: maxima 0",
       {{t, 0, {0, -1, -5}}, {t, 1, {-7, 0, -2147483647 - 1}}},
       "",
       "1082192400:0(0,-1,-5),1(-7,0,-2147483648)",
       {0, 0, 0}},
      {"maxima per measure, from whichever record",
       {{t, 0, {9, -1, 0}}, {t + 60, 1, {3, 4, 0}}, {t + 120, 0, {-2, 1, 8}}},
       "",
       "1082192400:0(9,-1,0)|1082192460:1(3,4,0)|1082192520:0(-2,1,8)",
       {9, 4, 8}},
      {"candidate bytes 7F, 80, FF: 127, -128, -1",
       {{t, 0x7F, {1, 0, 0}}, {t, 0x80, {2, 0, 0}}, {t, 0xFF, {3, 0, 0}}},
       "",
       "1082192400:127(1,0,0),-128(2,0,0),-1(3,0,0)",
       {3, 0, 0}},
      {"a stamp of 0 and a negative one open frames like any other",
       {{0, 0, {1, 0, 0}}, {-60, 0, {1, 0, 0}}},
       "",
       "0:0(1,0,0)|-60:0(1,0,0)",
       {1, 0, 0}},
      {"a trailing fragment of 16 bytes holds no record",
       {{t, 0, {1, 2, 3}}, {t, 1, {4, 5, 6}}},
       std::string(16, '\x7F'),
       "1082192400:0(1,2,3),1(4,5,6)",
       {4, 5, 6}},
      {"a trailing fragment of one byte holds no record",
       {{t, 0, {1, 2, 3}}},
       "\x01",
       "1082192400:0(1,2,3)",
       {1, 2, 3}},
      {"a fragment alone: no frames", {}, std::string(10, '\x55'), "", {0, 0, 0}},
      {"empty: no frames, maxima 0", {}, "", "", {0, 0, 0}},
  };
  TempCurrentDir dir;
  for (const GroupCase& c : cases) {
    for (Storage storage : {Storage::Plain, Storage::Gzip, Storage::Members}) {
      SCOPED_TRACE(std::string(c.Name) + ", " + StorageName(storage));
      const Loaded loaded = Load(Store(Encode(c.Records) + c.Trailing, storage));
      EXPECT_TRUE(loaded.Opened);
      EXPECT_EQ(Summary(loaded.Frames), c.Frames);
      EXPECT_EQ(loaded.Max, c.Max);
    }
  }
}

// Records of `count`, `perFrame` to a stamp a minute apart, candidate the
// position in the frame, values from the record's index.
std::vector<Rec> Sequence(int count, int perFrame) {
  std::vector<Rec> records;
  for (int i = 0; i < count; ++i)
    records.push_back({1000 + (i / perFrame) * 60, static_cast<std::uint8_t>(i % perFrame), {i, -i, 2 * i}});
  return records;
}

MinDatas Expected(const std::vector<Rec>& records) {
  MinDatas frames;
  VoteDatas run;
  std::int32_t time = 0;
  for (std::size_t i = 0; i <= records.size(); ++i) {
    if (!run.empty() && (i == records.size() || records[i].Time != time)) {
      frames.Append(time, run.data(), run.size());
      run.clear();
    }
    if (i == records.size()) break;
    time = records[i].Time;
    VoteData vote;
    vote.Candidate = static_cast<std::int8_t>(records[i].Candidate);
    for (int m = 0; m < MeasureCount; ++m) vote.Values[m] = records[i].Values[m];
    run.push_back(vote);
  }
  return frames;
}

TEST(VoteFile, BlockBoundariesNeitherSplitNorLoseRecords) {
  struct Case {
    int Count;
    int PerFrame;
  };
  // 60 records are exactly one block of 1020 bytes; the others end inside
  // or just after a block, with frames that run across block boundaries.
  const std::vector<Case> cases = {{60, 20}, {60, 60}, {61, 61}, {59, 7}, {120, 1}, {1000, 128}};
  TempCurrentDir dir;
  for (const Case& c : cases) {
    const std::vector<Rec> records = Sequence(c.Count, c.PerFrame);
    const std::string expected = Summary(Expected(records));
    for (Storage storage : {Storage::Plain, Storage::Gzip, Storage::Members}) {
      SCOPED_TRACE(std::to_string(c.Count) + " records, " + std::to_string(c.PerFrame) + " a frame, " +
                   StorageName(storage));
      const Loaded loaded = Load(Store(Encode(records), storage));
      EXPECT_TRUE(loaded.Opened);
      EXPECT_EQ(loaded.Frames.size(), static_cast<std::size_t>((c.Count + c.PerFrame - 1) / c.PerFrame));
      EXPECT_EQ(Summary(loaded.Frames), expected);
      EXPECT_EQ(loaded.Max, (MaxValueArray{c.Count - 1, 0, 2 * (c.Count - 1)}));
    }
  }
}

TEST(VoteFile, FramesAreRunsOfOneArrayTrimmedToWhatTheyHold) {
  TempCurrentDir dir;
  for (const std::string& bytes : {Gzip(Encode(Sequence(5000, 37))), Encode(Sequence(5000, 37)),
                                   Store(Encode(Sequence(5000, 37)), Storage::Members)}) {
    const Loaded loaded = Load(bytes);
    ASSERT_EQ(loaded.Frames.size(), 136u);  // 135 frames of 37 and one of 5
    for (std::size_t i = 1; i < loaded.Frames.size(); ++i)
      EXPECT_EQ(loaded.Frames[i].Votes.data(), loaded.Frames[i - 1].Votes.data() + loaded.Frames[i - 1].Votes.size())
          << "frame " << i;
    EXPECT_EQ(loaded.Frames.EntryCount(), 5000u);
    EXPECT_EQ(loaded.Frames.ReservedBytes(), 5000 * sizeof(VoteData) + 136 * sizeof(MinData));
  }
}

TEST(VoteFile, MissingFileReportsAndLeavesOutputsAlone) {
  TempCurrentDir dir;
  MinDatas frames;
  MaxValueArray maxValues{7, 8, 9};
  EXPECT_FALSE(ReadVoteFile("data\\tolvemi.chd", frames, maxValues));
  EXPECT_TRUE(frames.empty());
  EXPECT_EQ(maxValues, (MaxValueArray{7, 8, 9}));
}

TEST(VoteFile, OpensAProgramPathWithAShiftJisName) {
  TempCurrentDir dir;
  WriteFile("data/\xE8\xA1\xA8.chd", Encode({{60, 1, {2, 3, 4}}}));  // data/表.chd in UTF-8
  MinDatas frames;
  MaxValueArray maxValues{};
  // 表 is 95 5C in CP932: its trail byte is no folder separator.
  ASSERT_TRUE(ReadVoteFile("data\\\x95\x5C.chd", frames, maxValues));
  EXPECT_EQ(Summary(frames), "60:1(2,3,4)");
}

// The frames are the intact file's first frames; the last may hold only the
// first entries of its intact counterpart.
void ExpectPrefix(const MinDatas& loaded, const MinDatas& intact) {
  ASSERT_LE(loaded.size(), intact.size());
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(loaded[i].Time, intact[i].Time);
    const bool last = i + 1 == loaded.size();
    if (!(last ? loaded[i].Votes.size() <= intact[i].Votes.size() : loaded[i].Votes.size() == intact[i].Votes.size())) {
      ADD_FAILURE() << loaded[i].Votes.size() << " entries, intact " << intact[i].Votes.size();
      continue;
    }
    const MinData head{intact[i].Time, VoteRange(intact[i].Votes.data(), loaded[i].Votes.size())};
    EXPECT_EQ(FrameText(loaded[i]), FrameText(head));
  }
}

std::size_t Entries(const MinDatas& frames) {
  std::size_t n = 0;
  for (const MinData& frame : frames) n += frame.Votes.size();
  return n;
}

std::string Flipped(std::string bytes, std::size_t at, char mask) {
  bytes[at] = static_cast<char>(bytes[at] ^ mask);
  return bytes;
}

// What holds for any input: no empty frame, and neighbours differ in time.
void ExpectFrameInvariants(const MinDatas& frames) {
  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_FALSE(frames[i].Votes.empty()) << "frame " << i;
    if (i > 0) {
      EXPECT_NE(frames[i].Time, frames[i - 1].Time) << "frame " << i;
    }
  }
}

TEST(VoteFile, DamagedOrCutGzipKeepsTheFramesBeforeTheDamage) {
  const std::vector<Rec> records = Sequence(6000, 20);
  const MinDatas intact = Expected(records);
  const std::string stream = Encode(records);
  // Level 0 stores the records, so that positions in the file map onto
  // positions in the records.
  const std::string stored = Gzip(stream, 0);
  const std::string packed = Gzip(stream, 6);
  // zlib may withhold up to about 16 KB it had already inflated when it
  // meets damage; every byte delivered before stays.
  const std::size_t withheld = 16384 / 17 + 60;
  struct Case {
    const char* Name;
    std::string Bytes;
    std::size_t AtLeast;  // records that must survive
    // False where the damage lies inside compressed data: what inflates
    // before zlib notices may differ from the records.
    bool IntactBefore = true;
  };
  const std::vector<Case> cases = {
      {"CRC-32 does not match", Flipped(stored, stored.size() - 8, 0x01), 6000 - withheld},
      {"length does not match", Flipped(stored, stored.size() - 2, 0x01), 6000 - withheld},
      {"invalid block type in the first block", Flipped(stored, 10, '\x06'), 0},
      {"corrupt deflate data in the middle", Flipped(packed, packed.size() / 2, 0x55), 0, false},
      {"corrupt deflate data near the start", Flipped(packed, 12, 0x55), 0, false},
      {"an intact member, then a corrupt one", stored + Flipped(stored, 10, '\x06'), 6000 - withheld},
      {"an intact member, then a bad gzip header", stored + "\x1F\x8B\x07\x00garbage", 6000 - withheld},
      {"cut in the middle", stored.substr(0, stored.size() / 2), (stored.size() / 2 - 64) / 17 - 60},
      {"cut inside the trailer", stored.substr(0, stored.size() - 3), 6000},
      {"cut inside the header", stored.substr(0, 5), 0},
      {"compressed and cut", packed.substr(0, packed.size() / 2), 0},
  };
  TempCurrentDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const Loaded loaded = Load(c.Bytes);
    EXPECT_TRUE(loaded.Opened);
    ExpectFrameInvariants(loaded.Frames);
    if (c.IntactBefore) ExpectPrefix(loaded.Frames, intact);
    EXPECT_GE(Entries(loaded.Frames), c.AtLeast);
    EXPECT_LE(Entries(loaded.Frames), 6000u);
  }
}

TEST(VoteFile, ReportSaysHowTheReadEnded) {
  const std::string stream = Encode(Sequence(600, 20));
  const std::string stored = Gzip(stream, 0);
  struct Case {
    const char* Name;
    std::string Bytes;
    TVoteFileEnd End;
    bool Compressed;
    std::uint64_t Records;     // 0: whatever zlib delivered before it stopped
    int Fragment;              // -1: wherever the cut fell
    std::uint64_t Unread = 0;  // after the last gzip member
  };
  const std::vector<Case> cases = {
      {"plain", stream, TVoteFileEnd::Complete, false, 600, 0},
      {"plain with a fragment", stream + "abc", TVoteFileEnd::Complete, false, 600, 3},
      {"gzip", Gzip(stream), TVoteFileEnd::Complete, true, 600, 0},
      {"gzip members", Gzip(stream.substr(0, 100)) + Gzip(stream.substr(100)), TVoteFileEnd::Complete, true, 600, 0},
      {"cut inside the trailer", stored.substr(0, stored.size() - 3), TVoteFileEnd::CutShort, true, 600, 0},
      {"cut in the data", stored.substr(0, 5000), TVoteFileEnd::CutShort, true, 0, -1},
      {"bad CRC", Flipped(stored, stored.size() - 8, 0x01), TVoteFileEnd::Damaged, true, 0, -1},
      // Plain records appended to a gzip file: the members' records stand,
      // and the rest is counted as unread.
      {"records after a member", Gzip(stream.substr(0, 170)) + stream.substr(170), TVoteFileEnd::Complete, true, 10, 0,
       stream.size() - 170},
      {"one byte after a member", Gzip(stream) + "x", TVoteFileEnd::Complete, true, 600, 0, 1},
      {"gzip magic cut after a member", Gzip(stream) + "\x1f", TVoteFileEnd::Complete, true, 600, 0, 1},
  };
  TempCurrentDir dir;
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.Name);
      WriteFile("data/tolvemi.chd", c.Bytes);
      MinDatas frames;
      MaxValueArray max{};
      VoteFileReport report;
      ASSERT_TRUE(ReadVoteFile("data\\tolvemi.chd", frames, max, &report));
      EXPECT_EQ(report.End, c.End);
      EXPECT_EQ(report.Compressed, c.Compressed);
      EXPECT_EQ(report.Records, Entries(frames));
      if (c.Records > 0) {
        EXPECT_EQ(report.Records, c.Records);
      }
      if (c.Fragment >= 0) {
        EXPECT_EQ(report.FragmentBytes, static_cast<std::uint64_t>(c.Fragment));
      }
      EXPECT_EQ(report.UnreadBytes, c.Unread);
    }();
}

// Progress moves with what inflates as well as with the file: a small gzip
// file that inflates to much more still reports now and then.
TEST(VoteFile, ProgressCountsWhatInflates) {
  const std::string frame = Encode(Sequence(100, 100));
  std::string stream;
  while (stream.size() < (std::size_t{80} << 20)) stream += frame;
  struct Case {
    const char* Name;
    std::string Bytes;
    std::size_t AtLeast;  // calls
  };
  const std::vector<Case> cases = {
      {"80 MB in well under 4 MB of gzip", Gzip(stream), 2},
      {"a small plain file", frame, 0},
  };
  TempCurrentDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile("data/tolvemi.chd", c.Bytes);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
    VoteFileOptions options;
    options.Progress = [&](std::uint64_t done, std::uint64_t total) { calls.emplace_back(done, total); };
    MinDatas frames;
    MaxValueArray max{};
    ASSERT_TRUE(ReadVoteFile("data\\tolvemi.chd", frames, max, nullptr, options));
    EXPECT_GE(calls.size(), c.AtLeast);
    if (c.AtLeast == 0) {
      EXPECT_TRUE(calls.empty());
    }
    for (std::size_t i = 0; i < calls.size(); ++i) {
      EXPECT_LE(calls[i].first, c.Bytes.size());
      EXPECT_EQ(calls[i].second, c.Bytes.size());
      if (i > 0) {
        EXPECT_GE(calls[i].first, calls[i - 1].first);
      }
    }
  }
}

// The bytes zlib's inflate gives for a gzip member, cut or not.
std::size_t InflatedBytes(const std::string& member) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK) return 0;
  std::string out(std::size_t{1} << 20, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  stream.avail_in = static_cast<uInt>(member.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  inflate(&stream, Z_NO_FLUSH);
  const std::size_t total = stream.total_out;
  inflateEnd(&stream);
  return total;
}

// A member cut where the end of a match still waits inside inflate when its
// output buffer is full: zlib's gz layer, reading with its default 16 KB
// buffer, lost those bytes and reported no error (the 964th record, the file
// taken for whole); the reader lost them too when its block filled there.
TEST(VoteFile, ACutWhereAnOutputBufferFillsKeepsEveryWholeRecord) {
  std::vector<Rec> repeating;  // 256 records over and over: long matches
  for (int i = 0; i < 1030; ++i) repeating.push_back({1000, static_cast<std::uint8_t>(i), {0, 0, 0}});
  struct Case {
    const char* Name;
    std::string Bytes;
  };
  const std::vector<Case> cases = {
      {"at zlib's gz buffer", Gzip(Encode(Sequence(1500, 1)), 1).substr(0, 7413)},
      {"at the reader's block", Gzip(Encode(repeating), 9).substr(0, 675)},
  };
  TempCurrentDir dir;
  for (const Case& c : cases) {
    const std::uint64_t whole = InflatedBytes(c.Bytes) / 17;
    WriteFile("data/tolvemi.chd", c.Bytes);
    for (TInflater inflater : {TInflater::Isal, TInflater::Zlib}) {
      SCOPED_TRACE(std::string(c.Name) + (inflater == TInflater::Zlib ? ", zlib" : ", ISA-L"));
      MinDatas frames;
      MaxValueArray max{};
      VoteFileReport report;
      VoteFileOptions options;
      options.Inflater = inflater;
      ASSERT_TRUE(ReadVoteFile("data\\tolvemi.chd", frames, max, &report, options));
      EXPECT_EQ(report.End, TVoteFileEnd::CutShort);
      EXPECT_GT(whole * 17, 16384u);
      EXPECT_EQ(report.Records, whole);
      EXPECT_EQ(Entries(frames), whole);
    }
  }
}

TEST(VoteFile, AnythingButARegularFileCannotBeOpened) {
  if (!testing_support::HasFifosAndDevices) GTEST_SKIP() << testing_support::NoFifosOrDevices;
  struct Case {
    const char* Name;
    void (*Make)();  // puts something other than a regular file at data/tolvemi.chd
  };
  const std::vector<Case> cases = {
      // A FIFO without a writer would block a plain open() for ever.
      {"a FIFO", [] { ASSERT_EQ(mkfifo("data/tolvemi.chd", 0600), 0); }},
      {"a folder", [] { std::filesystem::create_directory("data/tolvemi.chd"); }},
      {"a link to /dev/zero", [] { std::filesystem::create_symlink("/dev/zero", "data/tolvemi.chd"); }},
      {"a link to /dev/null", [] { std::filesystem::create_symlink("/dev/null", "data/tolvemi.chd"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempCurrentDir dir;
    std::filesystem::create_directory("data");
    c.Make();
    MinDatas frames;
    MaxValueArray maxValues{7, 8, 9};
    EXPECT_FALSE(ReadVoteFile("data\\tolvemi.chd", frames, maxValues));
    EXPECT_TRUE(frames.empty());
    EXPECT_EQ(maxValues, (MaxValueArray{7, 8, 9}));
  }
}

TEST(VoteFile, StopsAtTheRecordLimitWhenMoreRecordsFollow) {
  const std::string hundred = Encode(Sequence(100, 20));
  // Records alternating two stamps: a frame per record, the dearest shape.
  std::vector<Rec> alternating;
  for (int i = 0; i < 100; ++i) alternating.push_back({i % 2 == 0 ? 60 : 120, 0, {i, 0, 0}});
  struct Case {
    const char* Name;
    std::string Bytes;
    std::uint64_t Limit;
    TVoteFileEnd End;
    std::uint64_t Records;
  };
  const std::vector<Case> cases = {
      {"below the limit", hundred, 101, TVoteFileEnd::Complete, 100},
      {"exactly at the limit", hundred, 100, TVoteFileEnd::Complete, 100},
      {"at the limit with a fragment after it", hundred + "abc", 100, TVoteFileEnd::Complete, 100},
      {"one record beyond", hundred, 99, TVoteFileEnd::TooLarge, 99},
      {"a limit inside a block", hundred, 37, TVoteFileEnd::TooLarge, 37},
      // Large enough to be read in blocks on several threads.
      {"a limit in a later block", Encode(Sequence(5000, 20)), 3001, TVoteFileEnd::TooLarge, 3001},
      {"blocks up to the limit, a fragment after it", Encode(Sequence(5000, 20)) + "abc", 5000, TVoteFileEnd::Complete,
       5000},
      {"gzip beyond", Gzip(hundred), 61, TVoteFileEnd::TooLarge, 61},
      {"alternating stamps beyond", Store(Encode(alternating), Storage::Members), 50, TVoteFileEnd::TooLarge, 50},
      // 10 MB of records from 10 KB of gzip: the read stops long before.
      {"a gzip bomb", Gzip(std::string(10 << 20, '\0'), 9), 1000, TVoteFileEnd::TooLarge, 1000},
  };
  TempCurrentDir dir;
  for (const Case& c : cases)
    [&] {
      for (TInflater inflater : {TInflater::Isal, TInflater::Zlib}) {
        SCOPED_TRACE(std::string(c.Name) + (inflater == TInflater::Zlib ? ", zlib" : ", ISA-L"));
        WriteFile("data/tolvemi.chd", c.Bytes);
        MinDatas frames;
        MaxValueArray max{};
        VoteFileReport report;
        VoteFileOptions options;
        options.RecordLimit = c.Limit;
        options.Inflater = inflater;
        ASSERT_TRUE(ReadVoteFile("data\\tolvemi.chd", frames, max, &report, options));
        EXPECT_EQ(report.End, c.End);
        EXPECT_EQ(report.RecordLimit, c.Limit);
        EXPECT_EQ(report.Records, c.Records);
        EXPECT_EQ(Entries(frames), c.Records);
        ExpectFrameInvariants(frames);
      }
    }();
}

TEST(VoteFile, TheMachinesRecordLimitFitsInHalfThePhysicalMemoryAndCanBeOverridden) {
  unsetenv("TOLVEMI_RECORD_LIMIT");
  const std::uint64_t machine = MachineRecordLimit();
  const auto physical = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) * sysconf(_SC_PAGESIZE);
  EXPECT_GT(machine, 0u);
  // Each record costs at least its entry in memory.
  EXPECT_LE(machine * sizeof(VoteData), physical / 2);
  setenv("TOLVEMI_RECORD_LIMIT", "12345", 1);
  EXPECT_EQ(MachineRecordLimit(), 12345u);
  // Junk is ignored: the machine's own limit again, which follows the
  // memory available at the moment and so moves a little between calls.
  setenv("TOLVEMI_RECORD_LIMIT", "junk", 1);
  const std::uint64_t ignored = MachineRecordLimit();
  EXPECT_GT(ignored, machine - machine / 10);
  EXPECT_LT(ignored, machine + machine / 10);
  // The override is what a read keeps to.
  setenv("TOLVEMI_RECORD_LIMIT", "5", 1);
  TempCurrentDir dir;
  WriteFile("data/tolvemi.chd", Encode(Sequence(10, 3)));
  MinDatas frames;
  MaxValueArray max{};
  VoteFileReport report;
  ASSERT_TRUE(ReadVoteFile("data\\tolvemi.chd", frames, max, &report));
  EXPECT_EQ(report.End, TVoteFileEnd::TooLarge);
  EXPECT_EQ(Entries(frames), 5u);
  unsetenv("TOLVEMI_RECORD_LIMIT");
}

// Stored gzip of records cut ten records before their end, its last four
// bytes (record data) set to claim.
std::string ClaimingCut(const std::string& records, std::uint32_t claim) {
  std::string cut = Gzip(records, 0);
  cut.resize(cut.size() - 8 - 10 * RecordSize);
  for (int i = 0; i < 4; ++i) cut[cut.size() - 4 + i] = static_cast<char>(claim >> (8 * i));
  return cut;
}

// A file whose size shows more records than the limit is refused before
// any is read; one whose size cannot tell is read up to the limit.
TEST(VoteFile, RefusesAtOnceWhereTheSizeShowsTooManyRecords) {
  const std::string hundred = Encode(Sequence(100, 20));
  const std::string gzip = Gzip(hundred);
  struct Case {
    const char* Name;
    std::string Bytes;
    std::uint64_t Limit;
    TVoteFileEnd End;
    std::uint64_t Records;
  };
  const std::vector<Case> cases = {
      {"plain over the limit", hundred, 99, TVoteFileEnd::TooLarge, 0},
      {"plain at the limit", hundred, 100, TVoteFileEnd::Complete, 100},
      {"plain at the limit, a fragment after it", hundred + "abc", 100, TVoteFileEnd::Complete, 100},
      {"one member over the limit", gzip, 61, TVoteFileEnd::TooLarge, 0},
      {"one member at the limit", gzip, 100, TVoteFileEnd::Complete, 100},
      // The last member tells only its own records: read up to the limit.
      {"members, the last one small", Store(hundred, Storage::Members), 61, TVoteFileEnd::TooLarge, 61},
      // Without its trailer the file ends in deflate data, which tells nothing.
      {"one member without its trailer", gzip.substr(0, gzip.size() - 8), 61, TVoteFileEnd::TooLarge, 61},
      {"one member without its trailer, under the limit", gzip.substr(0, gzip.size() - 8), 1000, TVoteFileEnd::CutShort,
       100},
      // Cut where its last four bytes read as a length past the limit that
      // a stream of its size could inflate to: what it holds is read.
      {"one member cut on a length past the limit", ClaimingCut(hundred, 17 * 5000), 1000, TVoteFileEnd::CutShort, 90},
      {"a gzip bomb over the limit", Gzip(std::string(std::size_t{1} << 24, '\0')), 1000, TVoteFileEnd::TooLarge, 0},
  };
  TempCurrentDir dir;
  for (const Case& c : cases)
    for (TInflater inflater : {TInflater::Isal, TInflater::Zlib}) {
      SCOPED_TRACE(std::string(c.Name) + (inflater == TInflater::Zlib ? ", zlib" : ", ISA-L"));
      WriteFile("data/tolvemi.chd", c.Bytes);
      MinDatas frames;
      MaxValueArray max{5, 5, 5};
      VoteFileReport report;
      VoteFileOptions options;
      options.RecordLimit = c.Limit;
      options.Inflater = inflater;
      options.RefuseAtOnce = true;
      ASSERT_TRUE(ReadVoteFile("data\\tolvemi.chd", frames, max, &report, options));
      EXPECT_EQ(report.End, c.End);
      EXPECT_EQ(report.RecordLimit, c.Limit);
      EXPECT_EQ(report.Records, c.Records);
      EXPECT_EQ(Entries(frames), c.Records);
      if (c.Records == 0) {
        EXPECT_TRUE(frames.empty());
        EXPECT_EQ(max, (MaxValueArray{0, 0, 0}));
      }
    }
}

// Whether this zlib reads a plain file that merely starts like gzip as plain
// data (1.3.1.2 and later) rather than as a bad gzip stream.
bool ZlibReadsFalseMagicAsPlain() {
  int major = 0, minor = 0, revision = 0, sub = 0;
  std::sscanf(zlibVersion(), "%d.%d.%d.%d", &major, &minor, &revision, &sub);
  const long version = ((major * 100L + minor) * 100L + revision) * 100L + sub;
  return version >= 1030102;
}

TEST(VoteFile, PlainFileStartingWithGzipMagicIsTakenForGzip) {
  // 0x5E5E8B1F little-endian begins with 1F 8B 5E: the gzip magic and an
  // unknown compression method.
  const std::vector<Rec> records = {{0x5E5E8B1F, 0, {1, 2, 3}}, {0x5E5E8B1F, 1, {4, 5, 6}}};
  TempCurrentDir dir;
  const Loaded loaded = Load(Encode(records));
  EXPECT_TRUE(loaded.Opened);
  if (ZlibReadsFalseMagicAsPlain()) {
    EXPECT_EQ(Summary(loaded.Frames), "1583254303:0(1,2,3),1(4,5,6)") << zlibVersion();
    EXPECT_EQ(loaded.Max, (MaxValueArray{4, 5, 6}));
  } else {
    EXPECT_TRUE(loaded.Frames.empty()) << zlibVersion();
    EXPECT_EQ(loaded.Max, (MaxValueArray{0, 0, 0}));
  }
}

// ---- ISA-L against zlib ----

// Raw deflate of data at a level.
std::string RawDeflate(const std::string& data, int level) {
  z_stream z{};
  deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  std::string out(deflateBound(&z, data.size()) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return out;
}

std::string Le32(std::uint32_t v) {
  std::string out;
  for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((v >> shift) & 0xFF);
  return out;
}

// A gzip member with the optional header fields: flags FEXTRA 04, FNAME 08,
// FCOMMENT 10, FHCRC 02.
std::string GzipMember(const std::string& data, int flags, int level = 6) {
  std::string header = {'\x1F', '\x8B', '\x08', static_cast<char>(flags), '\x01', '\x02', '\x03',
                        '\x04', '\x00', '\x03'};
  if (flags & 0x04) header += std::string("\x05\x00", 2) + "extra";
  if (flags & 0x08) header += std::string("votes.chd\0", 10);
  if (flags & 0x10) header += std::string("a comment\0", 10);
  if (flags & 0x02) {
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(header.data()), static_cast<uInt>(header.size()));
    header += static_cast<char>(crc & 0xFF);
    header += static_cast<char>((crc >> 8) & 0xFF);
  }
  const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
  return header + RawDeflate(data, level) + Le32(static_cast<std::uint32_t>(crc)) +
         Le32(static_cast<std::uint32_t>(data.size()));
}

struct Read {
  bool Opened = false;
  MinDatas Frames;
  MaxValueArray Max{};
  VoteFileReport Report;
};

Read ReadWith(TInflater inflater) {
  Read read;
  VoteFileOptions options;
  options.Inflater = inflater;
  read.Opened = ReadVoteFile("data\\tolvemi.chd", read.Frames, read.Max, &read.Report, options);
  return read;
}

// The file's bytes read from memory instead, as the fuzzer passes them.
Read ReadFromMemory() {
  std::ifstream in("data/tolvemi.chd", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Read read;
  read.Opened = true;
  ReadVoteStream(MemoryByteSource(bytes.data(), bytes.size()), read.Frames, read.Max, &read.Report);
  return read;
}

// Entries in file order with their stamps, to compare streams that end at
// different points.
std::vector<std::string> Flat(const MinDatas& frames) {
  std::vector<std::string> out;
  for (const MinData& frame : frames)
    for (const VoteData& v : frame.Votes)
      out.push_back(FrameText(MinData{frame.Time, VoteRange(const_cast<VoteData*>(&v), 1)}));
  return out;
}

const char* EndName(TVoteFileEnd end) {
  switch (end) {
    case TVoteFileEnd::Complete:
      return "complete";
    case TVoteFileEnd::CutShort:
      return "cut short";
    case TVoteFileEnd::Damaged:
      return "damaged";
    default:
      return "too large";
  }
}

// Both inflaters on the file as it is now: the same end, and the same
// frames, except that on damage zlib may hold back up to 16 KB it had
// inflated, so there one stream need only be the start of the other.
void ExpectSameRead(const std::string& what) {
  SCOPED_TRACE(what);
  const Read zlib = ReadWith(TInflater::Zlib);
  const Read fast = ReadWith(TInflater::Isal);
  ASSERT_TRUE(zlib.Opened);
  ASSERT_TRUE(fast.Opened);
  {
    // Bytes in memory read exactly as the same bytes in a file.
    const Read memory = ReadFromMemory();
    EXPECT_EQ(EndName(memory.Report.End), std::string(EndName(fast.Report.End)));
    EXPECT_EQ(memory.Report.Compressed, fast.Report.Compressed);
    EXPECT_EQ(memory.Report.Records, fast.Report.Records);
    EXPECT_EQ(memory.Report.FragmentBytes, fast.Report.FragmentBytes);
    EXPECT_EQ(memory.Max, fast.Max);
    EXPECT_EQ(Summary(memory.Frames), Summary(fast.Frames));
  }
  EXPECT_EQ(EndName(fast.Report.End), std::string(EndName(zlib.Report.End)));
  EXPECT_EQ(fast.Report.Compressed, zlib.Report.Compressed);
  ExpectFrameInvariants(fast.Frames);
  if (zlib.Report.End != TVoteFileEnd::Damaged) {
    EXPECT_EQ(Summary(fast.Frames), Summary(zlib.Frames));
    EXPECT_EQ(fast.Max, zlib.Max);
    EXPECT_EQ(fast.Report.Records, zlib.Report.Records);
    EXPECT_EQ(fast.Report.FragmentBytes, zlib.Report.FragmentBytes);
  } else {
    const std::vector<std::string> a = Flat(fast.Frames), b = Flat(zlib.Frames);
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(a[i], b[i]) << "entry " << i;
  }
}

TEST(VoteFile, IsalReadsEveryFileAsZlibDoes) {
  std::uint64_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  std::vector<Rec> noisy;
  for (int i = 0; i < 3000; ++i)
    noisy.push_back({static_cast<std::int32_t>(1000 + (next() % 4 == 0 ? 60 * i : 60 * (i / 7))),
                     static_cast<std::uint8_t>(next()),
                     {static_cast<std::int32_t>(next()), static_cast<std::int32_t>(next() % 100),
                      -static_cast<std::int32_t>(next() % 5)}});
  const std::string regular = Encode(Sequence(20000, 20));  // long matches across output blocks
  const std::string random = Encode(noisy);
  const std::string small = Encode(Sequence(7, 3));
  struct Base {
    const char* Name;
    std::string Bytes;
  };
  std::vector<Base> bases = {
      {"empty", ""},
      {"one byte 1F", "\x1F"},
      {"two bytes 1F 8B", "\x1F\x8B"},
      {"plain", regular},
      {"plain with a fragment", random + "xyz"},
      {"plain, frames longer than a block", Encode(Sequence(6000, 2500))},
      {"plain starting 1F 8B 08", std::string("\x1F\x8B\x08", 3) + small},
      {"plain starting 1F 8B 5E", std::string("\x1F\x8B\x5E", 3) + small},
      {"gzip level 0", Gzip(regular, 0)},
      {"gzip level 1", Gzip(regular, 1)},
      {"gzip level 9", Gzip(regular, 9)},
      {"gzip of random records", Gzip(random, 6)},
      {"gzip of nothing", Gzip("", 6)},
      {"members", Store(regular, Storage::Members) + Gzip("", 6) + Gzip(random.substr(0, 999), 1)},
      {"header with every field", GzipMember(regular, 0x1E)},
      {"header with a name and a header CRC", GzipMember(small, 0x0A)},
      {"header with a wrong header CRC",
       [&] {
         std::string m = GzipMember(small, 0x02);
         m[10] ^= 1;
         return m;
       }()},
      {"reserved header flag", GzipMember(small, 0x20)},
      {"method 7",
       [&] {
         std::string m = GzipMember(small, 0);
         m[2] = 7;
         return m;
       }()},
      {"garbage after a member", Gzip(small) + "garbage"},
      {"one byte 1F after a member", Gzip(small) + "\x1F"},
      {"1F 8B and junk after a member", Gzip(small) + "\x1F\x8Bjunk"},
      {"1F 8B 08 after a member", Gzip(small) + "\x1F\x8B\x08"},
      {"zeros after a member", Gzip(small) + std::string(100, '\0')},
      // The file ends inside a dynamic block's header: a cut for zlib, which
      // ISA-L on its own took for damage.
      {"a member cut inside a block header",
       std::string(
           "\x1F\x8B\x08\x00\x70\x00\x00\x00\x90\xAA\x05\x00\x00\x00\x1F\x8B\x2C\x36\x84\xDA\x4F\x83\x19\x55\x00", 25)},
  };
  TempCurrentDir dir;
  int reads = 0;
  for (const Base& base : bases) {
    WriteFile("data/tolvemi.chd", base.Bytes);
    ExpectSameRead(std::string(base.Name) + ", intact");
    ++reads;
    if (base.Bytes.size() < 2) continue;
    for (int k = 0; k < 12; ++k) {
      const std::size_t cut = next() % base.Bytes.size();
      WriteFile("data/tolvemi.chd", base.Bytes.substr(0, cut));
      ExpectSameRead(std::string(base.Name) + ", cut at " + std::to_string(cut));
      const std::size_t at = next() % base.Bytes.size();
      const char mask = static_cast<char>(1u << (next() % 8));
      WriteFile("data/tolvemi.chd", Flipped(base.Bytes, at, mask));
      ExpectSameRead(std::string(base.Name) + ", byte " + std::to_string(at) + " ^ " + std::to_string(mask & 0xFF));
      reads += 2;
    }
  }
  EXPECT_GT(reads, 400);
}

// Where each deflate block after the first begins in a gzip member, as
// zlib finds them: the byte that holds the block's first bit.
std::vector<std::size_t> BlockStarts(const std::string& member) {
  std::vector<std::size_t> starts;
  z_stream z{};
  inflateInit2(&z, 15 + 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(member.data()));
  z.avail_in = static_cast<uInt>(member.size());
  std::string out(1 << 16, '\0');
  for (;;) {
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&z, Z_BLOCK);
    if (result != Z_OK) break;
    // At a block's end, unless it was the last: the next one begins in the
    // byte before next_in when bits of it are left, else at next_in.
    if ((z.data_type & 128) && !(z.data_type & 64) && z.total_in > 20)
      starts.push_back(z.total_in - ((z.data_type & 7) != 0 ? 1 : 0));
  }
  inflateEnd(&z);
  return starts;
}

// Records that deflate shrinks little, every other one a copy of the one
// 1500 records (25 KB) back: matches that reach far into the history.
std::string NoisyRecords(int count, std::uint64_t seed) {
  std::vector<Rec> records;
  for (int i = 0; i < count; ++i) {
    if (i % 2 == 1 && i >= 1500) {
      records.push_back(records[static_cast<std::size_t>(i - 1500)]);
      continue;
    }
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto a = static_cast<std::uint32_t>(seed >> 33);
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    const auto b = static_cast<std::uint32_t>(seed >> 33);
    records.push_back({1000 + 60 * (i / 20), static_cast<std::uint8_t>(a), {static_cast<std::int32_t>(b), i, -1}});
  }
  return Encode(records);
}

// Where ISA-L stops at a cut, zlib judges the member from the last block
// boundary ISA-L passed, not from its start: every way that could differ
// from zlib's own reading of the whole file, as cut files.
TEST(VoteFile, ACutMemberIsJudgedFromItsLastBoundaryAsZlibJudgesItWhole) {
  const std::string regular = Encode(Sequence(20000, 20));
  const std::string stored = Gzip(regular, 0);
  const std::string member = Gzip(regular, 6);
  const std::string fields = GzipMember(regular, 0x1E);
  // More than the end of the file ISA-L is given in pieces: its boundaries
  // before that end need a full window of history behind them.
  const std::string noisy = Gzip(NoisyRecords(200000, 7), 6);
  ASSERT_GT(noisy.size(), std::size_t{1} << 20) << noisy.size();
  const std::string lead = Gzip(regular.substr(0, 5100), 1);
  struct Case {
    std::string Name;
    std::string Bytes;
  };
  std::vector<Case> cases;
  for (std::size_t k = 1; k < 40; k += 3)
    cases.push_back({"cut inside the header at " + std::to_string(k), fields.substr(0, k)});
  // Level 0: stored blocks of 65535 bytes, each with 5 header bytes.
  for (std::size_t at : {std::size_t{10}, std::size_t{11}, std::size_t{13}, std::size_t{14}, std::size_t{15},
                         std::size_t{16}, std::size_t{65540}, std::size_t{65545}, std::size_t{65547},
                         std::size_t{65551}, std::size_t{70000}, stored.size() - 9})
    cases.push_back({"stored blocks, cut at " + std::to_string(at), stored.substr(0, at)});
  for (std::size_t left = 0; left < 8; ++left) {
    cases.push_back(
        {"cut with " + std::to_string(left) + " trailer bytes", member.substr(0, member.size() - 8 + left)});
    std::string wrong = member;
    wrong[member.size() - 8] ^= 0x10;
    cases.push_back({"cut with " + std::to_string(left) + " trailer bytes, a wrong CRC",
                     wrong.substr(0, member.size() - 8 + left)});
  }
  {
    std::string length = member;
    length[member.size() - 1] ^= 1;
    cases.push_back({"a wrong length in the trailer", length});
  }
  for (const auto& [name, bytes] : {std::pair<const char*, const std::string&>{"level 6", member}, {"noisy", noisy}}) {
    const std::vector<std::size_t> starts = BlockStarts(bytes);
    EXPECT_GE(starts.size(), 2u) << name;
    for (std::size_t i = starts.size() > 3 ? starts.size() - 3 : 0; i < starts.size(); ++i)
      for (int delta : {-1, 0, 1, 2, 40}) {
        const std::size_t at = starts[i] + static_cast<std::size_t>(delta);
        if (at >= bytes.size()) continue;
        cases.push_back({std::string(name) + ", cut " + std::to_string(delta) + " from the block starting at " +
                             std::to_string(starts[i]),
                         bytes.substr(0, at)});
      }
  }
  for (double share : {0.5, 0.9, 0.999}) {
    const auto at = static_cast<std::size_t>(static_cast<double>(noisy.size()) * share);
    cases.push_back({"noisy, cut at " + std::to_string(at), noisy.substr(0, at)});
    cases.push_back({"a member, then noisy cut at " + std::to_string(at), lead + noisy.substr(0, at)});
    for (std::size_t before : {std::size_t{1}, std::size_t{300}, std::size_t{40000}})
      cases.push_back({"noisy, cut at " + std::to_string(at) + ", damage " + std::to_string(before) + " bytes before",
                       Flipped(noisy.substr(0, at), at - before, before == 1 ? '\x40' : '\x01')});
  }
  for (std::size_t before : {std::size_t{2}, std::size_t{30}, std::size_t{3000}})
    cases.push_back({"level 6, damage " + std::to_string(before) + " bytes before a cut",
                     Flipped(member.substr(0, member.size() - 100), member.size() - 100 - before, '\x08')});
  TempCurrentDir dir;
  for (const Case& c : cases) {
    WriteFile("data/tolvemi.chd", c.Bytes);
    ExpectSameRead(c.Name);
  }
}

// What raw inflate gives from a resume point to the end of the file: the
// record stream's bytes after the point, as far as the file holds them.
std::string InflatedFrom(const GzipResumePoint& point, const std::string& file) {
  z_stream z{};
  inflateInit2(&z, -15);
  if (!point.History.empty())
    EXPECT_EQ(inflateSetDictionary(&z, point.History.data(), static_cast<uInt>(point.History.size())), Z_OK);
  std::size_t at = point.Bit / 8;
  if (point.Bit % 8 != 0) {
    const unsigned used = point.Bit % 8;
    EXPECT_EQ(inflatePrime(&z, static_cast<int>(8 - used), static_cast<unsigned char>(file[at]) >> used), Z_OK);
    ++at;
  }
  std::string out;
  std::string block(1 << 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + at));
  z.avail_in = static_cast<uInt>(file.size() - at);
  int result = Z_OK;
  while (result == Z_OK) {
    z.next_out = reinterpret_cast<Bytef*>(block.data());
    z.avail_out = static_cast<uInt>(block.size());
    result = inflate(&z, Z_NO_FLUSH);
    out.append(block.data(), block.size() - z.avail_out);
    if (block.size() == z.avail_out) break;
  }
  inflateEnd(&z);
  return out;
}

// A read of gzip members says where following goes on: after the members,
// where a member cut in its header begins, or at a block boundary inside a
// member cut short, with the stream's and the member's bytes before it, their
// CRC-32 and the history, so that inflating on from there gives the stream
// as it goes on.
TEST(VoteFile, AGzipReadSaysWhereFollowingGoesOn) {
  const std::string first = Encode(Sequence(300, 7));
  const std::string second = NoisyRecords(120000, 3);
  const std::string one = Gzip(first), two = Gzip(second, 6);
  struct Case {
    std::string Name;
    std::string File;
    std::string Stream;        // the whole stream the file's members hold
    std::size_t MemberStream;  // bytes of it before the last member
    bool Known, InMember;
    std::size_t AfterBytes;  // where a point after members or at a member's start lies
  };
  const std::vector<Case> cases = {
      {"one member", one, first, 0, true, false, one.size()},
      {"two members", one + two, first + second, first.size(), true, false, one.size() + two.size()},
      {"garbage after a member", one + "garbage", first, 0, true, false, one.size()},
      {"the second member cut in its header", one + two.substr(0, 6), first, first.size(), true, false, one.size()},
      {"cut in the data", one + two.substr(0, two.size() / 2), first + second, first.size(), true, true, 0},
      {"cut near the end", one + two.substr(0, two.size() - 300), first + second, first.size(), true, true, 0},
      {"cut in the trailer", one + two.substr(0, two.size() - 3), first + second, first.size(), true, true, 0},
      {"a wrong CRC", Flipped(one + two, one.size() + two.size() - 6, '\x10'), first + second, first.size(), false,
       false, 0},
      {"plain", first, first, 0, false, false, 0},
  };
  TempCurrentDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteFile("data/tolvemi.chd", c.File);
    const Read read = ReadWith(TInflater::Isal);
    const GzipResumePoint& point = read.Report.Resume;
    ASSERT_EQ(point.Known, c.Known);
    if (!c.Known) continue;
    EXPECT_EQ(point.InMember, c.InMember);
    EXPECT_LE(point.StreamBytes, read.Report.Records * RecordSize + read.Report.FragmentBytes);
    if (!c.InMember) {
      EXPECT_EQ(point.Bit, 8 * c.AfterBytes);
      EXPECT_EQ(point.StreamBytes, read.Report.Records * RecordSize + read.Report.FragmentBytes);
      continue;
    }
    ASSERT_GE(point.StreamBytes, c.MemberStream);
    EXPECT_EQ(point.MemberBytes, point.StreamBytes - c.MemberStream);
    const std::string member = c.Stream.substr(c.MemberStream, point.MemberBytes);
    EXPECT_EQ(point.Crc, crc32(0, reinterpret_cast<const Bytef*>(member.data()), static_cast<uInt>(member.size())));
    const std::size_t history = std::min<std::size_t>(member.size(), 1 << 15);
    EXPECT_EQ(std::string(point.History.begin(), point.History.end()), member.substr(member.size() - history));
    const std::string after = InflatedFrom(point, c.File);
    EXPECT_EQ(after, c.Stream.substr(point.StreamBytes, after.size()));
    EXPECT_GE(point.StreamBytes + after.size(), read.Report.Records * RecordSize) << "the read delivered no more";
    // The point is a block or so before the cut, not at the member's start.
    EXPECT_LT(c.File.size() - point.Bit / 8, std::size_t{100000});
  }
}
}  // namespace

namespace {

// Bytes whose reads fail from one offset on, as a disk error would.
class FailingSource final : public ByteSource {
 public:
  FailingSource(const std::string& bytes, std::uint64_t failAt) : Bytes(bytes), FailAt(failAt) {}
  std::uint64_t Size() const override { return Bytes.size(); }
  long long ReadAt(std::uint64_t offset, unsigned char* out, std::size_t bytes) const override {
    if (offset + bytes > FailAt) return -1;
    return MemoryByteSource(Bytes.data(), Bytes.size()).ReadAt(offset, out, bytes);
  }

 private:
  const std::string& Bytes;
  std::uint64_t FailAt;
};

}  // namespace

TEST(VoteFile, AReadErrorEndsTheDataAsDamagedKeepingTheRecordsBeforeIt) {
  const std::string small = Encode(Sequence(100, 7));
  const std::string large = Encode(Sequence(20000, 20));  // read in blocks on several threads
  const std::string gzip = Gzip(large);
  struct Case {
    const char* Name;
    const std::string& Bytes;
    std::uint64_t FailAt;
  } cases[] = {
      {"plain, read in turns", small, 40 * 17 + 3},
      {"plain, in blocks", large, 12345 * 17},
      {"gzip", gzip, gzip.size() / 2},
      {"gzip, at its header", gzip, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Read whole;
    ReadVoteStream(MemoryByteSource(c.Bytes.data(), c.Bytes.size()), whole.Frames, whole.Max, &whole.Report);
    Read failed;
    ReadVoteStream(FailingSource(c.Bytes, c.FailAt), failed.Frames, failed.Max, &failed.Report);
    EXPECT_EQ(EndName(failed.Report.End), std::string("damaged"));
    EXPECT_LT(failed.Report.Records, whole.Report.Records);
    const std::vector<std::string> a = Flat(failed.Frames), b = Flat(whole.Frames);
    ASSERT_LE(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_EQ(a[i], b[i]) << "entry " << i;
  }
}

namespace {

// Bytes that end early: the size says `size`, but reads give only the bytes
// before `endAt`, as of a file cut while it is read.
class ShortSource final : public ByteSource {
 public:
  ShortSource(const std::string& bytes, std::uint64_t endAt) : Bytes(bytes), EndAt(endAt) {}
  std::uint64_t Size() const override { return Bytes.size(); }
  long long ReadAt(std::uint64_t offset, unsigned char* out, std::size_t bytes) const override {
    return MemoryByteSource(Bytes.data(), static_cast<std::size_t>(EndAt)).ReadAt(offset, out, bytes);
  }

 private:
  const std::string& Bytes;
  std::uint64_t EndAt;
};

// The frames hold exactly the first `count` records of Sequence(.., perFrame):
// checked record by record, without building the expected frames.
void ExpectSequencePrefix(const MinDatas& frames, std::size_t count, int perFrame) {
  ASSERT_EQ(frames.size(), (count + perFrame - 1) / perFrame);
  std::size_t i = 0;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    ASSERT_EQ(frames[f].Time, static_cast<std::int32_t>(1000 + f * 60)) << "frame " << f;
    ASSERT_EQ(frames[f].Votes.size(), std::min<std::size_t>(perFrame, count - f * perFrame)) << "frame " << f;
    for (const VoteData& v : frames[f].Votes) {
      const auto n = static_cast<std::int32_t>(i);
      ASSERT_EQ(FrameText(MinData{0, VoteRange(const_cast<VoteData*>(&v), 1)}),
                "0:" + std::to_string(n % perFrame) + "(" + std::to_string(n) + "," + std::to_string(-n) + "," +
                    std::to_string(2 * n) + ")")
          << "record " << i;
      ++i;
    }
  }
}

}  // namespace

// A file read in blocks on several threads, each thread a stripe of several
// blocks at a time: whatever ends the data inside a stripe, the read keeps
// what one thread reading the blocks in turn would keep.
TEST(VoteFile, StripesOfBlocksKeepWhatReadingInTurnsKeeps) {
  constexpr int Count = 600000, PerFrame = 7;  // frames run across blocks and stripes
  const std::string bytes = Encode(Sequence(Count, PerFrame));
  enum class Source { Intact, FailsAt, EndsAt };
  struct Case {
    const char* Name;
    Source Kind;
    std::uint64_t At;     // the byte where reads fail, or where the bytes end
    std::uint64_t Limit;  // records, 0 for the machine's
    TVoteFileEnd End;
    std::uint64_t Records;  // kept; for a read error, the record it lies in
  };
  const std::vector<Case> cases = {
      {"intact", Source::Intact, 0, 0, TVoteFileEnd::Complete, Count},
      {"a read error early", Source::FailsAt, 1500 * 17 + 3, 0, TVoteFileEnd::Damaged, 1500},
      {"a read error in the middle", Source::FailsAt, 300001 * 17, 0, TVoteFileEnd::Damaged, 300001},
      {"a read error in the last record", Source::FailsAt, (Count - 1) * 17 + 16, 0, TVoteFileEnd::Damaged, Count - 1},
      {"cut inside a record", Source::EndsAt, 123457 * 17 + 5, 0, TVoteFileEnd::Complete, 123457},
      {"cut between records", Source::EndsAt, 487001 * 17, 0, TVoteFileEnd::Complete, 487001},
      {"a record limit in the middle", Source::Intact, 0, 300001, TVoteFileEnd::TooLarge, 300001},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    std::unique_ptr<ByteSource> source;
    if (c.Kind == Source::FailsAt)
      source = std::make_unique<FailingSource>(bytes, c.At);
    else if (c.Kind == Source::EndsAt)
      source = std::make_unique<ShortSource>(bytes, c.At);
    else
      source = std::make_unique<MemoryByteSource>(bytes.data(), bytes.size());
    std::vector<std::uint64_t> progress;
    VoteFileOptions options;
    options.RecordLimit = c.Limit;
    options.StripeRecords = 4 * 1171;  // four blocks of 600000 / 512 records
    options.Progress = [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_EQ(total, bytes.size());
      progress.push_back(done);
    };
    Read read;
    ReadVoteStream(*source, read.Frames, read.Max, &read.Report, options);
    EXPECT_EQ(EndName(read.Report.End), std::string(EndName(c.End)));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    const std::size_t kept = read.Report.Records;
    if (c.End == TVoteFileEnd::Damaged) {
      // The blocks before the failing one stand: at most a block of 8192
      // records before the error is lost.
      EXPECT_LE(kept, c.Records);
      EXPECT_GT(kept + 8192, c.Records);
    } else {
      EXPECT_EQ(kept, c.Records);
      EXPECT_EQ(read.Report.FragmentBytes, c.Kind == Source::EndsAt ? c.At % 17 : 0);
    }
    // Progress comes every few megabytes of the 10 MB, and never past them.
    EXPECT_LE(progress.empty() ? 0 : progress.back(), bytes.size());
    if (c.Kind == Source::Intact && c.Limit == 0) {
      EXPECT_GE(progress.size(), 2u);
    }
    ExpectSequencePrefix(read.Frames, kept, PerFrame);
    const auto last = static_cast<std::int32_t>(kept) - 1;
    EXPECT_EQ(read.Max, (MaxValueArray{last, 0, 2 * last}));
  }
}

// The reader's encoder against the generator's, which is written apart from
// it: the same bytes for every field's extremes, and decoding gives the
// entry back.
TEST(VoteFile, TheRecordEncoderAgreesWithAnIndependentOneAndDecodesBack) {
  const struct {
    std::int32_t Time;
    std::int8_t Candidate;
    std::int32_t Values[3];
  } cases[] = {
      {0, 0, {0, 0, 0}},
      {1082289600, 2, {262, 105, 52}},
      {INT32_MIN, -128, {INT32_MIN, -1, INT32_MAX}},
      {INT32_MAX, 127, {-2, 0x01020304, 0x7F000080}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Time);
    const VoteData entry{c.Candidate, {c.Values[0], c.Values[1], c.Values[2]}};
    unsigned char ours[RecordSize];
    EncodeRecord(c.Time, entry, ours);
    unsigned char theirs[GeneratedRecordSize];
    EncodeRecord(VoteRecord{c.Time, c.Candidate, {c.Values[0], c.Values[1], c.Values[2]}}, theirs);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ours), RecordSize),
              std::string(reinterpret_cast<char*>(theirs), GeneratedRecordSize));
    VoteData back;
    MaxValueArray maxima{0, 0, 0};
    DecodeRecord(ours, back, maxima);
    EXPECT_EQ(RecordTime(ours), c.Time);
    EXPECT_EQ(back.Candidate, c.Candidate);
    for (int m = 0; m < MeasureCount; ++m) EXPECT_EQ(back.Values[m], c.Values[m]);
  }
}

namespace {

// Where ISA-L meets damage it may count output it never wrote (seen with
// a flipped bit in the deflate data of a small member): what it gave in
// that call must not come out as records. What zlib's inflate gives before
// it finds the damage is what the reader delivers.
TEST(VoteFile, DamageISALMeetsDeliversWhatInflateGivesBeforeIt) {
  std::string bytes = Gzip(Encode(Sequence(7, 3))) + "garbage";
  bytes[37] ^= 2;
  z_stream stream{};
  ASSERT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
  std::string out(4096, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  ASSERT_EQ(inflate(&stream, Z_NO_FLUSH), Z_DATA_ERROR);
  out.resize(out.size() - stream.avail_out);
  inflateEnd(&stream);

  TempCurrentDir dir;
  WriteFile("data/tolvemi.chd", out.substr(0, out.size() / 17 * 17));
  const Read before = ReadWith(TInflater::Isal);
  WriteFile("data/tolvemi.chd", bytes);
  const Read fast = ReadWith(TInflater::Isal);
  EXPECT_EQ(EndName(fast.Report.End), std::string("damaged"));
  EXPECT_EQ(Summary(fast.Frames), Summary(before.Frames));
  EXPECT_EQ(fast.Max, before.Max);
}

}  // namespace

// The thread that faults the entries' pages in ahead of the decoder, made
// to run on a small file: it changes no entry, also while the array grows
// under it (several members, the last one's trailer far below the whole).
TEST(VoteFile, PagesFaultedInAheadChangeNothing) {
  const std::string stream = Encode(Sequence(400000, 20));
  TempCurrentDir dir;
  for (const Storage storage : {Storage::Gzip, Storage::Members}) {
    SCOPED_TRACE(StorageName(storage));
    const std::string bytes = Store(stream, storage);
    Read reads[2];
    for (int ahead = 0; ahead < 2; ++ahead) {
      VoteFileOptions options;
      options.PrefaultFrom = ahead ? 1 : 0;
      ReadVoteStream(MemoryByteSource(bytes.data(), bytes.size()), reads[ahead].Frames, reads[ahead].Max,
                     &reads[ahead].Report, options);
    }
    EXPECT_EQ(reads[1].Report.Records, 400000u);
    EXPECT_EQ(reads[1].Max, reads[0].Max);
    EXPECT_TRUE(Summary(reads[1].Frames) == Summary(reads[0].Frames));
  }
}

namespace {

// A stream as gzip members of the given lengths in turn, then of `fill`
// bytes each (0: one taking what is left), and where each member begins in
// the file. The reader looks for members only where the last one is small
// beside the file.
struct MemberFile {
  std::string Bytes;
  std::vector<std::size_t> Starts;
};

MemberFile Members(const std::string& stream, const std::vector<std::size_t>& lengths, int level = 6,
                   std::size_t fill = 0) {
  MemberFile file;
  for (std::size_t from = 0, i = 0; from < stream.size() || i == 0; ++i) {
    const std::size_t rest = stream.size() - from;
    const std::size_t length = i < lengths.size() ? lengths[i] : fill > 0 ? std::min(fill, rest) : rest;
    file.Starts.push_back(file.Bytes.size());
    file.Bytes += Gzip(stream.substr(from, length), level);
    from += length;
  }
  return file;
}

// n members of about equal length.
MemberFile EqualMembers(const std::string& stream, std::size_t n) {
  return Members(stream, std::vector<std::size_t>(n - 1, stream.size() / n));
}

// The deflate data of member k damaged halfway through it.
std::string DamagedMember(const MemberFile& file, std::size_t k) {
  const std::size_t end = k + 1 < file.Starts.size() ? file.Starts[k + 1] : file.Bytes.size();
  return Flipped(file.Bytes, (file.Starts[k] + end) / 2, 0x55);
}

}  // namespace

// Members read on several threads give what they give in turn (zlib's gz
// reader, which reads every member in turn, is the reference), wherever the
// members end, and whatever ends the read.
TEST(VoteFile, MembersReadOnSeveralThreadsAsInTurn) {
  const std::string stream = Encode(Sequence(20000, 20));
  const MemberFile many = EqualMembers(stream, 64);
  // Members of 1 to 40 bytes first: records and stamps across many members.
  std::vector<std::size_t> tiny;
  for (std::size_t i = 1; i <= 40; ++i) tiny.push_back(i);
  const MemberFile halves = Members(stream, std::vector<std::size_t>(200, 8), 6, 10000);  // 8 bytes: half a record
  // The whole records in the first k of the 64 members.
  const auto before = [&](std::size_t k) { return k * (stream.size() / 64) / RecordSize; };
  struct Case {
    const char* Name;
    std::string Bytes;
    std::size_t AtLeast;  // records that must come out
  };
  const std::vector<Case> cases = {
      {"64 members", many.Bytes, 20000},
      {"64 members at level 1", Members(stream, {}, 1, stream.size() / 64 + 1).Bytes, 20000},
      {"tiny members, then larger ones", Members(stream, tiny, 6, 10000).Bytes, 20000},
      {"members of half a record", halves.Bytes, 20000},
      {"an empty member among them",
       Gzip(stream.substr(0, 1000)) + Gzip("") + Members(stream.substr(1000), {}, 6, 10000).Bytes, 20000},
      {"a damaged member in the middle", DamagedMember(many, 32), before(32)},
      {"a bad CRC in the middle member", Flipped(many.Bytes, many.Starts[33] - 8, 0x01), before(32)},
      {"a bad header in the middle", Flipped(many.Bytes, many.Starts[40] + 3, 0x20), before(40)},
      {"a cut in the last member", many.Bytes.substr(0, many.Bytes.size() - 100), before(63)},
      {"a cut in the last member's trailer", many.Bytes.substr(0, many.Bytes.size() - 3), 20000},
      {"a cut in a member in the middle", many.Bytes.substr(0, many.Starts[20] + 50), before(20)},
      {"a cut right after a member", many.Bytes.substr(0, many.Starts[20]), before(20)},
      {"garbage after the members", many.Bytes + "garbage", 20000},
      {"records after the members", EqualMembers(stream.substr(0, 17000), 8).Bytes + stream.substr(17000), 1000},
      {"a header with every field among the members",
       Gzip(stream.substr(0, 5000)) + GzipMember(stream.substr(5000, 5000), 0x1E) +
           Members(stream.substr(10000), {}, 6, 10000).Bytes,
       20000},
  };
  TempCurrentDir dir;
  const std::string whole = Summary(Expected(Sequence(20000, 20)));
  for (const Case& c : cases) {
    // Each row goes through the member reader.
    EXPECT_GT(FindMemberStarts(MemoryByteSource(c.Bytes.data(), c.Bytes.size())).size(), 1u) << c.Name;
    WriteFile("data/tolvemi.chd", c.Bytes);
    ExpectSameRead(c.Name);
    const Read fast = ReadWith(TInflater::Isal);
    EXPECT_GE(fast.Report.Records, c.AtLeast) << c.Name;
    if (c.AtLeast == 20000) {
      EXPECT_EQ(Summary(fast.Frames), whole) << c.Name;
    }
  }
}

// The record limit falls where it falls in turn: inside a member, on a
// member's last record, on a record split between two members.
TEST(VoteFile, TheRecordLimitHoldsAcrossMembersReadOnSeveralThreads) {
  const std::string stream = Encode(Sequence(6400, 20));
  const MemberFile file = EqualMembers(stream, 64);       // 100 records a member
  const MemberFile split = Members(stream, {}, 6, 1000);  // records split at every boundary
  struct Case {
    const char* Name;
    const std::string& Bytes;
    std::uint64_t Limit;
    TVoteFileEnd End;
  };
  const std::vector<Case> cases = {
      {"inside a member", file.Bytes, 2550, TVoteFileEnd::TooLarge},
      {"on the last record of a member", file.Bytes, 3000, TVoteFileEnd::TooLarge},
      {"on the first record of a member", file.Bytes, 3001, TVoteFileEnd::TooLarge},
      {"on a record split between members", split.Bytes, 1000 / 17 * 5 + 5, TVoteFileEnd::TooLarge},
      {"just after a split record", split.Bytes, 1000 / 17 * 5 + 6, TVoteFileEnd::TooLarge},
      {"every record", file.Bytes, 6400, TVoteFileEnd::Complete},
  };
  const std::string oneMember = Gzip(stream);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_GT(FindMemberStarts(MemoryByteSource(c.Bytes.data(), c.Bytes.size())).size(), 1u);
    VoteFileOptions options;
    options.RecordLimit = c.Limit;
    Read members, one;
    ReadVoteStream(MemoryByteSource(c.Bytes.data(), c.Bytes.size()), members.Frames, members.Max, &members.Report,
                   options);
    ReadVoteStream(MemoryByteSource(oneMember.data(), oneMember.size()), one.Frames, one.Max, &one.Report, options);
    EXPECT_EQ(EndName(members.Report.End), std::string(EndName(c.End)));
    EXPECT_EQ(members.Report.Records, std::min<std::uint64_t>(c.Limit, 6400));
    EXPECT_EQ(Summary(members.Frames), Summary(one.Frames));
    EXPECT_EQ(members.Max, one.Max);
  }
}

// The member reader itself: how far it takes the members on its threads
// before the reader in turn goes on.
TEST(VoteFile, MembersAreTakenOnThreadsUpToTheFirstThatIsNotWhole) {
  const std::string stream = Encode(Sequence(6400, 20));
  const std::string large = Gzip(Encode(Sequence(300000, 20)), 0);  // 5.1 MB stored
  const MemberFile file = EqualMembers(stream, 16);
  struct Case {
    const char* Name;
    std::string Bytes;
    std::size_t Resume;  // where the reader in turn goes on
    std::size_t Records;
    std::size_t Found = 16;  // member starts found
  };
  const std::vector<Case> cases = {
      {"every member whole", file.Bytes, file.Bytes.size(), 6400},
      {"a damaged member", DamagedMember(file, 5), file.Starts[5], 5 * 400},
      {"the last member cut", file.Bytes.substr(0, file.Bytes.size() - 10), file.Starts[15], 15 * 400},
      // The last member's length is read at the end of the file, where the
      // garbage lies: that member is left to the reader in turn.
      {"garbage after the last member", file.Bytes + "\x1F\x8B\x08junk", file.Starts[15], 15 * 400},
      {"one member", Gzip(stream), Gzip(stream).size(), 6400, 1},
      {"the last member most of the file", Gzip(stream.substr(0, 17)) + Gzip(stream.substr(17)),
       Gzip(stream.substr(0, 17)).size() + Gzip(stream.substr(17)).size(), 6400, 2},
      // No second member in the first 4 MiB: taken for one member.
      {"a second member past the first look", large + Gzip(stream), 0, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const MemoryByteSource source(c.Bytes.data(), c.Bytes.size());
    const std::vector<std::uint64_t> starts = FindMemberStarts(source);
    EXPECT_EQ(starts.size(), c.Found);
    MinDatas frames;
    RecordLimits limits;
    limits.Records = 1 << 20;
    VoteFrameBuilder builder(frames, limits, 0, 0);
    std::vector<std::uint64_t> progress;
    const GzipMembersResult result =
        ReadGzipMembers(source, starts, 1 << 14, limits.Records, builder,
                        [&](std::uint64_t done, std::uint64_t) { progress.push_back(done); });
    EXPECT_EQ(result.Resume, c.Resume);
    EXPECT_FALSE(result.Stopped);
    EXPECT_EQ(result.StreamBytes, c.Records * RecordSize);
    builder.Finish();
    EXPECT_EQ(frames.EntryCount(), c.Records);
    if (c.Records > 0) {
      EXPECT_EQ(progress.back(), c.Resume);
    }
  }
}
