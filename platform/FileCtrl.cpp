/*
 * Runs modal Qt dialogs for choosing a folder and keeps a list of recent folders, newest first, in
 * the user's INI settings. The list is read from the settings on each call, so no copy of it lives
 * here between calls. SelectDirectory reads the list but does not add to it: a chosen folder
 * enters it only through RememberFolder. Paths cross between Qt strings and file system bytes
 * through QFile::encodeName and decodeName.
 */
#include "platform/FileCtrl.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "platform/Surface_p.h"

namespace {

// Enough to find one's way back; the dialog's history lists them.
constexpr int RecentFolderCount = 10;
const char* const RecentKey = "folders/recent";

// The user's settings file, named by the application id, so that the
// desktop entry, the metainfo and the settings share one name.
QSettings UserSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, TOLVEMI_APP_ID); }

QStringList RecentList() { return UserSettings().value(RecentKey).toStringList(); }

}  // namespace

bool SelectDirectory(const AnsiString& caption, std::string& directory, const std::string& start) {
  const QStringList recent = RecentList();
  QString opening = QDir::currentPath();
  // A given start is used without checking that it exists; a remembered folder must still be a
  // directory, or the current one stays.
  if (!start.empty())
    opening = QFile::decodeName(QByteArray::fromStdString(start));
  else if (!recent.isEmpty() && QFileInfo(recent.front()).isDir())
    opening = recent.front();
  QFileDialog dialog(nullptr, platform_detail::ToQString(caption), opening);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  dialog.setHistory(recent);
  // On cancel the caller's directory keeps its old value.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  directory = QFile::encodeName(dialog.selectedFiles().front()).toStdString();
  return true;
}

std::vector<std::string> RecentFolders() {
  std::vector<std::string> folders;
  for (const QString& folder : RecentList()) folders.push_back(QFile::encodeName(folder).toStdString());
  return folders;
}

void RememberFolder(const std::string& folder) {
  const QString path = QFileInfo(QFile::decodeName(QByteArray::fromStdString(folder))).absoluteFilePath();
  QStringList recent = RecentList();
  // Removing before prepending keeps a folder from being listed twice: A, B, C becomes C, A, B
  // when C is remembered. An eleventh folder pushes out the oldest.
  recent.removeAll(path);
  recent.prepend(path);
  while (recent.size() > RecentFolderCount) recent.removeLast();
  QSettings settings = UserSettings();
  settings.setValue(RecentKey, recent);
}

bool OfferAnotherFolder(const AnsiString& caption, const AnsiString& text) {
  QMessageBox box(QMessageBox::Critical, platform_detail::ToQString(caption), platform_detail::ToQString(text));
  QPushButton* another = box.addButton(QString::fromUtf8("別のフォルダを選択..."), QMessageBox::AcceptRole);
  QPushButton* quit = box.addButton(QString::fromUtf8("終了"), QMessageBox::RejectRole);
  box.setDefaultButton(another);
  box.setEscapeButton(quit);
  box.exec();
  return box.clickedButton() == another;
}
