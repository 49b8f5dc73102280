#pragma once
// What the application object needs of the desktop it runs on, one source
// file per system: Desktop_posix.cpp (X11 or Wayland, fontconfig, the session
// bus) and Desktop_windows.cpp.

namespace platform_detail {

// True when there is a display to open the window on.
bool DisplayAvailable();
// Before Qt starts: what the session needs set for the program to start no
// other program, and the window system Qt should use.
void PrepareSession();
// The system's font configuration, read once for every thread; it may take
// milliseconds and runs on the thread that starts ahead.
void PrepareFontConfiguration();
// True when a second thread may build Qt's list of fonts while the first
// starts the platform (Qt's Windows font database does not bear it).
bool FontsWarmOnAnotherThread();
// True where the system's own look would change the chart (Windows: its
// button colour, fully hinted text in LCD colours): the layer then takes
// Fusion's palette and grey, slightly hinted text, as Linux draws them.
bool KeepsTheLinuxLook();

}  // namespace platform_detail
