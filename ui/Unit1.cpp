#include "ui/Unit1.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "chart/Playback.h"
#include "data/VoteFollow.h"
#include "platform/FileWatch.h"
#include "platform/Forms.h"
#include "platform/Progress.h"
#include "platform/SysUtils.h"
#include "platform/Text.h"
#include "ui/WindowTexts.h"

const AnsiString& ProgramTitle = Texts().Title;

TForm1* Form1 = nullptr;
PlaybackSettings MainWindowPlayback;

// What the window would read itself, read on another thread: the results,
// or what a reader threw, for the window's thread to take in turn.
struct MainWindowData {
  bool VoteFileOpened = false;
  MinDatas Frames;
  MaxValueArray MaxValues = {0, 0, 0};
  VoteFileReport VoteReport;
  std::exception_ptr VoteError;
  // Read only when the window would go on to it.
  StringArray Names;
  UIntArray Colors;
  ImageArray Icons;
  CandidateListReport ListReport;
  std::exception_ptr ListError;

  std::mutex Lock;
  std::condition_variable Changed;
  bool VoteFileDone = false, ListDone = false;
  // The reader's latest progress, for the window's thread to show.
  std::atomic<std::uint64_t> Done{0}, Total{0};
  std::atomic<bool> Progressed{false};

  void Read() {
    try {
      VoteFileOptions options;
      options.RefuseAtOnce = true;
      options.Progress = [this](std::uint64_t done, std::uint64_t total) {
        Done = done;
        Total = total;
        Progressed = true;
      };
      VoteFileOpened = ReadVoteFile(DataFileName, Frames, MaxValues, &VoteReport, options);
    } catch (...) {
      VoteError = std::current_exception();
    }
    const bool goOn = !VoteError && VoteFileOpened &&
                      (VoteReport.End == TVoteFileEnd::Complete || VoteReport.End == TVoteFileEnd::CutShort);
    Finish(VoteFileDone);
    if (goOn) {
      try {
        ReadCandidateList(NameFileName, IconDirectory, Names, Colors, Icons, &ListReport, {},
                          [this](std::size_t lines) {
                            Done = lines;
                            Total = 0;
                            Progressed = true;
                          });
      } catch (...) {
        ListError = std::current_exception();
      }
    }
    Finish(ListDone);
  }

  void Finish(bool& done) {
    std::lock_guard<std::mutex> hold(Lock);
    done = true;
    Changed.notify_all();
  }

  // Waits for the vote file, handing the reader's progress to progress on
  // this thread meanwhile.
  void WaitForVoteFile(const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    std::unique_lock<std::mutex> hold(Lock);
    while (!VoteFileDone) {
      Changed.wait_for(hold, std::chrono::milliseconds(20));
      if (!VoteFileDone && Progressed.exchange(false)) {
        hold.unlock();
        progress(Done, Total);
        hold.lock();
      }
    }
  }

  // Waits for the list and its icons, handing the lines read to progress;
  // also while one icon decodes for long, so that the window repaints.
  void WaitForList(const std::function<void(std::uint64_t, std::uint64_t)>& progress) {
    std::unique_lock<std::mutex> hold(Lock);
    while (!ListDone) {
      Changed.wait_for(hold, std::chrono::milliseconds(20));
      if (!ListDone) {
        hold.unlock();
        progress(Done, Total);
        hold.lock();
      }
    }
  }
};

std::shared_ptr<MainWindowData> ReadMainWindowDataAhead(TApplication& application) {
  auto data = std::make_shared<MainWindowData>();
  application.StartAhead([data] { data->Read(); });
  return data;
}

