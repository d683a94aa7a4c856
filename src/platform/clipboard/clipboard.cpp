/*
 * Both calls pass their arguments straight through and return the OS layer's result unchanged.
 */
#include "platform/clipboard/clipboard.h"

#include "platform/os/osclip.h"

uint32_t ClipboardGetText(uint32_t capacity, TArray<char16_t>* text) {
    return OsClipboardGetText(capacity, text);
}

bool ClipboardSetText(const char16_t* text) { return OsClipboardSetText(text); }
