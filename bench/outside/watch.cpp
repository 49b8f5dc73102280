// tolvemi_watch: times a program the way its user waits for it, from
// outside, as an X client of its own. It starts the command, sees its
// window map, and polls one pixel of that window until it has the colour
// given: the first chart pixel on screen. With --play it then presses the
// window's play button and takes the process's processor time from /proc
// over the seconds given, and its main thread's time on a core from the
// scheduler's records.
//   tolvemi_watch --pixel X,Y,RRGGBB [--min-size WxH] [--cd DIR]
//                 [--size WxH] [--auto-scale] [--play SECONDS] -- COMMAND ...
// Prints one line: milliseconds from exec to the window mapped and to the
// pixel, then, with --play, the percent of a core and the main thread's
// milliseconds per 100 ms tick.
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

double NowMs() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

struct Options {
  int X = -1, Y = -1;
  unsigned Colour = 0;
  int MinWidth = 0, MinHeight = 0;
  int Width = 0, Height = 0;  // resize to this before playing
  bool AutoScale = false;
  double PlaySeconds = 0;
  std::string Dir;
  std::vector<char*> Command;
};

bool ParseSize(const char* text, int& w, int& h) { return std::sscanf(text, "%dx%d", &w, &h) == 2; }

bool Parse(int argc, char** argv, Options& o) {
  int i = 1;
  for (; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--") {
      ++i;
      break;
    }
    if (i + 1 >= argc && a != "--auto-scale") return false;
    if (a == "--pixel") {
      if (std::sscanf(argv[++i], "%d,%d,%x", &o.X, &o.Y, &o.Colour) != 3) return false;
    } else if (a == "--min-size") {
      if (!ParseSize(argv[++i], o.MinWidth, o.MinHeight)) return false;
    } else if (a == "--size") {
      if (!ParseSize(argv[++i], o.Width, o.Height)) return false;
    } else if (a == "--cd") {
      o.Dir = argv[++i];
    } else if (a == "--play") {
      o.PlaySeconds = std::atof(argv[++i]);
    } else if (a == "--auto-scale") {
      o.AutoScale = true;
    } else {
      return false;
    }
  }
  for (; i < argc; ++i) o.Command.push_back(argv[i]);
  o.Command.push_back(nullptr);
  return o.X >= 0 && o.Command.size() > 1;
}

// The pixel's colour as RRGGBB, or -1 when the window cannot give it (not
// viewable yet).
long PixelAt(xcb_connection_t* x, xcb_window_t window, int px, int py) {
  xcb_get_image_cookie_t cookie = xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<int16_t>(px),
                                                static_cast<int16_t>(py), 1, 1, ~0u);
  xcb_get_image_reply_t* reply = xcb_get_image_reply(x, cookie, nullptr);
  if (!reply) return -1;
  long colour = -1;
  if (xcb_get_image_data_length(reply) >= 3) {
    const unsigned char* p = xcb_get_image_data(reply);
    colour = (long{p[2]} << 16) | (long{p[1]} << 8) | p[0];  // 24-bit TrueColor, BGRX in memory
  }
  std::free(reply);
  return colour;
}

// utime + stime of the process in clock ticks, or -1.
long long ProcessTicks(pid_t pid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  char buffer[2048];
  const std::size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
  std::fclose(f);
  buffer[n] = '\0';
  // The command name may hold spaces: the fields after it follow its ')'.
  const char* p = std::strrchr(buffer, ')');
  if (!p) return -1;
  unsigned long long utime = 0, stime = 0;
  // Fields 3 to 15: state, then 10 numbers, then utime and stime.
  if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return -1;
  return static_cast<long long>(utime + stime);
}

// Nanoseconds the thread has run on a core, from the scheduler, or -1.
long long ThreadRunNs(pid_t pid, pid_t tid) {
  const std::string path = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/schedstat";
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) return -1;
  unsigned long long ns = 0;
  const int got = std::fscanf(f, "%llu", &ns);
  std::fclose(f);
  return got == 1 ? static_cast<long long>(ns) : -1;
}

// xdotool does what a user's hand does: a click, or a key, on the window.
void Xdotool(const std::string& arguments) {
  const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) std::fprintf(stderr, "tolvemi_watch: %s failed\n", command.c_str());
}

