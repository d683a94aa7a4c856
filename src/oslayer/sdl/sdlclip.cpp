// The desktop's clipboard through SDL, in place of the in-process one.
#include "base/core/str.h"
#include "oslayer/sdl/sdlinput_internal.h"
#include "platform/os/osclip.h"

namespace {

bool GetText(TArray<char16_t>* text) {
    if (!SDL_HasClipboardText()) return false;
    // SDL hands over a buffer that the caller owns, so it is freed with SDL_free once converted.
    char* utf8 = SDL_GetClipboardText();
    if (!utf8) return false;
    SdlUtf8ToUtf16(utf8, text);
    SDL_free(utf8);
    return true;
}

bool SetText(const char16_t* text) {
    TArray<char> utf8;
    const uint32_t size = StrUtf8Size(text);
    StrToUtf8(utf8.AddSpace(size), text, size);
    // SDL keeps its own copy, so the local buffer may go on return; SDL reports success as 0.
    return SDL_SetClipboardText(utf8.Data()) == 0;
}

const OsClipboardOps kSdlClipboard = {&GetText, &SetText};

}  // namespace

void SdlClipboardInstall(bool install) { OsClipboardSetOps(install ? &kSdlClipboard : nullptr); }
