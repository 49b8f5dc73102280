// The scroll bar's rule: a setting that moves the position runs OnChange
// inside the setter, exactly once; one that does not, never.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "platform/Testing.h"
#include "tests/support/TestSupport.h"

namespace {

// Sets up a scroll bar 500 wide and 16 high on a form, with a handler that records the position at
// every OnChange. The tests put the bar into a known state with SetParams, clear the record, then
// apply one setting or simulated user action and compare both the position and the recorded
// changes. Tests that play keys or the mouse show the form first. The handler holds a pointer to
// the fixture, so a fixture must stay where it was built.
struct BarFixture {
  TForm form;
  TScrollBar* bar;
  std::vector<int> changes;  // the position seen inside each OnChange

  BarFixture() {
    form.SetClientSize(600, 100);
    bar = form.Create<TScrollBar>(form);
    bar->SetBounds(10, 10, 500, 16);
    bar->OnChange = [this](TObject* sender) {
      EXPECT_EQ(sender, bar);
      changes.push_back(bar->Position());
    };
  }
};

struct SetterCase {
  const char* name;
  int min, max, position;                // starting settings
  std::function<void(TScrollBar&)> set;  // the setting from code
  int expectedPosition;
  int expectedChanges;
};

// A setting that moves the position, directly or by pushing a limit past it, must be reported
// once; one that leaves it in place must not be reported at all.
TEST(ScrollBar, SettersRunOnChangeExactlyWhenThePositionMoves) {
  const std::vector<SetterCase> cases = {
      {"Position moves", 0, 100, 10, [](TScrollBar& b) { b.SetPosition(20); }, 20, 1},
      {"Position stays", 0, 100, 10, [](TScrollBar& b) { b.SetPosition(10); }, 10, 0},
      {"Position clamped to Max", 0, 100, 10, [](TScrollBar& b) { b.SetPosition(500); }, 100, 1},
      {"Position clamped at Max already", 0, 100, 100, [](TScrollBar& b) { b.SetPosition(500); }, 100, 0},
      {"Position clamped to Min", 5, 100, 10, [](TScrollBar& b) { b.SetPosition(-3); }, 5, 1},
      {"Max below position clamps", 0, 100, 50, [](TScrollBar& b) { b.SetMax(30); }, 30, 1},
      {"Max above position", 0, 100, 50, [](TScrollBar& b) { b.SetMax(300); }, 50, 0},
      {"Max equal to position", 0, 100, 50, [](TScrollBar& b) { b.SetMax(50); }, 50, 0},
      {"Min above position clamps", 0, 100, 10, [](TScrollBar& b) { b.SetMin(40); }, 40, 1},
      {"Min below position", 20, 100, 30, [](TScrollBar& b) { b.SetMin(0); }, 30, 0},
      {"Min equal to Max", 0, 100, 10, [](TScrollBar& b) { b.SetMin(100); }, 100, 1},
  };
  for (const SetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    BarFixture f;
    // SetParams takes the position first and then the limits, unlike the order of the fields in
    // the case.
    f.bar->SetParams(c.position, c.min, c.max);
    // The starting settings may themselves have moved the position, so the record is emptied
    // before the setting under test.
    f.changes.clear();
    c.set(*f.bar);
    EXPECT_EQ(f.bar->Position(), c.expectedPosition);
    EXPECT_EQ(static_cast<int>(f.changes.size()), c.expectedChanges);
    if (c.expectedChanges == 1) {
      // The value was read inside the handler, so this also shows that the position had its final
      // value before OnChange ran.
      EXPECT_EQ(f.changes[0], c.expectedPosition);
    }
  }
}

// Each setting is tried on a bar of 0 to 100 at position 7. It must raise the error and leave
// limits, position and record as they were, so the check has to come before anything is stored.
TEST(ScrollBar, MaximumBelowMinimumIsRefusedAndChangesNothing) {
  // The two 64-bit extremes catch a plain cast to int: the largest value would become -1 and pass
  // as a minimum, and the smallest would become 0 and pass as a maximum. Clamped to the int range,
  // both stay on the wrong side.
  const std::vector<std::function<void(TScrollBar&)>> settings = {
      [](TScrollBar& b) { b.SetMax(-1); },
      [](TScrollBar& b) { b.SetMin(101); },
      [](TScrollBar& b) { b.SetParams(0, 10, 9); },
      [](TScrollBar& b) { b.SetMin(std::numeric_limits<std::int64_t>::max()); },
      [](TScrollBar& b) { b.SetMax(std::numeric_limits<std::int64_t>::min()); },
  };
  for (const auto& set : settings) {
    BarFixture f;
    f.bar->SetParams(7, 0, 100);
    f.changes.clear();
    try {
      set(*f.bar);
      // Records the failure without leaving the test, so the state of the bar is still checked
      // below.
      ADD_FAILURE() << "no exception";
    } catch (const EInvalidOperation& error) {
      EXPECT_EQ(error.Message(), testing_support::Sjis("スクロールバー プロパティが範囲を越えました"));
    }
    EXPECT_EQ(f.bar->Min(), 0);
    EXPECT_EQ(f.bar->Max(), 100);
    EXPECT_EQ(f.bar->Position(), 7);
    EXPECT_TRUE(f.changes.empty());
  }
}

TEST(ScrollBar, AnExceptionFromOnChangeLeavesTheSetter) {
  BarFixture f;
  // Takes the place of the fixture's recording handler, so nothing is recorded here.
  f.bar->OnChange = [](TObject*) { throw Exception("boom"); };
  EXPECT_THROW(f.bar->SetPosition(3), Exception);
  // The position is stored before the handler runs and is not taken back when the handler throws.
  EXPECT_EQ(f.bar->Position(), 3);
}

struct UserCase {
  const char* name;
  std::function<void(TScrollBar&)> act;
  std::vector<int> expected;  // positions seen by OnChange
};

// The steps differ, 7 for the small one and 25 for the large one, so the result tells which was
// used: from 50 the small step gives 57 or 43, the large one 75 or 25.
TEST(ScrollBar, UserActionsMoveByTheBarsOwnSteps) {
  const std::vector<UserCase> cases = {
      {"right arrow key", [](TScrollBar& b) { platform_testing::PressKey(b, platform_testing::Key::Right); }, {57}},
      {"down arrow key", [](TScrollBar& b) { platform_testing::PressKey(b, platform_testing::Key::Down); }, {57}},
      {"left arrow key", [](TScrollBar& b) { platform_testing::PressKey(b, platform_testing::Key::Left); }, {43}},
      {"up arrow key", [](TScrollBar& b) { platform_testing::PressKey(b, platform_testing::Key::Up); }, {43}},
      {"page down key", [](TScrollBar& b) { platform_testing::PressKey(b, platform_testing::Key::PageDown); }, {75}},
      {"page up key", [](TScrollBar& b) { platform_testing::PressKey(b, platform_testing::Key::PageUp); }, {25}},
      {"home key", [](TScrollBar& b) { platform_testing::PressKey(b, platform_testing::Key::Home); }, {0}},
      {"end key", [](TScrollBar& b) { platform_testing::PressKey(b, platform_testing::Key::End); }, {100}},
      {"right arrow button", [](TScrollBar& b) { platform_testing::ClickArrow(b, true); }, {57}},
      {"left arrow button", [](TScrollBar& b) { platform_testing::ClickArrow(b, false); }, {43}},
      {"trough right of the thumb", [](TScrollBar& b) { platform_testing::ClickPage(b, true); }, {75}},
      {"trough left of the thumb", [](TScrollBar& b) { platform_testing::ClickPage(b, false); }, {25}},
      {"thumb drag",
       [](TScrollBar& b) {
         // The drag stays at 60 for two moves, and the second brings no change, so 60 is expected
         // once.
         platform_testing::DragThumb(b, {51, 52, 60, 60, 99});
       },
       {51, 52, 60, 99}},
  };
  for (const UserCase& c : cases) {
    SCOPED_TRACE(c.name);
    BarFixture f;
    platform_testing::ShowForm(f.form);
    f.bar->SetParams(50, 0, 100);
    f.bar->SetSmallChange(7);
    f.bar->SetLargeChange(25);
    f.changes.clear();
    c.act(*f.bar);
    EXPECT_EQ(f.changes, c.expected);
  }
}

// From 95 a step of 10 would reach 105 and stops at 100. The second click finds the bar already at
// its end, moves nothing and so adds no second entry.
TEST(ScrollBar, UserStepsStopAtTheEnds) {
  BarFixture f;
  platform_testing::ShowForm(f.form);
  f.bar->SetParams(95, 0, 100);
  f.bar->SetSmallChange(10);
  f.changes.clear();
  platform_testing::ClickArrow(*f.bar, true);
  platform_testing::ClickArrow(*f.bar, true);
  EXPECT_EQ(f.changes, std::vector<int>{100});
  EXPECT_EQ(f.bar->Position(), 100);
}

// Step sizes are held between 1 and 32767: a step of 0 would leave the arrows without effect, so
// it becomes 1.
TEST(ScrollBar, StepSizesAreKeptInTheirRange) {
  BarFixture f;
  f.bar->SetSmallChange(0);
  f.bar->SetLargeChange(40000);
  EXPECT_EQ(f.bar->SmallChange(), 1);
  EXPECT_EQ(f.bar->LargeChange(), 32767);
}

}  // namespace

