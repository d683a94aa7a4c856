// Losing the X display under the running client. Xlib's own answer to a broken
// connection calls exit() on whichever thread noticed it, and the static ends then
// run under threads that still use what they destroy. The handler installed here
// logs the loss and ends the process at once, without those ends.
#pragma once

// The process's exit status after its display was lost.
constexpr int SdlDisplayLostExitCode = 3;

// Installs the handler when Xlib is loaded in the process (SDL's X11 driver loads it
// when it starts); false, doing nothing, otherwise. Any thread; called again, it
// installs again.
bool SdlDisplayLossInstall();
