#pragma once
// The window and its standard controls. Each control keeps its own settings;
// the Qt widget behind it only shows them. Handlers set from code run inside
// the setter that caused them; handlers the user causes run inside a catch
// that hands any exception to Application->ShowException.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Graphics.h"
#include "platform/Types.h"

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Owns the components created through it and destroys them, newest first,
// when it is destroyed itself.
class TComponent : public TObject {
 public:
  TComponent() = default;
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  template <class T, class... Args>
  T* Create(Args&&... args) {
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Owned.push_back(std::move(component));
    return raw;
  }

 protected:
  void DestroyComponents();

 private:
  std::vector<std::unique_ptr<TComponent>> Owned;
};

enum TAnchorKind : unsigned { akLeft = 1, akTop = 2, akRight = 4, akBottom = 8 };
using TAnchors = unsigned;

class TForm;

namespace platform_detail {
struct ControlWidget;
// The layer's way to what its classes keep from the code above it: the
// widgets behind them, and what only the test driver calls.
struct Access;
class BoxScreen;
}  // namespace platform_detail

class TControl : public TComponent {
 public:
  ~TControl() override;

  void SetBounds(int left, int top, int width, int height);
  int Left() const;
  int Top() const;
  int Width() const;
  int Height() const;
  TRect ClientRect() const { return Rect(0, 0, Width(), Height()); }
  TRect BoundsRect() const;

  // Kept distances to the parent's edges follow a resize of the parent.
  void SetAnchors(TAnchors anchors);
  TAnchors Anchors() const { return FAnchors; }

  void SetFont(const TFont& font);
  const TFont& Font() const { return FFont; }
  void SetTabOrder(int order);
  int TabOrder() const { return FTabOrder; }
  // Gives the control the keyboard focus.
  void SetFocus();

  void SetCaption(const AnsiString& caption);
  const AnsiString& Caption() const { return FCaption; }

  // What assistive tools read: a short name and a longer description.
  void SetAccessibleName(const AnsiString& name);
  void SetAccessibleDescription(const AnsiString& description);

 protected:
  explicit TControl(TForm& parent, std::unique_ptr<platform_detail::ControlWidget> widget);
  virtual void CaptionChanged() {}
  virtual void BoundsChanged() {}
  // Moves the control and takes its new distances to the parent's edges.
  void PlaceAt(int left, int top, int width, int height);
  // The layer's own view of the control.
  platform_detail::ControlWidget& Widget() const { return *Handle; }

 private:
  friend class TForm;
  friend struct platform_detail::Access;
  void ParentResized(int width, int height);

  std::unique_ptr<platform_detail::ControlWidget> Handle;
  // Null once the parent form is gone: a control may outlive its form when
  // another component owns it.
  TForm* Parent;
  TAnchors FAnchors = akLeft | akTop;
  int RightGap = 0;
  int BottomGap = 0;
  TFont FFont;
  int FTabOrder = 0;
  AnsiString FCaption;
  AnsiString FDescription;
  bool FDescriptionSet = false;
};

class TButton : public TControl {
 public:
  explicit TButton(TForm& parent);
  TNotifyEvent OnClick;
  // What a press of the button runs.
  void Click();

 protected:
  void CaptionChanged() override;
};

// Grows to fit its caption, never below its designed size: to the right,
// or to the left when it is kept at the right edge (anchored right, not
// left), so that its text stays inside the window.
class TLabel : public TControl {
 public:
  explicit TLabel(TForm& parent);
  // Runs when fitting the caption changed the label's size.
  TNotifyEvent OnResize;

 protected:
  void CaptionChanged() override;
  void BoundsChanged() override;

 private:
  void FitCaption();
  int DesignWidth = 0;
  int DesignHeight = 0;
};

// A horizontal scroll bar. A setting that moves the position (a Min or Max
// that clamps it included) runs OnChange inside the setter; one that leaves
// it where it is runs nothing. A maximum below the minimum is refused before
// anything changes. Setters and steps compute in 64 bits and clamp, so no
// value at the ends of the int range wraps: a position into [Min, Max], a
// Min or Max into the int range.
class TScrollBar : public TControl {
 public:
  explicit TScrollBar(TForm& parent);

  int Min() const { return FMin; }
  int Max() const { return FMax; }
  int Position() const { return FPosition; }
  int SmallChange() const { return FSmallChange; }
  int LargeChange() const { return FLargeChange; }
  int PageSize() const { return FPageSize; }

  void SetMin(std::int64_t value);
  void SetMax(std::int64_t value);
  void SetPosition(std::int64_t value);
  void SetParams(std::int64_t position, std::int64_t min, std::int64_t max);
  // Step sizes are clamped to 1..32767.
  void SetSmallChange(std::int64_t value);
  void SetLargeChange(std::int64_t value);
  void SetPageSize(std::int64_t value);

  TNotifyEvent OnChange;

 private:
  // One arrow (small) or page (large) step, forward for direction > 0.
  void Step(bool page, int direction);
  void ShowSettings();
  int FMin = 0;
  int FMax = 100;
  int FPosition = 0;
  int FSmallChange = 1;
  int FLargeChange = 1;
  int FPageSize = 0;
};

enum TComboBoxStyle { csDropDown, csDropDownList };

// A drop-down list: OnChange runs when the user selects an item, never when
// code sets one.
class TComboBox : public TControl {
 public:
  explicit TComboBox(TForm& parent);

  void SetItems(const std::vector<AnsiString>& items);
  const std::vector<AnsiString>& Items() const { return FItems; }
  int ItemIndex() const;
  void SetItemIndex(int index);
  void SetStyle(TComboBoxStyle style);
  TComboBoxStyle Style() const { return FStyle; }
  void SetItemHeight(int height) { FItemHeight = height; }
  int ItemHeight() const { return FItemHeight; }
  AnsiString Text() const;

  TNotifyEvent OnChange;

 private:
  std::vector<AnsiString> FItems;
  TComboBoxStyle FStyle = csDropDown;
  int FItemHeight = 0;
};

// A paint box: its canvas is the surface shown on screen, which keeps what
// was last drawn into it.
class TPaintBox : public TControl {
 public:
  explicit TPaintBox(TForm& parent);
  ~TPaintBox() override;
  TCanvas* Canvas();
  // Device pixels per logical pixel of the screen the box shows on; a back
  // buffer drawn at this ratio reaches the screen pixel for pixel.
  double DevicePixelRatio() const;

 private:
  TPaintBox(TForm& parent, std::unique_ptr<platform_detail::BoxScreen> screen);
  std::unique_ptr<platform_detail::BoxScreen> Screen;
  std::unique_ptr<TCanvas> FCanvas;
};

namespace platform_detail {
struct TimerImpl;
}

// Message-based: ticks arrive on the GUI thread between other events and
// never pile up.
class TTimer : public TComponent {
 public:
  TTimer();
  ~TTimer() override;
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool enabled);
  int Interval() const { return FInterval; }
  void SetInterval(int milliseconds);
  TNotifyEvent OnTimer;

 private:
  friend struct platform_detail::Access;
  // One tick as the timer delivers it: OnTimer runs when the timer is on.
  void Tick();
  void Restart();
  std::unique_ptr<platform_detail::TimerImpl> Impl;
  bool FEnabled = true;
  int FInterval = 1000;
};