namespace {

// The intervals the chart's menu offers; one given on the command line
// joins them.
constexpr int MenuIntervals[] = {20, 50, 100, 200, 500, 1000, 2000, 5000};
// How many of the highest bars the chart's description names.
constexpr std::size_t DescribedBars = 3;

// The value beside the speed bar.
AnsiString SpeedText(int minutes) {
  char text[32];
  std::snprintf(text, sizeof text, Texts().SpeedFormat.c_str(), minutes);
  return text;
}

// A file as the start's boxes name it: its kind, then its name in quotes.
AnsiString FileNamed(const AnsiString& kind, const AnsiString& name) {
  return kind + Texts().OpenQuote + name + Texts().CloseQuote;
}

// A file past its limit, with the limit in its unit.
AnsiString TooLargeText(const AnsiString& file, std::uint64_t limit, const AnsiString& unit) {
  const WindowTexts& texts = Texts();
  return file + texts.TooLarge + " (" + texts.Limit + " " + std::to_string(limit) + " " + unit + ")";
}

TFont WindowFont(int height) {
  TFont font;
  font.Name = TFont::DefaultName();
  font.Height = height;
  font.Color = clWindowText;
  return font;
}

// The rows' scroll bars start here and keep this distance from the labels
// beside them.
constexpr int BarsLeft = 52;
constexpr int LabelGap = 2;
// Wide enough for the bottom row (its left end at 228 of 665) and the value
// column with a measured date; high enough for a chart with room for bars.
constexpr TPoint MinClientSize = {440, 212};

template <class T>
T* Place(T* control, int left, int top, int width, int height, TAnchors anchors) {
  control->SetBounds(left, top, width, height);
  control->SetAnchors(anchors);
  return control;
}

// A button of the bottom row, kept at the right edge.
TButton* BottomButton(TForm& form, int left, const AnsiString& caption, int tabOrder, TNotifyEvent onClick) {
  TButton* button = Place(form.Create<TButton>(form), left, 462, 75, 21, akRight | akBottom);
  button->SetCaption(caption);
  button->SetTabOrder(tabOrder);
  button->OnClick = std::move(onClick);
  return button;
}

// A drop-down list of the bottom row, in the smaller font, its first item
// chosen; kept at the right edge.
TComboBox* BottomList(TForm& form, int left, int width, const std::vector<AnsiString>& items, int tabOrder,
                      TNotifyEvent onChange) {
  TComboBox* box = Place(form.Create<TComboBox>(form), left, 464, width, 19, akRight | akBottom);
  box->SetFont(WindowFont(-11));
  box->SetStyle(csDropDownList);
  box->SetItemHeight(11);
  box->SetItems(items);
  box->SetItemIndex(0);
  box->SetTabOrder(tabOrder);
  box->OnChange = std::move(onChange);
  return box;
}

}  // namespace

