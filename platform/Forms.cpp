#include "platform/Forms.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>
#include <QTranslator>
#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/Desktop_p.h"
#include "platform/Surface_p.h"
#include "platform/Widgets_p.h"

// ---- TForm ----

using platform_detail::FormWidget;
using platform_detail::Guarded;
using platform_detail::ToQFont;
using platform_detail::ToQRgb;
using platform_detail::ToQString;

TForm::TForm(TComponent*) : Handle(std::make_unique<FormWidget>(*this)) {
  Handle->setAutoFillBackground(true);
  SetColor(FColor);
  SetFont(FFont);
}

TForm::~TForm() {
  Destroying = true;
  // The window's widget takes the controls' widgets with it; controls that
  // live on (owned by this form's base or another component) no longer
  // reach back to the form.
  for (TControl* control : Controls) control->Parent = nullptr;
  Controls.clear();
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
  FCaption = caption;
  Handle->setWindowTitle(ToQString(caption));
}

void TForm::SetColor(TColor color) {
  FColor = color;
  QPalette palette = Handle->palette();
  palette.setColor(QPalette::Window, QColor(ToQRgb(color)));
  Handle->setPalette(palette);
}

void TForm::SetFont(const TFont& font) {
  FFont = font;
  Handle->setFont(ToQFont(font));
}

void TForm::Show() { Handle->show(); }
void TForm::SetMinClientSize(int width, int height) { Handle->setMinimumSize(std::max(width, 0), std::max(height, 0)); }
int TForm::MinClientWidth() const { return Handle->minimumWidth(); }
int TForm::MinClientHeight() const { return Handle->minimumHeight(); }
bool TForm::Visible() const { return Handle->isVisible(); }

void TForm::BeforeDestruction() {
  if (Destroying) return;
  Destroying = true;
  if (OnDestroy) OnDestroy(this);
}

void TForm::Adopt(TControl& control) { Controls.push_back(&control); }

void TForm::Forget(TControl& control) {
  Controls.erase(std::remove(Controls.begin(), Controls.end(), &control), Controls.end());
}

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

TApplication* Application = nullptr;

namespace platform_detail {

// Fontconfig's set-up (some fifty configuration files parsed, its caches
// mapped), Qt's list of fonts and the fallback faces Qt asks fontconfig for
// are shared by all threads and cost several milliseconds before the first
// text can be measured. A second thread builds them while this one starts
// the platform; the caller's job runs there in between. What the thread
// does for itself beyond that (its own font engines) is lost with it: Qt
// keeps engines per thread.
class StartAhead {
 public:
  explicit StartAhead(std::function<void()> job) : Job(std::move(job)), Thread([this] { Run(); }) {}
  ~StartAhead() {
    Release(false);
    Thread.join();
  }
  StartAhead(const StartAhead&) = delete;
  StartAhead& operator=(const StartAhead&) = delete;

  // Qt's font database exists once the platform is up; up false: it will not
  // be, so the thread leaves Qt alone.
  void Release(bool up) {
    std::lock_guard<std::mutex> lock(Mutex);
    if (State != Pending) return;
    State = up ? PlatformUp : NoPlatform;
    Changed.notify_all();
  }

  // A second fontconfig set-up on this thread would repeat the work in full
  // rather than wait for it.
  void WaitForFontconfig() {
    std::unique_lock<std::mutex> lock(Mutex);
    Changed.wait(lock, [this] { return FontconfigReady; });
  }

 private:
  enum { Pending, PlatformUp, NoPlatform } State = Pending;
  bool FontconfigReady = false;
  std::function<void()> Job;
  std::mutex Mutex;
  std::condition_variable Changed;
  std::thread Thread;

  void Run() {
    PrepareFontConfiguration();
    {
      std::lock_guard<std::mutex> lock(Mutex);
      FontconfigReady = true;
      Changed.notify_all();
    }
    if (Job) Job();
    {
      std::unique_lock<std::mutex> lock(Mutex);
      Changed.wait(lock, [this] { return State != Pending; });
      if (State != PlatformUp || !FontsWarmOnAnotherThread()) return;
    }
    try {
      // The program's face with the kinds of characters its texts hold
      // (Latin, kana, kanji, Japanese punctuation): Qt's font list, and the
      // fallbacks it asks for each script of them.
      const QFontMetrics metrics(ToQFont(TFont()));
      (void)metrics.horizontalAdvance(QString::fromUtf8("0Aa (\xe3\x81\x82\xe3\x82\xa2\xe6\x97\xa5\xe3\x80\x81)"));
    } catch (...) {
      // Only time is lost: the first text measured builds what is missing.
    }
  }
};

struct AppImpl {
  // Qt sees a fixed command line of its own, never the user's.
  int Argc = 1;
  char Name[8] = "tolvemi";
  char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QApplication> Qt;
  std::unique_ptr<QTranslator> QtWords;
  bool WantAhead = false;
  std::function<void()> AheadJob;
  std::unique_ptr<QObject> IconAfterPaint;
  // Ends before Qt does.
  std::unique_ptr<StartAhead> Ahead;
};

}  // namespace platform_detail

