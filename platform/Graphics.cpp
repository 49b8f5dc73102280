#include "Graphics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <array>
#include <cwchar>
#include <unordered_map>
#include <vector>

#include "Jpeg.h"
#include "Surface_p.h"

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

// Clips [from, to) against [0, limit).
void Clip(int& from, int& to, int limit) {
  from = std::max(from, 0);
  to = std::min(to, limit);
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
  return "\x82l\x82r \x82o\x83S\x83V\x83" "b\x83N";  // ＭＳ Ｐゴシック
}

namespace platform_detail {

QFont ToQFont(const TFont& font) {
  QFont qfont(ToQString(font.Name));
  qfont.setStyleHint(QFont::SansSerif);
  // A negative height is the character height; a positive one the cell
  // height, which for these faces is close enough to the same.
  const int pixels = font.Height < 0 ? -font.Height : font.Height;
  qfont.setPixelSize(std::max(pixels, 1));
  return qfont;
}

QImage NewImage(int width, int height) {
  if (width <= 0 || height <= 0) return QImage();
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(0xFFFFFFFF);
  return image;
}

}  // namespace platform_detail

// Texts of the canvas' current font, measured and rendered once as coverage
// masks: labels repeat from frame to frame, and shaping and painting them
// through Qt each time would dominate a drawing.
struct TCanvas::TextCache {
  struct Mask {
    int Width = 0;
    std::vector<unsigned char> Coverage;  // Width x Height, row by row
  };
  TFont Font;
  QFont QtFont;
  int Height = 0;
  int Ascent = 0;
  bool Valid = false;
  std::array<Mask, 128> Glyphs;
  std::array<bool, 128> HaveGlyph{};
  std::unordered_map<AnsiString, Mask> Texts;

  void Use(const TFont& font) {
    const bool sameFace = Valid && font.Name == Font.Name && font.Height == Font.Height;
    Font = font;
    if (sameFace) return;
    QtFont = platform_detail::ToQFont(font);
    const QFontMetrics metrics(QtFont);
    Height = metrics.height();
    Ascent = metrics.ascent();
    HaveGlyph.fill(false);
    Texts.clear();
    Valid = true;
  }

