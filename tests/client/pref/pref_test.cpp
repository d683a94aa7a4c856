// The preference store: defaults after loading, the value filters with their log
// line and notification, flags, strings, choices, window records, translations, the
// chat filter level, anchors and the graphics probe, and misuse.
#include <gtest/gtest.h>

#include <cstring>

#include "client/pref/preftest.h"
#include "support/fatal.h"
#include "text/keys/constkey.h"

namespace {

using PrefStore_ = PrefTest;

// Nothing is set before these reads, so each number is what loading left. The defaults are
// literals, so a changed default fails here until the number is changed too.
TEST_F(PrefStore_, LoadSetsEveryDefaultStep) {
    EXPECT_EQ(PrefGetFlag(18), 1);   // account
    EXPECT_EQ(PrefGetFlag(0), 0);
    EXPECT_EQ(PrefGetFlag(13), 1);   // character
    EXPECT_EQ(PrefGetFlag(49), 0);
    EXPECT_EQ(PrefGetFlag(PrefFlagVerticalSync), 1);  // machine
    EXPECT_EQ(PrefGetFlag(PrefFlagSealedC4), 1);
    EXPECT_EQ(PrefGetValue(PrefValueAutoTournPartySort), 1u);
    EXPECT_EQ(PrefGetValue(PrefValueSkillListFilterRarity), 2u);
    EXPECT_EQ(PrefGetValue(PrefValueVolMusic), 75u);
    EXPECT_EQ(PrefGetValue(PrefValueScreenSizeX), 1024u);
    EXPECT_EQ(PrefGetValue(3), 18u);
    EXPECT_EQ(PrefGetValue(6), 7u);
    EXPECT_EQ(PrefGetChoice(PrefChoiceShaderQuality), 3);
    EXPECT_EQ(PrefGetChoice(PrefChoiceUiScale), 0);
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringEmail)), u"");
    EXPECT_EQ(0, std::memcmp(PrefGetKeyMap(), ConstGetDefaultKeyMap(), 117 * 4));
    EXPECT_EQ(PrefGetWindowVisible(49), 1u);
    EXPECT_EQ(PrefGetWindowVisible(50), 0u);
    EXPECT_TRUE(PrefIsWindowDefault(100));
    EXPECT_TRUE(host.timers.empty()) << "loading arms no save";
}

// A public value set: what is stored, whether the out-of-range line is logged.
struct ValueCase {
    uint32_t index;
    uint32_t given;
    uint32_t stored;
    // False does not mean the value was taken as given: 100 for preference 14 becomes 640 without
    // a line.
    bool logged;
};
// The treatment of a number outside the range hangs on the preference: 0xFFFFFFFF becomes 0 for 24
// but stays for 14. Rows that expect 3 for a refused language get it from the user language the
// test sets first, so the two must change together.
const ValueCase kValueCases[] = {
    {24, 150, 100, true},                 // above the maximum: the maximum
    {24, 0xFFFFFFFF, 0, true},            // a negative number: the minimum
    {24, 60, 60, false},
    {19, 9, 4, true},
    {9, 6, 5, true},
    {8, 229377, 229376, false},           // clamped without the warning flag
    {14, 100, 640, false},
    {14, 0xFFFFFFFF, 0xFFFFFFFF, false},  // no maximum: stays
    {32, 3, 20, false},
    {30, 0x80000000, 0, false},
    {10, 12, 3, true},                    // not a language: the user's (3)
    {10, 17, 17, false},
    {10, 7, 0, true},
    {11, 7, 7, false},
    {11, 9, 3, true},
    {13, 0xDEADBEEF, 0xDEADBEEF, false},  // any value
};