TForm1::TForm1(TComponent* Owner, std::shared_ptr<MainWindowData> readAhead)
    : TForm(Owner), ReadAhead(std::move(readAhead)) {
  CreateControls();
  if (!LoadVoteFile()) {
    Application->Terminate();
    return;
  }
  VoteFileFound = true;
  LoadCandidateList();

  BackBuffer = std::make_unique<TBitmap>();
  // Drawn at the screen's resolution, so that the chart stays sharp there.
  BackBuffer->SetDevicePixelRatio(Graph->DevicePixelRatio());
  BackBuffer->SetWidth(Graph->Width());
  BackBuffer->SetHeight(Graph->Height());
  // The chart's background, which the resize as the window is shown would
  // otherwise be the first to paint.
  ClearGraph();

  TimeBar->SetMax(static_cast<int>(Frames.size()) - 1);
  TimeBar->SetMin(0);
  TimeBar->SetPosition(0);
  StepMinutes = SpeedBar->Position();

  const std::int32_t maximum = MaxValues[SourceSelectBox->ItemIndex()];
  ScaleBar->SetMax(maximum);
  ScaleBar->SetPosition(maximum);

  CurrentIndex = 0;
  BuildBars(CurrentIndex);
  CurrentTime = Frames[CurrentIndex].Time;
  ShowDateTime(0);
  StartFollowing();
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  SetBounds(204, 116, 673, 511);
  SetClientSize(665, 484);
  SetCaption(ProgramTitle);
  SetColor(clBtnFace);
  SetFont(WindowFont(-12));
  OnDestroy = [this](TObject* s) { FormDestroy(s); };
  OnPaint = [this](TObject* s) { FormPaint(s); };
  OnResize = [this](TObject* s) { FormResize(s); };

  SpeedLabel = Place(Create<TLabel>(*this), 578, 418, 46, 12, akRight | akBottom);
  SpeedLabel->SetCaption(SpeedText(1));
  DateTimeLabel = Place(Create<TLabel>(*this), 579, 400, 68, 12, akRight | akBottom);
  DateTimeLabel->SetCaption(chart::UnknownDateTime);
  Label1 = Place(Create<TLabel>(*this), 0, 416, 42, 12, akLeft | akBottom);
  Label1->SetCaption(Texts().Step);
  Label2 = Place(Create<TLabel>(*this), 0, 400, 24, 12, akLeft | akBottom);
  Label2->SetCaption(Texts().Date);
  Graph = Place(Create<TPaintBox>(*this), 0, 0, 665, 393, akLeft | akTop | akRight | akBottom);
  Label3 = Place(Create<TLabel>(*this), 0, 436, 46, 12, akLeft | akBottom);
  Label3->SetCaption(Texts().Scale);
  ScaleLabel = Place(Create<TLabel>(*this), 580, 436, 31, 12, akRight | akBottom);
  ScaleLabel->SetCaption("AUTO");

  TimeBar = Place(Create<TScrollBar>(*this), 52, 396, 524, 16, akLeft | akRight | akBottom);
  TimeBar->SetPageSize(0);
  TimeBar->SetTabOrder(0);
  TimeBar->OnChange = [this](TObject* s) { TimeBarChange(s); };

  SpeedBar = Place(Create<TScrollBar>(*this), 52, 415, 524, 16, akLeft | akRight | akBottom);
  SpeedBar->SetParams(1, 1, 60);
  SpeedBar->SetPageSize(0);
  SpeedBar->SetTabOrder(1);
  SpeedBar->OnChange = [this](TObject* s) { SpeedBarChange(s); };

  PlayButton = BottomButton(*this, 509, Texts().Play, 2, [this](TObject* s) { PlayButtonClick(s); });
  CloseButton = BottomButton(*this, 589, Texts().Close, 3, [this](TObject* s) { CloseButtonClick(s); });
  ResetButton = BottomButton(*this, 429, Texts().Reset, 4, [this](TObject* s) { ResetButtonClick(s); });
  OrderSelectBox = BottomList(*this, 340, 84, {Texts().Descending, Texts().ListOrder}, 5,
                              [this](TObject* s) { OrderSelectBoxChange(s); });

  ScaleBar = Place(Create<TScrollBar>(*this), 52, 434, 524, 16, akLeft | akRight | akBottom);
  ScaleBar->SetPageSize(0);
  ScaleBar->SetTabOrder(6);
  ScaleBar->OnChange = [this](TObject* s) { ScaleBarChange(s); };

  SourceSelectBox = BottomList(*this, 228, 109, {Texts().TotalPoints, Texts().FirstChoices, Texts().SecondChoices}, 7,
                               [this](TObject* s) { SourceSelectBoxChange(s); });

  // Measured texts can be wider than their designed boxes: the value
  // column then takes room from the bars instead of leaving the window.
  for (TLabel* label : {DateTimeLabel, SpeedLabel, ScaleLabel}) label->OnResize = [this](TObject*) { ArrangeRows(); };
  ArrangeRows();
  SetMinClientSize(MinClientSize.X, MinClientSize.Y);

  IntervalTimer = Create<TTimer>();
  IntervalTimer->SetEnabled(false);
  IntervalTimer->SetInterval(MainWindowPlayback.Interval);
  IntervalTimer->OnTimer = [this](TObject* s) { IntervalTimerTimer(s); };
  MotionClock = Create<TFrameClock>();
  MotionClock->OnFrame = [this](TObject* s) { MotionClockFrame(s); };
  FSmooth = MainWindowPlayback.Smooth;
  CreateGraphMenu(MainWindowPlayback.Interval);
  DescribeControls();
}

