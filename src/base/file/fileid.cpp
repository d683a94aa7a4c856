/*
 * Packs an id into two characters as a two-digit number in base 65280, low digit first, and
 * unpacks it again; an optional third character holds the stream.
 */
#include "base/file/fileid.h"

#include "base/core/edassert.h"

void FileIdToName(uint32_t id, char16_t name[3]) { FileIdStreamToName(id, 0, name); }

void FileIdStreamToName(uint32_t id, uint32_t stream, char16_t name[4]) {
    ED_ASSERT(name);
    ED_ASSERT_MSG(id != 0 && id <= FileIdMax, "File id out of range");
    ED_ASSERT_MSG(stream <= 0xFF, "Stream out of range");
    // Ids start at 1 but digits at 0: id 65281 gives n = 65280, hence characters 256 and 257.
    const uint32_t n = id - 1;
    name[0] = static_cast<char16_t>(n % FileIdCharSpan + FileIdCharBase);
    name[1] = static_cast<char16_t>(n / FileIdCharSpan + FileIdCharBase);
    if (stream) {
        name[2] = static_cast<char16_t>(FileIdCharBase + stream);
        name[3] = 0;
    } else {
        name[2] = 0;
    }
}

uint32_t FileNameToIdStream(const char16_t* name, uint32_t* stream) {
    ED_ASSERT(name);
    if (stream) *stream = 0;
    // Reads stop at the terminator, so a short path is never read past its end.
    if (name[0] < FileIdCharBase || name[1] < FileIdCharBase) return 0;
    if (name[2] != 0 && (name[2] < FileIdCharBase || name[3] != 0)) return 0;
    // The low byte removes the base: 256 + 5 gives stream 5, and a terminator gives 0.
    if (stream) *stream = name[2] & 0xFF;
    return (uint32_t{name[1]} - FileIdCharBase) * FileIdCharSpan + (uint32_t{name[0]} - FileIdCharBase) + 1;
}

uint32_t FileNameToId(const char16_t* name) { return FileNameToIdStream(name, nullptr); }