namespace {

// Qt's messages while the platform starts are held back: when it cannot start
// (a display that does not answer), Qt's fatal message would end in an abort;
// the program says so in one line of its own and ends with 1 instead, as
// without a display. When it starts, the held messages go out as usual.
struct HeldMessage {
  QtMsgType Type;
  std::string Category;
  QString Text;
};
std::vector<HeldMessage> HeldMessages;
QtMessageHandler PassedHandler = nullptr;

// Qt's remarks on the session it runs in (no XDG_RUNTIME_DIR outside a
// desktop session, its permissions) say nothing about the program and would
// only be noise on every start from a terminal, a script or a test.
bool AboutTheEnvironment(const QString& text) { return text.startsWith(QLatin1String("QStandardPaths: ")); }

void Pass(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg && AboutTheEnvironment(text)) return;
  if (PassedHandler != nullptr)
    PassedHandler(type, context, text);
  else
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

void HoldStartMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    const char* x11 = std::getenv("DISPLAY");
    if (platform != nullptr && *platform != '\0')
      std::fprintf(stderr, "tolvemi: the window system \"%s\" (QT_QPA_PLATFORM) cannot be started.\n", platform);
    else
      std::fprintf(stderr, "tolvemi: cannot open the display %s: no display server answers there.\n",
                   x11 != nullptr && *x11 != '\0' ? x11 : wayland);
    std::fflush(stderr);
    std::_Exit(1);
  }
  HeldMessages.push_back({type, context.category != nullptr ? context.category : "default", text});
}

void ReleaseStartMessages() {
  qInstallMessageHandler(Pass);
  for (const HeldMessage& message : HeldMessages) {
    const QMessageLogContext context(nullptr, 0, nullptr, message.Category.c_str());
    Pass(message.Type, context, message.Text);
  }
  HeldMessages.clear();
}

// The faces the program names, mapped to free fonts with the same metrics.
void SubstituteFonts() {
  // The Japanese faces Windows has come right after the IPA ones, for a
  // program whose font file beside it is missing.
  const QStringList gothic = {"IPAPGothic",   "IPAGothic",  "Meiryo",           "Yu Gothic",
                              "MS UI Gothic", "VL PGothic", "Noto Sans CJK JP", "DejaVu Sans"};
  QFont::insertSubstitutions(QString::fromUtf8("ＭＳ Ｐゴシック"), gothic);
  QFont::insertSubstitutions(QStringLiteral("MS PGothic"), gothic);
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {"DejaVu Sans", "Liberation Sans"});
}

// A font file shipped beside the program (fonts/ in its folder) gives the
// chart the same text on every system, whatever faces the system has.
void AddShippedFonts() {
  const QDir fonts(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
  for (const QFileInfo& file : fonts.entryInfoList({QStringLiteral("*.ttf"), QStringLiteral("*.otf")}, QDir::Files))
    QFontDatabase::addApplicationFont(file.absoluteFilePath());
}

// The drawing the desktop shows, at every size it is drawn in.
QIcon ProgramIcon() {
  QIcon icon;
  const QDir sizes(QStringLiteral(":/tolvemi"));
  for (const QString& name : sizes.entryList({QStringLiteral("*.png")})) icon.addFile(sizes.filePath(name));
  return icon;
}

// The window icon's six sizes take some 4 ms to read and decode, on the way
// to the first window's pixels; the window manager takes the icon as well a
// moment later. It is given once the first window has painted, and the
// windows that come after have it from the start.
class IconAfterFirstPaint : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow()) {
      QCoreApplication::instance()->removeEventFilter(this);
      // After this paint has reached the screen.
      QTimer::singleShot(0, QCoreApplication::instance(), [] { QApplication::setWindowIcon(ProgramIcon()); });
    }
    return false;
  }
};

