// Following a vote record file as it grows: appended records, a torn
// record, gzip members, a member written in two halves, a file replaced,
// shrunk, removed, and damage in an appended member.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "data/VoteData.h"
#include "data/VoteFollow.h"
#include "tests/support/TestSupport.h"
#include "tools/records.h"

namespace {

using testing_support::Gzip;
using testing_support::TempCurrentDir;
using testing_support::WriteFile;

const char* const FileName = "data\\tolvemi.chd";
const char* const NativeName = "data/tolvemi.chd";

// Records "time:candidate=value" with the value in all three measures.
struct Rec {
  std::int32_t Time;
  std::int8_t Candidate;
  std::int32_t Value;
};

std::string Encode(const std::vector<Rec>& records) {
  std::vector<VoteRecord> stored;
  for (const Rec& r : records) stored.push_back({r.Time, r.Candidate, {r.Value, r.Value + 1, r.Value + 2}});
  return testing_support::RecordStream(stored);
}

// Frames as "time:candidate=value,...|time:...".
std::string Summary(const MinDatas& frames) {
  std::string out;
  for (const MinData& frame : frames) {
    if (!out.empty()) out += '|';
    out += std::to_string(frame.Time) + ":";
    for (std::size_t i = 0; i < frame.Votes.size(); ++i) {
      if (i > 0) out += ',';
      out += std::to_string(frame.Votes[i].Candidate) + "=" + std::to_string(frame.Votes[i].Values[0]);
    }
  }
  return out;
}

void Append(const std::string& bytes) {
  std::ofstream out(NativeName, std::ios::binary | std::ios::app);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// One gzip member of data, flushed to a block boundary after `cut` bytes of
// input: the member's bytes, and how many of them hold the first part's
// complete blocks.
std::pair<std::string, std::size_t> GzipFlushedAt(const std::string& data, std::size_t cut) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
  std::string out(deflateBound(&z, data.size()) + 64, '\0');
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(cut);
  EXPECT_EQ(deflate(&z, Z_SYNC_FLUSH), Z_OK);
  const std::size_t first = out.size() - z.avail_out;
  z.avail_in = static_cast<uInt>(data.size() - cut);
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(out.size() - z.avail_out);
  deflateEnd(&z);
  return {out, first};
}

// A follower after the start's read of the file as it is.
struct Followed {
  MinDatas Frames;
  MaxValueArray Max{};
  VoteFileReport Start;
  std::unique_ptr<VoteFollower> Follower;

