// The companions' one progress bar: what it draws for each fraction, how
// often, and nothing at all off a terminal.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cli/Progress.h"

namespace {

TEST(ProgressBar, DrawsTheFractionBetweenLabelAndText) {
  struct Case {
    const char* What;
    double Fraction;
    std::string Expected;
  };
  const std::string empty(30, '-');
  // The bar has 30 marks and the fraction is rounded down: 0.99 times 30 is 29.7, which draws 29.
  // Fractions outside 0 to 1 are held at the ends, so the width stays the same.
  const std::vector<Case> cases = {
      {"nothing yet", 0.0, "\r\033[Kreading [" + empty + "] 7 rows"},
      {"half", 0.5, "\r\033[Kreading [" + std::string(15, '#') + std::string(15, '-') + "] 7 rows"},
      {"a part of one mark", 0.99, "\r\033[Kreading [" + std::string(29, '#') + "-] 7 rows"},
      {"all", 1.0, "\r\033[Kreading [" + std::string(30, '#') + "] 7 rows"},
      {"past the end", 1.5, "\r\033[Kreading [" + std::string(30, '#') + "] 7 rows"},
      {"below the start", -1.0, "\r\033[Kreading [" + empty + "] 7 rows"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    cli::ProgressBar bar(true);
    testing::internal::CaptureStderr();
    bar.Draw("reading ", c.Fraction, " 7 rows");
    // Ends the drawn line, which is where the extra line feed in the comparison comes from.
    bar.Finish();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.Expected + "\n");
  }
}

TEST(ProgressBar, RedrawsAtMostTenTimesASecondUnlessForced) {
  cli::ProgressBar bar(true);
  // The order matters: the first call starts the interval that the second falls into. The forced
  // call is due although the interval has not passed.
  EXPECT_TRUE(bar.Due(false));   // the first
  EXPECT_FALSE(bar.Due(false));  // at once after it
  EXPECT_TRUE(bar.Due(true));    // a new stage, the last frame
}

TEST(ProgressBar, OffATerminalDrawsNothing) {
  cli::ProgressBar bar(false);
  testing::internal::CaptureStderr();
  // Even a forced redraw is not due here, and the calls below must stay silent without the caller
  // checking first.
  EXPECT_FALSE(bar.Due(true));
  bar.Draw("reading ", 0.5, " 7 rows");
  bar.Clear();
  bar.Finish();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ProgressBar, ClearErasesTheLineOnlyWhenDrawn) {
  cli::ProgressBar bar(true);
  testing::internal::CaptureStderr();
  bar.Clear();
  bar.Draw("", 1.0, "");
  bar.Clear();
  bar.Finish();
  // The first Clear adds nothing, as no bar was drawn yet. The second erases the bar, after which
  // Finish has no line to end and prints no line feed.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "\r\033[K[" + std::string(30, '#') + "]\r\033[K");
}

}  // namespace
