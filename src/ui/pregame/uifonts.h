// The interface's fonts and named text styles: one checked-in table (ours) defined into
// the frame engine at interface start-up, before any frame lays out a text. Font 0
// drives layout spacing. The range files of the other scripts are fetched into the
// archive on their first lookup; a range waits for its file instead of failing.
// Game thread only.
#pragma once
#include <cstdint>

struct UiFontRow {
    uint32_t sizeSet;   // 0 serves steps -9..0 (scaled), 1 and 2 the larger steps
    uint32_t fontId;
    uint32_t height;    // line height in font pixels
};
struct UiStyleRow {
    uint32_t style, fontId, effects, colour;
    const char16_t* name;
};

// The rows as checked in (language 0; other languages fall back to it).
const UiFontRow* UiFontRows(uint32_t* count);
const UiStyleRow* UiStyleRows(uint32_t* count);
// Forgets earlier definitions and defines the table and the styles.
void UiFontsDefine();
// Installs the range files' reader, which asks the download for a file the archive
// lacks; Stop restores the plain file layer.
void UiFontsStart();
void UiFontsStop();
