#pragma once
// Colours compared within a JPEG's error.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Graphics.h"

namespace testing_support {

// Each of the three channels of an 0x00BBGGRR colour within 24 steps of the
// expected one's.
inline ::testing::AssertionResult Near(TColor actual, TColor expected) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((actual >> shift) & 0xFF);
    const int e = static_cast<int>((expected >> shift) & 0xFF);
    if (std::abs(a - e) > 24) {
      char text[64];
      std::snprintf(text, sizeof text, "%06X is not near %06X", actual, expected);
      return ::testing::AssertionFailure() << text;
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace testing_support
