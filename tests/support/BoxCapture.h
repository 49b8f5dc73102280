#pragma once
// Takes the exception boxes the application shows, instead of showing them.
#include <vector>

#include "platform/Types.h"

namespace testing_support {

class BoxCapture {
 public:
  BoxCapture();
  ~BoxCapture();
  BoxCapture(const BoxCapture&) = delete;
  BoxCapture& operator=(const BoxCapture&) = delete;
  struct Box {
    AnsiString Text;
    AnsiString Caption;
  };
  std::vector<Box> Boxes;
};

}  // namespace testing_support
