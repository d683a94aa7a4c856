// The preference block: bytes written by hand for the default blocks and window
// entries, round trips of every group-0 and group-1 preference, the reading rules
// (newer versions, cut blocks, key-map stops, window resets), each upgrade step,
// the size limits, strings too long for their count, and a seeded mutation loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "base/core/str.h"
#include "client/pref/preffile_internal.h"
#include "client/pref/preftest.h"
#include "support/fatal.h"
#include "text/keys/constkey.h"

namespace {

using PrefFile = PrefTest;

// The section with this tag, header included.
Bytes Section(const Bytes& block, char tag) {
    // The walk starts after the two version bytes. A section is a tag, a 16-bit length with the
    // low byte first, and that many bytes; the step adds 3 for the header. The length is used as
    // read, so the block has to be well formed.
    for (size_t at = 2; at + 3 <= block.size();) {
        const size_t length = block[at + 1] | block[at + 2] << 8;
        if (block[at] == tag) return Bytes(block.begin() + at, block.begin() + at + 3 + length);
        at += 3 + length;
    }
    return {};
}

Bytes Entry(const PrefWindowRecord& record) {
    TArray<uint8_t> out;
    PrefWriteWindowEntry(record, &out);
    return Bytes(out.begin(), out.end());
}

TEST_F(PrefFile, DefaultAccountValuesSection) {
    const Bytes want = {0x76, 0x11, 0x00, 0x08, 0x00, 0x00, 0x00, 0xEF, 0x03, 0x00, 0x00, 0x00,
                        0x08, 0x80, 0x00, 0x49, 0x70, 0x49, 0x70, 0x00};
    EXPECT_EQ(Section(BuildBlock(PrefGroupAccount), 'v'), want);
}

// A key's bit is key % 8 in byte key / 8: 0xC0 in the first byte is keys 6 and 7, 0x3C in the
// second is 10 to 13, 0x10 in the fifth is 36. In the second run 0x40 lacks the bit of key 7,
// which is thus present with the value 0.
TEST_F(PrefFile, DefaultCharacterBlock) {
    const Bytes want = {
        0x05, 0x00,                                            // version 5
        'f', 0x11, 0x00, 0x08,                                 // flags, n = 8
        0xC0, 0x3C, 0x00, 0x00, 0x10, 0x00, 0x00, 0x04,        // keys 6, 7, 10..13, 36, 58
        0x40, 0x3C, 0x00, 0x00, 0x10, 0x00, 0x00, 0x04,        // all set but key 7
        's', 0x00, 0x00, 'v', 0x01, 0x00, 0x00, 'w', 0x01, 0x00, 0x00,
    };
    EXPECT_EQ(BuildBlock(PrefGroupCharacter), want);
}

TEST_F(PrefFile, DefaultAccountBlockLayout) {
    const Bytes block = BuildBlock(PrefGroupAccount);
    EXPECT_EQ(block[0], 8);
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(Section(block, 'k'), (Bytes{'k', 0x01, 0x00, 0x00}));  // no key differs
    // A string's count includes its terminator: 1 and two zero bytes are an empty text, while a
    // count of 0 carries no text at all.
    EXPECT_EQ(Section(block, 's'), (Bytes{'s', 0x03, 0x00, 0x01, 0x00, 0x00}));  // empty SlotOrder
    // Flags: keys up to 94 take 12 mask bytes.
    EXPECT_EQ(Section(block, 'f').size(), 3u + 1 + 12 + 12);
    // Every hidden group-0 window is written (50: all of 50..100 but window 69), as
    // the five bytes of a default hidden entry; visible defaults are left out.
    const Bytes w = Section(block, 'w');
    // 3 header bytes, the count, 16 mask bytes and 50 entries of 5 make 270. This must hold before
    // the loop, which starts behind the mask at 20 and cuts slices of five.
    ASSERT_EQ(w.size(), 3u + 1 + 16 + 50 * 5);
    EXPECT_EQ(w[3], 16);
    for (size_t at = 20; at < w.size(); at += 5) {
        EXPECT_EQ(Bytes(w.begin() + at, w.begin() + at + 5), (Bytes{0x60, 0, 0, 0, 0})) << at;
    }
}

// The first byte holds the visible and anchor bits and the form of each axis: 0x20 marks a short
// horizontal pair, 0x40 a short vertical one. Short numbers take one byte, long ones two, low byte
// first, so an entry has 5, 7 or 9 bytes. In the second row 10.4 and 300.6 round to 10 and 301,
// and 301 - 10 = 291 = 0x0123 is written as 0x23, 0x01.
TEST(PrefWindowEntry, FormsByHand) {
    struct Case {
        PrefWindowRecord record;
        Bytes bytes;
    };
    const Case cases[] = {
        {{2, 0, 0, 0, 0}, {0x60, 0, 0, 0, 0}},  // hidden default
        // left-anchored: position 10, extent 291 (long form), vertical short
        {{PrefWindowVisible | PrefWindowAnchorLeft, 10.4f, 0, 300.6f, 0}, {0x43, 0x0A, 0x00, 0x23, 0x01, 0x00, 0x00}},
        // right and top: position R, extent L - R; position T, extent B - T
        {{PrefWindowAnchorRight | PrefWindowAnchorTop, 50, 30, 20, 10}, {0x78, 20, 30, 10, 20}},
        // neither: position L, extent L + R; a negative position stays short
        {{0, -5, -126, 100, 0}, {0x60, 0xFB, 95, 0x82, 0}},
        // a negative extent is 0; -127 needs the long form
        {{PrefWindowAnchorBottom, 0, -127, 0, -200}, {0x24, 0, 0, 0x81, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) EXPECT_EQ(Entry(c.record), c.bytes) << c.record.flags;
}

TEST(PrefWindowEntry, LongLeftAnchoredReadsBackToTheSameRectangle) {
    // Across, the extent is 301 - 10 = 291; down, with no anchor, it is 7 + 500 = 507. Neither
    // fits in a byte, so both axes take the long form, and the top comes back as 507 - 7.
    const Bytes bytes = Entry({PrefWindowVisible | PrefWindowAnchorLeft, 10.4f, 7.0f, 300.6f, 500.0f});
    PrefCursor in{bytes.data(), bytes.data() + bytes.size()};
    PrefWindowRecord back;
    ASSERT_TRUE(PrefReadWindowEntry(&in, &back));
    EXPECT_EQ(in.Left(), 0u);
    EXPECT_EQ(back.flags, PrefWindowVisible | PrefWindowAnchorLeft);
    EXPECT_EQ(back.left, 10.0f);
    EXPECT_EQ(back.right, 301.0f);
    EXPECT_EQ(back.bottom, 7.0f);
    EXPECT_EQ(back.top, 500.0f);
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        PrefCursor part{bytes.data(), bytes.data() + cut};
        EXPECT_FALSE(PrefReadWindowEntry(&part, &back)) << cut;
    }
}

// Sets every group-0 and group-1 preference to a random value that the block can carry.
void Scramble(std::mt19937& rng) {
    for (uint32_t i = 0; i < PrefFlagCount; ++i) PrefSetFlagInternal(i, rng() & 1, true);
    for (uint32_t i = 0; i < PrefValueCount; ++i) {
        const PrefValueDesc& desc = PrefValueDescAt(i);
        if (desc.group == PrefGroupMachine) continue;
        // A translated value must have a pair, so it is picked from the table. Others are shifted
        // right by 0 to 31 bits, so that small numbers turn up as well as full 32-bit ones.
        const uint32_t value = desc.translation ? desc.translation->pairs[rng() % desc.translation->count].stored
                                                : static_cast<uint32_t>(rng() >> (rng() % 32));
        PrefSetValueInternal(i, value, true);
    }
    for (uint32_t i = 0; i < PrefWindowCount; ++i) {
        // 0x3D leaves out bit 1 of the record, which the block does not carry and which could not
        // come back.
        PrefWindowRecord r{static_cast<uint32_t>(rng() & 0x3D), 0, 0, 0, 0};
        // Up to 100 a position fits the short form; up to 1000 it often needs the long one.
        const float big = (rng() & 1) ? 1000.0f : 100.0f;
        // Each axis as the block carries it: from the anchored edge, or two distances
        // from the parent's edges that do not sum below zero.
        const auto axis = [&](uint32_t nearBit, uint32_t farBit, float* nearEdge, float* farEdge) {
            // Not negative, because the writer turns a negative extent into 0 and the second edge
            // would come back changed.
            const auto span = static_cast<float>(rng() % 600);
            // Whole numbers, because the block carries positions rounded to integers.
            const float at = std::floor(std::uniform_real_distribution<float>(-big, big)(rng));
            if (r.flags & nearBit) {
                *nearEdge = at, *farEdge = at + span;
            } else if (r.flags & farBit) {
                *farEdge = at, *nearEdge = at + span;
            } else {
                *nearEdge = std::fabs(at), *farEdge = span;
            }
        };
        axis(PrefWindowAnchorLeft, PrefWindowAnchorRight, &r.left, &r.right);
        axis(PrefWindowAnchorBottom, PrefWindowAnchorTop, &r.bottom, &r.top);
        PrefSetWindowInternal(i, r, true);
    }
    uint32_t map[PrefKeyMapCount];
    // 0 to 116 are keys and 128 to 255 actions; 117 to 127 are refused when read, and a code above
    // 255 does not fit its byte.
    for (uint32_t& code : map) code = (rng() & 1) ? rng() % 117 : 128 + rng() % 128;
    PrefSetKeyMap(PrefKeyMapCount, map, true);
    PrefSetStringInternal(PrefStringSlotOrder, u"3,1,2,0", true);
}

struct Snapshot {
    int32_t flags[PrefFlagCount];
    uint32_t values[PrefValueCount];
    PrefWindowRecord windows[PrefWindowCount];
    uint32_t keyMap[PrefKeyMapCount];
    std::u16string slotOrder;
};
Snapshot Take() {
    Snapshot s;
    std::memcpy(s.flags, PrefState().flags, sizeof s.flags);
    std::memcpy(s.values, PrefState().values, sizeof s.values);
    std::memcpy(s.windows, PrefState().windows, sizeof s.windows);
    std::memcpy(s.keyMap, PrefState().keyMap, sizeof s.keyMap);
    s.slotOrder = PrefState().strings[PrefStringSlotOrder];
    return s;
}

TEST_F(PrefFile, EveryBlockPreferenceRoundTrips) {
    std::mt19937 rng(19);
    for (int round = 0; round < 20; ++round) {
        Scramble(rng);
        const Snapshot before = Take();
        const Bytes account = BuildBlock(PrefGroupAccount), character = BuildBlock(PrefGroupCharacter);
        // The reload between writing and reading puts the defaults back, so a preference the block
        // drops shows its default instead of the scrambled number.
        PrefUnload();
        PrefLoad();
        ReadBlock(PrefGroupAccount, account);
        ReadBlock(PrefGroupCharacter, character);
        const Snapshot after = Take();
        for (uint32_t i = 0; i < PrefFlagCount; ++i) {
            if (PrefFlagDescAt(i).group != PrefGroupMachine) {
                EXPECT_EQ(after.flags[i], before.flags[i]) << i;
            }
        }
        for (uint32_t i = 0; i < PrefValueCount; ++i) {
            if (PrefValueDescAt(i).group != PrefGroupMachine) {
                EXPECT_EQ(after.values[i], before.values[i]) << i;
            }
        }
        for (uint32_t i = 0; i < PrefWindowCount; ++i) {
            if (PrefWindowDescAt(i).group != PrefGroupAccount) continue;
            EXPECT_TRUE(PrefWindowsEqual(after.windows[i], before.windows[i])) << "window " << i << " round " << round;
        }
        EXPECT_EQ(0, std::memcmp(after.keyMap, before.keyMap, sizeof after.keyMap));
        EXPECT_EQ(after.slotOrder, before.slotOrder);
    }
}

TEST_F(PrefFile, ReadingStoresWithoutSavingAndNotifiesFlags) {
    PrefSetFlag(0, 1);
    const Bytes block = BuildBlock(PrefGroupAccount);
    PrefUnload();
    PrefLoad();
    // Setting flag 0 above sent a notice and armed a save; both lists are cleared so that what
    // follows comes from reading alone.
    host.notices.clear();
    host.timers.clear();
    ReadBlock(PrefGroupAccount, block);
    EXPECT_EQ(PrefGetFlag(0), 1);
    // Hidden windows come back without record bit 1, which the block does not carry.
    std::vector<PrefNoticeRec> flags;
    for (const PrefNoticeRec& n : host.notices) {
        if (n.code == PrefNotifyFlag) flags.push_back(n);
        if (n.code == PrefNotifyWindow) {
            EXPECT_EQ(n.value, 0u) << n.index;
        }
    }
    // One notice for the one flag that the block changes; flags in it that equal the store are not
    // announced.
    EXPECT_EQ(flags, (std::vector<PrefNoticeRec>{{PrefNotifyFlag, 0, 1}}));
    EXPECT_TRUE(host.timers.empty());
}

TEST_F(PrefFile, NewerOrUnknownVersionsAreIgnored) {
    LogLines log;
    // If it were read, this body would set keys 0 to 31: count 4, then four mask and four value
    // bytes of 0xFF. A flag that stays 0 shows that the version stopped it.
    Bytes account = {0x09, 0x00, 'f', 0x09, 0x00, 0x04, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    ReadBlock(PrefGroupAccount, account);
    EXPECT_EQ(PrefGetFlag(0), 0);
    EXPECT_TRUE(log.Count("version 9 is newer than 8") > 0);
    account[0] = 0;  // version 0 has no upgrade
    ReadBlock(PrefGroupAccount, account);
    EXPECT_EQ(PrefGetFlag(2), 0);
    for (uint8_t version : {0, 1, 6}) {
        const Bytes character = {version, 0x00, 0xFF, 0x01, 0x02};
        ReadBlock(PrefGroupCharacter, character);
        EXPECT_EQ(PrefGetFlag(49), 0) << int(version);
    }
    // One byte is too short for the version number and is passed over without a fatal error; a
    // group outside the range is the caller's mistake and is fatal.
    ReadBlock(PrefGroupAccount, Bytes{0x08});
    EXPECT_FATAL(ReadBlock(2, Bytes{0x08, 0x00}), "Preference block group out of range");
}

TEST_F(PrefFile, MalformedSectionStopsReadingButKeepsWhatCameBefore) {
    PrefSetFlag(0, 1);
    PrefSetString(PrefStringSlotOrder, u"abc");
    Bytes block = BuildBlock(PrefGroupAccount);
    PrefUnload();
    PrefLoad();
    const Bytes s = Section(block, 's');
    // Cut inside the strings: flags and key map stay read, the string does not arrive.
    const size_t sAt = std::search(block.begin(), block.end(), s.begin(), s.end()) - block.begin();
    // The cut keeps the section's header, its count and one byte of text. Flags and keys stand
    // before the strings in the block, so they are stored by the time reading stops.
    ReadBlock(PrefGroupAccount, Bytes(block.begin(), block.begin() + sAt + 5));
    EXPECT_EQ(PrefGetFlag(0), 1);
    EXPECT_EQ(PrefGetString(PrefStringSlotOrder)[0], 0);
    // One or two bytes left over make the block malformed too.
    Bytes tail = {0x08, 0x00, 's', 0x00, 0x00, 0x00, 'x', 0x01};
    ReadBlock(PrefGroupAccount, tail);
    // An unknown tag is skipped by its length.
    Bytes unknown = {0x08, 0x00, 'z', 0x02, 0x00, 0xAA, 0xBB, 's', 0x05, 0x00, 0x02, 'Q', 0x00, 0x00, 0x00};
    ReadBlock(PrefGroupAccount, unknown);
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringSlotOrder)), u"Q");
    // A count of 0 leaves the string as it was.
    ReadBlock(PrefGroupAccount, Bytes{0x08, 0x00, 's', 0x01, 0x00, 0x00});
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringSlotOrder)), u"Q");
    // A string without its terminator is taken up to its count and no further.
    ReadBlock(PrefGroupAccount, Bytes{0x08, 0x00, 's', 0x05, 0x00, 0x02, 'A', 0x00, 'B', 0x00});
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringSlotOrder)), u"AB");
}

