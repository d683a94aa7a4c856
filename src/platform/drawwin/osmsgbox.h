// Message boxes over the drawn windows: a modal window with the text and an OK
// button, over the given window or the main window. A process may install its own
// (tests record them); without a window system the message goes to the log and stderr.
// Windows' thread only.
#pragma once
#include <cstdint>

#include "platform/input/osinput.h"

// Shows the (UTF-8) text and returns once the user has dismissed it.
void OsMessageBox(OsWindow parent, const char* text, const char* caption);

using OsMessageBoxProc = void (*)(OsWindow parent, const char* text, const char* caption);
// Null restores the drawn message box.
void OsSetMessageBoxProc(OsMessageBoxProc proc);
