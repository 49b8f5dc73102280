/*
 * Words the line an interrupt leaves about PNG frames already written, and works out the rate and
 * time left for the progress bar.
 */
#include "tools/export/Output.h"

#include <cstdio>

#include "platform/Console.h"
#include "platform/Interrupt.h"

namespace exporter {

void NoteFramesKept(long count) {
  if (count == 0) return SayOnInterrupt("nothing written");
  // As FrameName writes them.
  char last[32];
  // Frames count from 0, so 3 frames end at 000002.png.
  std::snprintf(last, sizeof last, "%06ld.png", count - 1);
  SayOnInterrupt(std::to_string(count) + (count == 1 ? " frame stays" : " frames stay") +
                 " in the output folder, 000000.png to " + last);
}

Progress::Progress(long total) : Total(total), Bar(StandardErrorIsTerminal()) {}

void Progress::Update(long done) {
  if (!Bar.Due(done >= Total)) return;
  const double elapsed = Bar.Seconds();
  // The average since the start: 50 frames in 5 seconds give 10 fps, and 100 more show as 0:10. A
  // zero rate shows no time left rather than dividing by it.
  const double rate = elapsed > 0 ? done / elapsed : 0;
  const long left = rate > 0 ? static_cast<long>((Total - done) / rate + 0.5) : 0;
  char text[128];
  std::snprintf(text, sizeof text, " %ld/%ld frames  %.0f fps  %ld:%02ld left ", done, Total, rate, left / 60,
                left % 60);
  Bar.Draw("", Total > 0 ? static_cast<double>(done) / static_cast<double>(Total) : 1.0, text);
}

void Progress::Finish() {
  if (!Bar.Shown()) return;
  Update(Total);
  Bar.Finish();
}

}  // namespace exporter
