#include "platform/Graphics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <array>
#include <cmath>
#include <cwchar>
#include <unordered_map>
#include <vector>

#include "platform/Desktop_p.h"
#include "platform/Jpeg.h"
#include "platform/Surface_p.h"

using platform_detail::Surface;

namespace {

// What the system colours resolve to when no palette exists yet.
TColor FallbackSystemColor(unsigned index) {
  switch (index) {
    case 8:  // window text
      return 0x000000;
    default:  // menu and button faces
      return 0xEFEFEF;
  }
}

QPalette::ColorRole PaletteRole(unsigned index) {
  switch (index) {
    case 4:
      return QPalette::Window;
    case 8:
      return QPalette::WindowText;
    case 15:
      return QPalette::Button;
    default:
      return QPalette::Window;
  }
}

}  // namespace

TColor ColorToRGB(TColor color) {
  if ((color & 0xFF000000) != clSystemColor) return color & 0x00FFFFFF;
  const unsigned index = color & 0xFF;
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return FallbackSystemColor(index);
  const QColor c = QApplication::palette().color(QPalette::Active, PaletteRole(index));
  return static_cast<TColor>(c.red()) | (static_cast<TColor>(c.green()) << 8) | (static_cast<TColor>(c.blue()) << 16);
}

AnsiString TFont::DefaultName() {
  return "\x82l\x82r \x82o\x83S\x83V\x83"
         "b\x83N";  // ＭＳ Ｐゴシック
}

int DevicePixels(int logical, double ratio) {
  if (ratio == 1) return logical;
  const double scaled = std::floor(logical * ratio + 0.5);
  return static_cast<int>(std::clamp(scaled, -2147483647.0, 2147483647.0));
}

namespace platform_detail {

QFont ToQFont(const TFont& font, double scale) {
  QFont qfont(ToQString(font.Name));
  qfont.setStyleHint(QFont::SansSerif);
  // A negative height is the character height; a positive one the cell
  // height, which for these faces is close enough to the same.
  const int pixels = font.Height < 0 ? -font.Height : font.Height;
  qfont.setPixelSize(std::max(static_cast<int>(std::lround(pixels * scale)), 1));
  if (KeepsTheLinuxLook()) {
    qfont.setHintingPreference(QFont::PreferVerticalHinting);
    qfont.setStyleStrategy(QFont::NoSubpixelAntialias);
  }
  return qfont;
}

QImage NewImage(int width, int height) {
  if (width <= 0 || height <= 0) return QImage();
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(0xFFFFFFFF);
  return image;
}

void Surface::Reset(int width, int height, double ratio) {
  Width = std::max(width, 0);
  Height = std::max(height, 0);
  Ratio = ratio;
  // A new image object: a paint box that showed the old one keeps it.
  Store = std::make_shared<QImage>(NewImage(Device(Width), Device(Height)));
  if (!Store->isNull()) Store->setDevicePixelRatio(Ratio);
  DamageEverything();
}

namespace {

struct Box {
  int Left, Top, Right, Bottom;  // Right and Bottom excluded
  std::int64_t Area() const { return static_cast<std::int64_t>(Right - Left) * (Bottom - Top); }
};

// The one merge of rectangles, for the chart's redrawn parts and the paint
// box's repaint. Edges are compared in plain integers: this runs over every
// rectangle of every tick.
std::vector<Box> MergeBoxes(const std::vector<Box>& boxes, const Box& limit, std::int64_t allowance) {
  std::vector<Box> parts;
  for (const Box& r : boxes) {
    Box merged{std::max(r.Left, limit.Left), std::max(r.Top, limit.Top), std::min(r.Right, limit.Right),
               std::min(r.Bottom, limit.Bottom)};
    if (merged.Left >= merged.Right || merged.Top >= merged.Bottom) continue;
    for (std::size_t i = 0; i < parts.size();) {
      const Box& p = parts[i];
      const Box box{std::min(merged.Left, p.Left), std::min(merged.Top, p.Top), std::max(merged.Right, p.Right),
                    std::max(merged.Bottom, p.Bottom)};
      const Box overlap{std::max(merged.Left, p.Left), std::max(merged.Top, p.Top), std::min(merged.Right, p.Right),
                        std::min(merged.Bottom, p.Bottom)};
      const std::int64_t shared = overlap.Left < overlap.Right && overlap.Top < overlap.Bottom ? overlap.Area() : 0;
      if (box.Area() - (merged.Area() + p.Area() - shared) <= allowance) {
        merged = box;
        parts[i] = parts.back();
        parts.pop_back();
        i = 0;
      } else {
        ++i;
      }
    }
    parts.push_back(merged);
  }
  return parts;
}

}  // namespace

std::vector<QRect> Coalesce(const std::vector<QRect>& rects, const QRect& inside, std::int64_t allowance) {
  std::vector<Box> boxes;
  boxes.reserve(rects.size());
  for (const QRect& r : rects) boxes.push_back(Box{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()});
  const Box limit{inside.left(), inside.top(), inside.left() + inside.width(), inside.top() + inside.height()};
  std::vector<QRect> result;
  for (const Box& b : MergeBoxes(boxes, limit, allowance))
    result.push_back(QRect(b.Left, b.Top, b.Right - b.Left, b.Bottom - b.Top));
  return result;
}

}  // namespace platform_detail