// 0x75 is 117, one past the last index. The pair before it, 2 to 5, is stored; the pair after it,
// 4 to 7, is not reached.
TEST_F(PrefFile, KeyMapIndex117StopsAfterThePairsBeforeIt) {
    // Then a flags section that would clear flag 23 (key 3).
    const Bytes block = {0x08, 0x00, 'k', 0x07, 0x00, 0x03, 0x02, 0x05, 0x75, 0x06, 0x04, 0x07,
                         'f', 0x09, 0x00, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    ReadBlock(PrefGroupAccount, block);
    EXPECT_EQ(PrefGetKeyMap()[2], 5u);
    EXPECT_EQ(PrefGetKeyMap()[4], ConstGetDefaultKeyMap()[4]);
    EXPECT_EQ(PrefGetFlag(23), 1) << "the section after the stop is not read";
    // Codes 117..127 are neither keys nor actions.
    LogLines log;
    // A bad code, unlike a bad index, costs its own pair only: 0x77 is 119 and is dropped, and the
    // next pair still sets entry 3 to 0x90, which is 144 and so an action.
    ReadBlock(PrefGroupAccount, Bytes{0x08, 0x00, 'k', 0x05, 0x00, 0x02, 0x02, 0x77, 0x03, 0x90});
    EXPECT_EQ(PrefGetKeyMap()[2], 5u);
    EXPECT_EQ(PrefGetKeyMap()[3], 0x90u);
    EXPECT_TRUE(log.Count("invalid code 119") > 0);
    // The character block parses its key map and leaves it alone.
    ReadBlock(PrefGroupCharacter, Bytes{0x05, 0x00, 'k', 0x03, 0x00, 0x01, 0x03, 0x04});
    EXPECT_EQ(PrefGetKeyMap()[3], 0x90u);
}

// An old account block that moves window 17 and 55 and sets flag 0 (key 72).
Bytes Version4Block() {
    // The length 0x19 is 25: the count 12, twelve mask bytes and twelve value bytes. Bit 0 of byte
    // 9 is key 9 * 8 = 72.
    Bytes block = {0x04, 0x00, 'f', 0x19, 0x00, 0x0C};
    Bytes presence(12, 0), values(12, 0);
    presence[9] = values[9] = 0x01;  // key 72
    block.insert(block.end(), presence.begin(), presence.end());
    block.insert(block.end(), values.begin(), values.end());
    return block;
}

TEST_F(PrefFile, Version4BlockReadToItsEndResetsWindows17And55Only) {
    for (uint32_t index : {6u, 17u, 54u, 55u, 72u}) {
        // Flipping the visibility takes each of the five windows off its default, so that a reset
        // can be seen.
        PrefSetWindowVisibleInternal(index, PrefGetWindowVisible(index) ^ 1, false);
    }
    const Bytes v4 = Version4Block();
    // Without its last value byte the section ends too early. The resets wait until a block has
    // been read to its end, so a damaged one leaves the windows as they were.
    ReadBlock(PrefGroupAccount, Bytes(v4.begin(), v4.end() - 1));  // cut short: no resets
    for (uint32_t index : {17u, 55u}) EXPECT_FALSE(PrefIsWindowDefault(index)) << index;
    ReadBlock(PrefGroupAccount, v4);
    EXPECT_EQ(PrefGetFlag(0), 1);
    EXPECT_TRUE(PrefIsWindowDefault(17));
    EXPECT_TRUE(PrefIsWindowDefault(55));
    for (uint32_t index : {6u, 54u, 72u}) EXPECT_FALSE(PrefIsWindowDefault(index)) << index;
    struct Case {
        uint8_t version;
        uint32_t window;
    };
    // The resets do not add up: version 4 left 6, 54 and 72 alone although it is older than these
    // three versions, each of which resets a window of its own.
    for (const Case& c : {Case{5, 6}, Case{6, 72}, Case{7, 54}}) {
        Bytes block = v4;
        block[0] = c.version;
        ReadBlock(PrefGroupAccount, block);
        EXPECT_TRUE(PrefIsWindowDefault(c.window)) << int(c.version);
    }
}

struct UpgradeCase {
    const char* name;
    uint32_t group;
    Bytes from;
    Bytes to;  // empty: the upgrade fails
};
// A later test reads the third row by its position, so new rows belong after it. In the first row
// the old 0x08 has bit 3 set and bit 6 clear; the new mask 0x78 covers bits 3 to 6, and the value
// 0x48 is bit 3 kept and bit 6 inverted to on. In the third row 0x21 becomes 0x20 as that window
// is hidden.
const UpgradeCase kUpgrades[] = {
    {"account 1: flag bits 3..5 kept, bit 6 inverted, key map copied", 0,
     {0x01, 0x00, 'f', 0x08, 0x00, 'k', 0x01, 0x05, 0x89},
     {0x08, 0x00, 'f', 0x05, 0x00, 0x02, 0x78, 0x00, 0x48, 0x00, 'k', 0x03, 0x00, 0x01, 0x05, 0x89}},
    {"account 2", 0, {0x02, 0x00, 'f', 0x78, 0x00, 0x30, 0x00},
     {0x08, 0x00, 'f', 0x05, 0x00, 0x02, 0x78, 0x00, 0x30, 0x00}},
    {"account 3: lengths added, windows 44..72 hidden", 0,
     {0x03, 0x00, 's', 0x02, 'H', 0x00, 0x00, 0x00, 'w', 0x08, 0x00, 0x00, 0x80, 0x00, 0x00, 0x80, 0x00, 0x00,
      0x61, 0x00, 0x00, 0x00, 0x00, 0x21, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00},
     {0x08, 0x00, 's', 0x05, 0x00, 0x02, 'H', 0x00, 0x00, 0x00, 'w', 0x15, 0x00, 0x08, 0x00, 0x00, 0x80, 0x00, 0x00,
      0x80, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x00, 0x20, 0x05, 0x06, 0x07, 0x08, 0x00, 0x00}},
    {"account 7: number only", 0, {0x07, 0x00, 'x', 0x00, 0x00}, {0x08, 0x00, 'x', 0x00, 0x00}},
    {"account 1 unknown tag", 0, {0x01, 0x00, 's', 0x00}, {}},
    {"account 2 cut", 0, {0x02, 0x00, 'f', 0x78, 0x00, 0x30}, {}},
    {"account 3 cut window entry", 0, {0x03, 0x00, 'w', 0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {}},
    {"character 2: bits 0..2 to 3..5, pairs to a key map", 1, {0x02, 0x00, 0x07, 0x05, 0x89},
     {0x05, 0x00, 'f', 0x05, 0x00, 0x02, 0x38, 0x00, 0x38, 0x00}},
    {"character 3", 1, {0x03, 0x00, 'f', 0x41, 0x00, 'k', 0x00},
     {0x05, 0x00, 'f', 0x05, 0x00, 0x02, 0x41, 0x00, 0x41, 0x00}},
    {"character 4: windows dropped", 1,
     {0x04, 0x00, 'w', 0x02, 0x10, 0x60, 1, 2, 3, 4, 0x11, 0x00, 1, 0, 2, 0, 3, 0, 4, 0, 'f', 1, 0, 2, 0},
     {0x05, 0x00, 'f', 0x05, 0x00, 0x02, 0x01, 0x00, 0x02, 0x00}},
    {"character 2 odd pair byte", 1, {0x02, 0x00, 0x01, 0x05}, {}},
    {"character 4 unknown tag", 1, {0x04, 0x00, 's', 0x00}, {}},
};

TEST(PrefUpgrade, EachStepByHand) {
    for (const UpgradeCase& c : kUpgrades) {
        TArray<uint8_t> out;
        // The answer is the version reached: a block that cannot be upgraded gives a number below
        // the current one, and its output is then not compared.
        const uint32_t reached = PrefFileUpgrade(c.group, static_cast<uint32_t>(c.from.size()), c.from.data(), &out);
        const uint32_t current = c.group == 0 ? 8 : 5;
        if (c.to.empty()) {
            EXPECT_LT(reached, current) << c.name;
        } else {
            EXPECT_EQ(reached, current) << c.name;
            EXPECT_EQ(Bytes(out.begin(), out.end()), c.to) << c.name;
        }
    }
}

TEST_F(PrefFile, Version3BlockShowsItsWindowsAsUpgraded) {
    ReadBlock(PrefGroupAccount, kUpgrades[2].from);
    EXPECT_EQ(PrefGetWindowVisible(43), 1u);  // key 23
    EXPECT_EQ(PrefGetWindowVisible(44), 0u);  // key 47, hidden by the upgrade
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringSlotOrder)), u"H");
}