class PrefValueSet : public PrefTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(PrefValueSet, StoresTheFilteredValueLogsAndNotifies) {
    const ValueCase& c = GetParam();
    host.userLanguage = 3;
    LogLines log;
    PrefSetValue(c.index, c.given);
    EXPECT_EQ(PrefGetValue(c.index), c.stored);
    const std::string line = "Pref: Client value out of range (pref: " + std::to_string(c.index) +
                             ", value: " + std::to_string(c.given) + ", clamped: " + std::to_string(c.stored) + ")";
    EXPECT_EQ(log.Count(line) > 0, c.logged) << line;
    // Has to end the test when it fails, since the next line reads the first notice. The notice
    // carries the filtered number: 150 for preference 24 is announced as 100.
    ASSERT_EQ(host.notices.size(), 1u);
    EXPECT_EQ(host.notices[0], (PrefNoticeRec{PrefNotifyValue, c.index, c.stored}));
}
INSTANTIATE_TEST_SUITE_P(Cases, PrefValueSet, ::testing::ValuesIn(kValueCases));

// The replacement for a refused language is checked as well: 12 is not a language, so the user's 7
// is tried, and 7 is not accepted for this preference either, which leaves 0.
TEST_F(PrefStore_, UserLanguageSevenFiltersToZero) {
    host.userLanguage = 7;
    PrefSetValue(PrefValueLanguage, 12);
    EXPECT_EQ(PrefGetValue(PrefValueLanguage), 0u);
    host.userLanguage = 8;  // not spoken: 0
    PrefSetValue(PrefValueLanguageAudio, 6);
    EXPECT_EQ(PrefGetValue(PrefValueLanguageAudio), 0u);
}

// 75 is what loading stored. Setting it again still sends a notice, so a listener must not take a
// value notice as proof of a change.
TEST_F(PrefStore_, ValueUnchangedStillNotifiesButSchedulesNothing) {
    PrefSetValue(PrefValueVolMusic, 75);
    EXPECT_EQ(host.notices, (std::vector<PrefNoticeRec>{{PrefNotifyValue, 27, 75}}));
    EXPECT_TRUE(host.timers.empty());
}

TEST_F(PrefStore_, FlagsChangeOnlyBetweenZeroAndNonzero) {
    PrefSetFlag(2, 1);
    // The first set left its own notice and timer; without clearing them the two empty checks
    // below would fail.
    host.notices.clear();
    host.timers.clear();
    PrefSetFlag(2, 5);  // set already: keeps 1, no notice, no save
    EXPECT_EQ(PrefGetFlag(2), 1);
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(host.timers.empty());
    // The answer is the flag as stored after the call: still 1, not the 9 that was passed.
    EXPECT_EQ(PrefSetFlagInternal(2, 9, true), 1u);
    PrefSetFlag(2, 0);
    EXPECT_EQ(host.notices, (std::vector<PrefNoticeRec>{{PrefNotifyFlag, 2, 0}}));
    EXPECT_EQ(host.timers.count(PrefGroupAccount), 1u);
    PrefSetFlag(7, -3);  // a set flag keeps the value it was given
    EXPECT_EQ(PrefGetFlag(7), -3);
}

// The email is compared without ASCII case and the security character name with it, so the same
// kind of change is dropped for one and stored for the other.
TEST_F(PrefStore_, StringsCompareByTheirDescriptor) {
    PrefSetString(PrefStringEmail, u"Player@Example.com");
    host.timers.clear();
    PrefSetString(PrefStringEmail, u"player@example.COM");  // only ASCII case: not stored
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringEmail)), u"Player@Example.com");
    EXPECT_TRUE(host.timers.empty());
    PrefSetString(PrefStringSecurityCharacterName, u"Name");
    PrefSetString(PrefStringSecurityCharacterName, u"NAME");
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringSecurityCharacterName)), u"NAME");
    const std::u16string longText(300, u'x');
    PrefSetString(PrefStringSlotOrder, longText.c_str());
    EXPECT_EQ(std::u16string(PrefGetString(PrefStringSlotOrder)), longText.substr(0, 255));
    EXPECT_TRUE(host.notices.empty()) << "strings send nothing";
}

