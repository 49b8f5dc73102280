#include "Forms.h"

#include <QApplication>
#include <QFont>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QStyleFactory>
#include <cstdio>
#include <cstdlib>

#include "Surface_p.h"
#include "Widgets_p.h"

TApplication* Application = nullptr;

namespace platform_detail {

struct AppImpl {
  // Qt sees a fixed command line of its own, never the user's.
  int Argc = 1;
  char Name[8] = "tolvemi";
  char* Argv[2] = {Name, nullptr};
  std::unique_ptr<QApplication> Qt;
};

}  // namespace platform_detail

namespace {

bool DisplayAvailable() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform != nullptr && *platform != '\0') return true;
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && *x11 != '\0') || (wayland != nullptr && *wayland != '\0');
}

// The faces the program names, mapped to free fonts with the same metrics.
void SubstituteFonts() {
  const QStringList gothic = {"IPAPGothic", "IPAGothic", "VL PGothic", "Noto Sans CJK JP", "DejaVu Sans"};
  QFont::insertSubstitutions(QString::fromUtf8("ＭＳ Ｐゴシック"), gothic);
  QFont::insertSubstitutions(QStringLiteral("MS PGothic"), gothic);
  QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"), {"DejaVu Sans", "Liberation Sans"});
}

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
  Impl->Qt.reset();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
  if (Impl->Qt) return;
  if (!DisplayAvailable()) {
    std::fprintf(stderr,
                 "tolvemi: no display to open the window on (DISPLAY is not set).\n"
                 "Start it from a desktop session, or under a virtual display: xvfb-run -a tolvemi\n");
    std::exit(1);
  }
  Impl->Qt = std::make_unique<QApplication>(Impl->Argc, Impl->Argv);
  // The main window ends the program itself, through Terminate.
  QApplication::setQuitOnLastWindowClosed(false);
  // One look everywhere, whatever desktop the machine runs.
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  SubstituteFonts();
  QApplication::setFont(platform_detail::ToQFont(TFont()));
}

void TApplication::Run() {
  if (Forms.empty()) return;
  Forms.front()->Show();
  // A quit request posted before the loop (during construction) is taken as
  // soon as the loop starts.
  QApplication::exec();
}

void TApplication::Terminate() {
  QuitPosted = true;
  QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

void TApplication::ShowException(const Exception& error) {
  const AnsiString text = ExceptionBoxText(error.Message());
  if (BoxHook) {
    BoxHook(text, TitleText);
    return;
  }
  if (!Impl->Qt) {
    std::fprintf(stderr, "%s\n", Cp932ToUtf8(text).c_str());
    return;
  }
  ErrorBox box(platform_detail::ToQString(TitleText), platform_detail::ToQString(text));
  box.exec();
}

void TApplication::DestroyForms() {
  while (!Forms.empty()) {
    std::unique_ptr<TForm> form = std::move(Forms.back());
    Forms.pop_back();
    platform_detail::Guarded([&] { form->BeforeDestruction(); });
  }
}
