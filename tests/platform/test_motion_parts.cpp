// What the chart's motion takes from the layer: a frame clock at the
// screen's pace that runs only while enabled, and a pop-up menu on a
// control.
#include <gtest/gtest.h>

#include <string>

#include "platform/FrameClock.h"
#include "platform/Menus.h"
#include "platform/Testing.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks a frame clock and a pop-up menu, both created on a form, by letting events run for a
// while and counting the calls of their handlers. The clock first runs on real time, then on a
// time set by hand, where only a call of Frame() brings a frame. The menu is attached to a paint
// box, looked up there as a context menu, and its items are clicked from code.
TEST(FrameClock, DeliversFramesOnlyWhileEnabled) {
  TForm form;
  TFrameClock* clock = form.Create<TFrameClock>();
  int frames = 0;
  clock->OnFrame = [&](TObject*) { ++frames; };
  EXPECT_FALSE(clock->Enabled());
  platform_testing::WaitForEvents(100);
  EXPECT_EQ(frames, 0) << "disabled from the start";

  clock->SetEnabled(true);
  const double start = clock->Now();
  platform_testing::WaitForEvents(200);
  EXPECT_GT(frames, 0);
  // 150 rather than the 200 waited, to leave room for coarse timers.
  EXPECT_GE(clock->Now() - start, 150.0) << "milliseconds";

  clock->SetEnabled(false);
  // Counted only after disabling, so earlier frames do not matter.
  const int before = frames;
  platform_testing::WaitForEvents(100);
  EXPECT_EQ(frames, before) << "nothing runs once disabled";
  EXPECT_GE(clock->Rate(), 10.0);
  EXPECT_LE(clock->Rate(), 1000.0);
}

TEST(FrameClock, InTheTestsHandTheTimeStandsAndFramesComeWhenAsked) {
  TForm form;
  TFrameClock* clock = form.Create<TFrameClock>();
  int frames = 0;
  clock->OnFrame = [&](TObject*) { ++frames; };
  // Set before enabling, so that the clock never starts on real time.
  clock->SetManualTime(250);
  clock->SetEnabled(true);
  platform_testing::WaitForEvents(100);
  EXPECT_EQ(frames, 0) << "no timer";
  EXPECT_EQ(clock->Now(), 250);
  clock->Frame();
  EXPECT_EQ(frames, 1);
  clock->SetEnabled(false);
  clock->Frame();
  EXPECT_EQ(frames, 1) << "a frame of a disabled clock runs nothing";
}

TEST(PopupMenu, OpensOnTheControlAndItsItemsRunTheirHandlers) {
  TForm form;
  form.SetClientSize(200, 100);
  TPaintBox* box = form.Create<TPaintBox>(form);
  box->SetBounds(0, 0, 200, 100);
  TPopupMenu* menu = form.Create<TPopupMenu>(form);
  TMenuItem* first = menu->Add(testing_support::Sjis("滑らか"));
  menu->AddSeparator();
  TMenuItem* second = menu->Add("Second");
  int clicks = 0;
  first->OnClick = [&](TObject* sender) {
    EXPECT_EQ(sender, first);
    ++clicks;
    // The handler does the toggling, so two clicks lead from unchecked to checked and back.
    first->SetChecked(!first->Checked());
  };
  menu->AttachTo(*box);
  platform_testing::ShowForm(form);
  EXPECT_EQ(platform_testing::ContextMenuFirstItem(*box), "滑らか");
  first->Click();
  EXPECT_EQ(clicks, 1);
  EXPECT_TRUE(first->Checked());
  first->Click();
  EXPECT_FALSE(first->Checked()) << "the check is the handler's";
  second->Click();  // no handler: nothing happens
  EXPECT_EQ(clicks, 2);
}

}  // namespace
