#include "platform/Menus.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QShortcut>

#include "platform/Widgets_p.h"

namespace platform_detail {

struct MenuItemImpl {
  QAction Action;
};

// The menu is a child of the form's widget, so Qt deletes it with the form;
// the guard notices, as for the controls.
struct PopupMenuImpl {
  explicit PopupMenuImpl(QWidget& form) : Form(&form), Menu(new QMenu(&form)) {}
  ~PopupMenuImpl() { delete Menu.data(); }
  PopupMenuImpl(const PopupMenuImpl&) = delete;
  PopupMenuImpl& operator=(const PopupMenuImpl&) = delete;
  QPointer<QWidget> Form;
  QPointer<QMenu> Menu;
  // The control whose place the keyboard opens the menu at.
  QPointer<QWidget> Anchor;
  void OpenAt(QWidget* widget, const QPoint& local) {
    if (widget != nullptr && Menu) Menu->popup(widget->mapToGlobal(local));
  }
};

}  // namespace platform_detail

TMenuItem::TMenuItem() : FImpl(std::make_unique<platform_detail::MenuItemImpl>()) {
  QObject::connect(&FImpl->Action, &QAction::triggered, [this] { platform_detail::Guarded([this] { Click(); }); });
}

TMenuItem::~TMenuItem() = default;

void TMenuItem::SetCaption(const AnsiString& caption) { FImpl->Action.setText(platform_detail::ToQString(caption)); }

void TMenuItem::SetChecked(bool checked) {
  FChecked = checked;
  FImpl->Action.setCheckable(true);
  FImpl->Action.setChecked(checked);
}

void TMenuItem::SetRadioItem(bool radio) {
  // A group of one exclusive action draws the radio mark; the items' checks
  // stay ours.
  if (radio) {
    auto* group = new QActionGroup(&FImpl->Action);
    group->setExclusionPolicy(QActionGroup::ExclusionPolicy::None);
    group->addAction(&FImpl->Action);
  }
  SetChecked(FChecked);
}

void TMenuItem::SetShortCut(const char* keys) {
  FImpl->Action.setShortcut(QKeySequence(QString::fromLatin1(keys)));
  FImpl->Action.setShortcutContext(Qt::WindowShortcut);
}

void TMenuItem::Click() {
  // Qt toggled the check already; the handler sets it as it means it.
  FImpl->Action.setChecked(FChecked);
  if (OnClick) OnClick(this);
}

TPopupMenu::TPopupMenu(TForm& form)
    : FImpl(std::make_unique<platform_detail::PopupMenuImpl>(platform_detail::Access::Widget(form))) {
  for (const QKeySequence& keys : {QKeySequence(Qt::SHIFT | Qt::Key_F10), QKeySequence(Qt::Key_Menu)}) {
    auto* shortcut = new QShortcut(keys, &platform_detail::Access::Widget(form));
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, [this] {
      QWidget* at = FImpl->Anchor ? FImpl->Anchor.data() : FImpl->Form.data();
      if (at != nullptr) FImpl->OpenAt(at, at->rect().center());
    });
  }
}

TPopupMenu::~TPopupMenu() = default;

TMenuItem* TPopupMenu::Add(const AnsiString& caption) {
  TMenuItem* item = Create<TMenuItem>();
  item->SetCaption(caption);
  if (FImpl->Menu) FImpl->Menu->addAction(&item->Impl().Action);
  // Shortcuts of a menu's actions work only while they belong to a shown
  // widget: the form holds them too.
  if (FImpl->Form) FImpl->Form->addAction(&item->Impl().Action);
  return item;
}

void TPopupMenu::AddSeparator() {
  if (FImpl->Menu) FImpl->Menu->addSeparator();
}

void TPopupMenu::AttachTo(TControl& control) {
  QWidget* widget = platform_detail::Access::Widget(control).W;
  FImpl->Anchor = widget;
  widget->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(widget, &QWidget::customContextMenuRequested,
                   [this, widget](const QPoint& at) { FImpl->OpenAt(widget, at); });
}
