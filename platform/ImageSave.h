#pragma once
// Bitmaps written to image files.
#include <string>

#include "platform/Graphics.h"

// Writes the bitmap, at its device pixels, as a PNG file at a native file system path (not a
// CP932 program path); false when it cannot be written.
bool SaveBitmapPng(TBitmap& bitmap, const std::string& nativePath);

// The bitmap, at its device pixels, as the bytes of a PNG file; false when
// it cannot be encoded.
bool EncodeBitmapPng(TBitmap& bitmap, std::string& bytes);
