// Controls as the window relies on them: who runs handlers, and what happens
// to an exception a handler throws.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "platform/Testing.h"
#include "tests/support/BoxCapture.h"
#include "tests/support/TestSupport.h"

namespace {

using testing_support::Sjis;

using testing_support::BoxCapture;
using Box = BoxCapture::Box;

// SetItemIndex moves the selection without calling OnChange, and SelectItem, acting as the user,
// calls it once. Code that sets an index itself can therefore rely on its own handler not being
// entered.
TEST(ComboBox, OnChangeRunsOnTheUsersSelectionOnly) {
  TForm form;
  form.SetClientSize(300, 100);
  TComboBox* box = form.Create<TComboBox>(form);
  box->SetBounds(10, 10, 120, 19);
  box->SetStyle(csDropDownList);
  box->SetItems({"a", "b", "c"});
  int changes = 0;
  int indexSeen = -1;
  // Reading ItemIndex inside the handler checks that the new selection is already in place when
  // OnChange runs, not set afterwards.
  box->OnChange = [&](TObject*) {
    ++changes;
    indexSeen = box->ItemIndex();
  };
  platform_testing::ShowForm(form);

  box->SetItemIndex(1);
  EXPECT_EQ(changes, 0);
  EXPECT_EQ(box->ItemIndex(), 1);
  EXPECT_EQ(box->Text(), "b");

  // Index 1 is selected by now, so choosing 2 is a real change: the count goes from 0 to 1 and the
  // handler sees 2.
  platform_testing::SelectItem(*box, 2);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(indexSeen, 2);
  EXPECT_EQ(box->Text(), "c");
}

// The message gains a full stop on its way to the box, so "failed" is shown as "failed.".
TEST(ExceptionBox, CaptionIsTheApplicationsTitle) {
  BoxCapture capture;
  const AnsiString title = Sjis("投票結果");
  Application->SetTitle(title);
  Application->ShowException(Exception("failed"));
  // An ASSERT, because the lines after it index the first box and must not run when none was
  // captured.
  ASSERT_EQ(capture.Boxes.size(), 1u);
  EXPECT_EQ(capture.Boxes[0].Text, "failed.");
  EXPECT_EQ(capture.Boxes[0].Caption, title);
}

// A form with one control of each kind, every handler throwing on demand.
struct ThrowingForm {
  // The form owns the controls made below, so the plain pointers are good for as long as this
  // struct lives and need no delete.
  TForm form;
  TButton* button;
  TScrollBar* bar;
  TComboBox* box;
  TTimer* timer;
  // Read at each call, not when the handlers are made. It stays false while the form is built and
  // first shown, so paint or resize events from that time do not throw.
  bool armed = false;

