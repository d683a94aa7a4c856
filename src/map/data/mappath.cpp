/*
 * Reads, checks and writes the dependency lists of map components: a five-byte header, then
 * zero-terminated UTF-16 names. The reader copies the names out one by one, accepts only those
 * that pass MapPathCheckName, and takes back what it appended when one fails.
 */
#include "map/data/mappath.h"

#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "map/data/mapdata.h"

namespace {

uint32_t ReadU32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

bool IsSeparator(char16_t c) { return c == u'/' || c == u'\\'; }

// Absolute paths (rooted, drive-lettered, UNC) and ".." components leave the
// archive's and the project's folders.
bool StaysInside(const char16_t* name, uint32_t length) {
    if (IsSeparator(name[0])) return false;
    if (length >= 2 && name[1] == u':') return false;
    uint32_t start = 0;
    // Runs one step past the last character so that the final component is tested too. In "a/../b"
    // the separator at index 4 closes the part that began at 2, two dots long, and the name is
    // refused; "..." is three long and passes.
    for (uint32_t i = 0; i <= length; ++i) {
        if (i < length && !IsSeparator(name[i])) continue;
        if (i - start == 2 && name[start] == u'.' && name[start + 1] == u'.') return false;
        start = i + 1;
    }
    return true;
}

}  // namespace

bool MapPathCheckName(const char16_t* name, uint32_t* length) {
    ED_ASSERT(name);
    uint32_t n = 0;
    while (n < MapPathMaxName && name[n]) ++n;
    if (length) *length = n;
    // A file-id name skips the folder test but not the length limit.
    const bool idName = FileNameToId(name) != 0;
    if (n >= 1 && n < MapPathMaxName && (idName || StaysInside(name, n))) return true;
    char16_t shown[MapPathMaxName + 16];
    if (n < MapPathMaxName) {
        MapNameForLog(name, shown, MapPathMaxName + 16);
    } else {
        // No terminator was found within 260 units, so the text is cut there and closed by hand
        // for the log.
        std::memcpy(shown, name, MapPathMaxName * sizeof(char16_t));
        shown[MapPathMaxName] = 0;
    }
    LogPrintf(2, u"MapPath: Invalid filename '%s'", shown);
    return false;
}

bool MapPathRead(uint32_t size, const void* data, TArray<char16_t>* out) {
    ED_ASSERT(out);
    if (size < 5 || !data) {
        LogPrintfA(2, "MapPath: Invalid size");
        return false;
    }
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const uint32_t signature = ReadU32(bytes);
    if (signature != MapPathSignature && signature != MapPathSignatureOld) {
        LogPrintfA(2, "MapPath: Invalid signature (expected %x, found %x)", MapPathSignature, signature);
        return false;
    }
    if (bytes[4] != MapPathVersion) {
        LogPrintfA(2, "MapPath: Invalid version (found %u, expected %u)", bytes[4], MapPathVersion);
        return false;
    }
    const uint32_t entry = out->Count();
    // The division drops an odd last byte. Size 15 gives 5 units: for a, b, 0, c, d the name ab is
    // appended with its zero, and the unfinished cd is left out without an error.
    const uint32_t units = (size - 5) / 2;
    // The names are unaligned in the chunk: read them through a copy.
    TArray<char16_t> text(units + 1);
    text.SetCount(units + 1, true);
    std::memcpy(text.Data(), bytes + 5, units * 2);
    uint32_t at = 0;
    while (at < units) {
        uint32_t end = at;
        while (end < units && text[end]) ++end;
        if (end == units) break;  // no whole name remains
        uint32_t length = 0;
        // An empty name between two others has length 0 and fails the whole list, not just itself.
        if (!MapPathCheckName(text.Data() + at, &length) || length != end - at) {
            out->Truncate(entry);
            return false;
        }
        std::memcpy(out->AddSpace(length + 1), text.Data() + at, (length + 1) * sizeof(char16_t));
        at = end + 1;
    }
    return true;
}

void MapPathWrite(const char16_t* names, TArray<uint8_t>* out) {
    ED_ASSERT(names && out);
    const uint32_t signature = MapPathSignature;
    std::memcpy(out->AddSpace(4), &signature, 4);
    out->Add(static_cast<uint8_t>(MapPathVersion));
    for (const char16_t* name = names; *name;) {
        uint32_t length = 0;
        ED_ASSERT_MSG(MapPathCheckName(name, &length), "MapPathWrite: invalid name");
        std::memcpy(out->AddSpace((length + 1) * 2), name, (length + 1) * 2);
        name += length + 1;
    }
}
