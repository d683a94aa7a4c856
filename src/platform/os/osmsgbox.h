// The error message box of fatal conditions the player must see (disk full). Until the
// window layer installs the desktop's box (OsSetErrorBox), and whenever it cannot show
// one (no display), the text goes to stderr. Any thread; the box blocks its caller
// until it is closed.
#pragma once

// Shows the box and returns once it is closed; false when it could not be shown.
using OsErrorBoxFn = bool (*)(const char* title, const char* text);
// Null restores stderr only.
void OsSetErrorBox(OsErrorBoxFn box);
void OsShowErrorBox(const char* title, const char* text);
