#pragma once
// The platform's folder dialog, the folders the user opened before, and the
// box that offers it again.
#include <string>
#include <vector>

#include "platform/Types.h"

// Asks for a folder with the platform's folder dialog; needs the started
// application. The dialog opens in start when it is given, otherwise in the
// folder opened last (RememberFolder) while it exists, otherwise in the
// current directory, and lists the recent folders. True with the chosen
// folder's path, as the file system spells it, in directory; false when the
// user cancels.
bool SelectDirectory(const AnsiString& caption, std::string& directory, const std::string& start = "");

// The folders opened before, the last one first, from the user's settings
// (kept under the program's application id).
std::vector<std::string> RecentFolders();
// Puts folder, made absolute, first among the recent folders.
void RememberFolder(const std::string& folder);

// A box with an error icon: text, then a button to choose another folder and
// one to quit. True for another folder; closing the box quits.
bool OfferAnotherFolder(const AnsiString& caption, const AnsiString& text);
