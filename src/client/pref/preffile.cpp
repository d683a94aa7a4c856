// The preference block: writing a group's sections and reading them back, by
// persistent keys, bounded by the block's end.
#include "client/pref/preffile.h"

#include <cstring>

#include "base/data/bitio.h"
#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/str.h"
#include "client/pref/pref_internal.h"
#include "client/pref/preffile_internal.h"
#include "text/keys/constkey.h"

namespace {

// ---- presence masks ----

constexpr uint32_t kMaxMaskBytes = 252;  // the largest multiple of 4 that the count byte holds

// A bit set indexed by persistent key, with its length in bytes beside it. Bit key % 8 of byte key
// / 8 stands for the key, so key 37 is bit 5 of byte 4. Write emits only the counted bytes, so the
// length has to cover the highest marked key.
struct KeyMask {
    uint32_t bytes = 0;
    uint8_t bits[kMaxMaskBytes] = {};

    void Mark(uint32_t key) {
        ED_ASSERT(key / 8 < kMaxMaskBytes);
        bits[key / 8] |= static_cast<uint8_t>(1u << (key % 8));
        // The length grows in steps of four bytes and does not shrink: key 31 needs 4 bytes, key
        // 32 needs 8, and the highest key the assert lets through, 2015, needs 252. A mask with no
        // key stays at length 0 and is written as a single zero byte.
        const uint32_t need = 4 * (1 + key / 32);
        if (need > bytes) bytes = need;
    }
    void Write(TArray<uint8_t>* out) const {
        PrefPutU8(out, bytes);
        PrefPutBytes(out, bits, bytes);
    }
};

bool Marked(const uint8_t* mask, uint32_t key) { return (mask[key / 8] >> (key % 8)) & 1; }

// ---- window entries ----

struct Pair {
    int32_t position;
    int32_t extent;
};

// Both keep their low 16 bits; an extent negative in 16 bits becomes 0.
Pair Narrow(int64_t position, int64_t extent) {
    // A position of 40000 wraps to -25536 and stays so; an extent of 40000 wraps the same way and
    // therefore ends as 0.
    const auto p = static_cast<int16_t>(static_cast<uint16_t>(position & 0xFFFF));
    auto e = static_cast<int16_t>(static_cast<uint16_t>(extent & 0xFFFF));
    if (e < 0) e = 0;
    return {p, e};
}

// Both ranges fit in one byte, the position as signed and the extent as unsigned. The extent needs
// no lower bound here because Narrow has already replaced negative ones. A position of 127 takes
// the long form.
bool IsShort(const Pair& pair) { return pair.extent <= 254 && pair.position >= -126 && pair.position <= 126; }

// The chosen form is not visible in the bytes written here. The caller has to store the same
// choice in the entry's flags, or GetPair would read 2 bytes where 4 were written.
void PutPair(TArray<uint8_t>* out, const Pair& pair, bool shortForm) {
    if (shortForm) {
        PrefPutU8(out, static_cast<uint8_t>(static_cast<int8_t>(pair.position)));
        PrefPutU8(out, static_cast<uint32_t>(pair.extent));
    } else {
        PrefPutU16(out, static_cast<uint16_t>(pair.position));
        PrefPutU16(out, static_cast<uint32_t>(pair.extent));
    }
}

// The casts restore the sign of the position: -5 is stored as 0xFB and comes back as -5 through
// int8_t. The extent is read as unsigned. On failure the pair is left alone, though the cursor may
// already be past the position.
bool GetPair(PrefCursor* in, bool shortForm, Pair* pair) {
    uint32_t p, e;
    if (shortForm) {
        if (!in->U8(&p) || !in->U8(&e)) return false;
        *pair = {static_cast<int8_t>(p), static_cast<int32_t>(e)};
    } else {
        if (!in->U16(&p) || !in->U16(&e)) return false;
        *pair = {static_cast<int16_t>(p), static_cast<int32_t>(e)};
    }
    return true;
}

// ---- section writers ----

uint32_t BeginSection(TArray<uint8_t>* out, char tag) {
    PrefPutU8(out, static_cast<uint8_t>(tag));
    // The length is known only once the body is written, so two zero bytes hold its place. The
    // returned offset, unlike a pointer, stays right while the array grows.
    PrefPutU16(out, 0);
    return out->Count();
}

void EndSection(TArray<uint8_t>* out, uint32_t bodyStart) {
    // The length covers the body alone, without the tag and the length field: a body from offset 5
    // to 25 gives 20, patched in at offset 3.
    const uint32_t length = out->Count() - bodyStart;
    ED_ASSERT(length <= 0xFFFF);
    PrefPatchU16(out, bodyStart - 2, length);
}

void WriteFlags(uint32_t group, TArray<uint8_t>* out) {
    // Both masks go out with the length of presence; the length inside values is not kept up. A
    // flag that is off is still marked present, which lets the reader tell "off" from "not
    // carried".
    KeyMask presence, values;
    for (uint32_t i = 0; i < PrefFlagCount; ++i) {
        const PrefFlagDesc& desc = PrefFlagDescAt(i);
        if (desc.group != group) continue;
        presence.Mark(desc.key);
        if (PrefState().flags[i]) values.bits[desc.key / 8] |= static_cast<uint8_t>(1u << (desc.key % 8));
    }
    presence.Write(out);
    PrefPutBytes(out, values.bits, presence.bytes);
}

// Carries only keys bound away from their defaults. The count byte goes out as 0 and is patched
// after the walk, when the number of pairs is known. ReadKeyMap does not touch a key missing here,
// so the store has to hold the defaults before the block is read.
void WriteKeyMap(TArray<uint8_t>* out) {
    const uint32_t* defaults = ConstGetDefaultKeyMap();
    const uint32_t* map = PrefState().keyMap;
    const uint32_t countAt = out->Count();
    PrefPutU8(out, 0);
    uint32_t count = 0;
    for (uint32_t i = 0; i < PrefKeyMapCount; ++i) {
        if (map[i] == defaults[i]) continue;
        // The pair holds one byte: actions 256..261 would come back as other keys.
        if (map[i] > 0xFF) {
            LogPrintfA(2, "PrefFileWrite: key %u bound to %u cannot be carried; left at its default", i, map[i]);
            continue;
        }
        PrefPutU8(out, i);
        PrefPutU8(out, map[i]);
        ++count;
    }
    (*out)[countAt] = static_cast<uint8_t>(count);
}

// Strings carry no key: the reader matches them to the group's strings by index order alone, so
// one that is left out still needs its count byte. Adding, removing or reordering the strings of a
// group changes how existing blocks are read.
void WriteStrings(uint32_t group, TArray<uint8_t>* out) {
    for (uint32_t i = 0; i < PrefStringCount; ++i) {
        if (PrefStringDescAt(i).group != group) continue;
        const char16_t* text = PrefState().strings[i];
        // The terminator is counted, so an empty string goes out as count 1 and one zero unit,
        // while count 0 tells the reader to leave its string as it is.
        const uint32_t count = StrLen(text) + 1;
        // The count byte cannot say 256; the string is left out rather than cut.
        if (count > 0xFF) {
            LogPrintfA(2, "PrefFileWrite: string preference %u of %u characters is too long to carry", i,
                       count - 1);
            PrefPutU8(out, 0);
            continue;
        }
        PrefPutU8(out, count);
        for (uint32_t u = 0; u < count; ++u) PrefPutU16(out, text[u]);
    }
}

// Picks the field width 4 << code, that is 4, 8, 16 or 32 bits. Each narrow field keeps its top
// bit clear: 7 goes into 4 bits, 8 already moves to 8 bits, and 32768 takes 32.
uint32_t WidthCode(uint32_t value) {
    // Zero counts as one bit. The loop stops at 32 because shifting a 32-bit value by 32 is
    // undefined.
    uint32_t bits = 1;
    while (bits < 32 && (value >> bits)) ++bits;
    return bits <= 3 ? 0 : bits <= 7 ? 1 : bits <= 15 ? 2 : 3;
}

void WriteValues(uint32_t group, TArray<uint8_t>* out) {
    KeyMask presence;
    for (uint32_t i = 0; i < PrefValueCount; ++i) {
        if (PrefValueDescAt(i).group == group) presence.Mark(PrefValueDescAt(i).key);
    }
    presence.Write(out);
    BitWriter writer;
    BitWriterInit(&writer, out);
    // Goes by ascending key rather than by table index, because ReadValues walks the mask in that
    // order and the bit stream itself names no keys. A marked key came from a value descriptor
    // just above, so the lookup has something to find.
    for (uint32_t key = 0; key < presence.bytes * 8; ++key) {
        if (!Marked(presence.bits, key)) continue;
        const auto index = static_cast<uint32_t>(PrefFindValueByKey(key));
        const uint32_t value = PrefGetValueFileForm(index);
        const uint32_t w = WidthCode(value);
        BitWriterWrite(&writer, 2, w);
        BitWriterWrite(&writer, 4u << w, value);
    }
    BitWriterFlush(&writer);
}

// Entries follow the mask in ascending key order, which is all that ties an entry to its window.
// ReadWindows leaves a window without an entry as it stands in the store.
void WriteWindows(uint32_t group, TArray<uint8_t>* out) {
    KeyMask presence;
    for (uint32_t i = 0; i < PrefWindowCount; ++i) {
        const PrefWindowDesc& desc = PrefWindowDescAt(i);
        // A visible window in its frame's own place needs no entry.
        if (desc.group == group && (PrefState().windows[i].flags & 3) != 3) presence.Mark(desc.key);
    }
    presence.Write(out);
    for (uint32_t key = 0; key < presence.bytes * 8; ++key) {
        if (!Marked(presence.bits, key)) continue;
        PrefWriteWindowEntry(PrefState().windows[PrefFindWindowByKey(key)], out);
    }
}

// ---- section readers: false ends the reading ----

bool ReadMask(PrefCursor* in, const uint8_t** mask, uint32_t* bytes) {
    // The mask is not copied: the pointer refers to the block's own bytes. The count from the
    // block also bounds the callers' loops, which test keys below bytes * 8.
    return in->U8(bytes) && in->Take(*bytes, mask);
}

bool ReadFlags(uint32_t group, PrefCursor* in) {
    const uint8_t *presence, *values;
    uint32_t n;
    if (!ReadMask(in, &presence, &n) || !in->Take(n, &values)) return false;
    for (uint32_t key = 0; key < n * 8; ++key) {
        if (!Marked(presence, key)) continue;
        const int32_t index = PrefFindFlagByKey(key);
        // A key that is unknown or belongs to another group is passed over. Its bits sit at fixed
        // places in both masks, so nothing has to be consumed for it.
        if (index < 0 || PrefFlagDescAt(index).group != group) continue;
        PrefSetFlagInternal(index, Marked(values, key) ? 1 : 0, false);
    }
    return true;
}

// Starts from the map in the store, so keys not listed keep their binding. A malformed pair ends
// the loop, yet the pairs before it are still applied. In a block of another group the pairs are
// parsed to move the cursor along and then dropped.
bool ReadKeyMap(uint32_t group, PrefCursor* in) {
    uint32_t map[PrefKeyMapCount];
    std::memcpy(map, PrefState().keyMap, sizeof map);
    uint32_t count;
    bool ok = in->U8(&count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        uint32_t entry, code;
        if (!in->U8(&entry) || !in->U8(&code) || entry >= PrefKeyMapCount) {
            ok = false;
            break;
        }
        // Codes 117..127 name neither a key nor an action.
        if (code >= PrefKeyMapCount && code < ConstActionFirst) {
            LogPrintfA(2, "PrefFileRead: key %u mapped to invalid code %u; ignored", entry, code);
            continue;
        }
        map[entry] = code;
    }
    if (group == PrefGroupAccount) PrefSetKeyMap(PrefKeyMapCount, map, false);
    return ok;
}

bool ReadStrings(uint32_t group, PrefCursor* in) {
    for (uint32_t i = 0; i < PrefStringCount; ++i) {
        if (PrefStringDescAt(i).group != group) continue;
        uint32_t count;
        const uint8_t* units;
        if (!in->U8(&count)) return false;
        if (count == 0) continue;
        // The whole string is taken before any cutting, so the next count is read from the right
        // place even if the text holds an early zero or is longer than PrefStringChars - 1 units,
        // the most that is kept.
        if (!in->Take(count * 2, &units)) return false;
        char16_t text[PrefStringChars];
        uint32_t n = 0;
        for (; n < count && n + 1 < PrefStringChars; ++n) {
            text[n] = static_cast<char16_t>(units[2 * n] | units[2 * n + 1] << 8);
            if (!text[n]) break;
        }
        text[n] = 0;
        PrefSetStringInternal(i, text, false);
    }
    return true;
}

bool ReadValues(uint32_t group, PrefCursor* in) {
    const uint8_t* presence;
    uint32_t n;
    if (!ReadMask(in, &presence, &n)) return false;
    BitReader reader;
    BitReaderInit(&reader, in->cursor, in->Left());
    for (uint32_t key = 0; key < n * 8; ++key) {
        if (!Marked(presence, key)) continue;
        // Width and value are read before the key is looked up: an unknown key still occupies
        // bits, and not consuming them would shift every later value.
        const uint32_t w = BitReaderRead(&reader, 2);
        const uint32_t value = BitReaderRead(&reader, 4u << w);
        if (reader.error) return false;
        const int32_t index = PrefFindValueByKey(key);
        if (index < 0 || PrefValueDescAt(index).group != group) continue;
        PrefSetValueFromFile(index, value, false);
    }
    // The bit reader keeps its own position, so the cursor moves once, past the whole bytes used,
    // to where the next tag starts. After a failed read it still points at the start of the bits.
    in->cursor += BitReaderBytesUsed(&reader);
    return true;
}

bool ReadWindows(uint32_t group, PrefCursor* in) {
    const uint8_t* presence;
    uint32_t n;
    if (!ReadMask(in, &presence, &n)) return false;
    for (uint32_t key = 0; key < n * 8; ++key) {
        if (!Marked(presence, key)) continue;
        PrefWindowRecord record;
        // The entry is read even for a key that will be passed over, because its size, 5 to 9
        // bytes, is known only from its own flags.
        if (!PrefReadWindowEntry(in, &record)) return false;
        const int32_t index = PrefFindWindowByKey(key);
        if (index < 0 || PrefWindowDescAt(index).group != group) continue;
        PrefSetWindowInternal(index, record, false);
    }
    return true;
}

// Windows whose meaning changed with a version go back to their defaults.
void ResetChangedWindows(uint32_t version) {
    static constexpr uint32_t kResets[][3] = {
        {4, 17, 55}, {5, 6, PrefWindowCount}, {6, 72, PrefWindowCount}, {7, 54, PrefWindowCount}};
    for (const auto& row : kResets) {
        if (row[0] != version) continue;
        for (uint32_t k = 1; k < 3; ++k) {
            // PrefWindowCount lies past the last index and marks an empty cell: version 4 resets
            // windows 17 and 55, version 5 resets window 6 alone.
            if (row[k] < PrefWindowCount) PrefSetWindowInternal(row[k], PrefGetDefaultWindow(row[k]), false);
        }
    }
}

uint16_t CurrentVersion(uint32_t group) {
    // The machine group has no block, so it is stopped here, before a version is written or
    // compared.
    ED_ASSERT_MSG(group <= PrefGroupCharacter, "Preference block group out of range");
    return group == PrefGroupAccount ? PrefAccountBlockVersion : PrefCharacterBlockVersion;
}

}  // namespace