void Settle(double ms) {
  const double end = NowMs() + ms;
  while (NowMs() < end) usleep(10000);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!Parse(argc, argv, o)) {
    std::fprintf(stderr,
                 "usage: tolvemi_watch --pixel X,Y,RRGGBB [--min-size WxH] [--cd DIR] [--size WxH] [--auto-scale]"
                 " [--play SECONDS] -- COMMAND ...\n");
    return 2;
  }
  int screenNumber = 0;
  xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "tolvemi_watch: no X display\n");
    return 1;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  xcb_change_window_attributes(x, root, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(x);

  const double start = NowMs();
  const pid_t child = fork();
  if (child == 0) {
    if (!o.Dir.empty() && chdir(o.Dir.c_str()) != 0) _exit(127);
    execvp(o.Command[0], o.Command.data());
    _exit(127);
  }
  if (child < 0) return 1;

  // Windows mapped so far; the program's main window is the first at least
  // --min-size (a progress window may come before it).
  xcb_window_t window = 0;
  double mappedMs = -1, pixelMs = -1;
  const double deadline = start + 60000;
  while (pixelMs < 0 && NowMs() < deadline) {
    while (xcb_generic_event_t* event = xcb_poll_for_event(x)) {
      if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY && window == 0) {
        const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(x, xcb_get_geometry(x, map->window), nullptr);
        if (g && g->width >= o.MinWidth && g->height >= o.MinHeight && !map->override_redirect) {
          window = map->window;
          mappedMs = NowMs() - start;
        }
        std::free(g);
      }
      std::free(event);
    }
    if (window != 0 && PixelAt(x, window, o.X, o.Y) == static_cast<long>(o.Colour)) {
      pixelMs = NowMs() - start;
      break;
    }
    int status = 0;
    if (waitpid(child, &status, WNOHANG) == child) {
      std::fprintf(stderr, "tolvemi_watch: the program ended before its pixel came\n");
      return 1;
    }
    usleep(window != 0 ? 200 : 500);
  }
  if (pixelMs < 0) {
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::fprintf(stderr, "tolvemi_watch: no pixel %06X at %d,%d within a minute\n", o.Colour, o.X, o.Y);
    return 1;
  }
  std::printf("%.1f %.1f", mappedMs, pixelMs);

  int rc = 0;
  if (o.PlaySeconds > 0) {
    const std::string target = "--window " + std::to_string(window) + " ";
    int width = 665, height = 484;
    if (o.Width > 0) {
      // At the screen's corner, so that the whole window is on it.
      const uint32_t place[] = {0, 0, static_cast<uint32_t>(o.Width), static_cast<uint32_t>(o.Height)};
      xcb_configure_window(
          x, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
          place);
      xcb_flush(x);
      width = o.Width;
      height = o.Height;
      Settle(1000);
    }
    // The controls keep their distance from the window's bottom right.
    if (o.AutoScale) {
      Xdotool("mousemove " + target + std::to_string(width - 100) + " " + std::to_string(height - 42) +
              " click 1 key Home");
      Settle(500);
    }
    Xdotool("mousemove " + target + std::to_string(width - 119) + " " + std::to_string(height - 12) + " click 1");
    Settle(1000);  // playing, past the first repaints
    const long long ticks0 = ProcessTicks(child), run0 = ThreadRunNs(child, child);
    const double t0 = NowMs();
    Settle(o.PlaySeconds * 1000);
    const long long ticks1 = ProcessTicks(child), run1 = ThreadRunNs(child, child);
    const double wall = NowMs() - t0;
    if (ticks0 < 0 || ticks1 < 0 || run0 < 0 || run1 < 0) {
      rc = 1;
    } else {
      const double cpuMs = (ticks1 - ticks0) * 1000.0 / sysconf(_SC_CLK_TCK);
      // The program's timer ticks every 100 ms.
      const double tickCount = wall / 100.0;
      std::printf(" %.2f %.3f", 100.0 * cpuMs / wall, (run1 - run0) / 1e6 / tickCount);
    }
  }
  std::printf("\n");
  std::fflush(stdout);
  kill(child, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200 && waitpid(child, &status, WNOHANG) == 0; ++i) usleep(10000);
  if (waitpid(child, &status, WNOHANG) == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  xcb_disconnect(x);
  return rc;
}