// The motion's settings live in the chart's own menu, so that the window
// keeps its designed controls; the keyboard opens it with Shift+F10 or the
// menu key, and Ctrl+M turns the motion on and off from anywhere.
void TForm1::CreateGraphMenu(int interval) {
  GraphMenu = Create<TPopupMenu>(*this);
  SmoothItem = GraphMenu->Add(Texts().Smooth);
  SmoothItem->SetShortCut("Ctrl+M");
  SmoothItem->SetChecked(FSmooth);
  SmoothItem->OnClick = [this](TObject* s) { SmoothItemClick(s); };
  GraphMenu->AddSeparator();
  std::vector<int> intervals(std::begin(MenuIntervals), std::end(MenuIntervals));
  if (std::find(intervals.begin(), intervals.end(), interval) == intervals.end())
    intervals.insert(std::upper_bound(intervals.begin(), intervals.end(), interval), interval);
  for (int milliseconds : intervals) {
    char caption[64];
    std::snprintf(caption, sizeof caption, Texts().IntervalFormat.c_str(), milliseconds);
    TMenuItem* item = GraphMenu->Add(caption);
    item->SetRadioItem(true);
    item->OnClick = [this, milliseconds](TObject*) { SetPlaybackInterval(milliseconds); };
    IntervalItems.push_back(item);
    IntervalValues.push_back(milliseconds);
  }
  CheckIntervalItems();
  GraphMenu->AttachTo(*Graph);
}

void TForm1::CheckIntervalItems() {
  for (std::size_t k = 0; k < IntervalItems.size(); ++k)
    IntervalItems[k]->SetChecked(IntervalValues[k] == IntervalTimer->Interval());
}

// Names and descriptions for assistive tools. A bar is named by the caption
// in front of it; a button's name is its caption, which Qt reads itself, so
// that it follows the play button's change of caption.
void TForm1::DescribeControls() {
  const WindowTexts& texts = Texts();
  const struct {
    TControl* Control;
    const AnsiString* Name;
    const AnsiString* Description;
  } described[] = {
      {TimeBar, &texts.Date, &texts.TimeBarText},
      {SpeedBar, &texts.Step, &texts.SpeedBarText},
      {ScaleBar, &texts.Scale, &texts.ScaleBarText},
      {PlayButton, nullptr, &texts.PlayButtonText},
      {ResetButton, nullptr, &texts.ResetButtonText},
      {CloseButton, nullptr, &texts.CloseButtonText},
      {SourceSelectBox, &texts.SourceBoxName, &texts.SourceBoxText},
      {OrderSelectBox, &texts.OrderBoxName, &texts.OrderBoxText},
      {Graph, &texts.GraphName, nullptr},
  };
  for (const auto& d : described) {
    if (d.Name != nullptr) d.Control->SetAccessibleName(*d.Name);
    if (d.Description != nullptr) d.Control->SetAccessibleDescription(*d.Description);
  }
}

// The chart's description: the frame's time and its highest bars with their
// values, in the order of their values whatever the bar order.
void TForm1::DescribeChart(std::int32_t time) {
  std::vector<const BarData*> leading;
  for (const BarData& bar : Bars) leading.push_back(&bar);
  const std::size_t count = std::min(leading.size(), DescribedBars);
  std::partial_sort(leading.begin(), leading.begin() + static_cast<std::ptrdiff_t>(count), leading.end(),
                    [](const BarData* a, const BarData* b) { return a->Value > b->Value; });
  const WindowTexts& texts = Texts();
  AnsiString text = chart::DateTimeText(time) + texts.Leaders;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += texts.ListSeparator;
    if (leading[i]->Name != nullptr) text += *leading[i]->Name + " ";
    text += std::to_string(leading[i]->Value);
  }
  // The chart cuts names wider than their slot; here they stand whole.
  if (BackBuffer) {
    const std::size_t shown = std::min(chart::SlotCount(BackBuffer->Width()), Bars.size());
    bool first = true;
    for (std::size_t k = 0; k < shown; ++k) {
      const BarData& bar = Bars[k];
      if (bar.Icon != nullptr || bar.Name == nullptr || chart::NameFits(*BackBuffer->Canvas(), *bar.Name)) continue;
      text += first ? texts.CutNames : texts.ListSeparator;
      text += *bar.Name;
      first = false;
    }
  }
  Graph->SetAccessibleDescription(text);
}

