// Starts the application object once for the whole test program, on the
// headless platform unless the environment names another.
#include <gtest/gtest.h>

#include <cstdlib>

#include "Forms.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  TApplication application;
  Application->Initialize();
  return RUN_ALL_TESTS();
}
