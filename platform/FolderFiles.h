#pragma once
// The files of one folder looked up by name many times, as the icons of a
// candidate list are: names are found as NativePath finds them, but the
// folder's entries are read once, at the first name that does not exist as
// written, and matched from memory after that. A name may lead only to what
// lies inside the folder.
#include <map>
#include <string>
#include <unordered_map>

#include "platform/Types.h"

class TFolderFiles {
 public:
  enum class TKind {
    Missing,  // nothing there, or a link that leads nowhere
    Outside,  // absolute, climbing out with "..", or a link out of the folder
    Folder,
    Other,  // a file, or something else the open will judge
  };
  struct TFound {
    TKind Kind = TKind::Missing;
    // A program path that names the entry exactly (so opening it looks up
    // nothing more), and the same as the file system has it, for messages.
    AnsiString Path;
    std::string Native;
  };

  // folder: a program path with its separator, "icon\".
  explicit TFolderFiles(const AnsiString& folder) : Folder(folder) {}
  // The entry folder + name. Symbolic links are followed; where they lead
  // must stay inside the folder as resolved itself.
  TFound Find(const AnsiString& name);

 private:
  std::string LooseMatch(const std::string& folder, const std::string& name);
  bool Inside(const std::string& native);

  AnsiString Folder;
  bool HaveRealFolder = false;
  std::string RealFolder;  // empty when the folder does not resolve
  // Per folder read: each loose key and the first name in byte order that
  // has it.
  std::map<std::string, std::unordered_map<std::string, std::string>> Listings;
};
