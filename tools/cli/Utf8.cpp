/*
 * Walks the text sequence by sequence: the lead byte tells how many trail bytes follow, their bits
 * build the code point, and its range is checked last. Empty text passes.
 */
#include "tools/cli/Utf8.h"

#include <cstddef>
#include <cstdint>

namespace cli {

bool IsStrictUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int trail = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
      trail = 1;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      trail = 2;
      code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      trail = 3;
      code = lead & 0x07;
    } else
      return false;
    // i + trail is the index of the sequence's last byte, which must lie inside the text.
    if (i + trail >= text.size()) return false;
    for (int k = 1; k <= trail; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if ((byte & 0xC0) != 0x80) return false;
      code = (code << 6) | (byte & 0x3F);
    }
    // E0 80 80 decodes to 0 and fails here; two-byte forms need no test, as leads start at C2.
    if ((trail == 2 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
        (trail == 3 && (code < 0x10000 || code > 0x10FFFF)))
      return false;
    i += trail + 1;
  }
  return true;
}

}  // namespace cli
