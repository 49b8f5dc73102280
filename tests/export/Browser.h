#pragma once
// The exported page opened in headless Chromium, offline, with a fresh
// profile and a virtual time budget; what the page reports back.
#include <filesystem>
#include <string>

namespace browser {

// The browser's path, or empty when it is not installed.
std::string Program();

struct Report {
  bool Opened = false;  // the browser ran and the page wrote its report
  std::string Text;     // the report, JSON
  std::string Errors;   // the browser's standard error, when it failed
  // A number or true/false field of the report; NaN or false when absent.
  double Number(const std::string& key) const;
  bool Flag(const std::string& key) const;
  // A string field, as written (no escapes are expected in it).
  std::string String(const std::string& key) const;
};

// Opens page with the address fragment (the page's test steps: "dump",
// "play&dump=canvas", ...) at a device pixel ratio. virtualMs 0 runs in real
// time for waitMs instead.
Report Open(const std::filesystem::path& page, const std::string& fragment, double ratio = 1, int virtualMs = 10000,
            int waitMs = 0);

// The canvas picture of a report, as PNG bytes.
std::string CanvasPng(const Report& report);

std::string DecodeBase64(const std::string& text);

}  // namespace browser
