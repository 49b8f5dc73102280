// Starts the application object once for the whole test program, on the
// headless platform unless the environment names another, in a fixed time
// zone and locale. These are set here, not by ctest: a list of variables in
// the discovered tests' ENVIRONMENT property is split into stray properties.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/Forms.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TZ", "Asia/Tokyo", 1);
  setenv("LC_ALL", "C.UTF-8", 1);
  tzset();
  TApplication application;
  Application->Initialize();
  return RUN_ALL_TESTS();
}