void PrefWriteWindowEntry(const PrefWindowRecord& record, TArray<uint8_t>* out) {
    const int64_t l = PrefRoundOffset(record.left), b = PrefRoundOffset(record.bottom);
    const int64_t r = PrefRoundOffset(record.right), t = PrefRoundOffset(record.top);
    const uint32_t f = record.flags;
    // Each axis is kept as a position and an extent. Anchored left, 10 and 110 give (10, 100),
    // read back as 100 + 10. With neither anchor the extent is the sum: 10 and 20 give (10, 30),
    // read back as 30 - 10. If both anchors are set, left wins; PrefReadWindowEntry has to test in
    // the same order.
    const Pair h = (f & PrefWindowAnchorLeft)    ? Narrow(l, r - l)
                   : (f & PrefWindowAnchorRight) ? Narrow(r, l - r)
                                                 : Narrow(l, l + r);
    const Pair v = (f & PrefWindowAnchorBottom) ? Narrow(b, t - b)
                   : (f & PrefWindowAnchorTop)  ? Narrow(t, b - t)
                                                : Narrow(b, t + b);
    // Bits 2 to 5 of the record's flags move down by one, which frees bits 5 and 6 of the entry
    // for the two form flags: 0x24 becomes 0x12. Bit 1 of the record is not carried and is clear
    // after reading.
    uint32_t flags = (f & PrefWindowVisible) | ((f >> 1) & 0x1E);
    if (IsShort(h)) flags |= PrefEntryShortH;
    if (IsShort(v)) flags |= PrefEntryShortV;
    PrefPutU8(out, flags);
    PutPair(out, h, flags & PrefEntryShortH);
    PutPair(out, v, flags & PrefEntryShortV);
}