std::vector<TRect> MergeRects(const std::vector<TRect>& rects, const TRect& inside, std::int64_t allowance) {
  using platform_detail::Box;
  std::vector<Box> boxes;
  boxes.reserve(rects.size());
  for (const TRect& r : rects) boxes.push_back(Box{r.Left, r.Top, r.Right, r.Bottom});
  std::vector<TRect> result;
  for (const Box& b :
       platform_detail::MergeBoxes(boxes, Box{inside.Left, inside.Top, inside.Right, inside.Bottom}, allowance))
    result.push_back(Rect(b.Left, b.Top, b.Right, b.Bottom));
  return result;
}

namespace {

// A logical rectangle on the device grid, clipped to the image.
QRect DeviceRect(const Surface& surface, const QRect& logical) {
  if (logical.isEmpty()) return QRect();
  const int left = std::max(surface.Device(logical.left()), 0);
  const int top = std::max(surface.Device(logical.top()), 0);
  const int right = std::min(surface.Device(logical.left() + logical.width()), surface.Image().width());
  const int bottom = std::min(surface.Device(logical.top() + logical.height()), surface.Image().height());
  if (left >= right || top >= bottom) return QRect();
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace

// Texts of the canvas' current font, measured and rendered once as coverage
// masks: labels repeat from frame to frame, and shaping and painting them
// through Qt each time would dominate a drawing. Measures come from the face
// at its logical size, so that geometry is the same at every ratio; masks
// from the face at the device size.
struct TCanvas::TextCache {
  struct Mask {
    int Width = 0;                        // logical advance
    int DeviceWidth = 0;                  // columns of Coverage
    std::vector<unsigned char> Coverage;  // DeviceWidth x DeviceHeight, row by row
  };
  TFont Font;
  double Ratio = 1;
  QFont QtFont;      // logical size, for measuring
  QFont DeviceFont;  // device size, for rendering
  int Height = 0;
  int DeviceHeight = 0;
  int DeviceAscent = 0;
  bool Valid = false;
  std::array<Mask, 128> Glyphs;
  std::array<bool, 128> HaveGlyph{};
  std::unordered_map<AnsiString, Mask> Texts;
  // The colour of each coverage level between a box and its ink, for the
  // last pairs used: a chart's labels use one or two, and making a ramp
  // costs more than painting a short label with it.
  struct Ramp {
    QRgb Ink = 0, Box = 0;
    bool Valid = false;
    std::array<QRgb, 256> Colors;
  };
  std::array<Ramp, 2> Ramps;
  std::size_t NextRamp = 0;
  const std::array<QRgb, 256>& RampFor(QRgb ink, QRgb box);

  void Use(const TFont& font, double ratio) {
    const bool sameFace = Valid && font.Name == Font.Name && font.Height == Font.Height && ratio == Ratio;
    Font = font;
    if (sameFace) return;
    Ratio = ratio;
    QtFont = platform_detail::ToQFont(font);
    Height = QFontMetrics(QtFont).height();
    DeviceFont = ratio == 1 ? QtFont : platform_detail::ToQFont(font, ratio);
    const QFontMetrics device(DeviceFont);
    // Room for the box's rows whatever its position on a fractional grid.
    DeviceHeight = std::max(device.height(), static_cast<int>(std::ceil(Height * ratio)));
    DeviceAscent = device.ascent();
    HaveGlyph.fill(false);
    Texts.clear();
    Valid = true;
  }

  Mask Render(const QString& text, int width) const {
    Mask mask;
    mask.Width = width;
    mask.DeviceWidth = Ratio == 1 ? width
                                  : std::max(QFontMetrics(DeviceFont).horizontalAdvance(text),
                                             static_cast<int>(std::ceil(width * Ratio)));
    const int columns = std::max(mask.DeviceWidth, 0);
    mask.Coverage.assign(static_cast<std::size_t>(columns) * DeviceHeight, 0);
    if (columns <= 0 || DeviceHeight <= 0) return mask;
    QImage image(columns, DeviceHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setFont(DeviceFont);
      painter.setPen(Qt::white);
      painter.drawText(0, DeviceAscent, text);
    }
    for (int y = 0; y < DeviceHeight; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < columns; ++x) mask.Coverage[static_cast<std::size_t>(y) * columns + x] = qAlpha(row[x]);
    }
    return mask;
  }

  const Mask& Glyph(unsigned char c) {
    if (!HaveGlyph[c]) {
      const QChar ch(c);
      Glyphs[c] = Render(QString(ch), QFontMetrics(QtFont).horizontalAdvance(ch));
      HaveGlyph[c] = true;
    }
    return Glyphs[c];
  }

  static bool Ascii(const AnsiString& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  }

  // Plain ASCII is measured and drawn glyph by glyph: a new number then
  // costs no shaping, no allocation and no cache entry.
  int Width(const AnsiString& text) {
    if (!Ascii(text)) return Measure(text).Width;
    int width = 0;
    for (char c : text) width += Glyph(static_cast<unsigned char>(c)).Width;
    return width;
  }

  const Mask& Measure(const AnsiString& text) {
    auto found = Texts.find(text);
    if (found != Texts.end()) return found->second;
    if (Texts.size() > 4096) Texts.clear();
    const QString qtext = platform_detail::ToQString(text);
    Mask mask = Render(qtext, QFontMetrics(QtFont).horizontalAdvance(qtext));
    return Texts.emplace(text, std::move(mask)).first->second;
  }
};

namespace {

// Fills [left, right) of a row; wmemset is the C library's tuned 32-bit fill
// where wchar_t has 32 bits (on Windows it has 16).
void FillRow(QRgb* row, int left, int right, QRgb color) {
  if constexpr (sizeof(wchar_t) == sizeof(QRgb))
    std::wmemset(reinterpret_cast<wchar_t*>(row + left), static_cast<wchar_t>(color), right - left);
  else
    std::fill(row + left, row + right, color);
}

unsigned Blend(unsigned over, unsigned under, unsigned alpha) {
  return (over * alpha + under * (255 - alpha) + 127) / 255;
}

}  // namespace

TCanvas::TCanvas(Surface& surface) : Pen(&FPen), Brush(&FBrush), Font(&FFont), Target(surface) {}

TCanvas::~TCanvas() = default;

TCanvas::TextCache& TCanvas::Texts() {
  if (!TextStore) TextStore = std::make_unique<TextCache>();
  TextStore->Use(*Font, Target.Ratio);
  return *TextStore;
}

void TCanvas::FillRect(const TRect& rect) {
  Target.BeforeDrawing();
  const QRect logical = Target.Clipped(rect.Left, rect.Top, rect.Right, rect.Bottom);
  const QRect device = DeviceRect(Target, logical);
  if (device.isEmpty()) return;
  QImage& image = Target.Image();
  const QRgb color = platform_detail::ToQRgb(Brush->Color);
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int y = device.top(); y <= device.bottom(); ++y)
    FillRow(reinterpret_cast<QRgb*>(bits + y * stride), device.left(), device.left() + device.width(), color);
  Target.Touched(logical);
}