// The standard error box. Ctrl+C copies its caption and text as the
// platform's own message boxes do, so that the text can be pasted anywhere.
class ErrorBox : public QMessageBox {
 public:
  ErrorBox(const QString& caption, const QString& text) : QMessageBox(QMessageBox::Critical, caption, text, Ok) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    if (event->matches(QKeySequence::Copy)) {
      const QString rule = QStringLiteral("---------------------------\n");
      QGuiApplication::clipboard()->setText(rule + windowTitle() + "\n" + rule + text() + "\n" + rule + "OK\n" + rule);
      return;
    }
    QMessageBox::keyPressEvent(event);
  }
};

}  // namespace

TApplication::TApplication() : Impl(std::make_unique<platform_detail::AppImpl>()) { Application = this; }

TApplication::~TApplication() {
  DestroyForms();
  DestroyComponents();
  Impl->Ahead.reset();
  Impl->QtWords.reset();
  Impl->IconAfterPaint.reset();
  Impl->Qt.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (Impl->Qt) return;
  if (!platform_detail::DisplayAvailable()) {
    std::fprintf(stderr,
                 "tolvemi: no display to open the window on (DISPLAY is not set).\n"
                 "Start it from a desktop session, or under a virtual display: xvfb-run -a tolvemi\n");
    std::exit(1);
  }
  platform_detail::PrepareSession();
  // Before the thread ahead reads them.
  SubstituteFonts();
  if (Impl->WantAhead) {
    try {
      Impl->Ahead = std::make_unique<platform_detail::StartAhead>(Impl->AheadJob);
    } catch (const std::system_error&) {
      // No second thread: the job runs here, before the platform.
      if (Impl->AheadJob) Impl->AheadJob();
    }
    Impl->AheadJob = nullptr;
  }
  // A later application in the same process finds our own filter in place.
  const QtMessageHandler before = qInstallMessageHandler(HoldStartMessage);
  if (before != Pass) PassedHandler = before;
  Impl->Qt = std::make_unique<QApplication>(Impl->Argc, Impl->Argv);
  ReleaseStartMessages();
  AddShippedFonts();
  if (Impl->Ahead) Impl->Ahead->Release(true);
  // Qt's own words (context menus, message-box buttons, dialogs) in the
  // program's language, whatever the system's locale.
  Impl->QtWords = std::make_unique<QTranslator>();
  if (Impl->QtWords->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(Impl->QtWords.get());
  // The desktop matches the window to the installed entry and its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral(TOLVEMI_APP_ID));
  Impl->IconAfterPaint = std::make_unique<IconAfterFirstPaint>();
  QCoreApplication::instance()->installEventFilter(Impl->IconAfterPaint.get());
  // The main window ends the program itself, through Terminate.
  QApplication::setQuitOnLastWindowClosed(false);
  // One look everywhere, whatever desktop the machine runs.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  if (platform_detail::KeepsTheLinuxLook()) QApplication::setPalette(QApplication::style()->standardPalette());
  QApplication::setFont(platform_detail::ToQFont(TFont()));
  if (Impl->Ahead) Impl->Ahead->WaitForFontconfig();
}

void TApplication::StartAhead(std::function<void()> job) {
  // Too late to overlap anything: the job runs now.
  if (Impl->Qt) {
    if (job) job();
    return;
  }
  Impl->WantAhead = true;
  Impl->AheadJob = std::move(job);
}

void TApplication::Run() {
  if (Forms.empty()) return;
  Forms.front()->Show();
  // A quit request posted before the loop (during construction) is taken as
  // soon as the loop starts.
  QApplication::exec();
}

void TApplication::Terminate() {
  FTerminated = true;
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

bool TApplication::StartAnother(const std::vector<std::string>& arguments) {
  QStringList list;
  for (const std::string& argument : arguments) list.append(QFile::decodeName(QByteArray::fromStdString(argument)));
  return QProcess::startDetached(QCoreApplication::applicationFilePath(), list);
}

void TApplication::ShowException(const Exception& error) {
  const AnsiString text = ExceptionBoxText(error.Message());
  if (BoxHook) {
    BoxHook(text, FTitle);
    return;
  }
  if (!Impl->Qt) {
    std::fprintf(stderr, "%s\n", Cp932ToUtf8(text).c_str());
    return;
  }
  ErrorBox box(platform_detail::ToQString(FTitle), platform_detail::ToQString(text));
  box.exec();
}

void TApplication::DestroyForms() {
  while (!Forms.empty()) {
    std::unique_ptr<TForm> form = std::move(Forms.back());
    Forms.pop_back();
    platform_detail::Guarded([&] { form->BeforeDestruction(); });
  }
}
