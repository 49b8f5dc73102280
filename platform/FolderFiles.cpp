#include "platform/FolderFiles.h"

#include <memory>

#include "platform/Paths_p.h"
#include "platform/System_p.h"
#include "platform/Text.h"

using namespace platform_detail;

namespace {

// A native path as a program path that decodes to it again; false when
// some character has no CP932 code, or a name holds a backslash.
bool ProgramPath(const std::string& native, AnsiString& path) {
  if (native.find('\\') != std::string::npos) return false;
  if (Utf8ToCp932Strict(native, path) != std::string::npos) return false;
  for (char& c : path)
    if (c == '/') c = '\\';
  return true;
}

}  // namespace

std::string TFolderFiles::LooseMatch(const std::string& folder, const std::string& name) {
  const std::string key = LooseKey(name);
  // A name of spaces and dots only would match nothing on that system either.
  if (key.empty()) return {};
  auto listing = Listings.find(folder);
  if (listing == Listings.end()) {
    listing = Listings.emplace(folder, std::unordered_map<std::string, std::string>{}).first;
    for (const std::string& entryName : FolderEntries(folder)) {
      std::string& best = listing->second[LooseKey(entryName)];
      if (best.empty() || entryName < best) best = entryName;
    }
  }
  const auto found = listing->second.find(key);
  return found == listing->second.end() ? std::string() : found->second;
}

bool TFolderFiles::Inside(const std::string& native) {
  if (!HaveRealFolder) {
    HaveRealFolder = true;
    RealFolder = RealPath(NativePath(Folder));
  }
  const std::string real = RealPath(native);
  if (RealFolder.empty() || real.empty()) return false;
  const std::string prefix = RealFolder.back() == '/' ? RealFolder : RealFolder + "/";
  return real.compare(0, prefix.size(), prefix) == 0 && real.size() > prefix.size();
}

TFolderFiles::TFound TFolderFiles::Find(const AnsiString& name) {
  TFound found;
  const AnsiString path = Folder + name;
  found.Native = DecodedPath(path);
  found.Path = path;
  if (!StaysInsideFolder(name)) {
    found.Kind = TKind::Outside;
    return found;
  }
  if (!Exists(found.Native))
    found.Native = LooselyResolved(found.Native, [this](const std::string& folder, const std::string& entry) {
      return LooseMatch(folder, entry);
    });
  const TPathKind kind = Exists(found.Native) ? KindAt(found.Native) : TPathKind::Missing;
  if (kind == TPathKind::Missing) return found;
  if (!Inside(found.Native)) {
    found.Kind = TKind::Outside;
    return found;
  }
  found.Kind = kind == TPathKind::Folder ? TKind::Folder : TKind::Other;
  // Where the name cannot be written back, the open finds it again itself.
  AnsiString exact;
  if (ProgramPath(found.Native, exact)) found.Path = exact;
  return found;
}