// The bars of the three rows run from the caption column to the value
// column, as designed while the texts fit. A value label wider than its box
// has grown to the left (it keeps its right edge), and the bars end before
// the leftmost one; they do not grow back when it shrinks again, so that a
// bar never moves under the user's drag.
void TForm1::ArrangeRows() {
  int left = BarsLeft;
  for (const TLabel* caption : {Label1, Label2, Label3})
    left = std::max(left, caption->Left() + caption->Width() + LabelGap);
  int right = TimeBar->Left() + TimeBar->Width();
  for (const TLabel* value : {DateTimeLabel, SpeedLabel, ScaleLabel}) right = std::min(right, value->Left() - LabelGap);
  for (TScrollBar* bar : {TimeBar, SpeedBar, ScaleBar})
    if (bar->Left() != left || bar->Left() + bar->Width() != right)
      bar->SetBounds(left, bar->Top(), std::max(right - left, 0), bar->Height());
}

// A file read only in part must not pass for the whole vote: damage and the
// record limit end the start with a box; a file cut short (still being
// written, say) keeps its whole records and says so on standard error.
bool TForm1::LoadVoteFile() {
  VoteFileReport report;
  bool opened = false;
  {
    // A large file takes seconds with nothing on screen: after half a second
    // a small window shows how much of it has been read. It closes here,
    // before the main window appears.
    TProgressWindow progress(ProgramTitle);
    auto update = [&progress](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); };
    if (ReadAhead) {
      ReadAhead->WaitForVoteFile(update);
      if (ReadAhead->VoteError) std::rethrow_exception(ReadAhead->VoteError);
      opened = ReadAhead->VoteFileOpened;
      Frames = std::move(ReadAhead->Frames);
      MaxValues = ReadAhead->MaxValues;
      report = ReadAhead->VoteReport;
    } else {
      VoteFileOptions options;
      options.RefuseAtOnce = true;
      options.Progress = update;
      opened = ReadVoteFile(DataFileName, Frames, MaxValues, &report, options);
    }
  }
  if (!opened) return false;
  StartReport = report;
  switch (report.End) {
    case TVoteFileEnd::Complete:
      // Records appended to a gzip file are not read: it is said, not hidden.
      if (report.UnreadBytes > 0)
        std::fprintf(stderr,
                     "tolvemi: %s holds %llu bytes after its last gzip member that begin no member; left unread\n",
                     NativePath(DataFileName).c_str(), static_cast<unsigned long long>(report.UnreadBytes));
      break;
    case TVoteFileEnd::CutShort:
      std::fprintf(stderr, "tolvemi: %s ends inside a gzip member; %llu records read\n",
                   NativePath(DataFileName).c_str(), static_cast<unsigned long long>(report.Records));
      break;
    case TVoteFileEnd::Damaged:
      throw EVoteFileRefused(FileNamed(Texts().VoteFile, DataFileName) + Texts().Damaged);
    case TVoteFileEnd::TooLarge:
      throw EVoteFileRefused(
          TooLargeText(FileNamed(Texts().VoteFile, DataFileName), report.RecordLimit, Texts().Records));
  }
  return true;
}

// A list past its line limit ends the start with a box, as the vote file
// does; icons left out for their pixels are said on standard error.
void TForm1::LoadCandidateList() {
  CandidateListReport report;
  {
    // Many icons take a while too: the same small window as for the vote
    // file, its bar busy, as the icons to come are not known ahead.
    TProgressWindow progress(ProgramTitle);
    auto update = [&progress](std::uint64_t done, std::uint64_t total) { progress.Update(done, total); };
    if (ReadAhead) {
      ReadAhead->WaitForList(update);
      std::shared_ptr<MainWindowData> data = std::move(ReadAhead);
      if (data->ListError) std::rethrow_exception(data->ListError);
      Names = std::move(data->Names);
      Colors = std::move(data->Colors);
      Icons = std::move(data->Icons);
      report = data->ListReport;
    } else {
      ReadCandidateList(NameFileName, IconDirectory, Names, Colors, Icons, &report, {},
                        [&update](std::size_t lines) { update(lines, 0); });
    }
  }
  if (report.TooLarge)
    throw Exception(TooLargeText(FileNamed(Texts().NameFile, NameFileName), report.LineLimit, Texts().Lines));
  if (report.IconsLeftOut > 0)
    std::fprintf(stderr, "tolvemi: %zu icons left out: the icons' pixels would pass %llu MB\n", report.IconsLeftOut,
                 static_cast<unsigned long long>(report.IconPixelLimit * 4 >> 20));
  if (report.IconsOverWork > 0)
    std::fprintf(stderr, "tolvemi: %zu icons left out: decoding the icons would pass %llu million pixels times scans\n",
                 report.IconsOverWork, static_cast<unsigned long long>(report.IconWorkLimit / 1000000));
}