void TCanvas::SetClipRect(const TRect& rect) {
  Target.Clipping = true;
  Target.Clip = rect.Left < rect.Right && rect.Top < rect.Bottom
                    ? QRect(rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top)
                    : QRect();
}

void TCanvas::ResetClipRect() { Target.Clipping = false; }

void TCanvas::MoveTo(int x, int y) { PenPos = TPoint{x, y}; }

void TCanvas::LineTo(int x, int y) {
  const int width = std::max(Pen->Width, 1);
  const TPoint from = PenPos;
  PenPos = TPoint{x, y};
  // Straight lines are filled exactly: a pen of width w covers w pixels
  // centred on the line, the end point is left out.
  const int low = -(width / 2);
  if (from.X == x || from.Y == y) {
    TRect band;
    if (from.X == x) {
      const int top = from.Y < y ? from.Y : y + 1;
      const int bottom = from.Y < y ? y : from.Y + 1;
      band = Rect(x + low, top, x + low + width, bottom);
    } else {
      const int left = from.X < x ? from.X : x + 1;
      const int right = from.X < x ? x : from.X + 1;
      band = Rect(left, y + low, right, y + low + width);
    }
    const TColor brush = Brush->Color;
    Brush->Color = Pen->Color;
    FillRect(band);
    Brush->Color = brush;
    return;
  }
  Target.BeforeDrawing();
  if (Target.Image().isNull()) return;
  {
    // The image's ratio scales the painter to logical coordinates.
    QPainter painter(&Target.Image());
    if (Target.Clipping) painter.setClipRect(Target.Clip);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(platform_detail::ToQRgb(Pen->Color)), width));
    painter.drawLine(from.X, from.Y, x, y);
  }
  const std::int64_t margin = width + 1;
  const auto edge = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30)); };
  Target.Touched(Target.Clipped(edge(std::min(from.X, x) - margin), edge(std::min(from.Y, y) - margin),
                                edge(std::max(from.X, x) + margin), edge(std::max(from.Y, y) + margin)));
}

