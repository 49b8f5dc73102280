/*
 * Brings file notices, folder notices and a repeating timer together in Changed, which renews the
 * watches and then runs OnChange if the watch is enabled. Switching it off stops the timer, but
 * notices still arrive and renew the watches; only the callback is held back.
 */
#include "platform/FileWatch.h"

#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

#include "platform/Text.h"
#include "platform/Widgets_p.h"

namespace platform_detail {

struct FileWatchImpl {
  QString File, Folder;
  QFileSystemWatcher Watcher;
  QTimer Check;

  // A file renamed into place is a new file: the watch is set again on
  // whatever holds the name now.
  void Rewatch() {
    // Qt stops watching a path once its file is removed or renamed, so it is added again here;
    // paths still watched are skipped.
    if (!Watcher.files().contains(File) && QFileInfo::exists(File)) Watcher.addPath(File);
    if (!Watcher.directories().contains(Folder) && QFileInfo::exists(Folder)) Watcher.addPath(Folder);
  }
};

}  // namespace platform_detail

using platform_detail::FileWatchImpl;

TFileWatch::TFileWatch(const AnsiString& path, int checkMilliseconds) : Impl(std::make_unique<FileWatchImpl>()) {
  const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(NativePath(path))));
  Impl->File = info.absoluteFilePath();
  Impl->Folder = info.absolutePath();
  Impl->Rewatch();
  QObject::connect(&Impl->Watcher, &QFileSystemWatcher::fileChanged, [this](const QString&) { Changed(); });
  QObject::connect(&Impl->Watcher, &QFileSystemWatcher::directoryChanged, [this](const QString&) { Changed(); });
  QObject::connect(&Impl->Check, &QTimer::timeout, [this] { Changed(); });
  Impl->Check.start(checkMilliseconds);
}

TFileWatch::~TFileWatch() = default;

void TFileWatch::SetEnabled(bool enabled) {
  FEnabled = enabled;
  // Starting without an argument reuses the period set in the constructor and begins a full new
  // one.
  if (enabled)
    Impl->Check.start();
  else
    Impl->Check.stop();
}

void TFileWatch::Changed() {
  Impl->Rewatch();
  if (FEnabled && OnChange) platform_detail::Guarded([this] { OnChange(); });
}
