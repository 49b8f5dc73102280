/*
 * Draws small icons as flat shapes and saves pictures as JPEG files. DrawIcon turns a design into
 * an ordered list of shapes through one of the Add functions, then tests sample points against
 * that list and averages them into RGB bytes. The list is a painting order: a later shape hides an
 * earlier one, so the order of the pushes is part of each drawing. The bytes come out top row
 * first, three to a pixel with no gap between rows, which is the layout WriteJpeg reads.
 */
#include "tools/icons.h"

#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <cstdio>

namespace {

// Geometry is in eighths of a pixel; each pixel is the mean of a 4 x 4 grid
// of samples, which smooths the edges without any floating point.
constexpr int Sub = 8;

struct Rgb {
  int R = 0, G = 0, B = 0;
};

// Takes 0xRRGGBB and ignores the top byte: 0xF5BE14 gives 245, 190, 20.
Rgb FromHex(std::uint32_t rgb) {
  return {static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF), static_cast<int>(rgb & 0xFF)};
}

// t in 1/256: 0 keeps a, 256 gives b.
Rgb Mix(Rgb a, Rgb b, int t) {
  // With t from 0 to 256 each channel stays between a's and b's, so no clamp is needed. The
  // division drops the fraction: from 0 to 255 at t = 228 gives 58140 / 256 = 227.
  return {a.R + (b.R - a.R) * t / 256, a.G + (b.G - a.G) * t / 256, a.B + (b.B - a.B) * t / 256};
}

const Rgb White{255, 255, 255};
const Rgb Ink{40, 36, 48};

// A corner in eighths of a pixel, y growing downwards.
struct Point {
  int X = 0, Y = 0;
};

enum class Kind { Circle, Smile, Box, Polygon };

// One filled shape, painted over the ones before it. Clip limits it to the
// rows ClipTop <= y < ClipBottom.
struct Shape {
  Kind What = Kind::Box;
  Rgb Color;
  int A = 0, B = 0, C = 0, D = 0;  // circle: cx cy r; smile: cx cy rin rout; box: l t r b
  std::vector<Point> Points;
  // The defaults leave the shape unclipped.
  int ClipTop = INT_MIN, ClipBottom = INT_MAX;

  // Whether the sample point lies in the shape. Distances are compared squared and in long long,
  // which avoids both a square root and overflow of int.
  bool Covers(int x, int y) const {
    if (y < ClipTop || y >= ClipBottom) return false;
    const long long dx = x - A, dy = y - B;
    switch (What) {
      case Kind::Circle:
        return dx * dx + dy * dy <= static_cast<long long>(C) * C;
      case Kind::Smile: {
        const long long d = dx * dx + dy * dy;
        // The lower half of a ring: y grows downwards, so dy > 0 keeps the part below the centre.
        return dy > 0 && d >= static_cast<long long>(C) * C && d <= static_cast<long long>(D) * D;
      }
      case Kind::Box:
        // The right and bottom edges are excluded, so boxes that share an edge, like the blocks of
        // a letter, neither overlap nor leave a gap.
        return x >= A && x < C && y >= B && y < D;
      case Kind::Polygon: {
        // Even-odd rule; exact in integers.
        bool inside = false;
        // Walks the edges from corner j to corner i, starting with the closing edge from the last
        // corner to the first. Without points, j wraps round but the loop does not run, and
        // nothing is covered.
        for (std::size_t i = 0, j = Points.size() - 1; i < Points.size(); j = i++) {
          const Point& p = Points[i];
          const Point& q = Points[j];
          // Only edges with ends on different sides of the row count. A corner exactly on the row
          // belongs to one side, so an outline passing through it is counted once, and level edges
          // drop out.
          if ((p.Y > y) != (q.Y > y)) {
            // Asks whether x is left of the point where the edge meets the row, multiplied out by
            // q.Y - p.Y to avoid a division. A negative factor turns the comparison round, hence
            // the two cases below.
            const long long lhs = static_cast<long long>(x - p.X) * (q.Y - p.Y);
            const long long rhs = static_cast<long long>(q.X - p.X) * (y - p.Y);
            if ((q.Y - p.Y > 0) ? lhs < rhs : lhs > rhs) inside = !inside;
          }
        }
        return inside;
      }
    }
    return false;
  }
};

Shape Circle(Rgb color, int cx, int cy, int r) {
  Shape s;
  s.What = Kind::Circle;
  s.Color = color;
  s.A = cx, s.B = cy, s.C = r;
  return s;
}

Shape Box(Rgb color, int l, int t, int r, int b) {
  Shape s;
  s.What = Kind::Box;
  s.Color = color;
  s.A = l, s.B = t, s.C = r, s.D = b;
  return s;
}

Shape Polygon(Rgb color, std::vector<Point> points) {
  Shape s;
  s.What = Kind::Polygon;
  s.Color = color;
  s.Points = std::move(points);
  return s;
}

