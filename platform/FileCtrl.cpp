#include "platform/FileCtrl.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>

#include "platform/Surface_p.h"

bool SelectDirectory(const AnsiString& caption, std::string& directory) {
  const QString chosen =
      QFileDialog::getExistingDirectory(nullptr, platform_detail::ToQString(caption), QDir::currentPath());
  if (chosen.isEmpty()) return false;
  directory = QFile::encodeName(chosen).toStdString();
  return true;
}