// The record is assigned only after the whole entry was read; on false it is untouched, though the
// cursor may have moved.
bool PrefReadWindowEntry(PrefCursor* in, PrefWindowRecord* out) {
    uint32_t flags;
    Pair h, v;
    if (!in->U8(&flags) || !GetPair(in, flags & PrefEntryShortH, &h) || !GetPair(in, flags & PrefEntryShortV, &v)) {
        return false;
    }
    PrefWindowRecord record{};
    record.flags = (flags & PrefEntryVisible) | ((flags & 0x1E) << 1);
    const auto p = static_cast<float>(h.position), e = static_cast<float>(h.extent);
    if (record.flags & PrefWindowAnchorLeft) {
        record.left = p, record.right = e + p;
    } else if (record.flags & PrefWindowAnchorRight) {
        record.right = p, record.left = e + p;
    } else {
        record.left = p, record.right = e - p;
    }
    const auto q = static_cast<float>(v.position), g = static_cast<float>(v.extent);
    if (record.flags & PrefWindowAnchorBottom) {
        record.bottom = q, record.top = g + q;
    } else if (record.flags & PrefWindowAnchorTop) {
        record.top = q, record.bottom = g + q;
    } else {
        record.bottom = q, record.top = g - q;
    }
    *out = record;
    return true;
}