// ---- playback ----

void TForm1::ShowDateTime(std::int32_t minutes) {
  if (minutes > 0) CurrentTime = chart::AdvancedClock(CurrentTime, minutes);
  DateTimeLabel->SetCaption(chart::DateTimeText(CurrentTime));
}

void TForm1::IntervalTimerTimer(TObject*) {
  const auto count = static_cast<std::uint32_t>(Frames.size());
  if (CurrentIndex >= count - 1) {
    // Caught up with a file being written: playing waits for the next frame.
    if (!Following) PlayButtonClick(nullptr);
    return;
  }
  const std::uint32_t next = chart::NextFrame(Frames, CurrentIndex, CurrentTime, StepMinutes);
  ShowDateTime(StepMinutes);
  CurrentIndex = next;
  TimeBar->SetPosition(static_cast<int>(CurrentIndex));
}

void TForm1::PlayButtonClick(TObject*) {
  if (IntervalTimer->Enabled()) {
    IntervalTimer->SetEnabled(false);
    // Stopped, nothing runs: a motion under way ends on its frame at once.
    if (FMoving) FinishMotion();
    PlayButton->SetCaption(Texts().Play);
  } else {
    IntervalTimer->SetEnabled(true);
    PlayButton->SetCaption(Texts().Stop);
  }
}

void TForm1::TimeBarChange(TObject*) {
  CurrentIndex = static_cast<std::uint32_t>(TimeBar->Position());
  BuildBars(CurrentIndex);
  CurrentTime = Frames[CurrentIndex].Time;
  ShowDateTime(0);
}

void TForm1::ResetButtonClick(TObject*) { TimeBar->SetPosition(0); }

void TForm1::SpeedBarChange(TObject*) {
  StepMinutes = SpeedBar->Position();
  SpeedLabel->SetCaption(SpeedText(StepMinutes));
  TimeBar->SetLargeChange(StepMinutes);
  TimeBar->SetSmallChange(StepMinutes);
}

void TForm1::CloseButtonClick(TObject*) { Application->Terminate(); }

// ---- measure, order and scale ----

void TForm1::SourceSelectBoxChange(TObject*) {
  const std::int32_t maximum = MaxValues[SourceSelectBox->ItemIndex()];
  if (maximum < ScaleBar->Max()) {
    ScaleBar->SetPosition(maximum);
    ScaleBar->SetMax(maximum);
  } else {
    ScaleBar->SetMax(maximum);
    ScaleBar->SetPosition(maximum);
  }
  BuildBars(CurrentIndex);
}

void TForm1::OrderSelectBoxChange(TObject*) { BuildBars(CurrentIndex); }

void TForm1::ScaleBarChange(TObject*) {
  ScaleLabel->SetCaption(std::to_string(ScaleBar->Position()) + " (pt.)");
  GraphCurrent = false;
  FormPaint(nullptr);
}

// ---- bars and drawing ----

void TForm1::BuildBars(std::uint32_t index) {
  chart::BuildBars(Bars, Frames[index].Votes, OrderSelectBox->ItemIndex(), SourceSelectBox->ItemIndex(),
                   CandidateTables{Names, Colors, Icons});
  if (FSmooth && IntervalTimer->Enabled())
    StartMotion();
  else
    DrawGraph();
  DescribeChart(Frames[index].Time);
}

void TForm1::DrawGraph() {
  if (!BackBuffer) return;
  if (FMoving) StopMotion();
  Painter.Draw(Bars, ScaleBar->Position(), *BackBuffer, *Graph->Canvas(), Graph->ClientRect());
  GraphCurrent = true;
  // Where the next motion starts from.
  if (FSmooth && !Bars.empty()) {
    chart::FramePicture(Bars, ScaleBar->Position(), BackBuffer->Width(), BackBuffer->Height(), Shown);
    ShownValid = true;
  }
}