TEST_F(PrefFile, BlockAboveTheServersLimitIsNotSent) {
    LogLines log;
    uint32_t map[PrefKeyMapCount];
    // Each of the 117 codes differs from its default, being 116, or 0 where the default is 116
    // already. No pair can be left out, so the section takes 3 + 1 + 234 = 238 bytes.
    for (uint32_t i = 0; i < PrefKeyMapCount; ++i) map[i] = ConstGetDefaultKeyMap()[i] == 116 ? 0 : 116;
    PrefReplaceKeyMap(PrefKeyMapCount, map);
    // 254 characters and the terminator make 255, the most the count byte holds, and a section of
    // 3 + 1 + 510 = 514 bytes. With 238 for keys, 28 for flags, 20 for values, 270 for windows and
    // 2 for the version the block comes to 1072.
    PrefSetString(PrefStringSlotOrder, std::u16string(254, u's').c_str());
    PrefFileWrite(PrefGroupAccount);
    EXPECT_TRUE(host.accountBlocks.empty());
    EXPECT_GT(log.Count("above the limit of 1024; not sent"), 0);
    PrefSetString(PrefStringSlotOrder, u"short");
    PrefFileWrite(PrefGroupAccount);
    ASSERT_EQ(host.accountBlocks.size(), 1u);
    EXPECT_LE(host.accountBlocks[0].size(), 1024u);
}

