#include "chart/Labels.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace chart {

namespace {

constexpr std::int32_t Unit1 = 10000;      // 万
constexpr std::int64_t Unit2 = 100000000;  // 億

std::int64_t Power10(int n) {
  std::int64_t p = 1;
  while (n-- > 0) p *= 10;
  return p;
}

int DigitCount(std::int64_t n) {
  int digits = 1;
  while (n >= 10) {
    n /= 10;
    ++digits;
  }
  return digits;
}

// CP932 characters: a lead byte and its trail byte are one.
bool LeadByte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

}  // namespace

AnsiString ValueLabel(std::int32_t value) {
  if (value < 1) return "50>";
  char text[16];
  std::snprintf(text, sizeof text, " %d ", static_cast<int>(value));
  return text;
}

AnsiString UnitsText(std::int32_t value, int digits) {
  digits = std::max(digits, 1);
  std::int64_t unit = value >= Unit2 ? Unit2 : Unit1;
  std::int64_t rounded = 0;
  int decimals = 0;
  for (;;) {
    decimals = digits - DigitCount(value / unit);
    // The value is rounded half up to a multiple of quantum: a tenth of the
    // unit for one decimal, ten units for one whole digit too many.
    const std::int64_t quantum = decimals >= 0 ? unit / Power10(decimals) : unit * Power10(-decimals);
    rounded = (value + quantum / 2) / quantum * quantum;
    // 9999.5万 and up round to 1億.
    if (unit == Unit1 && rounded >= Unit2) {
      unit = Unit2;
      continue;
    }
    break;
  }
  decimals = std::max(decimals, 0);
  std::int64_t fraction = rounded % unit / (unit / Power10(decimals));
  while (decimals > 0 && fraction % 10 == 0) {
    fraction /= 10;
    --decimals;
  }
  std::string text = std::to_string(rounded / unit);
  if (decimals > 0) {
    // At most three decimals: four digits, one of them whole.
    char part[32];
    std::snprintf(part, sizeof part, ".%0*lld", std::min(decimals, 3), static_cast<long long>(fraction));
    text += part;
  }
  return text + (unit == Unit2 ? HundredMillions : TenThousands);
}

AnsiString FittedValueLabel(TCanvas& canvas, std::int32_t value, int room) {
  AnsiString label = ValueLabel(value);
  if (value < Unit1 || canvas.TextWidth(label) <= room) return label;
  for (int digits = 4; digits >= 1; --digits) {
    label.assign(1, ' ').append(UnitsText(value, digits)).append(1, ' ');
    if (canvas.TextWidth(label) <= room) return label;
  }
  return label;
}

AnsiString FittedName(TCanvas& canvas, const AnsiString& name, int room) {
  if (canvas.TextWidth(name) <= room) return name;
  // Where each character ends; the widest beginning that fits is found by
  // halving, as widths only grow with the text.
  std::vector<std::size_t> ends;
  for (std::size_t i = 0; i < name.size();) {
    i += LeadByte(static_cast<unsigned char>(name[i])) && i + 1 < name.size() ? 2 : 1;
    ends.push_back(i);
  }
  std::size_t low = 0, high = ends.size();  // characters: low fit, high do not
  while (high - low > 1) {
    const std::size_t mid = (low + high) / 2;
    if (canvas.TextWidth(name.substr(0, ends[mid - 1]) + Ellipsis) <= room)
      low = mid;
    else
      high = mid;
  }
  return (low == 0 ? AnsiString() : name.substr(0, ends[low - 1])) + Ellipsis;
}

AnsiString OthersText(std::size_t count) { return std::string(Others) + " " + std::to_string(count) + " " + Persons; }

}  // namespace chart
