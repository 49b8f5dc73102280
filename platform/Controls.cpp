#include "Controls.h"

#include <QCloseEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <algorithm>

#include "Forms.h"
#include "SysUtils.h"
#include "Widgets_p.h"

using namespace platform_detail;

namespace platform_detail {

void ScrollWidget::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Up:
      triggerAction(SliderSingleStepSub);
      break;
    case Qt::Key_Right:
    case Qt::Key_Down:
      triggerAction(SliderSingleStepAdd);
      break;
    case Qt::Key_PageUp:
      triggerAction(SliderPageStepSub);
      break;
    case Qt::Key_PageDown:
      triggerAction(SliderPageStepAdd);
      break;
    case Qt::Key_Home:
      triggerAction(SliderToMinimum);
      break;
    case Qt::Key_End:
      triggerAction(SliderToMaximum);
      break;
    default:
      QScrollBar::keyPressEvent(event);
      return;
  }
  event->accept();
}

void FitSurface(Surface& screen, const QWidget& widget) {
  if (screen.Image.width() == widget.width() && screen.Image.height() == widget.height()) return;
  QImage resized = NewImage(widget.width(), widget.height());
  if (!resized.isNull()) {
    resized.fill(widget.palette().color(QPalette::Window));
    if (!screen.Image.isNull()) {
      QPainter painter(&resized);
      painter.drawImage(0, 0, screen.Image);
    }
  }
  screen.Image = std::move(resized);
}

void PaintWidget::paintEvent(QPaintEvent* event) {
  FitSurface(Screen, *this);
  QPainter painter(this);
  if (!Screen.Image.isNull()) painter.drawImage(event->rect().topLeft(), Screen.Image, event->rect());
}

void FormWidget::paintEvent(QPaintEvent*) {
  if (Form.Destroying) return;
  Guarded([&] {
    if (Form.OnPaint) Form.OnPaint(&Form);
  });
}

void FormWidget::resizeEvent(QResizeEvent*) {
  if (Form.Destroying) return;
  Form.Resized();
}

void FormWidget::closeEvent(QCloseEvent* event) {
  // Closing the main window ends the application.
  event->accept();
  if (Application) Application->Terminate();
}

}  // namespace platform_detail

TComponent::~TComponent() { DestroyComponents(); }

// Newest first, as they were created on top of one another.
void TComponent::DestroyComponents() {
  while (!Owned.empty()) Owned.pop_back();
}

// ---- TControl ----

TControl::TControl(TForm& parent, std::unique_ptr<ControlWidget> widget) : Handle(std::move(widget)), Parent(parent) {
  FontStore = parent.Font();
  Handle->W->setFont(ToQFont(FontStore));
  Parent.Adopt(*this);
}

TControl::~TControl() = default;

void TControl::SetBounds(int left, int top, int width, int height) {
  PlaceAt(left, top, width, height);
  BoundsChanged();
}

void TControl::PlaceAt(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  Handle->W->setGeometry(left, top, width, height);
  RightGap = Parent.ClientWidth() - (left + width);
  BottomGap = Parent.ClientHeight() - (top + height);
}

int TControl::Left() const { return Handle->W->x(); }
int TControl::Top() const { return Handle->W->y(); }
int TControl::Width() const { return Handle->W->width(); }
int TControl::Height() const { return Handle->W->height(); }
TRect TControl::BoundsRect() const { return Rect(Left(), Top(), Left() + Width(), Top() + Height()); }

void TControl::SetAnchors(TAnchors anchors) {
  AnchorSet = anchors;
  RightGap = Parent.ClientWidth() - (Left() + Width());
  BottomGap = Parent.ClientHeight() - (Top() + Height());
}

void TControl::ParentResized(int width, int height) {
  int left = Left(), top = Top(), w = Width(), h = Height();
  if (AnchorSet & akRight) {
    if (AnchorSet & akLeft)
      w = std::max(width - RightGap - left, 0);
    else
      left = width - RightGap - w;
  }
  if (AnchorSet & akBottom) {
    if (AnchorSet & akTop)
      h = std::max(height - BottomGap - top, 0);
    else
      top = height - BottomGap - h;
  }
  Handle->W->setGeometry(left, top, w, h);
}

void TControl::SetFont(const TFont& font) {
  FontStore = font;
  Handle->W->setFont(ToQFont(font));
  QPalette palette = Handle->W->palette();
  palette.setColor(QPalette::WindowText, QColor(ToQRgb(font.Color)));
  palette.setColor(QPalette::ButtonText, QColor(ToQRgb(font.Color)));
  palette.setColor(QPalette::Text, QColor(ToQRgb(font.Color)));
  Handle->W->setPalette(palette);
  CaptionChanged();
}

void TControl::SetTabOrder(int order) {
  Order = order;
  Handle->W->setFocusPolicy(Qt::StrongFocus);
  Parent.ApplyTabOrder();
}

void TControl::SetCaption(const AnsiString& caption) {
  CaptionText = caption;
  CaptionChanged();
}

