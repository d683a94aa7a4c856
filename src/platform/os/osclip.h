// Plain-text clipboard exchange. Until the window layer installs the desktop's
// clipboard (OsClipboardSetOps), text is exchanged within this process only.
// Any thread; the operations are called under the clipboard's own lock.
#pragma once
#include <cstdint>

#include "base/containers/array.h"

struct OsClipboardOps {
    // Appends the clipboard's text without a terminator; false when it has none or
    // cannot be opened.
    bool (*getText)(TArray<char16_t>* text);
    // False when the clipboard cannot be opened.
    bool (*setText)(const char16_t* text);
};
// Null restores the in-process clipboard.
void OsClipboardSetOps(const OsClipboardOps* ops);

// The array must be empty; at most capacity - 1 characters and always a terminator.
// The characters in the array, terminator included.
uint32_t OsClipboardGetText(uint32_t capacity, TArray<char16_t>* text);
bool OsClipboardSetText(const char16_t* text);
