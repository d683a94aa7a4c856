// Upgrade steps of the preference block, one per version. Blocks before version 4
// have no section lengths: each section is a tag and a body whose size follows from
// its structure. A step fails on a tag it does not know or on data that ends early.
#include "base/data/dataupgrade.h"
#include "base/core/edassert.h"
#include "client/pref/pref_internal.h"
#include "client/pref/preffile.h"
#include "client/pref/preffile_internal.h"

namespace {

bool Copy(PrefCursor* in, uint32_t n, TArray<uint8_t>* out) {
    const uint8_t* bytes;
    if (!in->Take(n, &bytes)) return false;
    PrefPutBytes(out, bytes, n);
    return true;
}

// {uint8 count, count x 2 bytes}, copied.
bool CopyCounted(PrefCursor* in, TArray<uint8_t>* out) {
    uint32_t count;
    // The comma writes the count before its body: a count of 3 is followed by 6 copied bytes. If
    // the body is cut short, the count is already in out, so callers must fail the step.
    return in->U8(&count) && (PrefPutU8(out, count), Copy(in, 2 * count, out));
}

// Opens a block of the expected version and writes the next version's header.
bool Begin(uint32_t size, const void* data, uint32_t version, PrefCursor* in, TArray<uint8_t>* out) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    *in = PrefCursor{bytes, bytes + size};
    uint32_t found;
    if (!in->U16(&found) || found != version) return false;
    PrefPutU16(out, version + 1);
    return true;
}

// ---- account block ----

// Steps whose block holds only a flags section and key sections: the keys are
// copied as they are and the flags rewritten by the step.
template <class RewriteFlags>
int UpgradeFlagsAndKeys(uint32_t size, const void* data, uint32_t version, TArray<uint8_t>* out,
                        RewriteFlags rewriteFlags) {
    PrefCursor in;
    if (!Begin(size, data, version, &in, out)) return 0;
    while (in.Left()) {
        uint32_t tag;
        // Bytes are left here, so this read cannot fail and its result is not tested. The tag goes
        // out before it is judged because an unknown one ends the step anyway.
        in.U8(&tag);
        PrefPutU8(out, tag);
        if (tag == 'f') {
            if (!rewriteFlags(&in)) return 0;
        } else if (tag != 'k' || !CopyCounted(&in, out)) {
            return 0;
        }
    }
    return 1;
}

int AccountFrom1(uint32_t size, const void* data, void*, TArray<uint8_t>* out) {
    return UpgradeFlagsAndKeys(size, data, 1, out, [out](PrefCursor* in) {
        uint32_t bits;
        if (!in->U16(&bits)) return false;
        // The first word, 0x0078, covers just the bits the second can hold: 0x38 is kept and 0x40
        // inverted. Old bits 0x0010 give 0x0050, and 0x0048 give 0x0008.
        PrefPutU16(out, 0x0078);
        PrefPutU16(out, (bits & 0x38) | (~bits & 0x40));
        return true;
    });
}

int AccountFrom2(uint32_t size, const void* data, void*, TArray<uint8_t>* out) {
    return UpgradeFlagsAndKeys(size, data, 2, out, [out](PrefCursor* in) {
        // Puts a word count before the two unchanged 16-bit words; AccountFrom3 reads this count
        // to size the section.
        PrefPutU8(out, 2);
        return Copy(in, 4, out);
    });
}

// The windows 44..72 were shown by default before; they start hidden from now on.
bool CopyWindowsHidingOld(PrefCursor* in, TArray<uint8_t>* out) {
    uint32_t n;
    const uint8_t* mask;
    if (!in->U8(&n) || !in->Take(n, &mask)) return false;
    PrefPutU8(out, n);
    PrefPutBytes(out, mask, n);
    // Entries follow the mask in rising key order, one for each set bit, low bit first: key 10 is
    // bit 2 of byte 1. A clear bit has no entry to read.
    for (uint32_t key = 0; key < n * 8; ++key) {
        if (!((mask[key / 8] >> (key % 8)) & 1)) continue;
        const uint8_t* entry;
        // An entry's size comes from its first byte, so one byte must remain before the cursor is
        // read.
        if (in->Left() < 1 || !in->Take(PrefEntrySize(*in->cursor), &entry)) return false;
        // Kept as an offset because appending may move the array's storage. It finds the entry's
        // first byte, which holds the visible flag.
        const uint32_t at = out->Count();
        PrefPutBytes(out, entry, PrefEntrySize(entry[0]));
        const int32_t index = PrefFindWindowByKey(key);
        if (index >= 44 && index <= 72) (*out)[at] &= static_cast<uint8_t>(~PrefEntryVisible);
    }
    return true;
}