namespace {

constexpr int IntMin = std::numeric_limits<int>::min();
constexpr int IntMax = std::numeric_limits<int>::max();
// The setters accept 64-bit values, so a caller's number can lie outside the int range and has to
// be clamped, not cut off.
constexpr std::int64_t WideMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t WideMax = std::numeric_limits<std::int64_t>::max();

struct ExtremeCase {
  const char* name;
  // Kept in 64 bits so that a case can start with a limit beyond the int range, as the one with
  // WideMax does.
  std::int64_t min, max, position;  // starting settings
  std::function<void(TScrollBar&)> act;
  int expectedPosition;
};

// Steps of the largest size at the ends of the int range stop at the end
// instead of wrapping around.
TEST(ScrollBar, StepsAndSettersClampAtTheEndsOfTheIntRange) {
  using platform_testing::Key;
  // At IntMax - 1 a step of 32767 does not fit into an int, so the sum must be limited before it
  // is stored. The arrow and trough rows use a range of only 100 at each end, which one such step
  // overshoots. Where the minimum is raised to IntMax, only one position is left and 7 has to move
  // there.
  const std::vector<ExtremeCase> cases = {
      {"right key below IntMax", IntMin, IntMax, IntMax - 1,
       [](TScrollBar& b) { platform_testing::PressKey(b, Key::Right); }, IntMax},
      {"left key above IntMin", IntMin, IntMax, IntMin + 1,
       [](TScrollBar& b) { platform_testing::PressKey(b, Key::Left); }, IntMin},
      {"page down key below IntMax", 0, IntMax, IntMax - 5,
       [](TScrollBar& b) { platform_testing::PressKey(b, Key::PageDown); }, IntMax},
      {"page up key above IntMin", IntMin, 0, IntMin + 5,
       [](TScrollBar& b) { platform_testing::PressKey(b, Key::PageUp); }, IntMin},
      {"end key", IntMin, IntMax, 0, [](TScrollBar& b) { platform_testing::PressKey(b, Key::End); }, IntMax},
      {"home key", IntMin, IntMax, 0, [](TScrollBar& b) { platform_testing::PressKey(b, Key::Home); }, IntMin},
      {"right arrow near IntMax", IntMax - 100, IntMax, IntMax - 50,
       [](TScrollBar& b) { platform_testing::ClickArrow(b, true); }, IntMax},
      {"left arrow near IntMin", IntMin, IntMin + 100, IntMin + 50,
       [](TScrollBar& b) { platform_testing::ClickArrow(b, false); }, IntMin},
      {"trough right near IntMax", IntMax - 100, IntMax, IntMax - 50,
       [](TScrollBar& b) { platform_testing::ClickPage(b, true); }, IntMax},
      {"trough left near IntMin", IntMin, IntMin + 100, IntMin + 50,
       [](TScrollBar& b) { platform_testing::ClickPage(b, false); }, IntMin},
      {"position above the int range", IntMin, IntMax, 0, [](TScrollBar& b) { b.SetPosition(WideMax); }, IntMax},
      {"position below the int range", IntMin, IntMax, 0, [](TScrollBar& b) { b.SetPosition(WideMin); }, IntMin},
      {"position one past IntMax", 0, IntMax, 0, [](TScrollBar& b) { b.SetPosition(std::int64_t{IntMax} + 1); },
       IntMax},
      {"max beyond the int range", 0, 10, 5, [](TScrollBar& b) { b.SetMax(WideMax); }, 5},
      {"min below the int range keeps the position", -10, 10, -5, [](TScrollBar& b) { b.SetMin(WideMin); }, -5},
      {"min at IntMax clamps the position", 0, WideMax, 7, [](TScrollBar& b) { b.SetMin(IntMax); }, IntMax},
      {"params beyond both ends", 0, 10, 5, [](TScrollBar& b) { b.SetParams(WideMin, WideMin, WideMax); }, IntMin},
  };
  for (const ExtremeCase& c : cases) {
    SCOPED_TRACE(c.name);
    BarFixture f;
    platform_testing::ShowForm(f.form);
    f.bar->SetParams(c.position, c.min, c.max);
    // Both steps take their largest value, so that every key, arrow and trough row overshoots its
    // end.
    f.bar->SetSmallChange(32767);
    f.bar->SetLargeChange(32767);
    f.changes.clear();
    c.act(*f.bar);
    EXPECT_EQ(f.bar->Position(), c.expectedPosition);
    // Beyond the expected value, the position must lie between the limits the bar itself reports,
    // which may have been clamped as well.
    EXPECT_GE(f.bar->Position(), f.bar->Min());
    EXPECT_LE(f.bar->Position(), f.bar->Max());
    // The starting position is clamped as SetParams would clamp it. If the case ends where it
    // began, as with 5 staying 5 under a very large maximum, no change is expected; otherwise
    // exactly one, straight to the end position.
    const std::vector<int> expectedChanges =
        c.expectedPosition == static_cast<int>(std::clamp<std::int64_t>(c.position, IntMin, IntMax))
            ? std::vector<int>{}
            : std::vector<int>{c.expectedPosition};
    EXPECT_EQ(f.changes, expectedChanges);
  }
}

TEST(ScrollBar, SizesClampFromTheWideRange) {
  BarFixture f;
  f.bar->SetParams(0, IntMin, IntMax);
  f.bar->SetPageSize(WideMax);
  // That count does not fit into an int, so the page size stops at IntMax.
  EXPECT_EQ(f.bar->PageSize(), IntMax);  // the full range holds 2^32 positions
  f.bar->SetPageSize(WideMin);
  // A page size may be 0, whereas the two step sizes below go no lower than 1.
  EXPECT_EQ(f.bar->PageSize(), 0);
  f.bar->SetSmallChange(WideMax);
  f.bar->SetLargeChange(WideMin);
  EXPECT_EQ(f.bar->SmallChange(), 32767);
  EXPECT_EQ(f.bar->LargeChange(), 1);
}

struct HoldCase {
  const char* name;
  int start;
  double pointer;  // where the button is held, as a fraction of the bar's width
};

// Held in the trough, the bar pages until the thumb is under the pointer and
// then stands still, however long the button stays down.
TEST(ScrollBar, HoldingTheButtonInTheTroughPagesUntilTheThumbReachesThePointer) {
  // On a bar 500 wide the pointer is held at x = 300 and x = 150, both well inside the trough, so
  // a bar that stops correctly ends at neither limit.
  const std::vector<HoldCase> cases = {
      {"towards the maximum", 0, 0.6},
      {"towards the minimum", 100, 0.3},
  };
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const HoldCase& c : cases)
    [&] {
      SCOPED_TRACE(c.name);
      BarFixture f;
      platform_testing::ShowForm(f.form);
      f.bar->SetParams(c.start, 0, 100);
      f.bar->SetLargeChange(10);
      f.bar->SetSmallChange(1);
      // Emptied after the setup, so the first entry is the first page of the hold.
      f.changes.clear();
      const int x = static_cast<int>(f.bar->Width() * c.pointer);
      // Long enough to run to the end several times over at the repeat rate.
      platform_testing::HoldMouse(*f.bar, {x}, 1500);

      const TRect thumb = platform_testing::ThumbBounds(*f.bar);
      // The thumb covers x from Left up to but not including Right, hence the two different
      // comparisons.
      EXPECT_LE(thumb.Left, x);
      EXPECT_GT(thumb.Right, x);
      // Paging that ignored the pointer would have run to 0 or 100 within the time held, so a
      // position strictly between them shows that it stopped.
      EXPECT_GT(f.bar->Position(), 0);
      EXPECT_LT(f.bar->Position(), 100);
      // Page by page from the start, more than the one step of the press.
      const int direction = c.start == 0 ? 10 : -10;
      // Without this, a bar that moved once on the press and never repeated could get through the
      // loop below. From 100 the entries have to be 90, 80 and so on, with no page left out or
      // repeated.
      ASSERT_GT(f.changes.size(), 1u);
      for (std::size_t i = 0; i < f.changes.size(); ++i)
        EXPECT_EQ(f.changes[i], c.start + direction * static_cast<int>(i + 1)) << i;
      // Released, nothing moves any more.
      const std::size_t steps = f.changes.size();
      // Gives a repeat timer that was still running after the release time to show itself.
      platform_testing::WaitForEvents(200);
      EXPECT_EQ(f.changes.size(), steps);
    }();
}

