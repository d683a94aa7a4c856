// The desktop's error box through SDL; without a display SDL refuses and the caller
// falls back to stderr.
#include <SDL.h>

#include "oslayer/sdl/sdlinput_internal.h"
#include "platform/os/osmsgbox.h"

namespace {

bool ShowErrorBox(const char* title, const char* text) {
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}

}  // namespace

void SdlErrorBoxInstall(bool install) { OsSetErrorBox(install ? &ShowErrorBox : nullptr); }
