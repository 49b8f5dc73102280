#include "Graphics.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QPalette>
#include <QStaticText>
#include <algorithm>
#include <unordered_map>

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

// Measured texts of the canvas' current font: labels repeat from frame to
// frame, and shaping them again each time would dominate a drawing.
struct TCanvas::TextCache {
  struct Entry {
    QStaticText Text;
    int Width = 0;
  };
  TFont Font;
  QFont QtFont;
  int Height = 0;
  int Ascent = 0;
  bool Valid = false;
  std::unordered_map<AnsiString, Entry> Entries;

  void Use(const TFont& font) {
    const bool sameFace = Valid && font.Name == Font.Name && font.Height == Font.Height;
    Font = font;
    if (sameFace) return;
    QtFont = platform_detail::ToQFont(font);
    const QFontMetrics metrics(QtFont);
    Height = metrics.height();
    Ascent = metrics.ascent();
    Entries.clear();
    Valid = true;
  }

  const Entry& Measure(const AnsiString& text) {
    auto found = Entries.find(text);
    if (found != Entries.end()) return found->second;
    if (Entries.size() > 4096) Entries.clear();
    Entry entry;
    const QString qtext = platform_detail::ToQString(text);
    entry.Width = QFontMetrics(QtFont).horizontalAdvance(qtext);
    entry.Text = QStaticText(qtext);
    entry.Text.setTextFormat(Qt::PlainText);
    entry.Text.prepare(QTransform(), QtFont);
    return Entries.emplace(text, std::move(entry)).first->second;
  }
};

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
  for (int y = top; y < bottom; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    std::fill(row + left, row + right, color);
  }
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

void TCanvas::TextOut(int x, int y, const AnsiString& text) {
  Texts->Use(*Font);
  const TextCache::Entry& entry = Texts->Measure(text);
  FillRect(Rect(x, y, x + entry.Width, y + Texts->Height));
  if (Target.Image.isNull() || text.empty()) return;
  QPainter painter(&Target.Image);
  painter.setFont(Texts->QtFont);
  painter.setPen(QColor(platform_detail::ToQRgb(Font->Color)));
  // The box is the text's measured extent; nothing is drawn outside it.
  painter.setClipRect(x, y, entry.Width, Texts->Height);
  painter.drawStaticText(QPoint(x, y), entry.Text);
  Target.Touched();
}

int TCanvas::TextWidth(const AnsiString& text) {
  Texts->Use(*Font);
  return Texts->Measure(text).Width;
}

int TCanvas::TextHeight(const AnsiString&) {
  Texts->Use(*Font);
  return Texts->Height;
}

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
