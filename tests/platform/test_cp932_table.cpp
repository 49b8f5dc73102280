// The whole CP932 table both ways, against what iconv made of it on Linux
// (cp932_table.txt, from make_cp932_table.py): the Linux build converts
// through iconv and the Windows build through code page 932, and both must
// give every code and every character the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Text.h"

namespace {

const std::string Replacement = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

std::string Utf8Of(unsigned c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string BytesOf(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char digits[4];
  for (unsigned char b : bytes) {
    std::snprintf(digits, sizeof digits, "%02X", b);
    out += digits;
  }
  return out;
}

struct Table {
  std::map<std::string, unsigned> Decoded;  // CP932 code -> character
  std::map<unsigned, std::string> Encoded;  // character -> CP932 code
};

Table ReadTable() {
  Table table;
  std::ifstream file(TOLVEMI_CP932_TABLE);
  std::string line;
  while (std::getline(file, line)) {
    std::istringstream fields(line);
    std::string kind, first, second;
    fields >> kind >> first >> second;
    if (kind == "d") table.Decoded[BytesOf(first)] = static_cast<unsigned>(std::stoul(second, nullptr, 16));
    if (kind == "e") table.Encoded[static_cast<unsigned>(std::stoul(first, nullptr, 16))] = BytesOf(second);
  }
  return table;
}

const Table& TheTable() {
  static const Table table = ReadTable();
  return table;
}

bool IsLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Every code a CP932 text can hold: the single bytes and each lead byte with
// each trail byte.
std::vector<std::string> EveryCode() {
  std::vector<std::string> codes;
  for (unsigned b = 0; b < 0x100; ++b)
    if (!IsLead(b)) codes.emplace_back(1, static_cast<char>(b));
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!IsLead(lead)) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
      if (trail != 0x7F) codes.push_back(std::string{static_cast<char>(lead), static_cast<char>(trail)});
  }
  return codes;
}

TEST(Cp932Table, TheTableIsWhole) {
  // The sizes of the table iconv gives, so that a table cut short is no pass.
  EXPECT_EQ(TheTable().Decoded.size(), 9795u);
  EXPECT_EQ(TheTable().Encoded.size(), 9278u);
}

TEST(Cp932Table, EveryCodeDecodesAsTheTableSays) {
  std::size_t differ = 0;
  for (const std::string& code : EveryCode()) {
    const std::string got = Cp932ToUtf8(code);
    const auto found = TheTable().Decoded.find(code);
    // A code the table lacks is not one character: its lead byte becomes
    // U+FFFD and the byte after it is read on its own.
    const std::string want = found != TheTable().Decoded.end()
                                 ? Utf8Of(found->second)
                                 : Replacement + (code.size() > 1 ? Cp932ToUtf8(code.substr(1)) : "");
    if (got != want && ++differ <= 20)
      ADD_FAILURE() << "CP932 " << Hex(code) << " decodes to " << Hex(got) << ", the table says " << Hex(want);
  }
  EXPECT_EQ(differ, 0u);
}

TEST(Cp932Table, EveryCharacterEncodesAsTheTableSays) {
  std::size_t differ = 0;
  for (unsigned c = 0x80; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const std::string got = Utf8ToCp932(Utf8Of(c));
    const auto found = TheTable().Encoded.find(c);
    const std::string want = found != TheTable().Encoded.end() ? found->second : "?";
    if (got != want && ++differ <= 20)
      ADD_FAILURE() << "U+" << std::hex << c << " encodes to " << Hex(got) << ", the table says " << Hex(want);
  }
  EXPECT_EQ(differ, 0u);
}

}  // namespace
