// The notification codes: the index from posting module to code, as the interface
// looks codes up, against the named constants.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "client/notify/uinotify.h"

namespace {

struct CodeRange {
    UiNotifyCode first, last;
};
struct Posting {
    const char* module;
    std::vector<CodeRange> codes;
};

// Which module posts which codes; a code posted by two modules is listed under both.
const Posting Index[] = {
    {"preference store", {{0x1000013D, 0x1000013F}}},
    {"gadget client", {{0x100000A1, 0x100000A1}, {0x100000A3, 0x100000A3}}},
    {"cinematic client", {{0x10000074, 0x10000075}, {0x10000079, 0x1000007A}}},
    {"cinematic scripts", {{0x1000006E, 0x1000006E}, {0x10000070, 0x10000071}, {0x10000076, 0x10000077},
     {0x1000007B, 0x1000007C}}},
    {"character context", {{0x10000054, 0x10000054}}},
    {"character identity", {{0x10000007, 0x10000007}, {0x1000001E, 0x1000001E}, {0x10000031, 0x10000032},
     {0x10000037, 0x10000037}, {0x10000048, 0x10000048}}},
    {"agent update codes", {{0x10000025, 0x10000025}}},
    {"quest log", {{0x10000147, 0x1000014E}}},
    {"server texts and speech", {{0x10000028, 0x1000002C}, {0x10000052, 0x10000053}, {0x1000007E, 0x10000081},
     {0x100000A3, 0x100000A3}, {0x100000B2, 0x100000B3}, {0x100000B5, 0x100000B9}}},
    {"explored area", {{0x1000008D, 0x1000008D}, {0x100000BF, 0x100000BF}, {0x100000C4, 0x100000C4}}},
    {"player progress", {{0x1000005E, 0x1000005E}, {0x10000061, 0x10000061}, {0x10000064, 0x1000006B},
     {0x1000008E, 0x1000008E}}},
    {"character object", {{0x10000013, 0x10000013}, {0x10000021, 0x10000021}, {0x1000004F, 0x1000004F}}},
    {"morale and professions", {{0x10000047, 0x10000047}, {0x1000004D, 0x1000004E}}},
    {"observer ranking", {{0x1000010B, 0x1000010B}}},
    {"match scores", {{0x10000156, 0x10000158}}},
    {"other character notices", {{0x1000000C, 0x1000000C}, {0x10000013, 0x10000013}, {0x10000017, 0x10000017},
     {0x10000034, 0x10000036}, {0x10000040, 0x10000046}, {0x1000006C, 0x1000006D}, {0x10000070, 0x10000070},
     {0x10000072, 0x10000073}, {0x1000009B, 0x1000009C}, {0x1000009E, 0x1000009E}, {0x100000A0, 0x100000A0},
     {0x100000A2, 0x100000A2}, {0x100000B4, 0x100000B4}, {0x100000BA, 0x100000BA}, {0x100000DE, 0x100000DF},
     {0x10000144, 0x10000146}, {0x1000014F, 0x10000155}}},
    {"attributes", {{0x1000002D, 0x10000030}}},
    {"buffs", {{0x10000055, 0x10000057}, {0x10000062, 0x10000063}}},
    {"pets", {{0x10000049, 0x1000004C}, {0x100000AA, 0x100000AA}}},
    {"heroes", {{0x10000038, 0x1000003F}, {0x1000009D, 0x1000009D}}},
    {"skill bars", {{0x10000051, 0x10000051}, {0x10000058, 0x10000060}}},
    {"account client", {{0x10000001, 0x10000001}, {0x100000C3, 0x100000C3}, {0x10000142, 0x10000144}}},
    {"account unlocks", {{0x100000A4, 0x100000A6}, {0x100000BB, 0x100000BD}, {0x100000C0, 0x100000C1},
     {0x100000F9, 0x100000F9}}},
    {"saved templates", {{0x10000002, 0x10000005}}},
    {"friends", {{0x10000085, 0x10000088}}},
    {"guild client", {{0x100000C8, 0x100000CF}, {0x100000D1, 0x100000D1}, {0x100000D4, 0x100000D4}, {0x100000D8,
     0x100000DD}}},
    {"guild roster", {{0x100000C5, 0x100000C7}, {0x100000D0, 0x100000D0}, {0x100000D2, 0x100000D3}, {0x100000D5,
     0x100000D7}}},
    {"item state", {{0x10000104, 0x10000104}}},
    {"item messages", {{0x100000E7, 0x100000E7}, {0x100000F0, 0x100000F1}, {0x100000F4, 0x100000F6}, {0x100000F8,
     0x100000F8}, {0x100000FA, 0x100000FE}, {0x10000100, 0x10000100}, {0x10000105, 0x10000109}}},
    {"inventory", {{0x100000E0, 0x100000E4}, {0x100000E6, 0x100000E6}, {0x100000E8, 0x100000EF}, {0x100000F7,
     0x100000F7}}},
    {"merchant offers", {{0x100000F2, 0x100000F2}}},
    {"trade session", {{0x10000101, 0x10000102}, {0x1000015B, 0x10000164}}},
    {"chat edit state", {{0x1000007D, 0x1000007D}}},
    {"chat log", {{0x10000144, 0x10000144}}},
    {"chat sending", {{0x1000007E, 0x1000007E}}},
    {"mission context", {{0x10000006, 0x10000006}, {0x10000089, 0x10000089}, {0x100000C2, 0x100000C2}}},
    {"mission game flow", {{0x10000090, 0x10000092}, {0x10000095, 0x10000095}, {0x100000AB, 0x100000AD},
     {0x1000010D, 0x1000010F}}},
    {"tournaments", {{0x10000084, 0x10000084}, {0x1000010C, 0x1000010C}, {0x10000113, 0x10000113}, {0x1000013A,
     0x1000013A}, {0x10000159, 0x1000015A}}},
    {"mission notices", {{0x10000029, 0x10000029}, {0x10000093, 0x10000094}, {0x10000096, 0x10000098},
     {0x1000009F, 0x1000009F}, {0x100000AE, 0x100000AF}, {0x10000110, 0x10000110}}},
    {"party client", {{0x100000A7, 0x100000A7}, {0x10000111, 0x1000012F}, {0x10000137, 0x10000139}, {0x1000013B,
     0x1000013B}}},
    {"party search", {{0x10000130, 0x10000136}}},
};

}  // namespace

TEST(UiNotify, EveryIndexedCodeIsNamedAndNothingElse) {
    std::set<UiNotifyCode> indexed;
    for (const Posting& p : Index)
        for (const CodeRange& r : p.codes) {
            EXPECT_LE(r.first, r.last) << p.module;
            for (UiNotifyCode c = r.first; c <= r.last; ++c) indexed.insert(c);
        }
    const std::set<UiNotifyCode> named(std::begin(UiNotifyCodes), std::end(UiNotifyCodes));
    EXPECT_EQ(named.size(), std::size(UiNotifyCodes)) << "two names share a code";
    EXPECT_EQ(named, indexed);
    EXPECT_TRUE(std::is_sorted(std::begin(UiNotifyCodes), std::end(UiNotifyCodes)));
    EXPECT_EQ(*named.begin(), 0x10000001u);
}