  Followed() {
    EXPECT_TRUE(ReadVoteFile(FileName, Frames, Max, &Start));
    Follower = std::make_unique<VoteFollower>(FileName, Start);
  }
  FollowStep Poll() { return Follower->Poll(Frames, Max); }
};

const std::vector<Rec> TwoFrames = {{60, 1, 10}, {60, 2, 20}, {120, 1, 15}};
const std::string TwoFramesText = "60:1=10,2=20|120:1=15";

// Each row starts from a file and appends pieces, a poll after each; the
// frames after each poll are given.
struct AppendCase {
  const char* Name;
  std::string Start;
  std::vector<std::string> Pieces;
  std::vector<std::string> After;
};

TEST(VoteFollow, TakesInOnlyWhatWasAppended) {
  const std::string plain = Encode(TwoFrames);
  const std::string more = Encode({{120, 2, 30}, {180, 3, 40}});
  const std::string third = Encode({{180, 3, 40}});
  const auto halves = GzipFlushedAt(more + third, more.size());
  const std::vector<AppendCase> cases = {
      {"plain records, one extending the last frame", plain, {more}, {TwoFramesText + ",2=30|180:3=40"}},
      {"a torn record waits until it is whole",
       plain,
       {more.substr(0, 10), more.substr(10, 20), more.substr(30)},
       {TwoFramesText, TwoFramesText + ",2=30", TwoFramesText + ",2=30|180:3=40"}},
      {"gzip members appended one by one",
       Gzip(plain),
       {Gzip(more), Gzip(third)},
       {TwoFramesText + ",2=30|180:3=40", TwoFramesText + ",2=30|180:3=40,3=40"}},
      {"a member written in two halves",
       Gzip(plain),
       {halves.first.substr(0, halves.second), halves.first.substr(halves.second)},
       {TwoFramesText + ",2=30|180:3=40", TwoFramesText + ",2=30|180:3=40,3=40"}},
      {"a member's header written apart",
       Gzip(plain),
       {Gzip(more).substr(0, 5), Gzip(more).substr(5)},
       {TwoFramesText, TwoFramesText + ",2=30|180:3=40"}},
      {"a start cut inside its member, completed later",
       Gzip(plain + more).substr(0, Gzip(plain + more).size() - 9),
       {Gzip(plain + more).substr(Gzip(plain + more).size() - 9)},
       {TwoFramesText + ",2=30|180:3=40"}},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TempCurrentDir dir;
    WriteFile(NativeName, c.Start);
    Followed f;
    for (std::size_t i = 0; i < c.Pieces.size(); ++i) {
      Append(c.Pieces[i]);
      const FollowStep step = f.Poll();
      EXPECT_TRUE(step.Grew) << i;
      EXPECT_FALSE(step.Reread || step.Damaged || step.Replaced || step.Shrunk) << i;
      EXPECT_EQ(Summary(f.Frames), c.After[i]) << i;
    }
    EXPECT_EQ(f.Max, (MaxValueArray{40, 41, 42}));
    // Nothing more written: nothing more taken.
    const FollowStep idle = f.Poll();
    EXPECT_FALSE(idle.Grew || idle.Changed);
    EXPECT_EQ(Summary(f.Frames), c.After.back());
  }
}

// A file renamed into place, one cut shorter, one removed and written
// again: each is read from its start, the frames replaced as its records come.
TEST(VoteFollow, ReplacedShrunkOrVanishedFilesAreReadAgain) {
  if (!testing_support::RenamesOverOpenFiles) GTEST_SKIP() << testing_support::NoRenameOverOpenFiles;
  const std::string next = Encode({{300, 4, 7}, {360, 5, 8}});
  struct Case {
    const char* Name;
    bool Gzip;
    int Change;  // 0 rename, 1 shrink, 2 remove and write again
  };
  for (const Case c : {Case{"renamed into place", false, 0}, Case{"renamed gzip", true, 0}, Case{"shrunk", false, 1},
                       Case{"removed, then back", true, 2}}) {
    SCOPED_TRACE(c.Name);
    TempCurrentDir dir;
    const std::string start = Encode(TwoFrames);
    WriteFile(NativeName, c.Gzip ? Gzip(start) : start);
    Followed f;
    FollowStep step;
    if (c.Change == 0) {
      WriteFile("data/new.chd", c.Gzip ? Gzip(next) : next);
      std::filesystem::rename("data/new.chd", NativeName);
      step = f.Poll();
      EXPECT_TRUE(step.Replaced);
      EXPECT_TRUE(step.Reread);
      EXPECT_EQ(Summary(f.Frames), "300:4=7|360:5=8");
    } else if (c.Change == 1) {
      std::filesystem::resize_file(NativeName, 2 * 17);
      step = f.Poll();
      EXPECT_TRUE(step.Shrunk);
      EXPECT_TRUE(step.Reread);
      EXPECT_EQ(Summary(f.Frames), "60:1=10,2=20");
      EXPECT_EQ(f.Max, (MaxValueArray{20, 21, 22}));
    } else {
      std::filesystem::remove(NativeName);
      EXPECT_TRUE(f.Poll().Vanished);
      EXPECT_FALSE(f.Poll().Vanished) << "said once";
      EXPECT_EQ(Summary(f.Frames), TwoFramesText) << "what is shown stays";
      WriteFile(NativeName, "");
      step = f.Poll();
      EXPECT_TRUE(step.Replaced);
      EXPECT_FALSE(step.Reread) << "an empty file leaves the frames";
      EXPECT_EQ(Summary(f.Frames), TwoFramesText);
      Append(Gzip(next));
      step = f.Poll();
      EXPECT_TRUE(step.Reread);
      EXPECT_EQ(Summary(f.Frames), "300:4=7|360:5=8");
    }
    Append(c.Gzip ? Gzip(Encode({{420, 6, 9}})) : Encode({{420, 6, 9}}));
    step = f.Poll();
    EXPECT_FALSE(step.Reread);
    EXPECT_TRUE(step.Changed);
    EXPECT_EQ(Summary(f.Frames).substr(Summary(f.Frames).rfind('|') + 1), "420:6=9");
  }
}

// Damage in an appended member is said once; the frames end at the records
// before it and nothing after it is taken.
TEST(VoteFollow, DamageInAnAppendedMemberIsSaidOnceAndEndsTheTaking) {
  TempCurrentDir dir;
  WriteFile(NativeName, Gzip(Encode(TwoFrames)));
  Followed f;
  std::vector<Rec> many;
  for (int i = 0; i < 4000; ++i) many.push_back({180 + 60 * (i / 10), static_cast<std::int8_t>(i % 10), i});
  std::string bad = Gzip(Encode(many), 1);
  for (std::size_t i = bad.size() / 2; i < bad.size() / 2 + 64; ++i) bad[i] = static_cast<char>(0xFF);
  Append(bad);
  FollowStep step = f.Poll();
  EXPECT_TRUE(step.Damaged);
  EXPECT_TRUE(f.Follower->Stopped());
  const std::string kept = Summary(f.Frames);
  EXPECT_EQ(kept.substr(0, TwoFramesText.size()), TwoFramesText);
  EXPECT_LT(f.Frames.EntryCount(), TwoFrames.size() + many.size());
  Append(Gzip(Encode({{999999, 1, 1}})));
  step = f.Poll();
  EXPECT_FALSE(step.Damaged) << "said once";
  EXPECT_FALSE(step.Changed);
  EXPECT_EQ(Summary(f.Frames), kept);
}

// The first look goes on where the start's read stopped instead of
// inflating the file again: bytes before that point spoiled after the start
// are never read, and what is appended comes in as it would have into a
// fresh read of the whole.
TEST(VoteFollow, TheFirstLookGoesOnWhereTheStartStopped) {
  std::vector<Rec> many;
  for (int i = 0; i < 30000; ++i) many.push_back({60 + 60 * (i / 10), static_cast<std::int8_t>(i % 10), i % 977});
  const std::string stream = Encode(many);
  const std::string member = Gzip(stream);
  const std::string first = Gzip(Encode(TwoFrames));
  const std::string next = Gzip(Encode({{999960, 3, 40}}));
  // Flushed to a block boundary inside a record: the start ends there.
  const auto flushed = GzipFlushedAt(stream, 17 * 20000 + 5);
  struct Case {
    const char* Name;
    std::string Whole;  // the file once written
    std::size_t Start;  // the bytes there at the start
    std::size_t Spoil;  // bytes from 10 on spoiled after the start
  };
  const Case cases[] = {
      {"whole members, then a new one", first + member + next, first.size() + member.size(), 200},
      {"a member cut in its data", member + next, member.size() * 9 / 10, 1000},
      {"a member cut just before its trailer", member + next, member.size() - 8, 1000},
      {"a member cut in its trailer", member + next, member.size() - 3, 1000},
      {"the next member cut in its header", first + member + next, first.size() + member.size() + 4, 1000},
      {"a member flushed inside a record", flushed.first + next, flushed.second, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    TempCurrentDir dir;
    WriteFile(NativeName, c.Whole);
    MinDatas whole;
    MaxValueArray wholeMax{};
    ASSERT_TRUE(ReadVoteFile(FileName, whole, wholeMax));
    WriteFile(NativeName, c.Whole.substr(0, c.Start));
    Followed f;
    EXPECT_TRUE(f.Start.Resume.Known);
    {
      std::fstream file(NativeName, std::ios::binary | std::ios::in | std::ios::out);
      file.seekp(10);
      const std::string zeros(c.Spoil, '\0');
      file.write(zeros.data(), static_cast<std::streamsize>(zeros.size()));
    }
    Append(c.Whole.substr(c.Start));
    const FollowStep step = f.Poll();
    EXPECT_FALSE(step.Damaged || step.Reread);
    EXPECT_TRUE(step.Changed);
    EXPECT_EQ(f.Frames.EntryCount(), whole.EntryCount());
    EXPECT_EQ(Summary(f.Frames), Summary(whole));
    EXPECT_EQ(f.Max, wholeMax);
  }
}

// A member the start was cut inside is checked by its trailer as a whole
// member is: a wrong CRC-32 or length, completed later, is damage.
TEST(VoteFollow, AMemberTakenUpInsideItIsCheckedByItsTrailer) {
  const std::string member = Gzip(Encode(TwoFrames) + Encode({{180, 3, 40}}));
  for (std::size_t at : {member.size() - 8, member.size() - 4}) {
    SCOPED_TRACE(at);
    TempCurrentDir dir;
    WriteFile(NativeName, member.substr(0, member.size() - 10));
    Followed f;
    std::string rest = member.substr(member.size() - 10);
    rest[at - (member.size() - 10)] ^= 1;
    Append(rest);
    EXPECT_TRUE(f.Poll().Damaged);
    EXPECT_TRUE(f.Follower->Stopped());
  }
}

// The record limit holds for what is appended as for the start.
TEST(VoteFollow, StopsAtTheRecordLimit) {
  TempCurrentDir dir;
  WriteFile(NativeName, Encode(TwoFrames));
  MinDatas frames;
  MaxValueArray max{};
  VoteFileReport start;
  ASSERT_TRUE(ReadVoteFile(FileName, frames, max, &start));
  VoteFollower follower(FileName, start, 4);
  Append(Encode({{120, 2, 30}, {180, 3, 40}}));
  const FollowStep step = follower.Poll(frames, max);
  EXPECT_TRUE(step.TooLarge);
  EXPECT_EQ(Summary(frames), TwoFramesText + ",2=30");
  EXPECT_FALSE(follower.Poll(frames, max).TooLarge) << "said once";
}

}  // namespace