TEST_F(PrefFile, StringOf255CharactersIsLeftOutNotCut) {
    LogLines log;
    PrefSetString(PrefStringSlotOrder, u"old");
    const Bytes oldBlock = BuildBlock(PrefGroupAccount);
    // With the terminator this makes 256, one more than the count byte can hold. The writer puts a
    // count of 0 instead, which the reader takes as no change.
    PrefSetString(PrefStringSlotOrder, std::u16string(255, u'z').c_str());
    const Bytes block = BuildBlock(PrefGroupAccount);
    EXPECT_EQ(Section(block, 's'), (Bytes{'s', 0x01, 0x00, 0x00}));
    EXPECT_TRUE(log.Count("too long to carry") > 0);
    // Puts the short text back in place of the 255 characters, so that the second read has
    // something to leave alone.
    ReadBlock(PrefGroupAccount, oldBlock);
    ReadBlock(PrefGroupAccount, block);
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringSlotOrder)), u"old");
}

TEST_F(PrefFile, ActionsAboveAByteStayAtTheirDefault) {
    LogLines log;
    uint32_t map[PrefKeyMapCount];
    std::memcpy(map, PrefGetKeyMap(), sizeof map);
    // 260 does not fit in a code's byte. The pair is left out, not cut to 260 - 256 = 4, so a
    // reader gets the default for entry 9.
    map[9] = 260;
    PrefReplaceKeyMap(PrefKeyMapCount, map);
    EXPECT_EQ(Section(BuildBlock(PrefGroupAccount), 'k'), (Bytes{'k', 0x01, 0x00, 0x00}));
    EXPECT_TRUE(log.Count("cannot be carried") > 0);
}

