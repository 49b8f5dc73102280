/*
 * Appends each box to Boxes through a hook that holds this, so the destructor removes the hook
 * first.
 */
#include "tests/support/BoxCapture.h"

#include "platform/Testing.h"

namespace testing_support {

BoxCapture::BoxCapture() {
  platform_testing::SetMessageBoxHook([this](const AnsiString& text, const AnsiString& caption) {
    Boxes.push_back({text, caption});
  });
}

BoxCapture::~BoxCapture() { platform_testing::SetMessageBoxHook(nullptr); }

}  // namespace testing_support