namespace {

// The colour of each coverage level between the box and the ink.
using InkRamp = std::array<QRgb, 256>;

InkRamp MakeRamp(QRgb ink, QRgb box) {
  InkRamp ramp;
  for (unsigned a = 0; a < 256; ++a)
    ramp[a] =
        qRgb(Blend(qRed(ink), qRed(box), a), Blend(qGreen(ink), qGreen(box), a), Blend(qBlue(ink), qBlue(box), a));
  return ramp;
}

}  // namespace

const std::array<QRgb, 256>& TCanvas::TextCache::RampFor(QRgb ink, QRgb box) {
  for (const Ramp& ramp : Ramps)
    if (ramp.Valid && ramp.Ink == ink && ramp.Box == box) return ramp.Colors;
  Ramp& ramp = Ramps[NextRamp];
  NextRamp = (NextRamp + 1) % Ramps.size();
  ramp.Ink = ink;
  ramp.Box = box;
  ramp.Colors = MakeRamp(ink, box);
  ramp.Valid = true;
  return ramp.Colors;
}

namespace {

// Paints the mask with its top left corner at device (x, y), inside the
// device rectangle clip: under every glyph lies the text's box, so each
// coverage level maps straight to one colour.
void PaintMask(QImage& image, const std::vector<unsigned char>& coverage, int maskWidth, int maskHeight, int x, int y,
               const QRect& clip, const InkRamp& ramp) {
  const int left = std::max(x, clip.left()), right = std::min(x + maskWidth, clip.left() + clip.width());
  const int top = std::max(y, clip.top()), bottom = std::min(y + maskHeight, clip.top() + clip.height());
  if (left >= right || top >= bottom) return;
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int row = top; row < bottom; ++row) {
    auto* out = reinterpret_cast<QRgb*>(bits + row * stride);
    const unsigned char* cover = coverage.data() + static_cast<std::size_t>(row - y) * maskWidth - x;
    for (int col = left; col < right; ++col) out[col] = ramp[cover[col]];
  }
}

}  // namespace

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  Target.BeforeDrawing();
  TextCache& texts = Texts();
  const int height = texts.Height;
  const int width = texts.Width(text);
  FillRect(Rect(x, y, x + width, y + height));
  if (Target.Image().isNull()) return;
  const QRect box = DeviceRect(Target, Target.Clipped(x, y, x + width, y + height));
  if (box.isEmpty()) return;
  const InkRamp& ramp = texts.RampFor(platform_detail::ToQRgb(Font->Color), platform_detail::ToQRgb(Brush->Color));
  const int top = Target.Device(y);
  if (!TextCache::Ascii(text)) {
    const TextCache::Mask& mask = texts.Measure(text);
    PaintMask(Target.Image(), mask.Coverage, mask.DeviceWidth, texts.DeviceHeight, Target.Device(x), top, box, ramp);
    return;
  }
  int left = x;
  for (char c : text) {
    const TextCache::Mask& glyph = texts.Glyph(static_cast<unsigned char>(c));
    PaintMask(Target.Image(), glyph.Coverage, glyph.DeviceWidth, texts.DeviceHeight, Target.Device(left), top, box,
              ramp);
    left += glyph.Width;
  }
}

