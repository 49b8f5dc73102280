#pragma once
// The main window: its layout, its state and its event handlers.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "chart/BarList.h"
#include "chart/Chart.h"
#include "chart/Motion.h"
#include "chart/Playback.h"
#include "data/CandidateList.h"
#include "data/DataFolder.h"
#include "data/VoteData.h"
#include "platform/Forms.h"
#include "platform/FrameClock.h"
#include "platform/Menus.h"

class VoteFollower;
class TFileWatch;
struct FollowStep;

// The program's name in CP932: the window's caption and the boxes' title.
extern const AnsiString& ProgramTitle;

struct MainWindowData;

// Starts reading the vote record file and the candidate list on the start's
// second thread while the platform starts, for a main window made in the
// same folder and handed the result. The window takes them where it would
// read them itself, so that what it shows, says and throws comes in the
// same order. Call before Initialize (once the platform runs they are read
// at once).
std::shared_ptr<MainWindowData> ReadMainWindowDataAhead(TApplication& application);

// Whether the main window made next follows the vote record file as it
// grows (tolvemi --follow). Off, the window is as it always was.
void SetMainWindowFollows(bool follows);

// How the main window plays, as the command line asks; read when the window
// is made. By default it plays as designed: stepwise, a tick every 100 ms.
struct PlaybackSettings {
  bool Smooth = false;
  int Interval = chart::DefaultInterval;
};
extern PlaybackSettings MainWindowPlayback;

// The box for a vote record file that is damaged or past the record limit:
// the start failed, so the program ends with exit code 1 after it.
class EVoteFileRefused : public Exception {
  using Exception::Exception;
};

class TForm1 : public TForm {
 public:
  TScrollBar* TimeBar;
  TScrollBar* SpeedBar;
  TLabel* SpeedLabel;
  TButton* PlayButton;
  TButton* CloseButton;
  TTimer* IntervalTimer;
  TLabel* DateTimeLabel;
  TLabel* Label1;
  TLabel* Label2;
  TButton* ResetButton;
  TComboBox* OrderSelectBox;
  TPaintBox* Graph;
  TScrollBar* ScaleBar;
  TLabel* Label3;
  TLabel* ScaleLabel;
  TComboBox* SourceSelectBox;
  // Motion: a pop-up menu on the chart turns it on and off and sets the
  // interval; the frame clock draws the pictures between two frames.
  TPopupMenu* GraphMenu;
  TMenuItem* SmoothItem;
  std::vector<TMenuItem*> IntervalItems;
  std::vector<int> IntervalValues;  // of each item
  TFrameClock* MotionClock;
  // Only in a window that follows the file: the toggle and the mark.
  TButton* FollowButton = nullptr;
  TLabel* FollowMark = nullptr;

  void IntervalTimerTimer(TObject* Sender);
  void PlayButtonClick(TObject* Sender);
  void CloseButtonClick(TObject* Sender);
  void SpeedBarChange(TObject* Sender);
  void TimeBarChange(TObject* Sender);
  void ResetButtonClick(TObject* Sender);
  void FormResize(TObject* Sender);
  void FormDestroy(TObject* Sender);
  void FormPaint(TObject* Sender);
  void OrderSelectBoxChange(TObject* Sender);
  void ScaleBarChange(TObject* Sender);
  void SourceSelectBoxChange(TObject* Sender);
  void SmoothItemClick(TObject* Sender);
  void MotionClockFrame(TObject* Sender);

  bool Smooth() const { return FSmooth; }
  void SetSmooth(bool smooth);
  void SetPlaybackInterval(int milliseconds);
  // Whether pictures between two frames are being drawn.
  bool Moving() const { return FMoving; }
  void FollowButtonClick(TObject* Sender);
  // Takes in what the vote record file gained, when following; the watch
  // calls it, and tests may.
  void FollowVoteFile();
  // Runs after records taken in by following are on the window, with the
  // time stamp of the frame shown, for the benchmark that times them.
  std::function<void(std::int32_t shownTime)> OnFollowed;

  // Without data read ahead the window reads them itself.
  explicit TForm1(TComponent* Owner, std::shared_ptr<MainWindowData> readAhead = nullptr);
  ~TForm1() override;

  // False when the construction stopped because the vote record file could
  // not be opened; the entry point then says so and fails.
  bool VoteFileOpened() const { return VoteFileFound; }

 private:
  StringArray Names;
  UIntArray Colors;
  ImageArray Icons;
  MinDatas Frames;
  std::int32_t CurrentTime = 0;
  std::int32_t StepMinutes = 0;
  std::uint32_t CurrentIndex = 0;
  BarDatas Bars;
  std::unique_ptr<TBitmap> BackBuffer;
  // Draws each frame where it differs from the one before.
  chart::ChartPainter Painter;
  MaxValueArray MaxValues = {0, 0, 0};
  bool VoteFileFound = false;
  // Whether the chart in the paint box shows the bars and the scale as they
  // are now.
  bool GraphCurrent = false;
  std::shared_ptr<MainWindowData> ReadAhead;
  bool FSmooth = false;
  bool FMoving = false;
  // What the chart shows while smooth: the picture last drawn (valid only
  // when ShownValid), where the motion started and the frame it goes to.
  chart::Picture Shown;
  bool ShownValid = false;
  chart::Picture From;
  chart::Picture Target;
  double MotionStart = 0;
  int MotionScale = 0;
  // How the start's read ended, for the follower that goes on from there.
  VoteFileReport StartReport;
  std::unique_ptr<VoteFollower> Follower;
  std::unique_ptr<TFileWatch> Watch;
  bool Following = false;
  bool FollowDamaged = false;
  // When the file was last seen growing, in milliseconds of the steady clock.
  std::int64_t LastGrowth = -1;

  void CreateControls();
  void DescribeControls();
  void DescribeChart(std::int32_t time);
  void ArrangeRows();
  bool LoadVoteFile();
  void LoadCandidateList();
  void ShowDateTime(std::int32_t minutes);
  void BuildBars(std::uint32_t index);
  void DrawGraph();
  void ClearGraph();
  void CreateGraphMenu(int interval);
  void StartMotion();
  void FinishMotion();
  void StopMotion();
  void CheckIntervalItems();
  void StartFollowing();
  void TakeFollowedRecords(const FollowStep& step, std::size_t oldCount, bool atLast, std::int32_t shownTime,
                           bool userScale);
  void ShowFollowMark();
};

extern TForm1* Form1;
