#include "tools/export/Page.h"

#include <zlib.h>

#include <cstdio>
#include <map>

#include "chart/Chart.h"
#include "chart/Labels.h"
#include "data/DataFolder.h"
#include "data/VoteRecord.h"
#include "platform/Files.h"
#include "platform/Graphics.h"
#include "platform/ImageSave.h"
#include "platform/Text.h"

namespace exporter {

namespace {

// The reader never takes more of a list than its line limit allows, 1024
// bytes a line; a few more bytes let the page see where the reader stopped.
constexpr std::size_t ListByteLimit = (std::size_t{65536} << 10) + 1024;

std::string Base64(const std::string& bytes) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16 |
                   static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8 |
                   static_cast<unsigned char>(bytes[i + 2]);
    out += digits[n >> 18];
    out += digits[(n >> 12) & 63];
    out += digits[(n >> 6) & 63];
    out += digits[n & 63];
  }
  if (i < bytes.size()) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (i + 1 < bytes.size()) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    out += digits[n >> 18];
    out += digits[(n >> 12) & 63];
    out += i + 1 < bytes.size() ? digits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// One gzip member: the browser's decompressor takes exactly one.
bool Gzip(const std::string& data, std::string& out) {
  z_stream stream{};
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
  out.resize(deflateBound(&stream, static_cast<uLong>(data.size())) + 64);
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return result == Z_STREAM_END;
}

// The records the reader took, whole, in file order: what the file holds up
// to its last whole record, or up to a cut.
std::string RecordBytes(const MinDatas& frames) {
  std::string bytes;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    for (const VoteData& vote : frames[f].Votes) {
      unsigned char encoded[RecordSize];
      EncodeRecord(frames[f].Time, vote, encoded);
      bytes.append(reinterpret_cast<const char*>(encoded), RecordSize);
    }
  }
  return bytes;
}

// A JSON string of UTF-8 text; '<' escaped so that nothing in it can end
// the script element it stands in.
std::string Json(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == '<') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

template <class List, class Item>
std::string JsonArray(const List& list, Item item) {
  std::string out = "[";
  bool first = true;
  for (const auto& entry : list) {
    if (!first) out += ',';
    first = false;
    out += item(entry);
  }
  return out + "]";
}

std::string Number(long long n) { return std::to_string(n); }

bool Replace(std::string& text, const std::string& mark, const std::string& with) {
  const auto at = text.find(mark);
  if (at == std::string::npos) return false;
  text.replace(at, mark.size(), with);
  return true;
}

}  // namespace

bool MakePage(const PageInput& input, std::string& page, std::string& error) {
  std::string records;
  if (!Gzip(RecordBytes(input.Frames), records)) return error = "cannot compress the records", false;
  std::string list;
  if (!ReadFileBytes(NameFileName, list, ListByteLimit)) list.clear();

  // The chart's own font metrics, so that every box the page draws has the
  // size the window gives it, whatever font the browser finds.
  TBitmap probe;
  probe.SetSize(1, 1);
  TCanvas& canvas = *probe.Canvas();
  std::vector<int> advances;
  for (char c = ' '; c <= '~'; ++c) advances.push_back(canvas.TextWidth(AnsiString(1, c)));
  const int pixels = canvas.Font->Height < 0 ? -canvas.Font->Height : canvas.Font->Height;

  const CandidateTables& tables = input.Candidates;
  // Names as the chart shows them, cut to their slot where they are wider.
  std::vector<int> nameWidths, iconOf;
  std::vector<std::string> shownNames;
  std::vector<std::string> icons;
  std::map<const TBitmap*, int> iconIndex;
  for (std::size_t c = 0; c < tables.Names.size(); ++c) {
    const AnsiString shown = chart::ShownName(canvas, tables.Names[c]);
    shownNames.push_back(Cp932ToUtf8(shown));
    nameWidths.push_back(canvas.TextWidth(shown));
    TBitmap* icon = c < tables.Icons.size() ? tables.Icons[c].get() : nullptr;
    if (icon == nullptr) {
      iconOf.push_back(-1);
      continue;
    }
    auto found = iconIndex.find(icon);
    if (found == iconIndex.end()) {
      // The icon as the program decoded it, so its pixels are the window's.
      std::string png;
      if (!EncodeBitmapPng(*icon, png))
        return error = "cannot encode an icon of " + Cp932ToUtf8(tables.Names[c]), false;
      found = iconIndex.emplace(icon, static_cast<int>(icons.size())).first;
      icons.push_back("data:image/png;base64," + Base64(png));
    }
    iconOf.push_back(found->second);
  }

  const Options& o = input.Start;
  std::string data = "{";
  data += "\"records\":" + Json(Base64(records));
  data += ",\"list\":" + Json(Base64(list));
  data += ",\"candidates\":" + Number(static_cast<long long>(tables.Names.size()));
  data += ",\"font\":{\"family\":" + Json(Cp932ToUtf8(canvas.Font->Name)) + ",\"pixels\":" + Number(pixels) +
          ",\"height\":" + Number(canvas.TextHeight("0")) +
          ",\"advances\":" + JsonArray(advances, [](int w) { return Number(w); }) + "}";
  data += ",\"nameWidths\":" + JsonArray(nameWidths, [](int w) { return Number(w); });
  data += ",\"shownNames\":" + JsonArray(shownNames, [](const std::string& name) { return Json(name); });
  // The characters beyond ASCII that the chart's own labels use (values in
  // units, the note on bars left out), with their advances.
  std::string wide = "{";
  for (const char* c : chart::LabelCharacters) {
    if (wide.size() > 1) wide += ",";
    wide += Json(Cp932ToUtf8(c)) + ":" + Number(canvas.TextWidth(c));
  }
  data += ",\"wideAdvances\":" + wide + "}";
  data += ",\"iconOf\":" + JsonArray(iconOf, [](int i) { return Number(i); });
  data += ",\"icons\":" + JsonArray(icons, [](const std::string& uri) { return Json(uri); });
  data += ",\"background\":" + Number(ColorToRGB(clMenu));
  data += ",\"start\":{\"measure\":" + Number(o.Measure) + ",\"order\":" + Number(o.Order) +
          ",\"scale\":" + Number(o.Scale) + ",\"step\":" + Number(o.StepMinutes) + ",\"first\":" + Number(input.First) +
          ",\"last\":" + Number(input.Last) + ",\"width\":" + Number(o.Width) + ",\"height\":" + Number(o.Height) +
          ",\"smooth\":" + Number(o.Smooth) + "}";
  data += "}";

  page = PageTemplate;
  if (!Replace(page, "@STYLE@", PageStyle) || !Replace(page, "@DATA@", data) || !Replace(page, "@NAMES@", PageNames) ||
      !Replace(page, "@SCRIPT@", PageScript))
    return error = "the page's template lacks a part", false;
  return true;
}

}  // namespace exporter
