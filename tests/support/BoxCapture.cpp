#include "tests/support/BoxCapture.h"

#include "platform/Forms.h"

namespace testing_support {

BoxCapture::BoxCapture() {
  Application->SetMessageBoxHook([this](const AnsiString& text, const AnsiString& caption) {
    Boxes.push_back({text, caption});
  });
}

BoxCapture::~BoxCapture() { Application->SetMessageBoxHook(nullptr); }

}  // namespace testing_support