// sin and cos of k * 36 degrees, times 10000.
const int Sin36[10] = {0, 5878, 9511, 9511, 5878, 0, -5878, -9511, -9511, -5878};
// Products with these tables are divided by 10000 again after the multiplication, so the fraction
// is lost only once.
const int Cos36[10] = {10000, 8090, 3090, -3090, -8090, -10000, -8090, -3090, 3090, 8090};
// sin and cos of k * 45 degrees, times 10000.
const int Sin45[8] = {0, 7071, 10000, 7071, 0, -7071, -10000, -7071};
const int Cos45[8] = {10000, 7071, 0, -7071, -10000, -7071, 0, 7071};

// Everything scales from r. For 40 x 40 pixels w and h are 320, so r is 128 and the centre is
// (160, 176).
void AddFace(std::vector<Shape>& shapes, Rgb color, int w, int h, bool hair) {
  const int cx = w / 2, cy = h / 2 + h / 20;
  const int r = std::min(w, h) * 2 / 5;
  shapes.push_back(Circle(color, cx, cy, r));
  if (hair) {
    Shape cap = Circle(Mix(color, Ink, 110), cx, cy - r / 12, r + r / 10);
    // The cap is a slightly larger circle painted over the face, so it must stop above the eyes.
    // With r = 128 it ends at y = 134, while the eye whites start at 155 - 25 = 130, and being
    // painted later they stay whole.
    cap.ClipBottom = cy - r / 3;
    shapes.push_back(cap);
  }
  for (int side : {-1, 1}) {
    const int ex = cx + side * r * 2 / 5, ey = cy - r / 6;
    shapes.push_back(Circle(White, ex, ey, r / 5));
    shapes.push_back(Circle(Ink, ex + r / 30, ey + r / 30, r / 10));
  }
  Shape mouth;
  mouth.What = Kind::Smile;
  mouth.Color = Ink;
  // A ring centred below the middle of the face, r / 7 thick: for r = 128 its radii are 55 and 73.
  mouth.A = cx, mouth.B = cy + r / 8, mouth.C = r / 2 - r / 14, mouth.D = r / 2 + r / 14;
  shapes.push_back(mouth);
}

// 5 x 7 capitals for the initials the demo draws.
const char* Glyph(char letter) {
  switch (letter) {
    case 'T':
      return "#####..#....#....#....#....#....#..";
    case 'N':
      return "#...###..##.#.##..###...##...##...#";
    case 'S':
      return ".#####....#.....###.....#....#####.";
    default:
      return nullptr;
  }
}

// A letter without a glyph leaves just the frame and its pale inside.
void AddLetter(std::vector<Shape>& shapes, Rgb color, int w, int h, char letter) {
  // A frame in the colour, the initial in blocks inside it.
  const int edge = Sub;
  shapes.push_back(Box(color, 0, 0, w, h));
  shapes.push_back(Box(Mix(color, White, 224), edge, edge, w - edge, h - edge));
  const char* glyph = Glyph(letter);
  if (!glyph) return;
  // The largest square block that leaves four pixels free on each side. At 320 x 320 that is
  // min(256 / 5, 256 / 7) = 36, so the letter is 180 x 252 and starts at (70, 34).
  const int cell = std::min((w - 8 * edge) / 5, (h - 8 * edge) / 7);
  const int left = (w - 5 * cell) / 2, top = (h - 7 * cell) / 2;
  for (int row = 0; row < 7; ++row)
    for (int col = 0; col < 5; ++col)
      if (glyph[row * 5 + col] == '#')
        shapes.push_back(
            Box(color, left + col * cell, top + row * cell, left + (col + 1) * cell, top + (row + 1) * cell));
}

void AddSunAndCloud(std::vector<Shape>& shapes, Rgb color, int w, int h) {
  const Rgb sun{245, 190, 20};
  const int sx = w * 3 / 5, sy = h * 2 / 5, sr = std::min(w, h) / 5;
  for (int k = 0; k < 8; ++k) {
    // A thin triangle pointing outwards, its base just off the sun's edge.
    const int inner = sr + sr / 4, outer = sr * 2, half = sr / 4;
    const int c = Cos45[k], s = Sin45[k];
    // (c, s) points along the ray and (s, -c) across it. For k = 0 at 320 x 320, the base runs
    // from (272, 112) to (272, 144) and the tip is at (320, 128), right on the picture's edge.
    shapes.push_back(Polygon(sun, {{sx + (c * inner + s * half) / 10000, sy + (s * inner - c * half) / 10000},
                                   {sx + c * outer / 10000, sy + s * outer / 10000},
                                   {sx + (c * inner - s * half) / 10000, sy + (s * inner + c * half) / 10000}}));
  }
  shapes.push_back(Circle(sun, sx, sy, sr));
  const int base = h * 4 / 5, cr = std::min(w, h) / 6;
  shapes.push_back(Circle(color, w / 4, base - cr / 2, cr));
  shapes.push_back(Circle(color, w / 2, base - cr, cr + cr / 3));
  shapes.push_back(Circle(color, w * 3 / 4, base - cr / 2, cr));
  // Fills the gaps between the circles and gives the cloud a flat underside, level with the
  // bottoms of the outer two apart from rounding.
  shapes.push_back(Box(color, w / 4, base - cr / 2, w * 3 / 4, base + cr / 2));
}

