// The main window following the vote record file as it is written: the
// toggle, the mark and the taking in of new records.
#include <algorithm>
#include <chrono>
#include <cstdio>

#include "data/VoteFollow.h"
#include "platform/FileWatch.h"
#include "ui/Unit1.h"
#include "ui/WindowTexts.h"

namespace {

bool FollowAsked = false;

// The steady check beside the system's notices, and how long after the
// last growth the mark stays.
constexpr int CheckMilliseconds = 1000;
constexpr std::int64_t CountingMilliseconds = 3000;
// The bottom row's left end is 228 of 665 wide; the toggle and the mark
// take 130 more on the left.
constexpr int FollowMinClientWidth = 665 - 228 + 140;
constexpr int FollowMinClientHeight = 212;

std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

void SetMainWindowFollows(bool follows) { FollowAsked = follows; }

void TForm1::StartFollowing() {
  if (!FollowAsked) return;
  FollowButton = Create<TButton>(*this);
  FollowButton->SetBounds(0, 462, 75, 21);
  FollowButton->SetAnchors(akLeft | akBottom);
  FollowButton->SetTabOrder(8);
  FollowButton->SetAccessibleDescription(Texts().FollowButtonText);
  FollowButton->OnClick = [this](TObject* s) { FollowButtonClick(s); };
  FollowMark = Create<TLabel>(*this);
  FollowMark->SetBounds(80, 466, 60, 12);
  FollowMark->SetAnchors(akLeft | akBottom);
  SetMinClientSize(FollowMinClientWidth, FollowMinClientHeight);

  Follower = std::make_unique<VoteFollower>(DataFileName, StartReport);
  Watch = std::make_unique<TFileWatch>(DataFileName, CheckMilliseconds);
  Watch->OnChange = [this] { FollowVoteFile(); };
  Following = true;
  FollowButton->SetCaption(Texts().Following);
  // What was written between the start's read and now.
  FollowVoteFile();
}

void TForm1::FollowButtonClick(TObject*) {
  Following = !Following;
  Watch->SetEnabled(Following);
  FollowButton->SetCaption(Following ? Texts().Following : Texts().NotFollowing);
  if (Following)
    FollowVoteFile();
  else
    ShowFollowMark();
}

void TForm1::FollowVoteFile() {
  if (!Following || !Follower) return;
  const std::size_t oldCount = Frames.size();
  const bool atLast = CurrentIndex + 1 >= oldCount;
  const std::int32_t shownTime = oldCount > 0 ? Frames[CurrentIndex].Time : 0;
  const bool userScale = ScaleBar->Position() != ScaleBar->Max();
  const FollowStep step = Follower->Poll(Frames, MaxValues);
  const std::string path = ShownPath(DataFileName);
  if (step.Grew) LastGrowth = SteadyMilliseconds();
  if (step.Vanished)
    std::fprintf(stderr, "tolvemi: %s is gone; what was read stays, and the name is watched\n", path.c_str());
  if (step.Shrunk) std::fprintf(stderr, "tolvemi: %s got shorter; it is read again from its start\n", path.c_str());
  if (step.Damaged) {
    FollowDamaged = true;
    std::fprintf(stderr, "tolvemi: %s: an appended gzip member is damaged; %llu records read\n", path.c_str(),
                 static_cast<unsigned long long>(Frames.EntryCount()));
  }
  if (step.TooLarge)
    std::fprintf(stderr, "tolvemi: %s reached the record limit; %llu records read\n", path.c_str(),
                 static_cast<unsigned long long>(Frames.EntryCount()));
  if (step.Reread || step.Replaced || step.Shrunk) FollowDamaged = false;
  if (step.Changed) TakeFollowedRecords(step, oldCount, atLast, shownTime, userScale);
  ShowFollowMark();
}

// New frames extend the time bar. At the last frame the window goes on to
// the new last one; elsewhere the place is kept, and a file read again
// keeps the time stamp shown.
void TForm1::TakeFollowedRecords(const FollowStep& step, std::size_t oldCount, bool atLast, std::int32_t shownTime,
                                 bool userScale) {
  if (Frames.empty()) return;
  std::uint32_t index = CurrentIndex;
  if (step.Reread) {
    const auto later = std::upper_bound(Frames.begin(), Frames.end(), shownTime,
                                        [](std::int32_t time, const MinData& frame) { return time < frame.Time; });
    index = later == Frames.begin() ? 0 : static_cast<std::uint32_t>(later - Frames.begin() - 1);
  } else if (atLast || oldCount == 0) {
    index = static_cast<std::uint32_t>(Frames.size() - 1);
  }
  index = std::min<std::uint32_t>(index, static_cast<std::uint32_t>(Frames.size() - 1));
  CurrentIndex = index;

  // A scale the user set stays; one at the top of its range follows it.
  const std::int32_t maximum = MaxValues[SourceSelectBox->ItemIndex()];
  if (maximum > ScaleBar->Max()) {
    ScaleBar->SetMax(maximum);
    if (!userScale) ScaleBar->SetPosition(maximum);
  } else if (step.Reread && maximum < ScaleBar->Max()) {
    if (!userScale || ScaleBar->Position() > maximum) ScaleBar->SetPosition(maximum);
    ScaleBar->SetMax(maximum);
  }

  if (TimeBar->Position() > static_cast<int>(index)) TimeBar->SetPosition(index);
  TimeBar->SetMax(static_cast<int>(Frames.size()) - 1);
  if (TimeBar->Position() != static_cast<int>(index)) {
    TimeBar->SetPosition(index);
  } else {
    // The frame shown may have grown, or the scale changed.
    BuildBars(CurrentIndex);
    CurrentTime = Frames[CurrentIndex].Time;
    ShowDateTime(0);
  }
  if (OnFollowed) OnFollowed(Frames[CurrentIndex].Time);
}

void TForm1::ShowFollowMark() {
  if (!FollowMark) return;
  static const AnsiString none;
  const AnsiString* mark = &none;
  if (Following && FollowDamaged)
    mark = &Texts().DamagedMark;
  else if (Following && LastGrowth >= 0 && SteadyMilliseconds() - LastGrowth < CountingMilliseconds)
    mark = &Texts().CountingMark;
  if (FollowMark->Caption() != *mark) FollowMark->SetCaption(*mark);
}
