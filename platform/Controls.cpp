#include "platform/Controls.h"

#include <QBackingStore>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QStyleOptionSlider>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Forms.h"
#include "platform/SysUtils.h"
#include "platform/Widgets_p.h"

using namespace platform_detail;

namespace platform_detail {

const QFontMetrics& LabelWidget::Metrics() {
  if (!FMetrics) FMetrics.emplace(font());
  return *FMetrics;
}

void LabelWidget::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) FMetrics.reset();
  QLabel::changeEvent(event);
}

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

QStyle::SubControl ScrollWidget::PartAt(const QPoint& point) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->hitTestComplexControl(QStyle::CC_ScrollBar, &option, point, this);
}

namespace {
// The platform's timing for a held button: first repeat, then each next one.
constexpr int RepeatDelayMs = 500;
constexpr int RepeatIntervalMs = 50;
}  // namespace

void ScrollWidget::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  const QStyle::SubControl part = PartAt(at);
  if (event->button() != Qt::LeftButton ||
      (part != QStyle::SC_ScrollBarAddPage && part != QStyle::SC_ScrollBarSubPage)) {
    QScrollBar::mousePressEvent(event);
    return;
  }
  event->accept();
  PagePart = part;
  Pointer = at;
  Repeating = false;
  Repeat.start(RepeatDelayMs, this);
  PageTowardsPointer();
}

void ScrollWidget::mouseMoveEvent(QMouseEvent* event) {
  if (PagePart == QStyle::SC_None) {
    QScrollBar::mouseMoveEvent(event);
    return;
  }
  event->accept();
  Pointer = event->position().toPoint();
}

void ScrollWidget::mouseReleaseEvent(QMouseEvent* event) {
  if (PagePart == QStyle::SC_None || event->button() != Qt::LeftButton) {
    QScrollBar::mouseReleaseEvent(event);
    return;
  }
  event->accept();
  StopPaging();
}

void ScrollWidget::timerEvent(QTimerEvent* event) {
  if (event->timerId() != Repeat.timerId()) {
    QScrollBar::timerEvent(event);
    return;
  }
  if (!Repeating) {
    Repeating = true;
    Repeat.start(RepeatIntervalMs, this);
  }
  PageTowardsPointer();
}

void ScrollWidget::hideEvent(QHideEvent* event) {
  StopPaging();
  QScrollBar::hideEvent(event);
}

void ScrollWidget::PageTowardsPointer() {
  // Once the thumb covers the pointer, the part under it is no longer the
  // trough that was pressed, and paging waits.
  if (PartAt(Pointer) != PagePart || !PageStep) return;
  PageStep(PagePart == QStyle::SC_ScrollBarAddPage ? 1 : -1);
}

void ScrollWidget::StopPaging() {
  Repeat.stop();
  PagePart = QStyle::SC_None;
  Repeating = false;
}

void ScrollWidget::paintEvent(QPaintEvent* event) {
  LastThumb = ThumbRect();
  QScrollBar::paintEvent(event);
  if (!hasFocus()) return;
  QStyleOptionSlider slider;
  initStyleOption(&slider);
  const QRect thumb = style()->subControlRect(QStyle::CC_ScrollBar, &slider, QStyle::SC_ScrollBarSlider, this);
  QStyleOptionFocusRect focus;
  focus.initFrom(this);
  focus.rect = thumb.adjusted(2, 2, -2, -2);
  focus.backgroundColor = palette().color(QPalette::Button);
  QPainter painter(this);
  style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
}

QRect ScrollWidget::ThumbRect() const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

void ScrollWidget::sliderChange(SliderChange change) {
  if (change != SliderValueChange || LastThumb.isNull()) {
    QScrollBar::sliderChange(change);
    return;
  }
  // The thumb last painted, wherever that was, and the thumb now; nothing
  // when the thumb stays where it was painted, as it mostly does while
  // playback moves through more frames than the bar has pixels.
  const QRect thumb = ThumbRect();
  if (thumb == LastThumb) return;
  update(LastThumb.adjusted(-1, -1, 1, 1));
  update(thumb.adjusted(-1, -1, 1, 1));
}