int TCanvas::TextWidth(const AnsiString& text) { return Texts().Width(text); }

int TCanvas::TextHeight(const AnsiString&) { return Texts().Height; }

namespace {

// A device rectangle by its edges (Right and Bottom excluded), wide enough
// for any logical rectangle's.
struct Edges {
  std::int64_t Left, Top, Right, Bottom;
  std::int64_t Width() const { return Right - Left; }
  std::int64_t Height() const { return Bottom - Top; }
};

Edges DeviceEdges(const Surface& surface, const TRect& r) {
  return {surface.Device(r.Left), surface.Device(r.Top), surface.Device(r.Right), surface.Device(r.Bottom)};
}

// Nearest-pixel scaling in device pixels: each destination pixel inside clip
// takes the source pixel its position maps to; source pixels outside the
// source surface are skipped.
void StretchNearest(QImage& to, const QRect& clip, const Edges& dest, const QImage& from, const Edges& source) {
  const int left = clip.left(), right = clip.left() + clip.width();
  const int top = clip.top(), bottom = clip.top() + clip.height();
  if (left >= right || top >= bottom) return;
  const std::int64_t dw = dest.Width(), dh = dest.Height(), sw = source.Width(), sh = source.Height();
  std::vector<std::int64_t> columns(static_cast<std::size_t>(right - left));
  for (int x = left; x < right; ++x)
    columns[static_cast<std::size_t>(x - left)] = source.Left + (x - dest.Left) * sw / dw;
  for (int y = top; y < bottom; ++y) {
    const std::int64_t sy = source.Top + (y - dest.Top) * sh / dh;
    if (sy < 0 || sy >= from.height()) continue;
    const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(static_cast<int>(sy)));
    auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
    for (int x = left; x < right; ++x) {
      const std::int64_t sx = columns[static_cast<std::size_t>(x - left)];
      if (sx >= 0 && sx < from.width()) out[x] = in[sx];
    }
  }
}

// Copies the device rows of from's rect at (left + dx, top + dy) into to's
// rect, which lies inside to.
void CopyRows(QImage& to, const QRect& rect, const QImage& from, int dx, int dy) {
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(y + dy)) + rect.left() + dx;
    auto* out = reinterpret_cast<QRgb*>(to.scanLine(y)) + rect.left();
    std::copy(in, in + rect.width(), out);
  }
}

}  // namespace

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  Surface& from = source.Target;
  const QImage& fromImage = from.Pixels();
  if (fromImage.isNull() || Target.Pixels().isNull()) return;
  if (dest.Left == dest.Right || dest.Top == dest.Bottom || sourceRect.Left == sourceRect.Right ||
      sourceRect.Top == sourceRect.Bottom)
    return;
  const QRect logical = Target.Clipped(std::min(dest.Left, dest.Right), std::min(dest.Top, dest.Bottom),
                                       std::max(dest.Left, dest.Right), std::max(dest.Top, dest.Bottom));
  const bool mirrored = dest.Right < dest.Left || dest.Bottom < dest.Top || sourceRect.Right < sourceRect.Left ||
                        sourceRect.Bottom < sourceRect.Top;
  Target.BeforeDrawing();
  QImage& to = Target.Image();
  if (mirrored || &from == &Target) {
    // Mirrored copies are rare enough for Qt's general path; the painter
    // works in logical coordinates, the source rectangle in its pixels.
    const Edges s = DeviceEdges(from, sourceRect);
    {
      QPainter painter(&to);
      if (Target.Clipping) painter.setClipRect(Target.Clip);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
      painter.drawImage(QRectF(dest.Left, dest.Top, double(dest.Right) - dest.Left, double(dest.Bottom) - dest.Top),
                        fromImage, QRectF(s.Left, s.Top, double(s.Width()), double(s.Height())));
    }
    Target.Touched(logical);
    return;
  }
  const Edges d = DeviceEdges(Target, dest);
  const Edges s = DeviceEdges(from, sourceRect);
  if (d.Width() != s.Width() || d.Height() != s.Height()) {
    StretchNearest(to, DeviceRect(Target, logical), d, fromImage, s);
    Target.Touched(logical);
    return;
  }
  // Same size on the device: rows are copied directly, clipped against both
  // images. Offsets beyond any image's size leave nothing to copy.
  const std::int64_t dx64 = s.Left - d.Left, dy64 = s.Top - d.Top;
  constexpr std::int64_t Far = 1 << 30;
  if (dx64 > Far || dx64 < -Far || dy64 > Far || dy64 < -Far) return;
  const int dx = static_cast<int>(dx64), dy = static_cast<int>(dy64);
  const QRect inside = DeviceRect(Target, logical) & fromImage.rect().translated(-dx, -dy);
  if (inside.isEmpty()) return;
  CopyRows(to, inside, fromImage, dx, dy);
  Target.Touched(logical);
}

