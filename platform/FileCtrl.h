#pragma once
// The platform's folder dialog.
#include <string>

#include "platform/Types.h"

// Asks for a folder with the platform's folder dialog, which opens in the
// current directory; needs the started application. True with the chosen
// folder's path, as the file system spells it, in directory; false when the
// user cancels.
bool SelectDirectory(const AnsiString& caption, std::string& directory);
