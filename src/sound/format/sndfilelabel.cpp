/*
 * Turns a file name into log text: its id in hex, or the name narrowed to ASCII.
 */
#include "sound/format/sndfilelabel.h"

#include <cstdio>

#include "base/file/fileid.h"

std::string SndFileLabel(const char16_t* name) {
    if (const uint32_t id = FileNameToId(name)) {
        char text[16];
        // The width of 8 counts the 0x prefix, so 0x1234 prints as 0x001234.
        std::snprintf(text, sizeof text, "%#08x", id);
        return text;
    }
    std::string narrow;
    for (const char16_t* p = name; *p; ++p) narrow += *p < 0x80 ? char(*p) : '?';
    return narrow;
}
