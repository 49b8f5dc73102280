#pragma once
// Basic value types of the layer: 8-bit text, colours, rectangles.
#include <cstdint>
#include <string>

// Text inside the program: CP932 bytes, never decoded except at the edge to Qt.
using AnsiString = std::string;

// 0x00BBGGRR for an explicit colour; the top byte 0xFF marks a system colour
// whose low byte is the palette index.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;
constexpr TColor clSystemColor = 0xFF000000;
constexpr TColor clMenu = clSystemColor | 4;
constexpr TColor clWindowText = clSystemColor | 8;
constexpr TColor clBtnFace = clSystemColor | 15;

// An explicit 0x00BBGGRR for any colour; system colours come from the palette.
TColor ColorToRGB(TColor color);

struct TPoint {
  int X = 0;
  int Y = 0;
};

// Right and Bottom lie just outside the rectangle.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;

  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
  bool operator==(const TRect&) const = default;
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect{left, top, right, bottom}; }