  ThrowingForm() {
    form.SetClientSize(400, 200);
    button = form.Create<TButton>(form);
    button->SetBounds(10, 10, 75, 21);
    bar = form.Create<TScrollBar>(form);
    bar->SetBounds(10, 40, 300, 16);
    box = form.Create<TComboBox>(form);
    box->SetBounds(10, 70, 100, 19);
    box->SetItems({"x", "y"});
    // Start on "x", so that a later choice of index 1 is a change of selection.
    box->SetItemIndex(0);
    timer = form.Create<TTimer>();
    // Stopped until a test starts it, so that no tick comes in unasked.
    timer->SetEnabled(false);
    // Makes one handler for each name. The handlers keep this pointer and read armed through it,
    // so a ThrowingForm must stay where it was built. Keeping only the char pointer is enough
    // because each name is a string literal.
    auto thrower = [this](const char* what) {
      return [this, what](TObject*) {
        if (armed) throw Exception(what);
      };
    };
    button->OnClick = thrower("click");
    bar->OnChange = thrower("change");
    box->OnChange = thrower("select");
    timer->OnTimer = thrower("timer");
    form.OnPaint = thrower("paint");
    form.OnResize = thrower("resize");
  }
};

// Each handler's exception has to end as a message box instead of leaving the helper that set it
// off; otherwise the steps after the first would not run at all.
TEST(Handlers, AnExceptionInAnyHandlerIsShownAndTheLoopGoesOn) {
  BoxCapture capture;
  ThrowingForm f;
  platform_testing::ShowForm(f.form);
  // Armed only once the form is up, so the boxes come from the steps below.
  f.armed = true;

  platform_testing::Click(*f.button);
  platform_testing::ClickArrow(*f.bar, true);
  platform_testing::SelectItem(*f.box, 1);
  f.timer->SetEnabled(true);
  f.timer->SetInterval(1);
  // The real timer delivers the tick through the event loop.
  auto ticked = [&] {
    // One "timer." box is enough to end the wait below.
    for (const Box& box : capture.Boxes)
      if (box.Text == "timer.") return true;
    return false;
  };
  // Waits in short rounds, at most 100, and stops at the first round that finds the box. A timer
  // that never fires fails the search below instead of hanging the test.
  for (int i = 0; i < 100 && !ticked(); ++i) platform_testing::WaitForEvents(20);
  // The handler is still armed, so a running timer would go on adding boxes during the next steps.
  f.timer->SetEnabled(false);
  platform_testing::Repaint(f.form);
  // The size differs from the 400 x 200 the form was built with, so OnResize has a real change to
  // report.
  platform_testing::ResizeClient(f.form, 420, 210);

  std::vector<AnsiString> texts;
  // Only presence is checked, not order or number: the timer may tick more than once before it is
  // stopped, and the window may paint more than once.
  for (const Box& box : capture.Boxes) texts.push_back(box.Text);
  for (const char* expected : {"click.", "change.", "select.", "timer.", "paint.", "resize."})
    EXPECT_NE(std::find(texts.begin(), texts.end(), AnsiString(expected)), texts.end()) << expected;

  // The window still answers.
  f.armed = false;
  int clicks = 0;
  // Replaces the throwing handler on the same button, so the count shows that a control whose
  // handler threw still takes clicks.
  f.button->OnClick = [&](TObject*) { ++clicks; };
  platform_testing::Click(*f.button);
  EXPECT_EQ(clicks, 1);
}

// An int carries no message, so the box comes up with no text, not even the full stop that an
// Exception's message gets.
TEST(Handlers, AForeignExceptionIsShownWithAnEmptyText) {
  BoxCapture capture;
  TForm form;
  form.SetClientSize(200, 100);
  TButton* button = form.Create<TButton>(form);
  button->SetBounds(10, 10, 75, 21);
  button->OnClick = [](TObject*) { throw 42; };
  platform_testing::ShowForm(form);
  platform_testing::Click(*button);
  ASSERT_EQ(capture.Boxes.size(), 1u);
  EXPECT_EQ(capture.Boxes[0].Text, "");
}

// The first Tick comes while the timer is disabled and must leave the count at 0; the second,
// after enabling, makes it 1.
TEST(Timer, TicksOnlyWhileEnabled) {
  TForm form;
  TTimer* timer = form.Create<TTimer>();
  int ticks = 0;
  timer->OnTimer = [&](TObject*) { ++ticks; };
  timer->SetEnabled(false);
  platform_testing::Tick(*timer);
  EXPECT_EQ(ticks, 0);
  timer->SetEnabled(true);
  platform_testing::Tick(*timer);
  EXPECT_EQ(ticks, 1);
}

// An anchored side keeps its distance to that side of the window. With both opposite sides
// anchored the control stretches, and with only the right or bottom one it moves.
TEST(Layout, AnchorsKeepTheirDistancesWhenTheWindowIsResized) {
  struct Case {
    TAnchors anchors;
    TRect after;  // for a 100 x 50 control at (10, 20) in 300 x 200, resized to 400 x 260
  };
  // The window grows by 100 across and 60 down. Right alone moves x from 10 to 110 and keeps the
  // width of 100; left and right together keep x at 10 and move the right edge from 110 to 210.
  // Bottom without top moves y from 20 to 80.
  const std::vector<Case> cases = {
      {akLeft | akTop, Rect(10, 20, 110, 70)},
      {akRight | akBottom, Rect(110, 80, 210, 130)},
      {akLeft | akRight | akBottom, Rect(10, 80, 210, 130)},
      {akLeft | akTop | akRight | akBottom, Rect(10, 20, 210, 130)},
      {akLeft | akBottom, Rect(10, 80, 110, 130)},
  };
  for (const Case& c : cases) {
    // A new form for each case, since the resize changes both the window and the button.
    TForm form;
    form.SetClientSize(300, 200);
    TButton* button = form.Create<TButton>(form);
    button->SetBounds(10, 20, 100, 50);
    // Set while the form still has its 300 x 200 size, which is what the distances are measured
    // in.
    button->SetAnchors(c.anchors);
    platform_testing::ShowForm(form);
    platform_testing::ResizeClient(form, 400, 260);
    // Both the bounds the control reports and those actually shown must match, so the two cannot
    // drift apart.
    EXPECT_EQ(button->BoundsRect(), c.after) << c.anchors;
    EXPECT_EQ(platform_testing::ShownBounds(*button), c.after) << c.anchors;
  }
}

TEST(Layout, ALabelGrowsToShowALongerCaption) {
  TForm form;
  form.SetClientSize(300, 100);
  TLabel* label = form.Create<TLabel>(form);
  label->SetBounds(10, 10, 31, 12);
  label->SetCaption("AUTO");
  EXPECT_EQ(label->Left(), 10);
  // The width of "AUTO" depends on the font, so it may stay at 31 or grow. The longer caption must
  // go beyond 31, and Left stays at 10 because the growth goes to the right.
  EXPECT_GE(label->Width(), 31);
  label->SetCaption("1234567890 (pt.)");
  EXPECT_GT(label->Width(), 31);
  EXPECT_EQ(label->Left(), 10);
}

TEST(Application, CommandLineIsNeverHandedToQt) {
  // The test program itself was started with gtest's arguments; Qt saw only
  // its own fixed name.
  EXPECT_EQ(platform_testing::QtArguments(), std::vector<std::string>{"tolvemi"});
}

}  // namespace

