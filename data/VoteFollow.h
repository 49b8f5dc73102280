#pragma once
// Following the vote record file while it is written: after the read at
// the start, each Poll takes in only what was appended since. Plain
// records are taken whole, a torn last record waiting until it is whole;
// gzip members are inflated as their deflate blocks complete, the inflate
// state kept between polls.
#include <cstdint>
#include <memory>
#include <string>

#include "data/VoteData.h"
#include "platform/FileState.h"
#include "platform/Files.h"

// What one poll found.
struct FollowStep {
  bool Grew = false;      // the file holds more bytes than at the last poll
  bool Changed = false;   // the frames or the maxima changed
  bool Reread = false;    // the frames were read again from the start
  bool Replaced = false;  // another file was renamed into place
  bool Shrunk = false;    // the file got shorter than what was read
  bool Vanished = false;  // the file is gone (said once until it is back)
  bool Damaged = false;   // an appended gzip member proved damaged (said once)
  bool TooLarge = false;  // the records reached the record limit (said once)
};

class VoteFollower {
 public:
  // Follows the file named by a program path, after a start that read it
  // as report says (its records are in the caller's frames). recordLimit:
  // 0 takes the machine's.
  VoteFollower(const AnsiString& path, const VoteFileReport& start, std::uint64_t recordLimit = 0);
  ~VoteFollower();
  VoteFollower(const VoteFollower&) = delete;
  VoteFollower& operator=(const VoteFollower&) = delete;

  // Takes in what the file gained since the last poll. A file replaced or
  // shrunk is read again from the start: the frames are cleared as its
  // first records come. A damaged member, trailing data after a member or
  // the record limit end the taking until the file is replaced or shrinks.
  FollowStep Poll(MinDatas& frames, MaxValueArray& maxima);

  // Whether taking has ended in this file (see Poll).
  bool Stopped() const;

 private:
  struct State;
  std::unique_ptr<State> S;
};