void TCanvas::Present(TCanvas& source, const TRect& area) {
  const bool whole = area.Left == 0 && area.Top == 0 && area.Right == Target.Width && area.Bottom == Target.Height;
  const bool alike = source.Target.Width == Target.Width && source.Target.Height == Target.Height &&
                     source.Target.Ratio == Target.Ratio && &source.Target != &Target;
  if (whole && alike && Target.Present(source.Target)) return;
  CopyRect(area, source, area);
}

TColor TCanvas::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= Target.Width || y >= Target.Height) return clBlack;
  return DevicePixel(Target.Device(x), Target.Device(y));
}

TColor TCanvas::DevicePixel(int x, int y) const {
  const QImage& image = Target.Pixels();
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return clBlack;
  return platform_detail::FromQRgb(image.pixel(x, y));
}

TBitmap::TBitmap() : Image(std::make_unique<Surface>()), FCanvas(std::make_unique<TCanvas>(*Image)) {}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return Image->Width; }
int TBitmap::Height() const { return Image->Height; }
void TBitmap::SetWidth(int width) { SetSize(width, Height()); }
void TBitmap::SetHeight(int height) { SetSize(Width(), height); }

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Width() && height == Height()) return;
  const QImage old = Image->Image();
  Image->Reset(width, height, Image->Ratio);
  QImage& resized = Image->Image();
  const int keepWidth = std::min(resized.width(), old.width());
  for (int y = 0; y < std::min(resized.height(), old.height()); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(old.constScanLine(y));
    std::copy(in, in + keepWidth, reinterpret_cast<QRgb*>(resized.scanLine(y)));
  }
}

void TBitmap::SetDevicePixelRatio(double ratio) {
  if (!(ratio > 0)) ratio = 1;
  ratio = std::clamp(ratio, 0.25, 16.0);
  if (ratio == Image->Ratio) return;
  Image->Reset(Width(), Height(), ratio);
}

double TBitmap::DevicePixelRatio() const { return Image->Ratio; }
int TBitmap::DeviceWidth() const { return Image->Image().width(); }
int TBitmap::DeviceHeight() const { return Image->Image().height(); }

TCanvas* TBitmap::Canvas() { return FCanvas.get(); }

std::uint32_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= Image->Image().height()) return nullptr;
  // Whoever writes through the row is not seen: count the bitmap as changed.
  Image->DamageEverything();
  return reinterpret_cast<std::uint32_t*>(Image->Image().scanLine(y));
}

const std::uint32_t* TBitmap::PixelRow(int y) const {
  if (y < 0 || y >= Image->Image().height()) return nullptr;
  return reinterpret_cast<const std::uint32_t*>(Image->Image().constScanLine(y));
}

void TBitmap::Assign(const TJPEGImage& image) {
  // Decoders fill device rows one to one.
  SetDevicePixelRatio(1);
  image.AssignTo(*this);
  // Decoders write 0x00RRGGBB; the surface wants opaque pixels.
  for (int y = 0; y < Height(); ++y) {
    std::uint32_t* row = ScanLine(y);
    for (int x = 0; x < Width(); ++x) row[x] |= 0xFF000000u;
  }
}