void TForm1::ClearGraph() {
  Painter.Clear(*BackBuffer, Graph->ClientRect());
  GraphCurrent = false;
  // The pictures of the old size are gone; the next frame is drawn whole.
  ShownValid = false;
  if (FMoving) StopMotion();
}

// ---- motion ----

// From the picture on screen to the bars just built, over one interval: the
// tick that built them has the interval until the next one.
void TForm1::StartMotion() {
  if (!BackBuffer || Bars.empty()) return;
  if (!ShownValid) {
    DrawGraph();
    return;
  }
  MotionScale = ScaleBar->Position();
  std::swap(From, Shown);
  chart::FramePicture(Bars, MotionScale, BackBuffer->Width(), BackBuffer->Height(), Target);
  MotionStart = MotionClock->Now();
  FMoving = true;
  GraphCurrent = false;
  MotionClock->SetEnabled(true);
}

void TForm1::MotionClockFrame(TObject*) {
  if (!FMoving) return;
  const double t = (MotionClock->Now() - MotionStart) / IntervalTimer->Interval();
  if (t >= 1) {
    FinishMotion();
    return;
  }
  chart::Interpolate(From, Target, t, Shown);
  Painter.Draw(Shown, *BackBuffer, *Graph->Canvas(), Graph->ClientRect());
}

// The motion's end is the frame as the stepwise chart draws it, at the
// scale the motion started with, as a stepwise tick would have drawn it.
void TForm1::FinishMotion() {
  StopMotion();
  Painter.Draw(Bars, MotionScale, *BackBuffer, *Graph->Canvas(), Graph->ClientRect());
  Shown = Target;
  ShownValid = true;
  GraphCurrent = MotionScale == ScaleBar->Position();
}

void TForm1::StopMotion() {
  FMoving = false;
  MotionClock->SetEnabled(false);
}

void TForm1::SmoothItemClick(TObject*) { SetSmooth(!FSmooth); }

void TForm1::SetSmooth(bool smooth) {
  if (!smooth && FMoving) FinishMotion();
  FSmooth = smooth;
  SmoothItem->SetChecked(smooth);
  // A chart drawn before is where the first motion starts.
  ShownValid = false;
  if (smooth && GraphCurrent && BackBuffer && !Bars.empty()) {
    chart::FramePicture(Bars, ScaleBar->Position(), BackBuffer->Width(), BackBuffer->Height(), Shown);
    ShownValid = true;
  }
}

void TForm1::SetPlaybackInterval(int milliseconds) {
  IntervalTimer->SetInterval(std::clamp(milliseconds, chart::MinInterval, chart::MaxInterval));
  CheckIntervalItems();
}

void TForm1::FormResize(TObject*) {
  // Before the data are loaded there is no buffer to resize.
  if (!BackBuffer) return;
  // The resize a window gets as it is shown keeps the size it has, and
  // the chart as drawn.
  if (BackBuffer->Width() == Graph->Width() && BackBuffer->Height() == Graph->Height() &&
      BackBuffer->DevicePixelRatio() == Graph->DevicePixelRatio())
    return;
  BackBuffer->SetDevicePixelRatio(Graph->DevicePixelRatio());
  BackBuffer->SetWidth(Graph->Width());
  BackBuffer->SetHeight(Graph->Height());
  ClearGraph();
}

// The paint box keeps what was drawn on it: a window shown or uncovered
// only copies that. The chart is drawn again when it no longer matches the
// window: a scale changed while playing, a new size or screen resolution.
void TForm1::FormPaint(TObject*) {
  if (IntervalTimer->Enabled()) return;
  if (!GraphCurrent ||
      (BackBuffer && (BackBuffer->DevicePixelRatio() != Graph->DevicePixelRatio() ||
                      BackBuffer->Width() != Graph->Width() || BackBuffer->Height() != Graph->Height())))
    DrawGraph();
}

void TForm1::FormDestroy(TObject*) {
  for (std::shared_ptr<TBitmap>& icon : Icons) icon.reset();
}
