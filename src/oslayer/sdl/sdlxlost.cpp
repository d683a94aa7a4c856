#include "oslayer/sdl/sdlxlost.h"

#include <dlfcn.h>
#include <unistd.h>

#include "base/diag/log.h"

struct _XDisplay;

namespace {

using SdlXLostHandler = int (*)(_XDisplay*);
using SdlXLostSetHandler = SdlXLostHandler (*)(SdlXLostHandler);

// Xlib ends the process itself when this returns, so it never does. The log's sinks
// write straight to their files: nothing is left to flush.
int SdlXLostDisplayLost(_XDisplay*) {
    LogPrintfA(1, "Display: the connection to the X server was lost; the client ends");
    _exit(SdlDisplayLostExitCode);
}

}  // namespace

bool SdlDisplayLossInstall() {
    // SDL loads Xlib on its own; the client does not link it.
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (!xlib) return false;
    auto set = reinterpret_cast<SdlXLostSetHandler>(dlsym(xlib, "XSetIOErrorHandler"));
    if (set) set(&SdlXLostDisplayLost);
    dlclose(xlib);
    return set != nullptr;
}