void ButtonWidget::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat()) {
    event->accept();
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

namespace {
constexpr int CopyBand = 64;
}  // namespace

void PaintWidget::paintEvent(QPaintEvent* event) {
  Screen.Fit(*this);
  const QImage& image = Screen.Pixels();
  if (image.isNull()) return;
  // Only the region asked for, rectangle by rectangle: a frame repaints what
  // it changed, not the whole chart, and each part is a plain copy of device
  // pixels (a clip region would make Qt blend it span by span).
  QPainter painter(this);
  for (const QRect& part : event->region()) {
    const int left = Screen.Device(part.left()), top = Screen.Device(part.top());
    const QRect source(QPoint(left, top), QPoint(Screen.Device(part.left() + part.width()) - 1,
                                                 Screen.Device(part.top() + part.height()) - 1));
    if (Screen.Ratio == 1)
      // In bands: Qt hands a taller copy to its thread pool, whose wake-ups
      // cost more than these few kilobytes.
      for (int y = source.top(); y <= source.bottom(); y += CopyBand)
        painter.drawImage(QPoint(source.left(), y), image,
                          QRect(source.left(), y, source.width(), std::min(CopyBand, source.bottom() + 1 - y)));
    else {
      // A device pixel more on each side: Qt's device clip of a logical
      // rectangle may round outwards at a fractional ratio.
      const int more = Screen.Ratio == std::floor(Screen.Ratio) ? 0 : 1;
      const QRect wider = source.adjusted(-more, -more, more, more) & image.rect();
      painter.drawImage(QRectF(wider.left() / Screen.Ratio, wider.top() / Screen.Ratio, wider.width() / Screen.Ratio,
                               wider.height() / Screen.Ratio),
                        image, QRectF(wider));
    }
  }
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

namespace {

// The one local folder a drag carries, or an empty string: files, several
// items and remote places are not taken.
QString DraggedFolder(const QMimeData* data) {
  if (data == nullptr || !data->hasUrls() || data->urls().size() != 1) return {};
  const QUrl url = data->urls().front();
  if (!url.isLocalFile()) return {};
  const QString path = url.toLocalFile();
  return QFileInfo(path).isDir() ? path : QString();
}

}  // namespace

void FormWidget::dragEnterEvent(QDragEnterEvent* event) {
  if (Form.OnFolderDropped && !DraggedFolder(event->mimeData()).isEmpty()) event->acceptProposedAction();
}

void FormWidget::dropEvent(QDropEvent* event) {
  const QString folder = DraggedFolder(event->mimeData());
  if (!Form.OnFolderDropped || folder.isEmpty()) return;
  event->acceptProposedAction();
  const std::string path = QFile::encodeName(folder).toStdString();
  Guarded([&] { Form.OnFolderDropped(path); });
}

}  // namespace platform_detail

TComponent::~TComponent() { DestroyComponents(); }

// Newest first, as they were created on top of one another.
void TComponent::DestroyComponents() {
  while (!Owned.empty()) Owned.pop_back();
}

// ---- TControl ----

TControl::TControl(TForm& parent, std::unique_ptr<ControlWidget> widget) : Handle(std::move(widget)), Parent(&parent) {
  FFont = parent.Font();
  Handle->W->setFont(ToQFont(FFont));
  Parent->Adopt(*this);
}

TControl::~TControl() {
  if (Parent) Parent->Forget(*this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  PlaceAt(left, top, width, height);
  BoundsChanged();
}

void TControl::PlaceAt(int left, int top, int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  Handle->W->setGeometry(left, top, width, height);
  RightGap = Parent->ClientWidth() - (left + width);
  BottomGap = Parent->ClientHeight() - (top + height);
}

int TControl::Left() const { return Handle->W->x(); }
int TControl::Top() const { return Handle->W->y(); }
int TControl::Width() const { return Handle->W->width(); }
int TControl::Height() const { return Handle->W->height(); }
TRect TControl::BoundsRect() const { return Rect(Left(), Top(), Left() + Width(), Top() + Height()); }

void TControl::SetAnchors(TAnchors anchors) {
  FAnchors = anchors;
  RightGap = Parent->ClientWidth() - (Left() + Width());
  BottomGap = Parent->ClientHeight() - (Top() + Height());
}

void TControl::ParentResized(int width, int height) {
  int left = Left(), top = Top(), w = Width(), h = Height();
  if (FAnchors & akRight) {
    if (FAnchors & akLeft)
      w = std::max(width - RightGap - left, 0);
    else
      left = width - RightGap - w;
  }
  if (FAnchors & akBottom) {
    if (FAnchors & akTop)
      h = std::max(height - BottomGap - top, 0);
    else
      top = height - BottomGap - h;
  }
  Handle->W->setGeometry(left, top, w, h);
}

void TControl::SetFont(const TFont& font) {
  FFont = font;
  Handle->W->setFont(ToQFont(font));
  QPalette palette = Handle->W->palette();
  palette.setColor(QPalette::WindowText, QColor(ToQRgb(font.Color)));
  palette.setColor(QPalette::ButtonText, QColor(ToQRgb(font.Color)));
  palette.setColor(QPalette::Text, QColor(ToQRgb(font.Color)));
  Handle->W->setPalette(palette);
  CaptionChanged();
}

void TControl::SetTabOrder(int order) {
  FTabOrder = order;
  Handle->W->setFocusPolicy(Qt::StrongFocus);
  Parent->ApplyTabOrder();
}

void TControl::SetCaption(const AnsiString& caption) {
  // The date label is set twice a tick, mostly to the same text: the widget
  // is not told again, so it neither re-measures nor repaints.
  if (caption == FCaption) return;
  FCaption = caption;
  CaptionChanged();
}

void TControl::SetFocus() { Handle->W->setFocus(Qt::OtherFocusReason); }

void TControl::SetAccessibleName(const AnsiString& name) { Handle->W->setAccessibleName(ToQString(name)); }

void TControl::SetAccessibleDescription(const AnsiString& description) {
  // The chart's description is set every tick; an unchanged one is neither
  // converted nor announced to assistive tools again.
  if (FDescriptionSet && description == FDescription) return;
  FDescription = description;
  FDescriptionSet = true;
  Handle->W->setAccessibleDescription(ToQString(description));
}

// ---- TButton ----

namespace {
std::unique_ptr<ControlWidget> Wrap(QWidget* widget) { return std::make_unique<ControlWidget>(widget); }
QWidget* ParentWidget(TForm& form) { return &Access::Widget(form); }
}  // namespace

TButton::TButton(TForm& parent) : TControl(parent, Wrap(new ButtonWidget(ParentWidget(parent)))) {
  auto* button = Widget().As<QPushButton>();
  button->setAutoDefault(false);
  QObject::connect(button, &QPushButton::clicked, [this] { Guarded([this] { Click(); }); });
}

void TButton::Click() {
  if (OnClick) OnClick(this);
}

void TButton::CaptionChanged() { Widget().As<QPushButton>()->setText(ToQString(Caption())); }

// ---- TLabel ----

TLabel::TLabel(TForm& parent) : TControl(parent, Wrap(new LabelWidget(ParentWidget(parent)))) {
  auto* label = Widget().As<QLabel>();
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setTextFormat(Qt::PlainText);
}

void TLabel::CaptionChanged() {
  auto* label = Widget().As<QLabel>();
  label->setText(ToQString(Caption()));
  FitCaption();
}

void TLabel::BoundsChanged() {
  DesignWidth = Width();
  DesignHeight = Height();
  FitCaption();
}

void TLabel::FitCaption() {
  auto* label = Widget().As<LabelWidget>();
  // The designed size is the smallest; a longer caption widens the label to
  // the right instead of being cut off.
  const QFontMetrics& metrics = label->Metrics();
  const int textWidth = metrics.horizontalAdvance(label->text());
  const int textHeight = metrics.height();
  const int width = std::max(DesignWidth, textWidth);
  const int height = std::max(DesignHeight, textHeight);
  if (width == label->width() && height == label->height()) return;
  const bool keepRight = (Anchors() & akRight) && !(Anchors() & akLeft);
  PlaceAt(keepRight ? Left() + label->width() - width : Left(), Top(), width, height);
  if (OnResize) OnResize(this);
}

// ---- TScrollBar ----

namespace {
constexpr const char* ScrollBarRangeMessage =
    "\x83X\x83N\x83\x8D\x81[\x83\x8B\x83o\x81[ \x83v\x83\x8D\x83p\x83"
    "e\x83"
    "B\x82\xAA\x94\xCD\x88\xCD\x82\xF0\x89z"
    "\x82\xA6\x82\xDC\x82\xB5\x82\xBD";  // スクロールバー プロパティが範囲を越えました
}

TScrollBar::TScrollBar(TForm& parent) : TControl(parent, Wrap(new ScrollWidget(ParentWidget(parent)))) {
  auto* bar = Widget().As<ScrollWidget>();
  bar->setFocusPolicy(Qt::StrongFocus);
  bar->setTracking(true);
  ShowSettings();
  // Every user action moves from the bar's own position by its own step
  // sizes. Qt's value is kept equal to Pos and its own steps are overridden
  // here, after Qt applied them inside triggerAction.
  QObject::connect(bar, &QAbstractSlider::actionTriggered, [this, bar](int action) {
    switch (action) {
      case QAbstractSlider::SliderSingleStepAdd:
      case QAbstractSlider::SliderSingleStepSub:
      case QAbstractSlider::SliderPageStepAdd:
      case QAbstractSlider::SliderPageStepSub: {
        const bool page = action == QAbstractSlider::SliderPageStepAdd || action == QAbstractSlider::SliderPageStepSub;
        const bool forward =
            action == QAbstractSlider::SliderSingleStepAdd || action == QAbstractSlider::SliderPageStepAdd;
        // Qt's value then follows and reaches SetPosition.
        const std::int64_t target =
            std::int64_t{FPosition} + (forward ? 1 : -1) * std::int64_t{page ? FLargeChange : FSmallChange};
        bar->setSliderPosition(static_cast<int>(std::clamp<std::int64_t>(target, FMin, FMax)));
        break;
      }
      default:
        break;
    }
  });
  bar->PageStep = [this](int direction) { Guarded([&] { Step(true, direction); }); };
  QObject::connect(bar, &QAbstractSlider::valueChanged, [this](int value) { Guarded([&] { SetPosition(value); }); });
}

void TScrollBar::Step(bool page, int direction) {
  const std::int64_t size = page ? FLargeChange : FSmallChange;
  SetPosition(std::int64_t{FPosition} + (direction > 0 ? size : -size));
}

void TScrollBar::ShowSettings() {
  auto* bar = Widget().As<ScrollWidget>();
  if (!bar) return;
  const QSignalBlocker blocker(bar);
  bar->setRange(FMin, FMax);
  bar->setValue(FPosition);
  bar->setSingleStep(FSmallChange);
  // The thumb keeps its smallest size; page steps are applied by hand.
  bar->setPageStep(FPageSize);
}

namespace {
int ClampToInt(std::int64_t value) {
  return static_cast<int>(
      std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}
}  // namespace

void TScrollBar::SetParams(std::int64_t position, std::int64_t min, std::int64_t max) {
  if (max < min) throw EInvalidOperation(ScrollBarRangeMessage);
  const int newMin = ClampToInt(min);
  const int newMax = ClampToInt(max);
  const int newPos = static_cast<int>(std::clamp<std::int64_t>(position, newMin, newMax));
  const bool moved = newPos != FPosition;
  FMin = newMin;
  FMax = newMax;
  FPosition = newPos;
  ShowSettings();
  if (moved && OnChange) OnChange(this);
}

void TScrollBar::SetMin(std::int64_t value) { SetParams(FPosition, value, FMax); }
void TScrollBar::SetMax(std::int64_t value) { SetParams(FPosition, FMin, value); }
void TScrollBar::SetPosition(std::int64_t value) { SetParams(value, FMin, FMax); }

void TScrollBar::SetSmallChange(std::int64_t value) {
  FSmallChange = static_cast<int>(std::clamp<std::int64_t>(value, 1, 32767));
  ShowSettings();
}

void TScrollBar::SetLargeChange(std::int64_t value) {
  FLargeChange = static_cast<int>(std::clamp<std::int64_t>(value, 1, 32767));
  ShowSettings();
}

void TScrollBar::SetPageSize(std::int64_t value) {
  // The range holds up to 2^32 positions, more than an int.
  const std::int64_t positions = std::int64_t{FMax} - FMin + 1;
  FPageSize = ClampToInt(std::clamp<std::int64_t>(value, 0, positions));
  ShowSettings();
}

// ---- TComboBox ----

TComboBox::TComboBox(TForm& parent) : TControl(parent, Wrap(new QComboBox(ParentWidget(parent)))) {
  auto* box = Widget().As<QComboBox>();
  box->setEditable(false);
  // activated comes from the user only; code that sets the index is silent.
  QObject::connect(box, &QComboBox::activated, [this](int) {
    Guarded([this] {
      if (OnChange) OnChange(this);
    });
  });
}

void TComboBox::SetItems(const std::vector<AnsiString>& items) {
  FItems = items;
  auto* box = Widget().As<QComboBox>();
  const QSignalBlocker blocker(box);
  box->clear();
  for (const AnsiString& item : items) box->addItem(ToQString(item));
  box->setCurrentIndex(-1);
}

int TComboBox::ItemIndex() const { return Widget().As<QComboBox>()->currentIndex(); }

void TComboBox::SetItemIndex(int index) {
  auto* box = Widget().As<QComboBox>();
  const QSignalBlocker blocker(box);
  box->setCurrentIndex(index >= 0 && index < box->count() ? index : -1);
}

void TComboBox::SetStyle(TComboBoxStyle style) {
  FStyle = style;
  Widget().As<QComboBox>()->setEditable(style != csDropDownList);
}

AnsiString TComboBox::Text() const {
  const int index = ItemIndex();
  return index >= 0 && index < static_cast<int>(FItems.size()) ? FItems[index] : AnsiString();
}

// ---- TPaintBox ----

TPaintBox::TPaintBox(TForm& parent) : TPaintBox(parent, std::make_unique<BoxScreen>()) {}

TPaintBox::TPaintBox(TForm& parent, std::unique_ptr<BoxScreen> screen)
    : TControl(parent, Wrap(new PaintWidget(ParentWidget(parent), *screen))),
      Screen(std::move(screen)),
      FCanvas(std::make_unique<TCanvas>(*Screen)) {
  Screen->Attach(*Widget().W);
}

TPaintBox::~TPaintBox() = default;

double TPaintBox::DevicePixelRatio() const { return Widget().W->devicePixelRatioF(); }

TCanvas* TPaintBox::Canvas() {
  // The surface follows the box's size even while the window is hidden.
  Screen->Fit(*Widget().W);
  return FCanvas.get();
}

// ---- TTimer ----

TTimer::TTimer() : Impl(std::make_unique<TimerImpl>()) {
  Impl->Timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&Impl->Timer, &QTimer::timeout, [this] { Guarded([this] { Tick(); }); });
  Restart();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
  FEnabled = enabled;
  Restart();
}

void TTimer::SetInterval(int milliseconds) {
  FInterval = std::max(milliseconds, 0);
  Restart();
}

void TTimer::Restart() {
  if (FEnabled && FInterval > 0)
    Impl->Timer.start(FInterval);
  else
    Impl->Timer.stop();
}

void TTimer::Tick() {
  if (FEnabled && OnTimer) OnTimer(this);
}
