#pragma once
// Drives controls the way a user does, through real Qt input events, so that
// tests above the layer need no Qt of their own; and holds the hooks only
// tests use, which the program cannot reach (it never links this).
#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"

namespace platform_testing {

enum class Key { Left, Right, Up, Down, PageUp, PageDown, Home, End, Return, Space, Tab };

// Handles pending events (posted calls, resizes, paints) once.
void ProcessEvents();
// Waits until the display has handled everything sent to it.
void SyncWithDisplay();
// Runs the event loop for maxWaitMs, handling whatever arrives.
void WaitForEvents(int maxWaitMs);

// One tick as the timer delivers it: OnTimer runs when the timer is on.
void Tick(TTimer& timer);
// Forgets a quit request, for a test that checks for one to start from none.
void ForgetTerminate();
// The standard exception box's text and caption go to hook instead of a
// blocking box; an empty hook shows the box again.
using MessageBoxHook = std::function<void(const AnsiString& text, const AnsiString& caption)>;
void SetMessageBoxHook(MessageBoxHook hook);

void Click(TButton& button);
void PressKey(TControl& control, Key key);
// A click on the arrow at one end of a scroll bar.
void ClickArrow(TScrollBar& bar, bool towardsMax);
// A click in the trough beside the thumb.
void ClickPage(TScrollBar& bar, bool towardsMax);
// Holds the left button down at the first x (the bar's own coordinates,
// middle of its height), moves the pointer on to each next x in turn with
// the button still down, stays the given time at each, handling events
// meanwhile, then releases the button where it stands.
void HoldMouse(TScrollBar& bar, const std::initializer_list<int>& xs, int millisecondsEach);
// Where the thumb is shown, in the bar's own coordinates.
TRect ThumbBounds(TScrollBar& bar);
// Presses the thumb, moves it through each position in turn, releases it.
void DragThumb(TScrollBar& bar, const std::initializer_list<int>& positions);
// Opens the list and picks an item, as a user does.
void SelectItem(TComboBox& box, int index);

// Shows the form and waits until its first resize and paint were handled.
void ShowForm(TForm& form);
// Resizes the client area as the window manager does.
void ResizeClient(TForm& form, int width, int height);
// Paints the form now, as an uncovering would.
void Repaint(TForm& form);
// The title bar's close button.
void CloseWindow(TForm& form);
// Drags the local paths onto the form and drops them there, as a file
// manager does; false when the form refuses the drag.
bool DropPaths(TForm& form, const std::vector<std::string>& paths);

// The explicit colour of a pixel of the paint box as shown on screen.
TColor ScreenPixel(TPaintBox& box, int x, int y);
// Widget geometry as the window shows it, in the form's client coordinates.
TRect ShownBounds(TControl& control);
std::string ShownText(TControl& control);
// The pixels of the control as shown, row by row.
std::vector<TColor> ShownPixels(TControl& control);
bool HasFocus(TControl& control);
// Opens the control's context menu with a right click and returns its first
// item's text (UTF-8, no mnemonic marks); the menu is closed again.
std::string ContextMenuFirstItem(TControl& control);
// What assistive tools read from the control, UTF-8.
std::string AccessibleName(TControl& control);
std::string AccessibleDescription(TControl& control);
// Where a label's text stands on screen: its measured width and height at
// the place the label draws it, in the form's client coordinates.
TRect ShownTextRect(TLabel& label);
// A device pixel of the paint box as shown on screen.
TColor ScreenDevicePixel(TPaintBox& box, int x, int y);
// The control's device pixels as the window holds them now, row by row:
// what the last repaints put there, without painting it again.
std::vector<TColor> WindowDevicePixels(TControl& control);
// The arguments Qt was started with.
std::vector<std::string> QtArguments();

}  // namespace platform_testing
