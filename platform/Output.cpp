// What the outputs under a temporary name do alike on every system; the
// system's own calls are in Output_posix.cpp and Output_windows.cpp.
#include "platform/Output.h"

#include <filesystem>

#include "platform/Interrupt.h"
#include "platform/Output_p.h"

namespace fs = std::filesystem;

namespace {

// Of a name's 255 bytes, what the dot, the kind and the unique part leave.
constexpr std::size_t KeptBytes = 200;

std::string ShortName(const std::string& target) {
  std::string name = fs::path(target).filename().string();
  if (name.size() > KeptBytes) {
    std::size_t cut = KeptBytes;
    // Before a UTF-8 character rather than inside one.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    name.resize(cut);
  }
  return name;
}

}  // namespace

namespace platform_detail {

std::string BesideStem(const std::string& target, const char* kind) {
  const fs::path parent = fs::path(target).parent_path();
  return ((parent.empty() ? fs::path(".") : parent) / ("." + ShortName(target) + "." + kind + "-")).string();
}

}  // namespace platform_detail

std::string NameBeside(const std::string& target, const char* kind) {
  return platform_detail::BesideStem(target, kind) + std::to_string(platform_detail::ProcessId());
}

TAtomicOutput::~TAtomicOutput() { Discard(); }

bool TAtomicOutput::Begin(const std::string& target, TKind kind, std::string& why) {
  Discard();
  Destination = target;
  if (kind == TKind::Folder) {
    if (!MakeFolderBeside(target, Temporary, why)) return false;
  } else {
    Temporary = NameBeside(target, "part");
  }
  RemoveOnInterrupt(Temporary);
  Pending = true;
  return true;
}

bool TAtomicOutput::Commit(std::string& why) {
  return Commit([this](std::string& failure) { return RenamePath(Temporary, Destination, failure); }, why);
}

bool TAtomicOutput::Commit(const std::function<bool(std::string& why)>& move, std::string& why) {
  why.clear();
  if (!Pending) return false;
  if (!CommitUnlessInterrupted(Temporary, [&] { return move(why); })) {
    Discard();
    return false;
  }
  Pending = false;
  return true;
}

void TAtomicOutput::Discard() {
  if (!Pending) return;
  Pending = false;
  RemovePath(Temporary);
  KeepOnInterrupt(Temporary);
}