TEST_F(PrefFile, MutatedBlocksNeverCrash) {
    std::mt19937 rng(1912);
    Scramble(rng);
    // Both groups and old versions, broken ones included, so that the upgrades are tried as well
    // as the current format.
    std::vector<Bytes> seeds = {BuildBlock(PrefGroupAccount), BuildBlock(PrefGroupCharacter), Version4Block()};
    for (const UpgradeCase& c : kUpgrades) seeds.push_back(c.from);
    for (int i = 0; i < 4000; ++i) {
        Bytes block = seeds[rng() % seeds.size()];
        const int edits = 1 + rng() % 6;
        // A cut at position 0 empties the block; the check ends the edits before a remainder by a
        // size of 0 is taken.
        for (int e = 0; e < edits && !block.empty(); ++e) {
            const size_t at = rng() % block.size();
            switch (rng() % 4) {
                case 0: block[at] = static_cast<uint8_t>(rng()); break;
                case 1: block.resize(at); break;
                case 2: block.insert(block.begin() + at, static_cast<uint8_t>(rng())); break;
                default: block[at] ^= static_cast<uint8_t>(1u << (rng() % 8));
            }
        }
        // In about one block of three the version is made 1 to 8 again; otherwise a spoiled
        // version could end the read before a section is reached.
        if (block.size() >= 2 && rng() % 3 == 0) block[0] = static_cast<uint8_t>(1 + rng() % 8), block[1] = 0;
        PrefFileRead(rng() % 2, static_cast<uint32_t>(block.size()), block.data());
        // The store is not reset between rounds, so damage done by one block can still show after
        // a later one. A choice's position has to stay inside its list of items, and the string
        // has to keep its terminator.
        for (uint32_t c = 0; c < PrefChoiceCount; ++c) ASSERT_LT(PrefGetChoiceIndex(c), PrefChoiceDescAt(c).itemCount);
        ASSERT_LT(StrLen(PrefGetString(PrefStringSlotOrder)), PrefStringChars);
    }
}

}  // namespace
