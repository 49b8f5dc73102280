#pragma once
// A pop-up menu on a control: a right click on the control opens it, and so
// do Shift+F10 and the menu key anywhere in its form. Its items' shortcuts
// work in the whole form. Items run OnClick inside a catch, as controls do.
#include <memory>
#include <vector>

#include "platform/Controls.h"

namespace platform_detail {
struct MenuItemImpl;
struct PopupMenuImpl;
}  // namespace platform_detail

class TMenuItem : public TComponent {
 public:
  TMenuItem();
  ~TMenuItem() override;
  void SetCaption(const AnsiString& caption);
  // A check mark; a radio item shows it as a dot.
  void SetChecked(bool checked);
  bool Checked() const { return FChecked; }
  void SetRadioItem(bool radio);
  // Keys as "Ctrl+M", working in the whole form once the item is in a menu.
  void SetShortCut(const char* keys);
  TNotifyEvent OnClick;
  // What choosing the item runs.
  void Click();

  platform_detail::MenuItemImpl& Impl() const { return *FImpl; }

 private:
  std::unique_ptr<platform_detail::MenuItemImpl> FImpl;
  bool FChecked = false;
};

class TPopupMenu : public TComponent {
 public:
  explicit TPopupMenu(TForm& form);
  ~TPopupMenu() override;
  // A new item at the end; the menu owns it.
  TMenuItem* Add(const AnsiString& caption);
  void AddSeparator();
  // A right click on control opens the menu.
  void AttachTo(TControl& control);

 private:
  std::unique_ptr<platform_detail::PopupMenuImpl> FImpl;
};