  Mask Render(const QString& text, int width) const {
    Mask mask;
    mask.Width = width;
    mask.Coverage.assign(static_cast<std::size_t>(std::max(width, 0)) * Height, 0);
    if (width <= 0 || Height <= 0) return mask;
    QImage image(width, Height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
      QPainter painter(&image);
      painter.setFont(QtFont);
      painter.setPen(Qt::white);
      painter.drawText(0, Ascent, text);
    }
    for (int y = 0; y < Height; ++y) {
      const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
      for (int x = 0; x < width; ++x) mask.Coverage[static_cast<std::size_t>(y) * width + x] = qAlpha(row[x]);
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

// Fills [left, right) of a row; wmemset is the C library's tuned 32-bit fill.
void FillRow(QRgb* row, int left, int right, QRgb color) {
  static_assert(sizeof(wchar_t) == sizeof(QRgb));
  std::wmemset(reinterpret_cast<wchar_t*>(row + left), static_cast<wchar_t>(color), right - left);
}

unsigned Blend(unsigned over, unsigned under, unsigned alpha) {
  return (over * alpha + under * (255 - alpha) + 127) / 255;
}

}  // namespace

TCanvas::TCanvas(Surface& surface)
    : Pen(&PenStore), Brush(&BrushStore), Font(&FontStore), Target(surface), Texts(std::make_unique<TextCache>()) {}

TCanvas::~TCanvas() = default;

void TCanvas::FillRect(const TRect& rect) {
  QImage& image = Target.Image;
  int left = rect.Left, right = rect.Right, top = rect.Top, bottom = rect.Bottom;
  Clip(left, right, image.width());
  Clip(top, bottom, image.height());
  if (left >= right || top >= bottom) return;
  const QRgb color = platform_detail::ToQRgb(Brush->Color);
  uchar* bits = image.bits();
  const qsizetype stride = image.bytesPerLine();
  for (int y = top; y < bottom; ++y) FillRow(reinterpret_cast<QRgb*>(bits + y * stride), left, right, color);
  Target.Touched();
}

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
  if (Target.Image.isNull()) return;
  QPainter painter(&Target.Image);
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(QPen(QColor(platform_detail::ToQRgb(Pen->Color)), width));
  painter.drawLine(from.X, from.Y, x, y);
  Target.Touched();
}

namespace {

// The colour of each coverage level between the box and the ink.
using InkRamp = std::array<QRgb, 256>;

InkRamp MakeRamp(QRgb ink, QRgb box) {
  InkRamp ramp;
  for (unsigned a = 0; a < 256; ++a)
    ramp[a] = qRgb(Blend(qRed(ink), qRed(box), a), Blend(qGreen(ink), qGreen(box), a),
                   Blend(qBlue(ink), qBlue(box), a));
  return ramp;
}

// Paints the mask at (x, y): under every glyph lies the text's box, so each
// coverage level maps straight to one colour.
void PaintMask(QImage& image, const std::vector<unsigned char>& coverage, int maskWidth, int height, int x, int y,
               const InkRamp& ramp) {
  int left = x, right = x + maskWidth, top = y, bottom = y + height;
  Clip(left, right, image.width());
  Clip(top, bottom, image.height());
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
  Texts->Use(*Font);
  const int height = Texts->Height;
  const int width = Texts->Width(text);
  FillRect(Rect(x, y, x + width, y + height));
  if (Target.Image.isNull()) return;
  const InkRamp ramp = MakeRamp(platform_detail::ToQRgb(Font->Color), platform_detail::ToQRgb(Brush->Color));
  if (!TextCache::Ascii(text)) {
    const TextCache::Mask& mask = Texts->Measure(text);
    PaintMask(Target.Image, mask.Coverage, mask.Width, height, x, y, ramp);
    return;
  }
  int left = x;
  for (char c : text) {
    const TextCache::Mask& glyph = Texts->Glyph(static_cast<unsigned char>(c));
    PaintMask(Target.Image, glyph.Coverage, glyph.Width, height, left, y, ramp);
    left += glyph.Width;
  }
}

int TCanvas::TextWidth(const AnsiString& text) {
  Texts->Use(*Font);
  return Texts->Width(text);
}

int TCanvas::TextHeight(const AnsiString&) {
  Texts->Use(*Font);
  return Texts->Height;
}

namespace {

// Nearest-pixel scaling: each destination pixel takes the source pixel its
// position maps to; source pixels outside the source surface are skipped.
void StretchNearest(QImage& to, const TRect& dest, const QImage& from, const TRect& source) {
  int left = dest.Left, right = dest.Right, top = dest.Top, bottom = dest.Bottom;
  Clip(left, right, to.width());
  Clip(top, bottom, to.height());
  if (left >= right || top >= bottom) return;
  const std::int64_t dw = dest.Width(), dh = dest.Height(), sw = source.Width(), sh = source.Height();
  std::vector<int> columns(static_cast<std::size_t>(right - left));
  for (int x = left; x < right; ++x)
    columns[static_cast<std::size_t>(x - left)] = static_cast<int>(source.Left + (x - dest.Left) * sw / dw);
  for (int y = top; y < bottom; ++y) {
    const auto sy = static_cast<int>(source.Top + (y - dest.Top) * sh / dh);
    if (sy < 0 || sy >= from.height()) continue;
    const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(sy));
    auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
    for (int x = left; x < right; ++x) {
      const int sx = columns[static_cast<std::size_t>(x - left)];
      if (sx >= 0 && sx < from.width()) out[x] = in[sx];
    }
  }
}

}  // namespace

void TCanvas::CopyRect(const TRect& dest, TCanvas& source, const TRect& sourceRect) {
  const QImage& from = source.Target.Image;
  QImage& to = Target.Image;
  if (from.isNull() || to.isNull()) return;
  if (dest.Width() == sourceRect.Width() && dest.Height() == sourceRect.Height() && dest.Width() > 0 &&
      dest.Height() > 0 && &from != &to) {
    // Same size: rows are copied directly, clipped against both surfaces.
    int left = std::max({dest.Left, 0, dest.Left - sourceRect.Left});
    int right = std::min({dest.Right, to.width(), dest.Left + from.width() - sourceRect.Left});
    int top = std::max({dest.Top, 0, dest.Top - sourceRect.Top});
    int bottom = std::min({dest.Bottom, to.height(), dest.Top + from.height() - sourceRect.Top});
    if (left >= right || top >= bottom) return;
    const int dx = sourceRect.Left - dest.Left;
    const int dy = sourceRect.Top - dest.Top;
    for (int y = top; y < bottom; ++y) {
      const auto* in = reinterpret_cast<const QRgb*>(from.constScanLine(y + dy)) + left + dx;
      auto* out = reinterpret_cast<QRgb*>(to.scanLine(y)) + left;
      std::copy(in, in + (right - left), out);
    }
    Target.Touched();
    return;
  }
  if (dest.Width() == 0 || dest.Height() == 0 || sourceRect.Width() == 0 || sourceRect.Height() == 0) return;
  if (dest.Width() > 0 && dest.Height() > 0 && sourceRect.Width() > 0 && sourceRect.Height() > 0 && &from != &to) {
    StretchNearest(to, dest, from, sourceRect);
    Target.Touched();
    return;
  }
  // Mirrored copies are rare enough for Qt's general path.
  QPainter painter(&to);
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(QRectF(dest.Left, dest.Top, dest.Width(), dest.Height()), from,
                    QRectF(sourceRect.Left, sourceRect.Top, sourceRect.Width(), sourceRect.Height()));
  Target.Touched();
}

TColor TCanvas::Pixel(int x, int y) const {
  const QImage& image = Target.Image;
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) return clBlack;
  return platform_detail::FromQRgb(image.pixel(x, y));
}