// ---- TButton ----

namespace {
std::unique_ptr<ControlWidget> Wrap(QWidget* widget) { return std::make_unique<ControlWidget>(widget); }
QWidget* ParentWidget(TForm& form) { return &form.Widget(); }
}  // namespace

TButton::TButton(TForm& parent) : TControl(parent, Wrap(new QPushButton(ParentWidget(parent)))) {
  auto* button = static_cast<QPushButton*>(Widget().W);
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, [this] { Guarded([this] { Click(); }); });
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

void TButton::CaptionChanged() { static_cast<QPushButton*>(Widget().W)->setText(ToQString(Caption())); }

// ---- TLabel ----

TLabel::TLabel(TForm& parent) : TControl(parent, Wrap(new QLabel(ParentWidget(parent)))) {
  auto* label = static_cast<QLabel*>(Widget().W);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
}

void TLabel::CaptionChanged() {
  auto* label = static_cast<QLabel*>(Widget().W);
  label->setText(ToQString(Caption()));
  FitCaption();
}

void TLabel::BoundsChanged() {
  DesignWidth = Width();
  DesignHeight = Height();
  FitCaption();
}

void TLabel::FitCaption() {
  auto* label = static_cast<QLabel*>(Widget().W);
  // The designed size is the smallest; a longer caption widens the label to
  // the right instead of being cut off.
  const QFontMetrics metrics(label->font());
  const int textWidth = metrics.horizontalAdvance(label->text());
  const int textHeight = metrics.height();
  const int width = std::max(DesignWidth, textWidth);
  const int height = std::max(DesignHeight, textHeight);
  if (width != label->width() || height != label->height()) PlaceAt(Left(), Top(), width, height);
}

// ---- TScrollBar ----

namespace {
constexpr const char* ScrollBarRangeMessage =
    "\x83X\x83N\x83\x8D\x81[\x83\x8B\x83o\x81[ \x83v\x83\x8D\x83p\x83" "e\x83" "B\x82\xAA\x94\xCD\x88\xCD\x82\xF0\x89z"
    "\x82\xA6\x82\xDC\x82\xB5\x82\xBD";  // スクロールバー プロパティが範囲を越えました
}

TScrollBar::TScrollBar(TForm& parent) : TControl(parent, Wrap(new ScrollWidget(ParentWidget(parent)))) {
  auto* bar = static_cast<ScrollWidget*>(Widget().W);
  bar->setFocusPolicy(Qt::StrongFocus);
  bar->setTracking(true);
  ShowSettings();
  // Every user action moves from the bar's own position by its own step
  // sizes; Qt's value then follows and reaches SetPosition.
  QObject::connect(bar, &QAbstractSlider::actionTriggered, [this, bar](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd:
        bar->setSliderPosition(std::clamp(Pos + Small, MinValue, MaxValue));
        break;
      case QAbstractSlider::SliderSingleStepSub:
        bar->setSliderPosition(std::clamp(Pos - Small, MinValue, MaxValue));
        break;
      case QAbstractSlider::SliderPageStepAdd:
        bar->setSliderPosition(std::clamp(Pos + Large, MinValue, MaxValue));
        break;
      case QAbstractSlider::SliderPageStepSub:
        bar->setSliderPosition(std::clamp(Pos - Large, MinValue, MaxValue));
        break;
      default:
        break;
    }
  });
  QObject::connect(bar, &QAbstractSlider::valueChanged, [this](int value) { Guarded([&] { SetPosition(value); }); });
}

void TScrollBar::ShowSettings() {
  auto* bar = static_cast<ScrollWidget*>(Widget().W);
  const QSignalBlocker blocker(bar);
  bar->setRange(MinValue, MaxValue);
  bar->setValue(Pos);
  bar->setSingleStep(Small);
  // The thumb keeps its smallest size; page steps are applied by hand.
  bar->setPageStep(Page);
}

void TScrollBar::SetParams(int position, int min, int max) {
  if (max < min) throw EInvalidOperation(ScrollBarRangeMessage);
  position = std::clamp(position, min, max);
  const bool moved = position != Pos;
  MinValue = min;
  MaxValue = max;
  Pos = position;
  ShowSettings();
  if (moved && OnChange) OnChange(this);
}

void TScrollBar::SetMin(int value) { SetParams(Pos, value, MaxValue); }
void TScrollBar::SetMax(int value) { SetParams(Pos, MinValue, value); }
void TScrollBar::SetPosition(int value) { SetParams(value, MinValue, MaxValue); }

void TScrollBar::SetSmallChange(int value) {
  Small = std::clamp(value, 1, 32767);
  ShowSettings();
}

void TScrollBar::SetLargeChange(int value) {
  Large = std::clamp(value, 1, 32767);
  ShowSettings();
}

void TScrollBar::SetPageSize(int value) {
  Page = std::clamp(value, 0, std::max(MaxValue - MinValue + 1, 0));
  ShowSettings();
}

// ---- TComboBox ----

