#pragma once
// Outputs made under a temporary name beside their place and moved into it
// whole: the file system calls the companion programs need for that, and
// the one output object they make them with. Paths are native paths.
#include <functional>
#include <string>

// Makes an empty folder beside target, named after it and cut short so that
// the name fits a file system's 255 bytes whatever target's length; it gets
// the permissions a new folder gets. False with the reason in why.
bool MakeFolderBeside(const std::string& target, std::string& folder, std::string& why);

// A name beside target, of the given kind ("part", "old"), that no other
// run uses and that fits 255 bytes.
std::string NameBeside(const std::string& target, const char* kind);

// Renames from to to, replacing an empty folder or a file; false with the
// reason in why.
bool RenamePath(const std::string& from, const std::string& to, std::string& why);

// Swaps two paths in one step. False with why empty when the file system
// cannot, with the reason in why when it failed.
bool ExchangePaths(const std::string& a, const std::string& b, std::string& why);

// Removes a file, or a folder with everything in it; nothing when the path
// does not exist.
void RemovePath(const std::string& path);

// One output written whole or not at all: made under a temporary name
// beside its target, moved into place by Commit, removed otherwise: when
// the object goes without a commit, and when an interrupt ends the program
// (the interrupt watcher removes it; see Interrupt.h).
class TAtomicOutput {
 public:
  enum class TKind { File, Folder };
  TAtomicOutput() = default;
  ~TAtomicOutput();
  TAtomicOutput(const TAtomicOutput&) = delete;
  TAtomicOutput& operator=(const TAtomicOutput&) = delete;

  // Takes the temporary name beside target: a folder is made there at once,
  // a file is the caller's to write. False with the reason in why.
  bool Begin(const std::string& target, TKind kind, std::string& why);
  // The temporary name, to write the output under.
  const std::string& Path() const { return Temporary; }
  const std::string& Target() const { return Destination; }

  // Renames the output into place (over a file, or over an empty folder),
  // unless an interrupt came first. False when it came (why empty) or the
  // rename failed (why says why); the temporary output is then removed.
  bool Commit(std::string& why);
  // The same with the caller's own move, which says why it failed.
  bool Commit(const std::function<bool(std::string& why)>& move, std::string& why);
  // Removes the temporary output now.
  void Discard();

 private:
  std::string Destination;
  std::string Temporary;
  bool Pending = false;
};