// A choice is kept as a position in its list of items. Item 2 of the UI scale stands at position 3
// and item -1 at position 0, so an unlisted item reads back as -1, not as the 0 that loading
// gives.
TEST_F(PrefStore_, ChoicesStorePositionsAndAnswerItems) {
    PrefSetChoice(PrefChoiceUiScale, 2);
    EXPECT_EQ(PrefGetChoice(PrefChoiceUiScale), 2);
    EXPECT_EQ(PrefGetChoiceIndex(PrefChoiceUiScale), 3u);
    PrefSetChoice(PrefChoiceUiScale, 5);  // not listed: position 0
    EXPECT_EQ(PrefGetChoiceIndex(PrefChoiceUiScale), 0u);
    EXPECT_EQ(PrefGetChoice(PrefChoiceUiScale), -1);
}

// Offsets are rounded before they are compared: 10.4 gives 10, the same as the stored 10.0, so
// nothing is sent or saved; 10.6 gives 11 and counts as a change.
TEST_F(PrefStore_, WindowOffsetsCompareRoundedToIntegers) {
    PrefWindowRecord r = PrefGetDefaultWindow(60);
    r.left = 10.0f;
    PrefSetWindow(60, r);
    host.notices.clear();
    host.timers.clear();
    r.left = 10.4f;
    PrefSetWindow(60, r);
    EXPECT_TRUE(host.notices.empty());
    EXPECT_TRUE(host.timers.empty());
    r.left = 10.6f;
    PrefSetWindow(60, r);
    // The value in a window notice is the record's flags, here the 2 of the default record, and
    // not an offset.
    EXPECT_EQ(host.notices, (std::vector<PrefNoticeRec>{{PrefNotifyWindow, 60, 2}}));
    EXPECT_FALSE(PrefIsWindowDefault(60));
    PrefSetWindowVisible(60, 1);
    EXPECT_EQ(PrefGetWindowVisible(60), 1u);
    EXPECT_EQ(PrefSetWindowVisibleInternal(60, 1, true), 3u);
    PrefResetWindow(60);
    EXPECT_TRUE(PrefIsWindowDefault(60));
}

// Stored and file numbers are two sets joined by a table of pairs: stored 3 is 7 in the file, and
// for the party sort a file's 1 is read as 0. A file number without a pair falls back to the
// default, but setting a stored number without one is fatal.
TEST_F(PrefStore_, TranslatedValuesTravelInTheirFileForm) {
    PrefSetValue(PrefValueSkillListSortMethod, 3);
    EXPECT_EQ(PrefGetValueFileForm(PrefValueSkillListSortMethod), 7u);
    PrefSetValueFromFile(PrefValueSkillListSortMethod, 9, false);  // unknown form: the default
    EXPECT_EQ(PrefGetValue(PrefValueSkillListSortMethod), 0u);
    EXPECT_EQ(PrefGetValueFileForm(PrefValueAutoTournPartySort), 0u);
    PrefSetValueFromFile(PrefValueAutoTournPartySort, 1, false);
    EXPECT_EQ(PrefGetValue(PrefValueAutoTournPartySort), 0u);
    EXPECT_FATAL(PrefSetValue(PrefValueSkillListViewMode, 5), "Value not in the preference's translation");
}

// Territories 5 and 6 answer 3 whatever was set. The territory is looked up when the level is
// asked for: changing it after the last set is enough to change the answer.
TEST_F(PrefStore_, ChatFilterLevelFollowsTerritoryThenFlags) {
    PrefSetChatFilterLevel(2);
    EXPECT_EQ(PrefGetChatFilterLevel(), 2u);
    PrefSetChatFilterLevel(0);
    EXPECT_EQ(PrefGetChatFilterLevel(), 0u);
    PrefSetChatFilterLevel(1);
    EXPECT_EQ(PrefGetChatFilterLevel(), 1u);
    for (uint32_t territory : {5u, 6u}) {
        host.territory = territory;
        EXPECT_EQ(PrefGetChatFilterLevel(), 3u);
    }
}