// The pointer moved while the button stays down: off the bar the paging
// waits; moved on ahead of the thumb it goes on to the new place.
TEST(ScrollBar, HeldPagingFollowsThePointer) {
  BarFixture f;
  platform_testing::ShowForm(f.form);
  f.bar->SetParams(0, 0, 100);
  f.bar->SetLargeChange(10);
  // With a bar 500 wide the three places are x = 150, 350 and 550. The last of these, named
  // outside, is visited between the other two, so the paging has to pause and then take up again.
  const int near = f.bar->Width() * 3 / 10;
  const int far = f.bar->Width() * 7 / 10;
  const int outside = f.bar->Width() + 50;  // beyond the bar, past its right end
  platform_testing::HoldMouse(*f.bar, {near, outside, far}, 1200);
  const TRect thumb = platform_testing::ThumbBounds(*f.bar);
  // The thumb ends under the last place, not the first, so the paging did go on after the pointer
  // came back.
  EXPECT_LE(thumb.Left, far);
  EXPECT_GT(thumb.Right, far);
  // Had it gone on while the pointer was off the bar, it would have reached
  // the end there.
  EXPECT_LT(f.bar->Position(), 100);
  // Page by page from the start.
  for (std::size_t i = 0; i < f.changes.size(); ++i) EXPECT_EQ(f.changes[i], 10 * static_cast<int>(i + 1)) << i;
}

// Here the pointer is held at x = 500 - 16 - 2 = 482, close to the arrow, so the thumb has to
// travel all the way: ten pages of 10 take the position from 0 to 100.
TEST(ScrollBar, HoldingAtTheFarEndOfTheTroughReachesTheEnd) {
  BarFixture f;
  platform_testing::ShowForm(f.form);
  f.bar->SetParams(0, 0, 100);
  f.bar->SetLargeChange(10);
  // Measured before the hold, so the width checked at the end is that of the thumb in its starting
  // place.
  const TRect thumb = platform_testing::ThumbBounds(*f.bar);
  // Just left of the right arrow, which is as wide as the bar is high.
  platform_testing::HoldMouse(*f.bar, {f.bar->Width() - f.bar->Height() - 2}, 1500);
  EXPECT_EQ(f.bar->Position(), 100);
  EXPECT_GT(thumb.Right - thumb.Left, 0);
}

}  // namespace