TComboBox::TComboBox(TForm& parent) : TControl(parent, Wrap(new QComboBox(ParentWidget(parent)))) {
  auto* box = static_cast<QComboBox*>(Widget().W);
  box->setEditable(false);
  // activated comes from the user only; code that sets the index is silent.
  QObject::connect(box, &QComboBox::activated, [this](int) { Guarded([this] {
                     if (OnChange) OnChange(this);
                   }); });
}

void TComboBox::SetItems(const std::vector<AnsiString>& items) {
  ItemList = items;
  auto* box = static_cast<QComboBox*>(Widget().W);
  const QSignalBlocker blocker(box);
  box->clear();
  for (const AnsiString& item : items) box->addItem(ToQString(item));
  box->setCurrentIndex(-1);
}

int TComboBox::ItemIndex() const { return static_cast<QComboBox*>(Widget().W)->currentIndex(); }

void TComboBox::SetItemIndex(int index) {
  auto* box = static_cast<QComboBox*>(Widget().W);
  const QSignalBlocker blocker(box);
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  ListStyle = style;
  static_cast<QComboBox*>(Widget().W)->setEditable(style != csDropDownList);
}

AnsiString TComboBox::Text() const {
  const int index = ItemIndex();
  return index >= 0 && index < static_cast<int>(ItemList.size()) ? ItemList[index] : AnsiString();
}

// ---- TPaintBox ----

TPaintBox::TPaintBox(TForm& parent) : TPaintBox(parent, std::make_unique<Surface>()) {}

TPaintBox::TPaintBox(TForm& parent, std::unique_ptr<Surface> screen)
    : TControl(parent, Wrap(new PaintWidget(ParentWidget(parent), *screen))),
      Screen(std::move(screen)),
      CanvasStore(std::make_unique<TCanvas>(*Screen)) {
  QWidget* widget = Widget().W;
  Screen->Changed = [widget] { widget->update(); };
}

TPaintBox::~TPaintBox() = default;

TCanvas* TPaintBox::Canvas() {
  // The surface follows the box's size even while the window is hidden.
  FitSurface(*Screen, *Widget().W);
  return CanvasStore.get();
}

// ---- TTimer ----

TTimer::TTimer() : Impl(std::make_unique<TimerImpl>()) {
  Impl->Timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Impl->Timer, &QTimer::timeout, [this] { Guarded([this] { Tick(); }); });
  Restart();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
  On = enabled;
  Restart();
}

void TTimer::SetInterval(int milliseconds) {
  Milliseconds = std::max(milliseconds, 0);
  Restart();
}

void TTimer::Restart() {
  if (On && Milliseconds > 0)
    Impl->Timer.start(Milliseconds);
  else
    Impl->Timer.stop();
}

void TTimer::Tick() {
  if (On && OnTimer) OnTimer(this);
}

// ---- TForm ----

TForm::TForm(TComponent*) : Handle(std::make_unique<FormWidget>(*this)) {
  Handle->setAutoFillBackground(true);
  SetColor(Fill);
  SetFont(FontStore);
}

TForm::~TForm() {
  Destroying = true;
  // The controls go first: their widgets are children of the window's.
  DestroyComponents();
}

void TForm::SetBounds(int left, int top, int width, int height) {
  Handle->move(left, top);
  Handle->resize(width, height);
}

void TForm::SetClientSize(int width, int height) { Handle->resize(width, height); }
int TForm::Left() const { return Handle->x(); }
int TForm::Top() const { return Handle->y(); }
int TForm::ClientWidth() const { return Handle->width(); }
int TForm::ClientHeight() const { return Handle->height(); }

void TForm::SetCaption(const AnsiString& caption) {
  CaptionText = caption;
  Handle->setWindowTitle(ToQString(caption));
}

void TForm::SetColor(TColor color) {
  Fill = color;
  QPalette palette = Handle->palette();
  palette.setColor(QPalette::Window, QColor(ToQRgb(color)));
  Handle->setPalette(palette);
}

void TForm::SetFont(const TFont& font) {
  FontStore = font;
  Handle->setFont(ToQFont(font));
}

void TForm::Show() { Handle->show(); }
bool TForm::Visible() const { return Handle->isVisible(); }

void TForm::BeforeDestruction() {
  if (Destroying) return;
  Destroying = true;
  if (OnDestroy) OnDestroy(this);
}

void TForm::Adopt(TControl& control) { Controls.push_back(&control); }

void TForm::ApplyTabOrder() {
  std::vector<TControl*> ordered;
  for (TControl* control : Controls)
    if (control->Widget().W->focusPolicy() & Qt::TabFocus) ordered.push_back(control);
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder() < b->TabOrder(); });
  for (std::size_t i = 1; i < ordered.size(); ++i)
    QWidget::setTabOrder(ordered[i - 1]->Widget().W, ordered[i]->Widget().W);
}

void TForm::Resized() {
  for (TControl* control : Controls) control->ParentResized(ClientWidth(), ClientHeight());
  Guarded([this] {
    if (OnResize) OnResize(this);
  });
}