// An equal map reaches neither the frame engine nor the save timer; one changed code out of 117
// reaches both.
TEST_F(PrefStore_, KeyMapReplacementNotifiesTheFrameEngine) {
    uint32_t map[117];
    std::memcpy(map, PrefGetKeyMap(), sizeof map);
    PrefReplaceKeyMap(117, map);
    EXPECT_EQ(host.keyMapSets, 0u);
    EXPECT_TRUE(host.timers.empty());
    map[3] = 200;
    PrefReplaceKeyMap(117, map);
    EXPECT_EQ(host.keyMapSets, 1u);
    EXPECT_EQ(PrefGetKeyMap()[3], 200u);
    EXPECT_EQ(host.timers.count(PrefGroupAccount), 1u);
    EXPECT_FATAL(PrefReplaceKeyMap(116, map), "Key map must have 117 entries");
}

// The two checks after the unload use valid calls, so that only the missing load can stop them.
// The unload has to come after the index cases, which need loaded preferences to show their own
// messages.
TEST_F(PrefStore_, MisuseIsFatal) {
    EXPECT_FATAL(PrefGetFlag(86), "Flag preference index out of range");
    EXPECT_FATAL(PrefSetValue(36, 0), "Value preference index out of range");
    EXPECT_FATAL(PrefGetString(3), "String preference index out of range");
    EXPECT_FATAL(PrefSetChoice(7, 0), "Choice preference index out of range");
    EXPECT_FATAL(PrefGetWindowVisible(101), "Window preference index out of range");
    EXPECT_FATAL(PrefSetString(0, nullptr), "No text for the string preference");
    PrefUnload();
    EXPECT_FATAL(PrefGetFlag(0), "Preferences used before PrefLoad");
    EXPECT_FATAL(PrefGetKeyMap(), "Preferences used before PrefLoad");
}

// The four offsets are different numbers so that a swapped pair shows: the record lists left,
// bottom, right, top. Of the six bits in 0x3F five arrive, as 31, because a frame position has no
// visible bit.
TEST(PrefWindows, FramePositionsMapAnchorBitsBothWays) {
    const PrefWindowRecord record{0x3F, 1.0f, 2.0f, 3.0f, 4.0f};
    PrefFramePosition position;
    PrefWindowToFramePosition(record, &position);
    EXPECT_EQ(position.anchors, 31u);
    EXPECT_EQ(position.left, 1.0f);
    EXPECT_EQ(position.top, 4.0f);
    EXPECT_EQ(position.right, 3.0f);
    EXPECT_EQ(position.bottom, 2.0f);
    const PrefWindowRecord one{PrefWindowAnchorTop, 0, 0, 0, 0};
    PrefWindowToFramePosition(one, &position);
    EXPECT_EQ(position.anchors, 4u);
}

// The way back from a frame position, which says nothing about visibility: 8 and 16 become the
// right and bottom anchors, and the visible bit comes from the window's stored record.
TEST_F(PrefStore_, ApplyWindowFlagsKeepsVisibility) {
    PrefSetWindowVisible(70, 1);
    const PrefFramePosition position{8 | 16, 5.0f, 6.0f, 7.0f, 8.0f};
    PrefWindowRecord out;
    PrefApplyWindowFlags(70, position, &out);
    EXPECT_EQ(out.flags, PrefWindowVisible | PrefWindowAnchorRight | PrefWindowAnchorBottom);
    EXPECT_EQ(out.left, 5.0f);
    EXPECT_EQ(out.top, 6.0f);
    EXPECT_EQ(out.right, 7.0f);
    EXPECT_EQ(out.bottom, 8.0f);
}

// On each axis the gap before the window is set against the gap after it. For 10,480 these are 10
// and 690 across, so left, and 480 and 20 down, so bottom. Equal gaps, such as 350 and 350, give
// no anchor.
TEST(PrefWindows, AnchorsFollowTheNearestEdge) {
    struct Case {
        float x, y;
        uint32_t anchors;
    };
    const Case cases[] = {
        {0, 0, 2 | 4},       // left, top
        {350, 250, 0},       // centred on both axes
        {700, 500, 8 | 16},  // right, bottom
        {10, 480, 2 | 16},
    };
    const float size[2] = {100, 100}, parent[2] = {800, 600};
    for (const Case& c : cases) {
        const float pos[2] = {c.x, c.y};
        EXPECT_EQ(PrefChooseWindowAnchors(pos, size, parent), c.anchors) << c.x << "," << c.y;
    }
}

