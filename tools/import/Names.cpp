/*
 * Gives a name a palette colour from a hash of its bytes, and rewrites a UTF-8 name so that it
 * fits CP932. The rewriting goes character by character: Decode finds a code point and its length,
 * a strict conversion tells whether CP932 has the character, and NearestForm looks up a substitute
 * when it does not. Nothing is kept between calls; the tables are constant.
 */
#include "tools/import/Names.h"

#include <cstring>

#include "platform/Text.h"

namespace {

// One letter per code point, '.' where the letter is not a plain one with
// marks on it (those are in Extra, or have no near form).
// U+00C0 to U+024F
const char LatinExtended[] =
    "AAAAAA.CEEEEIIII.NOOOOO..UUUUY..aaaaaa.ceeeeiiii.nooooo..uuuuy.y"
    "AaAaAaCcCcCcCcDd..EeEeEeEeEeGgGgGgGgHh..IiIiIiIiI...JjKk.LlLlLl."
    "...NnNnNn...OoOoOo..RrRrRrSsSsSsSsTtTt..UuUuUuUuUuUuWwYyYZzZzZz."
    "................................Oo.............Uu..............."
    ".............AaIiOoUuUuUuUuUu.AaAa....GgKkOoOo..j...Gg..NnAa...."
    "AaAaEeEeIiIiOoOoRrRrUuUuSsTt..Hh......AaEeOoOoOoOoYy............"
    "................";
// U+1E00 to U+1EFF
const char LatinAdditional[] =
    "AaBbBbBbCcDdDdDdDdDdEeEeEeEeEeFfGgHhHhHhHhHhIiIiKkKkKkLlLlLlLlMm"
    "MmMmNnNnNnNnOoOoOoOoPpPpRrRrRrRrSsSsSsSsSsTtTtTtTtUuUuUuUuUuVvVv"
    "WwWwWwWwWwXxXxYyZzZzZzhtwy......AaAaAaAaAaAaAaAaAaAaAaAaEeEeEeEe"
    "EeEeEeEeIiIiOoOoOoOoOoOoOoOoOoOoOoOoUuUuUuUuUuUuUuYyYyYyYy......";

struct Form {
  std::uint32_t CodePoint;
  const char* Text;
};

// Letters that do not come apart into a letter and marks, and punctuation
// that has a plain ASCII look.
constexpr Form Extra[] = {
    {0x00A0, " "}, {0x00C6, "AE"}, {0x00D0, "D"},  {0x00D8, "O"},  {0x00DE, "TH"}, {0x00DF, "ss"}, {0x00E6, "ae"},
    {0x00F0, "d"}, {0x00F8, "o"},  {0x00FE, "th"}, {0x0110, "D"},  {0x0111, "d"},  {0x0126, "H"},  {0x0127, "h"},
    {0x0131, "i"}, {0x0132, "IJ"}, {0x0133, "ij"}, {0x0138, "q"},  {0x013F, "L"},  {0x0140, "l"},  {0x0141, "L"},
    {0x0142, "l"}, {0x0149, "'n"}, {0x014A, "N"},  {0x014B, "n"},  {0x0152, "OE"}, {0x0153, "oe"}, {0x0166, "T"},
    {0x0167, "t"}, {0x017F, "s"},  {0x2010, "-"},  {0x2011, "-"},  {0x2012, "-"},  {0x2013, "-"},  {0x2014, "-"},
    {0x2018, "'"}, {0x2019, "'"},  {0x201A, "'"},  {0x201C, "\""}, {0x201D, "\""}, {0x201E, "\""}, {0x2026, "..."},
    {0x202F, " "}, {0x2212, "-"},
};

// The code point at offset and its length in bytes; length 0 when the bytes
// there are no UTF-8.
std::uint32_t Decode(const std::string& text, std::size_t offset, std::size_t& length) {
  const auto lead = static_cast<unsigned char>(text[offset]);
  length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || offset + length > text.size()) {
    length = 0;
    return 0;
  }
  // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
  // for four. So C3 B4 gives 3, then 3 << 6 | 0x34 = 0xF4, the ô.
  std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(text[offset + i]);
    if ((byte & 0xC0) != 0x80) {
      length = 0;
      return 0;
    }
    code = (code << 6) | (byte & 0x3F);
  }
  return code;
}

}  // namespace

std::uint32_t PaletteColour(const std::string& name) {
  std::uint32_t hash = 2166136261u;
  for (const char c : name) {
    // Without the cast a signed char would extend its sign into the upper bits, and names beyond
    // ASCII could change colour from one platform to the next.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return NamePalette[hash % NamePalette.size()];
}

std::string NearestForm(std::uint32_t code) {
  for (const Form& form : Extra)
    if (form.CodePoint == code) return form.Text;
  // A dot means no form, here as in the tables, so a code point outside both ranges gives an empty
  // string. The - 1 keeps the closing NUL of each literal out of the range.
  char letter = '.';
  if (code >= 0xC0 && code < 0xC0 + sizeof LatinExtended - 1)
    letter = LatinExtended[code - 0xC0];
  else if (code >= 0x1E00 && code < 0x1E00 + sizeof LatinAdditional - 1)
    letter = LatinAdditional[code - 0x1E00];
  return letter == '.' ? std::string() : std::string(1, letter);
}

std::size_t ReplaceForCp932(const std::string& text, std::string& out) {
  // out is emptied before text is read, so the two must not be the same string.
  out.clear();
  std::size_t offset = 0;
  while (offset < text.size()) {
    std::size_t length = 0;
    const std::uint32_t code = Decode(text, offset, length);
    // Broken UTF-8 ends here with its byte offset, just like a character without a form; out then
    // holds the part before it.
    if (length == 0) return offset;
    const std::string character = text.substr(offset, length);
    AnsiString ignored;
    if (Utf8ToCp932Strict(character, ignored) == std::string::npos) {
      out += character;
    } else {
      const std::string form = NearestForm(code);
      if (form.empty()) return offset;
      out += form;
    }
    offset += length;
  }
  return std::string::npos;
}