void AddFruit(std::vector<Shape>& shapes, Rgb color, int w, int h) {
  const int cx = w / 2, cy = h / 2 + h / 12, r = std::min(w, h) * 3 / 8;
  shapes.push_back(Circle(color, cx, cy, r));
  shapes.push_back(Circle(Mix(color, White, 150), cx - r / 3, cy - r / 3, r / 5));
  // The stem is one pixel wide and reaches r / 8 into the fruit, so no gap shows where the circle
  // curves away.
  shapes.push_back(Box(Ink, cx - Sub / 2, cy - r - r / 5, cx + Sub / 2, cy - r + r / 8));
  const Rgb leaf{40, 150, 50};
  shapes.push_back(Polygon(
      leaf, {{cx, cy - r}, {cx + r / 2, cy - r - r / 3}, {cx + r, cy - r - r / 8}, {cx + r / 2, cy - r + r / 6}}));
}

void AddStar(std::vector<Shape>& shapes, Rgb color, int w, int h) {
  // The centre sits a little low because a star reaches its full radius upwards but only 0.81 of
  // it downwards.
  const int cx = w / 2, cy = h / 2 + h / 20;
  // The second pass paints a smaller, paler star over the first: outer radius 64 inside 144 at 320
  // x 320.
  for (int pass = 0; pass < 2; ++pass) {
    const int outer = std::min(w, h) * (pass ? 4 : 9) / 20;
    const int inner = outer * 2 / 5;
    std::vector<Point> points;
    for (int k = 0; k < 10; ++k) {
      // Points alternate between the outer and inner radius, the first at the top.
      const int radius = (k % 2) ? inner : outer;
      points.push_back({cx + Sin36[k] * radius / 10000, cy - Cos36[k] * radius / 10000});
    }
    shapes.push_back(Polygon(pass ? Mix(color, White, 140) : color, std::move(points)));
  }
}

}  // namespace

std::vector<unsigned char> DrawIcon(const IconDesign& design) {
  const Rgb color = FromHex(design.Rgb);
  const Rgb background = Mix(color, White, 228);
  const int w = design.Width * Sub, h = design.Height * Sub;
  std::vector<Shape> shapes;
  switch (design.Style) {
    case IconStyle::Face:
      AddFace(shapes, color, w, h, false);
      break;
    case IconStyle::FaceWithHair:
      AddFace(shapes, color, w, h, true);
      break;
    case IconStyle::Letter:
      AddLetter(shapes, color, w, h, design.Letter);
      break;
    case IconStyle::SunAndCloud:
      AddSunAndCloud(shapes, color, w, h);
      break;
    case IconStyle::Fruit:
      AddFruit(shapes, color, w, h);
      break;
    case IconStyle::Star:
      AddStar(shapes, color, w, h);
      break;
  }

  std::vector<unsigned char> rgb(static_cast<std::size_t>(design.Width) * design.Height * 3);
  unsigned char* out = rgb.data();
  for (int py = 0; py < design.Height; ++py) {
    for (int px = 0; px < design.Width; ++px) {
      int r = 0, g = 0, b = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          // Samples lie at 1, 3, 5 and 7 eighths, evenly about the pixel's centre: pixel 2 is
          // sampled at 17, 19, 21 and 23.
          const int x = px * Sub + sx * 2 + 1, y = py * Sub + sy * 2 + 1;
          Rgb c = background;
          for (const Shape& s : shapes)
            if (s.Covers(x, y)) c = s.Color;
          // Sixteen samples add up to at most 4080; adding 8 before dividing by 16 rounds to
          // nearest and still gives at most 255.
          r += c.R, g += c.G, b += c.B;
        }
      }
      *out++ = static_cast<unsigned char>((r + 8) / 16);
      *out++ = static_cast<unsigned char>((g + 8) / 16);
      *out++ = static_cast<unsigned char>((b + 8) / 16);
    }
  }
  return rgb;
}

// Expects at least width * height * 3 bytes in rgb. Returns false when the file cannot be opened,
// written or closed.
bool WriteJpeg(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  // The defaults depend on in_color_space, so that is set first; they also set quality and
  // sampling, so the changes to those must follow.
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 92, TRUE);
  // Full-resolution colour: at 40 pixels, halved chroma smears the outlines.
  for (int i = 0; i < info.num_components; ++i) info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  info.dct_method = JDCT_ISLOW;
  info.optimize_coding = FALSE;
  jpeg_start_compress(&info, TRUE);
  while (info.next_scanline < info.image_height) {
    // The cast is there because libjpeg's row type is not const; compression only reads the row.
    // Each call moves next_scanline on, which ends the loop.
    JSAMPROW row = const_cast<JSAMPROW>(&rgb[static_cast<std::size_t>(info.next_scanline) * width * 3]);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  const bool ok = std::ferror(file) == 0;
  // fclose comes first in the condition so that the file is closed even after a write error, and
  // its own result counts because it flushes the last bytes.
  return std::fclose(file) == 0 && ok;
}
