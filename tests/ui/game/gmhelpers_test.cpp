// The in-game helpers: the map kind a map window shows (locked maps, the special map's
// three bits), the choice preference pairs, and the scene camera's placement.
#include "ui/game/gmhelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "text/mission/constmission.h"

namespace {

TArray<uint32_t> HelperSet(std::initializer_list<uint32_t> bits, uint32_t words) {
    TArray<uint32_t> set(8);
    set.SetCount(words, true);
    for (uint32_t b : bits) set.Data()[b / 32] |= 1u << (b % 32);
    return set;
}

TEST(GmHelpers, SpecialMapNeedsAllThreeBitsInEitherSet) {
    struct Case {
        std::vector<uint32_t> first, third;
        uint32_t firstWords, thirdWords, kind;
    };
    const Case cases[] = {
        {{116, 117, 118}, {}, 4, 4, GmMapKindAllDone},
        {{116, 117}, {}, 4, 4, GmMapKindLocked},
        {{116, 117}, {118}, 4, 4, GmMapKindAllDone},   // the third set fills in
        {{116}, {117}, 4, 4, GmMapKindLocked},
        {{116, 117, 118}, {}, 3, 4, GmMapKindLocked},  // a short set holds none of them
        {{}, {116, 117, 118}, 0, 4, GmMapKindAllDone},
    };
    for (const Case& c : cases) {
        TArray<uint32_t> first = HelperSet({}, c.firstWords), third = HelperSet({}, c.thirdWords);
        for (uint32_t b : c.first) if (b / 32 < c.firstWords) first.Data()[b / 32] |= 1u << (b % 32);
        for (uint32_t b : c.third) third.Data()[b / 32] |= 1u << (b % 32);
        GmMapKindState s;
        s.completionFirst = &first;
        s.completionThird = &third;
        EXPECT_EQ(GmGetMapKindFor(38, s), c.kind) << c.first.size() << " / " << c.third.size();
    }
}

TEST(GmHelpers, GatedMapsLockUnlessCompletedUnlockedOrUngated) {
    MapRow row = *ConstGetMission(1);
    row.kind = 7;
    row.flags |= MapFlagUnlockGated;
    row.unlockIndex = 70;
    GmMapKindState none;
    for (uint32_t type : {4u, 5u}) {
        row.worldMap = type;
        EXPECT_EQ(GmGetMapKindOfRow(1, row, none), GmMapKindLocked) << type;
    }
    // Its unlock bit opens it.
    TArray<uint32_t> unlock = HelperSet({70}, 3);
    GmMapKindState unlocked;
    unlocked.unlockBits = &unlock;
    EXPECT_EQ(GmGetMapKindOfRow(1, row, unlocked), 7u);
    TArray<uint32_t> otherBit = HelperSet({71}, 3);
    unlocked.unlockBits = &otherBit;
    EXPECT_EQ(GmGetMapKindOfRow(1, row, unlocked), GmMapKindLocked);
    // A completed type-5 map is never locked, whatever its unlock bit.
    GmMapKindState done;
    done.completion = [](uint32_t map) { return map == 1 ? 2u : 0u; };
    EXPECT_EQ(GmGetMapKindOfRow(1, row, done), 7u);
    EXPECT_EQ(GmGetMapKindOfRow(2, row, done), GmMapKindLocked);
    // Unlock index "none", other types and ungated rows never lock.
    MapRow free = row;
    free.worldMap = 4;
    free.unlockIndex = ConstMissionNoUnlock;
    EXPECT_EQ(GmGetMapKindOfRow(1, free, none), 7u);
    MapRow otherType = row;
    otherType.worldMap = 3;
    EXPECT_EQ(GmGetMapKindOfRow(1, otherType, none), 7u);
    MapRow ungated = row;
    ungated.flags &= ~MapFlagUnlockGated;
    EXPECT_EQ(GmGetMapKindOfRow(1, ungated, none), 7u);
    // Over the table: a map's own row.
    EXPECT_EQ(GmGetMapKindFor(1, none), GmGetMapKindOfRow(1, *ConstGetMission(1), none));
}

TEST(GmHelpers, PrefChoicesAsListed) {
    struct Case {
        uint32_t kind;
        std::vector<std::pair<uint32_t, uint32_t>> pairs;
    };
    const Case cases[] = {
        {0, {{1, 0}, {0, 1}}},
        {16, {{2, 2}, {0, 0}, {1, 1}}},
        {18, {{2, 2}, {0, 0}, {1, 1}}},
        {17, {{0, 0}, {1, 1}, {2, 2}, {3, 7}, {4, 3}, {5, 4}, {6, 5}, {7, 6}}},
        {3, {}},
        {19, {}},
    };
    for (const Case& c : cases) {
        const GmPrefChoice* table = reinterpret_cast<const GmPrefChoice*>(1);
        uint32_t count = 99;
        GmGetPrefChoices(c.kind, &table, &count);
        ASSERT_EQ(count, c.pairs.size()) << c.kind;
        if (c.pairs.empty()) {
            EXPECT_EQ(table, nullptr);
        }
        for (uint32_t i = 0; i < count; ++i) {
            EXPECT_EQ(table[i].stored, c.pairs[i].first) << c.kind << " #" << i;
            EXPECT_EQ(table[i].file, c.pairs[i].second) << c.kind << " #" << i;
        }
    }
}

TEST(GmHelpers, CameraEyeSitsBackAlongTheHeadingAtTheFixedPitch) {
    for (float heading : {0.0f, 1.5707964f, 2.5f, -1.0f}) {
        Vec3 eye{}, target{};
        GmCamEyeFromAltitude({100, -50}, 30, heading, &eye, &target);
        EXPECT_FLOAT_EQ(target.x, 100);
        EXPECT_FLOAT_EQ(target.y, -50);
        EXPECT_FLOAT_EQ(target.z, 30 - 80);
        const float dx = target.x - eye.x, dy = target.y - eye.y, dz = target.z - eye.z;
        EXPECT_NEAR(std::sqrt(dx * dx + dy * dy + dz * dz), 400, 1e-3);
        // The eye is above the target (up is -z) by the pitch, behind it along the heading.
        EXPECT_NEAR(dz, 400 * std::sin(0.224f), 1e-3);
        EXPECT_NEAR(dx, 400 * std::cos(0.224f) * std::cos(heading), 1e-3);
        EXPECT_NEAR(dy, 400 * std::cos(0.224f) * std::sin(heading), 1e-3);
    }
}

}  // namespace