// Replaces what out held with a two-byte version and then sections of tag, length and body.
// PrefFileRead goes by the tags, so it does not depend on the order chosen here.
void PrefFileBuild(uint32_t group, TArray<uint8_t>* out) {
    out->SetCount(0, false);
    PrefPutU16(out, CurrentVersion(group));
    uint32_t body = BeginSection(out, 'f');
    WriteFlags(group, out);
    EndSection(out, body);
    if (group == PrefGroupAccount) {
        body = BeginSection(out, 'k');
        WriteKeyMap(out);
        EndSection(out, body);
    }
    body = BeginSection(out, 's');
    WriteStrings(group, out);
    EndSection(out, body);
    body = BeginSection(out, 'v');
    WriteValues(group, out);
    EndSection(out, body);
    body = BeginSection(out, 'w');
    WriteWindows(group, out);
    EndSection(out, body);
}

void PrefFileWrite(uint32_t group) {
    TArray<uint8_t> block;
    PrefFileBuild(group, &block);
    const uint32_t limit = group == PrefGroupAccount ? PrefAccountBlockLimit : PrefCharacterBlockLimit;
    // The server would refuse it; what it holds now stays until a smaller block is ready.
    if (block.Count() > limit) {
        LogPrintfA(2, "PrefFileWrite: group %u block of %u bytes is above the limit of %u; not sent", group,
                   block.Count(), limit);
        return;
    }
    // The block is released when this function returns, so the pointer handed over is good only
    // during the call.
    if (group == PrefGroupAccount) {
        PrefHostOps().storeAccountBlock(block.Count(), block.Data());
    } else {
        PrefHostOps().sendCharacterBlock(block.Count(), block.Data());
    }
}