namespace {

// A form with one control of each kind made on it, owned by `owner`.
void MakeControls(TComponent& owner, TForm& form) {
  // The object Create is called on owns the control, and the form passed in is where it appears.
  // The two may differ, which is what the ownership test below relies on.
  owner.Create<TLabel>(form)->SetCaption("label");
  owner.Create<TButton>(form)->SetCaption("button");
  owner.Create<TScrollBar>(form)->SetBounds(0, 30, 100, 16);
  owner.Create<TComboBox>(form)->SetItems({"a", "b"});
  TPaintBox* box = owner.Create<TPaintBox>(form);
  box->SetBounds(0, 60, 50, 50);
  box->Canvas()->FillRect(Rect(0, 0, 10, 10));
}

// Whichever goes first, the form (whose window takes the controls' widgets
// with it) or the controls, nothing is used after it was freed; the
// sanitizer build checks.
TEST(Ownership, FormsAndTheirControlsMayBeDestroyedInEitherOrder) {
  // The cases hold no expectations of their own. Each run destroys all it made before returning,
  // and passes by getting through without a crash or a sanitizer report.
  struct Case {
    const char* name;
    std::function<void()> run;
  };
  const std::vector<Case> cases = {
      {"the form with the controls it owns",
       [] {
         auto form = std::make_unique<TForm>();
         MakeControls(*form, *form);
         platform_testing::ShowForm(*form);
         form.reset();
       }},
      {"the form first, then the controls' owner",
       [] {
         // Outlives the form and destroys the controls when the lambda ends, after their window
         // has gone.
         TComponent owner;
         auto form = std::make_unique<TForm>();
         MakeControls(owner, *form);
         platform_testing::ShowForm(*form);
         form.reset();
         // Gives events still queued for the destroyed window a chance to arrive while the
         // controls exist without it.
         platform_testing::ProcessEvents();
       }},
      {"the controls' owner first, then the form, resized in between",
       [] {
         auto form = std::make_unique<TForm>();
         auto owner = std::make_unique<TComponent>();
         MakeControls(*owner, *form);
         platform_testing::ShowForm(*form);
         owner.reset();
         // Layout and painting go over the form's controls, so these two calls would touch any
         // control the form had not forgotten.
         platform_testing::ResizeClient(*form, 320, 240);
         platform_testing::Repaint(*form);
         form.reset();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.run();
  }
}

}  // namespace

namespace {

// Qt's own words come in the program's language: the scroll bar's context
// menu, which Qt supplies, starts with "Scroll here" in Japanese.
TEST(Application, QtsOwnWordsAreJapanese) {
  TForm form;
  form.SetClientSize(300, 60);
  TScrollBar* bar = form.Create<TScrollBar>(form);
  bar->SetBounds(10, 10, 280, 16);
  platform_testing::ShowForm(form);
  EXPECT_EQ(platform_testing::ContextMenuFirstItem(*bar), "ここにスクロール");
}

}  // namespace

namespace {

// Return and Space press the focused button, each once.
TEST(Keyboard, ReturnAndSpacePressTheFocusedButton) {
  for (platform_testing::Key key : {platform_testing::Key::Return, platform_testing::Key::Space}) {
    TForm form;
    form.SetClientSize(200, 60);
    TButton* button = form.Create<TButton>(form);
    button->SetBounds(10, 10, 75, 21);
    button->SetTabOrder(0);
    int clicks = 0;
    button->OnClick = [&](TObject*) { ++clicks; };
    platform_testing::ShowForm(form);
    // The key is meant for the focused button, so the focus is set once the form is on screen.
    button->SetFocus();
    platform_testing::PressKey(*button, key);
    EXPECT_EQ(clicks, 1) << static_cast<int>(key);
  }
}

// Tab moves the focus through the designed order, and the focused scroll
// bar shows it; the mark goes when the focus does.
TEST(Keyboard, TheFocusedScrollBarShowsAMark) {
  TForm form;
  form.SetClientSize(300, 80);
  TScrollBar* bar = form.Create<TScrollBar>(form);
  bar->SetBounds(10, 10, 280, 16);
  TButton* button = form.Create<TButton>(form);
  button->SetBounds(10, 40, 75, 21);
  bar->SetTabOrder(0);
  button->SetTabOrder(1);
  platform_testing::ShowForm(form);
  // The button takes the focus first, so that the pixels saved below show the bar without its
  // mark.
  button->SetFocus();
  ASSERT_TRUE(platform_testing::HasFocus(*button));
  const std::vector<TColor> unfocused = platform_testing::ShownPixels(*bar);

  // The button is last in the tab order, so Tab wraps round to the bar at 0; the second Tab goes
  // from 0 on to the button at 1.
  platform_testing::PressKey(*button, platform_testing::Key::Tab);
  ASSERT_TRUE(platform_testing::HasFocus(*bar));
  EXPECT_NE(platform_testing::ShownPixels(*bar), unfocused);

  platform_testing::PressKey(*bar, platform_testing::Key::Tab);
  ASSERT_TRUE(platform_testing::HasFocus(*button));
  // Compares every pixel with the first picture, so any trace of the mark left behind fails.
  EXPECT_EQ(platform_testing::ShownPixels(*bar), unfocused);
}

}  // namespace
