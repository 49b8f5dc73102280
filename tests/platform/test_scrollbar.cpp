// The scroll bar's rule: a setting that moves the position runs OnChange
// inside the setter, exactly once; one that does not, never.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Controls.h"
#include "SysUtils.h"
#include "Testing.h"
#include "TestSupport.h"

namespace {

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
  int min, max, position;                      // starting settings
  std::function<void(TScrollBar&)> set;        // the setting from code
  int expectedPosition;
  int expectedChanges;
};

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
    f.bar->SetParams(c.position, c.min, c.max);
    f.changes.clear();
    c.set(*f.bar);
    EXPECT_EQ(f.bar->Position(), c.expectedPosition);
    EXPECT_EQ(static_cast<int>(f.changes.size()), c.expectedChanges);
    if (c.expectedChanges == 1) {
      EXPECT_EQ(f.changes[0], c.expectedPosition);
    }
  }
}

TEST(ScrollBar, MaximumBelowMinimumIsRefusedAndChangesNothing) {
  const std::vector<std::function<void(TScrollBar&)>> settings = {
      [](TScrollBar& b) { b.SetMax(-1); },
      [](TScrollBar& b) { b.SetMin(101); },
      [](TScrollBar& b) { b.SetParams(0, 10, 9); },
  };
  for (const auto& set : settings) {
    BarFixture f;
    f.bar->SetParams(7, 0, 100);
    f.changes.clear();
    try {
      set(*f.bar);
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
  f.bar->OnChange = [](TObject*) { throw Exception("boom"); };
  EXPECT_THROW(f.bar->SetPosition(3), Exception);
  EXPECT_EQ(f.bar->Position(), 3);
}

struct UserCase {
  const char* name;
  std::function<void(TScrollBar&)> act;
  std::vector<int> expected;  // positions seen by OnChange
};

TEST(ScrollBar, UserActionsMoveByTheBarsOwnSteps) {
  const std::vector<UserCase> cases = {
      {"right arrow key", [](TScrollBar& b) { Testing::PressKey(b, Testing::Key::Right); }, {57}},
      {"down arrow key", [](TScrollBar& b) { Testing::PressKey(b, Testing::Key::Down); }, {57}},
      {"left arrow key", [](TScrollBar& b) { Testing::PressKey(b, Testing::Key::Left); }, {43}},
      {"up arrow key", [](TScrollBar& b) { Testing::PressKey(b, Testing::Key::Up); }, {43}},
      {"page down key", [](TScrollBar& b) { Testing::PressKey(b, Testing::Key::PageDown); }, {75}},
      {"page up key", [](TScrollBar& b) { Testing::PressKey(b, Testing::Key::PageUp); }, {25}},
      {"home key", [](TScrollBar& b) { Testing::PressKey(b, Testing::Key::Home); }, {0}},
      {"end key", [](TScrollBar& b) { Testing::PressKey(b, Testing::Key::End); }, {100}},
      {"right arrow button", [](TScrollBar& b) { Testing::ClickArrow(b, true); }, {57}},
      {"left arrow button", [](TScrollBar& b) { Testing::ClickArrow(b, false); }, {43}},
      {"trough right of the thumb", [](TScrollBar& b) { Testing::ClickPage(b, true); }, {75}},
      {"trough left of the thumb", [](TScrollBar& b) { Testing::ClickPage(b, false); }, {25}},
      {"thumb drag", [](TScrollBar& b) { Testing::DragThumb(b, {51, 52, 60, 60, 99}); }, {51, 52, 60, 99}},
  };
  for (const UserCase& c : cases) {
    SCOPED_TRACE(c.name);
    BarFixture f;
    Testing::ShowForm(f.form);
    f.bar->SetParams(50, 0, 100);
    f.bar->SetSmallChange(7);
    f.bar->SetLargeChange(25);
    f.changes.clear();
    c.act(*f.bar);
    EXPECT_EQ(f.changes, c.expected);
  }
}

TEST(ScrollBar, UserStepsStopAtTheEnds) {
  BarFixture f;
  Testing::ShowForm(f.form);
  f.bar->SetParams(95, 0, 100);
  f.bar->SetSmallChange(10);
  f.changes.clear();
  Testing::ClickArrow(*f.bar, true);
  Testing::ClickArrow(*f.bar, true);
  EXPECT_EQ(f.changes, std::vector<int>{100});
  EXPECT_EQ(f.bar->Position(), 100);
}

TEST(ScrollBar, StepSizesAreKeptInTheirRange) {
  BarFixture f;
  f.bar->SetSmallChange(0);
  f.bar->SetLargeChange(40000);
  EXPECT_EQ(f.bar->SmallChange(), 1);
  EXPECT_EQ(f.bar->LargeChange(), 32767);
}

}  // namespace
