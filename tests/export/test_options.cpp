// The exporter's command line: values as the window means them, bad input
// named in one line.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"
#include "tools/export/Options.h"
#include "tools/export/Video.h"

namespace {

using exporter::OutputKind;

// Only the two positional arguments are passed, so every other field checked here holds what an
// export uses when its option is left out. The parse is an ASSERT because the field checks mean
// nothing after a refusal.
TEST(ExportOptions, DefaultsAreTheWindowsStart) {
  exporter::Options o;
  std::string error;
  ASSERT_TRUE(exporter::ParseOptions({"demo", "out.mp4"}, o, error)) << error;
  EXPECT_EQ(o.Folder, "demo");
  EXPECT_EQ(o.Output, "out.mp4");
  EXPECT_EQ(o.Kind, OutputKind::Mp4);
  EXPECT_EQ(o.Measure, TotalPoints);
  EXPECT_EQ(o.Order, DescendingOrder);
  // -1 can only be the untouched default: "--scale -1" is refused as a bad value, while 0 is a
  // value of its own that the option accepts.
  EXPECT_EQ(o.Scale, -1);
  EXPECT_EQ(o.StepMinutes, 1);
  EXPECT_EQ(o.Width, 665);
  EXPECT_EQ(o.Height, 393);
  EXPECT_EQ(o.Fps, 10.0);
  EXPECT_EQ(o.HoldSeconds, 0.0);
  EXPECT_EQ(o.Smooth, 0);
  // With neither end given, the export is not narrowed to a range; Given is what tells this apart
  // from an explicit "--from 0".
  EXPECT_FALSE(o.From.Given);
  EXPECT_FALSE(o.To.Given);
}

TEST(ExportOptions, EachOptionSetsItsValue) {
  struct Case {
    std::vector<std::string> args;
    // A plain function pointer, so the lambdas in the table must stay without captures. Each one
    // looks only at the fields its own option sets.
    bool (*check)(const exporter::Options&);
  };
  // Both spellings of an option are covered, "--measure first" as two arguments and
  // "--measure=second" as one. The --from and --to rows show the two forms of a frame reference:
  // "7" gives a frame number with IsTime false, a date and time sets IsTime.
  const std::vector<Case> cases = {
      {{"--measure", "first"}, [](const exporter::Options& o) { return o.Measure == FirstChoices; }},
      {{"--measure=second"}, [](const exporter::Options& o) { return o.Measure == SecondChoices; }},
      {{"--order", "list"}, [](const exporter::Options& o) { return o.Order == ListOrder; }},
      {{"--scale", "0"}, [](const exporter::Options& o) { return o.Scale == 0; }},
      {{"--scale", "12345"}, [](const exporter::Options& o) { return o.Scale == 12345; }},
      {{"--step", "60"}, [](const exporter::Options& o) { return o.StepMinutes == 60; }},
      {{"--size", "1920x1080"}, [](const exporter::Options& o) { return o.Width == 1920 && o.Height == 1080; }},
      {{"--fps", "25"}, [](const exporter::Options& o) { return o.Fps == 25.0; }},
      {{"--hold", "2.5"}, [](const exporter::Options& o) { return o.HoldSeconds == 2.5; }},
      {{"--smooth", "3"}, [](const exporter::Options& o) { return o.Smooth == 3; }},
      {{"--from", "7"}, [](const exporter::Options& o) { return o.From.Given && !o.From.IsTime && o.From.Value == 7; }},
      {{"--to", "04/04/18 09:00"}, [](const exporter::Options& o) { return o.To.Given && o.To.IsTime; }},
  };
  // Each row runs in its own call: an ASSERT ends that row, not the test.
  for (const Case& c : cases)
    [&] {
      SCOPED_TRACE(c.args[0]);
      exporter::Options o;
      std::string error;
      // The row is const, so the folder and the output are added to a copy. They come after the
      // option, which also shows that an option's value is not taken for a positional argument.
      std::vector<std::string> args = c.args;
      args.push_back("demo");
      args.push_back("out.gif");
      ASSERT_TRUE(exporter::ParseOptions(args, o, error)) << error;
      EXPECT_TRUE(c.check(o));
      // The output is a .gif here, unlike the .mp4 of the defaults test, so the kind must come
      // from the name whichever option stands before it.
      EXPECT_EQ(o.Kind, OutputKind::Gif);
    }();
}

TEST(ExportOptions, BadInputIsNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // a part of the one-line error
  };
  // The --step rows sit just outside the accepted range: 0 and 61 are refused, while 1 is the
  // default and 60 passes in the test above. "2x" shows that a number must use up its whole text,
  // and "0x393" is a width of 0, not a hexadecimal number. The last rows leave the option values
  // and test the arguments as a whole: a missing value, too few or too many positionals, an
  // unknown extension.
  const std::vector<Case> cases = {
      {{"--colour", "red", "demo", "out.mp4"}, "unknown option '--colour'"},
      {{"--measure", "votes", "demo", "out.mp4"}, "bad value for --measure: 'votes'"},
      {{"--order", "up", "demo", "out.mp4"}, "bad value for --order"},
      {{"--step", "0", "demo", "out.mp4"}, "bad value for --step"},
      {{"--step", "61", "demo", "out.mp4"}, "bad value for --step"},
      {{"--step", "2x", "demo", "out.mp4"}, "bad value for --step"},
      {{"--scale", "-1", "demo", "out.mp4"}, "bad value for --scale"},
      {{"--size", "665", "demo", "out.mp4"}, "bad value for --size"},
      {{"--size", "0x393", "demo", "out.mp4"}, "bad value for --size"},
      {{"--fps", "0", "demo", "out.mp4"}, "bad value for --fps"},
      {{"--hold", "-1", "demo", "out.mp4"}, "bad value for --hold"},
      {{"--smooth", "x", "demo", "out.mp4"}, "bad value for --smooth"},
      {{"--from", "yesterday", "demo", "out.mp4"}, "bad value for --from"},
      {{"--to", "2004-02-30 10:00", "demo", "out.mp4"}, "bad value for --to"},
      {{"demo", "out.mp4", "--step"}, "the option --step needs a value"},
      {{"demo"}, "a data folder and an output are needed"},
      {{"demo", "a.mp4", "b.mp4"}, "too many arguments: b.mp4"},
      {{"demo", "out.avi"}, "unknown output type: out.avi"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    exporter::Options o;
    std::string error;
    EXPECT_FALSE(exporter::ParseOptions(c.args, o, error));
    // Only a part is compared, so the rest of the wording can change without breaking the row.
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

// The extension counts without regard to case. "." has no known extension and no trailing slash,
// and is still taken as a folder for PNG frames because it exists, so this row depends on the file
// system and not on the text alone.
TEST(ExportOptions, OutputKindFollowsTheName) {
  struct Case {
    const char* output;
    OutputKind kind;
  };
  const std::vector<Case> cases = {
      {"a.mp4", OutputKind::Mp4},         {"A.MP4", OutputKind::Mp4},   {"x/a.gif", OutputKind::Gif},
      {"frames/", OutputKind::PngFolder}, {".", OutputKind::PngFolder},  // an existing folder
  };
  for (const Case& c : cases)
    [&] {
      exporter::Options o;
      std::string error;
      ASSERT_TRUE(exporter::ParseOptions({"demo", c.output}, o, error)) << c.output << ": " << error;
      EXPECT_EQ(o.Kind, c.kind) << c.output;
    }();
}

TEST(ExportOptions, LocalTimesInTheLabelsFormAndInIsoForm) {
  // The expected values are fixed UTC seconds, so the zone must be fixed too. Tokyo is nine hours
  // ahead with no clock change in these years: 21:05 there is 12:05 UTC, which is 1082289900.
  testing_support::ScopedTimeZone zone("Asia/Tokyo");
  tzset();  // for the C library's own calls
  struct Case {
    const char* text;
    std::int64_t time;  // 0: not a time
  };
  // Slashes mean year/month/day with a two-digit year: 99 is 1999 and 04 is 2004, so "04/13/01"
  // fails on month 13. Also refused are a date without a time, hour 24, a trailing space and a day
  // its month does not have.
  const std::vector<Case> cases = {
      {"2004-04-18 21:05", 1082289900},
      {"2004-04-18T21:05", 1082289900},
      {"2004-04-18 21:05:30", 1082289930},
      {"04/04/18 21:05", 1082289900},
      {"99/12/31 00:00", 946566000},
      {"2004-04-18", 0},
      {"2004-04-18 24:00", 0},
      {"04/13/01 10:00", 0},
      {"2004-04-18 21:05 ", 0},
      {"2004-04-31 10:00", 0},
  };
  for (const Case& c : cases) {
    std::int64_t t = 0;
    EXPECT_EQ(exporter::ParseLocalTime(c.text, t), c.time != 0) << c.text;
    // The time is compared only for accepted texts; what a refused text leaves in t is not part of
    // the test.
    if (c.time != 0) {
      EXPECT_EQ(t, c.time) << c.text;
    }
  }
}

// A time a clock change skips is refused, as the importer refuses it,
// rather than moved to the hour after.
TEST(ExportOptions, ATimeTheClockSkipsIsNoTime) {
  // On this date Berlin's clocks go from 02:00 straight to 03:00.
  testing_support::ScopedTimeZone zone("Europe/Berlin");
  tzset();
  struct Case {
    const char* text;
    std::int64_t time;  // 0: not a time
  };
  // 01:59 and 03:00 are the last minute before the gap and the first after it, and their values
  // lie just 60 seconds apart. Everything from 02:00 to 02:59 is refused, in each of the accepted
  // forms.
  const std::vector<Case> cases = {
      {"2021-03-28 01:59", 1616893140}, {"2021-03-28 02:00", 0}, {"2021-03-28 02:30:00", 0}, {"21/03/28 02:59", 0},
      {"2021-03-28 03:00", 1616893200},
  };
  for (const Case& c : cases) {
    std::int64_t t = 0;
    EXPECT_EQ(exporter::ParseLocalTime(c.text, t), c.time != 0) << c.text;
    if (c.time != 0) {
      EXPECT_EQ(t, c.time) << c.text;
    }
  }
}

// The device size is judged before anything is allocated: against what the
// output's encoder takes and against the memory given.
TEST(ExportOptions, PictureSizeIsCheckedAgainstTheEncoderAndMemory) {
  // Widened to 64 bits before the shift, since 8 * GB does not fit in 32.
  constexpr std::uint64_t GB = std::uint64_t{1} << 30;
  struct Case {
    const char* name;
    exporter::OutputKind kind;
    int width, height;
    double ratio;
    std::uint64_t memory;  // 0: unknown
    const char* message;   // null: accepted
  };
  using K = exporter::OutputKind;
  // The limits apply to device pixels, the size times the ratio: 8192x100 at 2.5 is 20480x250, too
  // wide for .mp4 but not for a GIF, whose sides are 16-bit numbers and end at 65535. 665x393 at
  // 1.5 gives 997.5x589.5, so that row depends on rounding. With memory 0 only the memory check
  // drops out; the limits on sides and pixels still refuse. At 8192x8192 with 1 GB, .mp4 is
  // refused and PNG passes, so the memory needed depends on the kind.
  const std::vector<Case> cases = {
      {"the default", K::Mp4, 665, 393, 1, 8 * GB, nullptr},
      {"1080p at ratio 2", K::Mp4, 960, 540, 2, 8 * GB, nullptr},
      {"65536 a side", K::Mp4, 8192, 8192, 8, 0, "65536x65536 device pixels"},
      {"past H.264's side", K::Mp4, 8192, 100, 2.5, 0,
       "20480x250 device pixels (--size times --ratio), more than .mp4"},
      {"a GIF side may be longer", K::Gif, 8192, 100, 2.5, 0, nullptr},
      {"past a GIF's side", K::Gif, 8192, 100, 8, 0, "65536x800"},
      {"past 2 GB of pixels", K::PngFolder, 8192, 8192, 4, 0, "32768x32768"},
      {"rounded as a bitmap rounds", K::Mp4, 665, 393, 1.5, 0, nullptr},
      {"short of memory", K::Mp4, 8192, 8192, 1, GB, "more than the 1024 MB of memory available"},
      {"memory unknown", K::Mp4, 8192, 8192, 1, 0, nullptr},
      {"a PNG needs less", K::PngFolder, 8192, 8192, 1, GB, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fields are set directly, without ParseOptions, and the memory is an argument, so the
    // outcome does not depend on the machine running the test.
    exporter::Options o;
    o.Kind = c.kind;
    o.Width = c.width;
    o.Height = c.height;
    o.Ratio = c.ratio;
    std::string error;
    const bool ok = exporter::CheckPictureSize(o, c.memory, error);
    EXPECT_EQ(ok, c.message == nullptr) << error;
    if (c.message != nullptr) {
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    // Checked for accepted rows too, where the error is normally empty.
    EXPECT_EQ(error.find('\n'), std::string::npos);
  }
}

}  // namespace