void PrefFileRead(uint32_t group, uint32_t size, const void* bytes) {
    const uint16_t current = CurrentVersion(group);
    ED_ASSERT(bytes || !size);
    // This also covers the empty block, whose pointer may be null: the store stays as it is.
    if (size < 2) return;
    const auto* data = static_cast<const uint8_t*>(bytes);
    const uint32_t version = data[0] | data[1] << 8;
    if (version > current) {
        LogPrintfA(2, "PrefFileRead: group %u block of version %u is newer than %u; ignored", group, version, current);
        return;
    }
    // Declared outside the branch because data may point into it until parsing ends.
    TArray<uint8_t> upgraded;
    if (version < current) {
        if (PrefFileUpgrade(group, size, data, &upgraded) != current) {
            LogPrintfA(2, "PrefFileRead: group %u block of version %u cannot be upgraded; ignored", group, version);
            return;
        }
        ED_ASSERT(upgraded.Count() >= 2 && (upgraded[0] | upgraded[1] << 8) == current);
        data = upgraded.Data();
        size = upgraded.Count();
    }
    PrefCursor in{data + 2, data + size};
    bool ok = true;
    while (ok && in.Left() > 0) {
        uint32_t tag, length;
        if (!in.U8(&tag) || !in.U16(&length)) {
            ok = false;
            break;
        }
        // The length serves to step over an unknown tag. A known section ends where its reader
        // stops, so each reader has to consume exactly what its writer produced, or the next tag
        // is taken from the wrong byte.
        switch (tag) {
            case 'f': ok = ReadFlags(group, &in); break;
            case 'k': ok = ReadKeyMap(group, &in); break;
            case 's': ok = ReadStrings(group, &in); break;
            case 'v': ok = ReadValues(group, &in); break;
            case 'w': ok = ReadWindows(group, &in); break;
            default: {
                const uint8_t* skipped;
                ok = in.Take(length, &skipped);
            }
        }
    }
    // Whatever was applied before the break stays in the store. After an upgrade the logged offset
    // counts within the upgraded block, not the one received.
    if (!ok) {
        LogPrintfA(2, "PrefFileRead: group %u block is malformed at byte %u; the rest is ignored", group,
                   static_cast<uint32_t>(in.cursor - data));
        return;
    }
    // The version is still the one the block arrived with, even after an upgrade; a current block
    // matches no row. This runs last so that the resets win over the window entries just read.
    if (group == PrefGroupAccount) ResetChangedWindows(version);
}