int AccountFrom3(uint32_t size, const void* data, void*, TArray<uint8_t>* out) {
    PrefCursor in;
    if (!Begin(size, data, 3, &in, out)) return 0;
    while (in.Left()) {
        uint32_t tag, n;
        in.U8(&tag);
        PrefPutU8(out, tag);
        // The length is known only after the body, so two zero bytes hold its place until the
        // patch below. For a key section of 3 pairs with its tag at offset 2, lengthAt is 3, the
        // body adds 7 bytes, and 12 - 3 - 2 gives 7.
        const uint32_t lengthAt = out->Count();
        PrefPutU16(out, 0);
        bool ok;
        switch (tag) {
            case 'f': ok = in.U8(&n) && (PrefPutU8(out, n), Copy(&in, 2 * n, out)); break;
            case 'k':
            case 's': ok = CopyCounted(&in, out); break;
            case 'w': ok = CopyWindowsHidingOld(&in, out); break;
            default: ok = false;
        }
        const uint32_t length = out->Count() - lengthAt - 2;
        // A body over 65535 bytes does not fit the 16-bit field, so the step fails.
        if (!ok || length > 0xFFFF) return 0;
        PrefPatchU16(out, lengthAt, length);
    }
    return 1;
}

// Versions 4 to 7 differ only in what their windows mean.
int NumberOnly(uint32_t size, const void* data, void*, TArray<uint8_t>* out) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (size < 2) return 0;
    PrefPutU16(out, (bytes[0] | bytes[1] << 8) + 1u);
    PrefPutBytes(out, bytes + 2, size - 2);
    return 1;
}

// A step's position is the version it starts from, and it writes the next one. Slot 0 is empty to
// keep AccountFrom1 at 1.
constexpr DataUpgradeStep kAccountSteps[] = {nullptr, &AccountFrom1, &AccountFrom2, &AccountFrom3,
                                             &NumberOnly, &NumberOnly, &NumberOnly, &NumberOnly};

// ---- character block ----

// {u16 2, uint8 flag bits, 2-byte key pairs to the end}.
int CharacterFrom2(uint32_t size, const void* data, void*, TArray<uint8_t>* out) {
    PrefCursor in;
    uint32_t bits;
    if (!Begin(size, data, 2, &in, out) || !in.U8(&bits)) return 0;
    PrefPutU8(out, 'f');
    // Only the low three bits survive, moved to bits 3 to 5: 5 becomes 0x28.
    PrefPutU16(out, (bits & 7) << 3);
    const uint32_t pairs = in.Left() / 2;
    // The new count is a single byte, so more than 255 pairs fail, as does an odd byte at the end.
    if (in.Left() % 2 || pairs > 0xFF) return 0;
    if (pairs) {
        PrefPutU8(out, 'k');
        PrefPutU8(out, pairs);
        // The result can be ignored: 2 * pairs is exactly what is left.
        Copy(&in, 2 * pairs, out);
    }
    return 1;
}

int CharacterFrom3(uint32_t size, const void* data, void*, TArray<uint8_t>* out) {
    return UpgradeFlagsAndKeys(size, data, 3, out, [out](PrefCursor* in) {
        uint32_t bits;
        if (!in->U16(&bits)) return false;
        // The old word fills both words of the new form, so 0x0028 is written twice.
        PrefPutU16(out, bits);
        PrefPutU16(out, bits);
        return true;
    });
}

bool SkipOldWindows(PrefCursor* in) {
    uint32_t count;
    if (!in->U8(&count)) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* entry;
        // An old record has one byte before its entry, so the entry's size byte is the second, and
        // two bytes must remain to reach it.
        if (in->Left() < 2 || !in->Take(1 + PrefEntrySize(in->cursor[1]), &entry)) return false;
    }
    return true;
}

int CharacterFrom4(uint32_t size, const void* data, void*, TArray<uint8_t>* out) {
    PrefCursor in;
    if (!Begin(size, data, 4, &in, out)) return 0;
    TArray<uint8_t> dropped;
    while (in.Left()) {
        uint32_t tag;
        in.U8(&tag);
        bool ok;
        switch (tag) {
            case 'f':
                PrefPutU8(out, 'f');
                // The section length: one count byte plus two 16-bit words. The count of 2 and the
                // copied words follow.
                PrefPutU16(out, 5);
                PrefPutU8(out, 2);
                ok = Copy(&in, 4, out);
                break;
            // Keys are parsed into a scratch array so that the cursor reaches the next tag and
            // short data still fails, but they do not enter the new block.
            case 'k': ok = CopyCounted(&in, &dropped); break;
            case 'w': ok = SkipOldWindows(&in); break;
            default: ok = false;
        }
        if (!ok) return 0;
    }
    return 1;
}

constexpr DataUpgradeStep kCharacterSteps[] = {nullptr, nullptr, &CharacterFrom2, &CharacterFrom3,
                                               &CharacterFrom4};

}  // namespace

uint32_t PrefFileUpgrade(uint32_t group, uint32_t size, const void* bytes, TArray<uint8_t>* out) {
    ED_ASSERT_MSG(group <= PrefGroupCharacter, "Preference block group out of range");
    // The version is read straight from the first two bytes, low byte first, so the caller must
    // supply at least those.
    ED_ASSERT(size >= 2);
    const auto* data = static_cast<const uint8_t*>(bytes);
    const uint32_t from = data[0] | data[1] << 8;
    if (group == PrefGroupAccount) {
        return DataUpgrade(size, bytes, from, PrefAccountBlockVersion, kAccountSteps,
                           sizeof kAccountSteps / sizeof kAccountSteps[0], nullptr, out);
    }
    return DataUpgrade(size, bytes, from, PrefCharacterBlockVersion, kCharacterSteps,
                       sizeof kCharacterSteps / sizeof kCharacterSteps[0], nullptr, out);
}