TBitmap::TBitmap() : Image(std::make_unique<Surface>()), CanvasStore(std::make_unique<TCanvas>(*Image)) {}

TBitmap::~TBitmap() = default;

int TBitmap::Width() const { return PixelWidth; }
int TBitmap::Height() const { return PixelHeight; }
void TBitmap::SetWidth(int width) { SetSize(width, Height()); }
void TBitmap::SetHeight(int height) { SetSize(Width(), height); }

void TBitmap::SetSize(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == Width() && height == Height()) return;
  PixelWidth = width;
  PixelHeight = height;
  QImage resized = platform_detail::NewImage(width, height);
  const QImage& old = Image->Image;
  const int keepWidth = std::min(width, old.width());
  for (int y = 0; y < std::min(height, old.height()); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(old.constScanLine(y));
    std::copy(in, in + keepWidth, reinterpret_cast<QRgb*>(resized.scanLine(y)));
  }
  Image->Image = std::move(resized);
}

TCanvas* TBitmap::Canvas() { return CanvasStore.get(); }

std::uint32_t* TBitmap::ScanLine(int y) {
  if (y < 0 || y >= Height()) return nullptr;
  return reinterpret_cast<std::uint32_t*>(Image->Image.scanLine(y));
}

void TBitmap::Assign(const TJPEGImage& image) {
  image.AssignTo(*this);
  // Decoders write 0x00RRGGBB; the surface wants opaque pixels.
  for (int y = 0; y < Height(); ++y) {
    std::uint32_t* row = ScanLine(y);
    for (int x = 0; x < Width(); ++x) row[x] |= 0xFF000000u;
  }
}