// 32 MiB less 0x80000 is 31.5 MiB and counts as 32. The last row is one byte below 4 GiB, where
// rounding up in 32 bits would come out as 0 and be taken for an adapter without memory.
TEST_F(PrefStore_, GraphicsProbeTable) {
    struct Case {
        bool device;
        uint32_t flags, memory, x, a;
        PrefGraphicsProbe want;  // reflections, terrain, shadow, post, sixth, lod
    };
    const uint32_t MiB = 1u << 20;
    const Case cases[] = {
        {false, 0, 0, 0, 0, {0, 1, 1, 0, 0, 2}},
        {false, 0x100, 16 * MiB, 0, 0, {0, 2, 1, 0, 0, 1}},
        {false, 0x808100, 128 * MiB, 0, 0, {2, 3, 2, 1, 0, 0}},  // without a device X = A = 1
        {true, 0x808100, 128 * MiB, 2, 0, {1, 3, 1, 1, 1, 0}},
        {true, 0x808100, 64 * MiB, 0, 2, {3, 3, 2, 0, 0, 0}},
        {true, 0x100, 32 * MiB - 0x80000, 1, 1, {2, 2, 1, 0, 0, 0}},  // rounds up to 32
        {true, 0x100, 0xFFFFFFFF, 1, 1, {2, 2, 2, 0, 0, 0}},         // 4 GiB does not wrap
    };
    for (const Case& c : cases) {
        host.adapterFlags = c.flags;
        host.adapterMemory = c.memory;
        host.caps = {{19, c.flags}, {24, c.memory}, {20, c.x}, {21, c.a}};
        PrefGraphicsProbe got;
        PrefProbeGraphics(c.device, &got);
        EXPECT_EQ(got.reflections, c.want.reflections) << c.memory;
        EXPECT_EQ(got.terrainQuality, c.want.terrainQuality) << c.memory;
        EXPECT_EQ(got.shadowQuality, c.want.shadowQuality) << c.memory;
        EXPECT_EQ(got.postProcess, c.want.postProcess) << c.memory;
        EXPECT_EQ(got.sixth, c.want.sixth) << c.memory;
        EXPECT_EQ(got.textureLod, c.want.textureLod) << c.memory;
    }
}

// The probe is asked while loading, so the adapter has to be described first and the preferences
// loaded again. The five numbers equal those of the 128 MiB row without a device in the table
// above.
TEST_F(PrefStore_, MachineDefaultsTakeTheProbe) {
    host.adapterFlags = 0x808100;
    host.adapterMemory = 256u << 20;
    PrefUnload();
    PrefLoad();
    EXPECT_EQ(PrefGetChoice(PrefChoiceReflections), 2);
    EXPECT_EQ(PrefGetChoice(PrefChoiceTerrainQuality), 3);
    EXPECT_EQ(PrefGetChoice(PrefChoiceShadowQuality), 2);
    EXPECT_EQ(PrefGetFlag(PrefFlagPostProcess), 1);
    EXPECT_EQ(PrefGetValue(PrefValueTextureLod), 0u);
}

// The valid regions are not one run of numbers: -2 is accepted and -1 is not, so a plain lower
// bound would not do. A language is judged together with its region.
TEST_F(PrefStore_, DistrictChecks) {
    EXPECT_TRUE(PrefIsDistrictRegionValid(6));
    EXPECT_TRUE(PrefIsDistrictRegionValid(-2));
    EXPECT_FALSE(PrefIsDistrictRegionValid(7));
    EXPECT_FALSE(PrefIsDistrictRegionValid(-1));
    EXPECT_TRUE(PrefIsDistrictLanguageValid(0, 4));
    EXPECT_FALSE(PrefIsDistrictLanguageValid(1, 4));  // the region does not offer it
    EXPECT_FALSE(PrefIsDistrictLanguageValid(0, 11));
}

}  // namespace
