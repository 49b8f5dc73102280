#pragma once
// The form a window is built on, and the application object: the Qt
// application behind it, the main window, the message loop and the standard
// exception box.
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Controls.h"
#include "platform/SysUtils.h"

namespace platform_detail {
struct FormWidget;
}

class TForm : public TComponent {
 public:
  explicit TForm(TComponent* owner = nullptr);
  ~TForm() override;

  void SetBounds(int left, int top, int width, int height);
  void SetClientSize(int width, int height);
  int Left() const;
  int Top() const;
  int ClientWidth() const;
  int ClientHeight() const;
  void SetCaption(const AnsiString& caption);
  const AnsiString& Caption() const { return FCaption; }
  void SetColor(TColor color);
  TColor Color() const { return FColor; }
  void SetFont(const TFont& font);
  const TFont& Font() const { return FFont; }

  void Show();
  bool Visible() const;
  // The smallest client area the user can size the window to.
  void SetMinClientSize(int width, int height);
  int MinClientWidth() const;
  int MinClientHeight() const;

  TNotifyEvent OnDestroy;
  TNotifyEvent OnPaint;
  TNotifyEvent OnResize;
  // A local folder dropped on the window, its path as the file system spells
  // it; while it is empty the window takes no drops.
  std::function<void(const std::string& folder)> OnFolderDropped;

  // Runs OnDestroy; the application calls it before destroying the form.
  void BeforeDestruction();

 private:
  friend class TControl;
  friend struct platform_detail::FormWidget;
  friend struct platform_detail::Access;
  platform_detail::FormWidget& Widget() const { return *Handle; }
  void Adopt(TControl& control);
  void Forget(TControl& control);
  void ApplyTabOrder();
  void Resized();

  std::unique_ptr<platform_detail::FormWidget> Handle;
  std::vector<TControl*> Controls;
  AnsiString FCaption;
  TColor FColor = clBtnFace;
  TFont FFont;
  bool Destroying = false;
};

namespace platform_detail {
struct AppImpl;
}

class TApplication : public TComponent {
 public:
  // One per process; Application points to it while it lives. The command
  // line is never handed to Qt.
  TApplication();
  ~TApplication() override;

  // Starts the platform. Without a display it says so and ends the process.
  void Initialize();
  // Asks Initialize for a second thread that sets up the fonts while this
  // one starts the platform, and runs job there as well (it may be empty),
  // before Qt's part of the fonts; the job must catch what it throws. Once
  // the platform runs, the job runs at once on this thread. The thread ends
  // before the platform does.
  void StartAhead(std::function<void()> job);
  void SetTitle(const AnsiString& title) { FTitle = title; }
  const AnsiString& Title() const { return FTitle; }

  // Creates a form, owned by the application, with the further arguments
  // given; the first one becomes the main window. Reference is null when
  // the construction fails.
  template <class T, class... Args>
  void CreateForm(T*& reference, Args&&... args) {
    reference = nullptr;
    auto form = std::make_unique<T>(this, std::forward<Args>(args)...);
    reference = form.get();
    Forms.push_back(std::move(form));
  }

  // Shows the main window, then handles messages until the quit request.
  void Run();
  // Posts the quit request.
  void Terminate();
  bool Terminated() const { return FTerminated; }

  // Starts the program once more, as a process of its own, with these
  // arguments; false when it cannot be started.
  bool StartAnother(const std::vector<std::string>& arguments);

  // The standard box: message with the "." rule, the title as caption, an
  // error icon and an OK button.
  void ShowException(const Exception& error);

  // Destroys every form, OnDestroy first.
  void DestroyForms();

 private:
  friend struct platform_detail::Access;
  std::unique_ptr<platform_detail::AppImpl> Impl;
  std::vector<std::unique_ptr<TForm>> Forms;
  AnsiString FTitle;
  // Set by the test driver: the box's text and caption go there instead of
  // a blocking box.
  std::function<void(const AnsiString& text, const AnsiString& caption)> BoxHook;
  bool FTerminated = false;
};

extern TApplication* Application;
