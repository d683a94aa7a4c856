// What defines a character besides its attributes: the professions (ProfessionId
// 0..10, 0 meaning none), the chapters (campaigns 0..5), the titles, and the small
// text tables the item names, faction, guild and quest windows read. Immutable
// data; any thread.
#pragma once
#include <cstdint>

using ProfessionId = uint32_t;
constexpr uint32_t ConstProfessionCount = 11;  // 0 is none
constexpr uint32_t ConstChapterTextCount = 6;
constexpr uint32_t ConstTitleCount = 48;
constexpr uint32_t ConstRosterSlots = 8;

// Layout (8 bytes): u32 title id (= row), u32 text id.
struct TitleRow {
    uint32_t id;
    uint32_t text;
};
static_assert(sizeof(TitleRow) == 8);

// Profession 0..10.
uint32_t ConstGetProfessionName(ProfessionId profession);
uint32_t ConstGetProfessionAbbrev(ProfessionId profession);
uint32_t ConstGetProfessionText3(ProfessionId profession);
uint32_t ConstGetProfessionChapter(ProfessionId profession);

// Chapter 0..5 (signed; only the upper bound is checked, callers pass no negatives).
uint32_t ConstGetChapterTextA(int32_t chapter);
uint32_t ConstGetChapterTextB(int32_t chapter);
uint32_t ConstGetChapterName(int32_t chapter);

// Title 0..47.
const TitleRow* ConstGetTitle(uint32_t title);

// Text tables read by the item names: index 0..8, 0..13, 0..13, 0..11 and 0..11.
uint32_t ConstGetCharText9(uint32_t index);
uint32_t ConstGetCharTextA14(uint32_t index);
uint32_t ConstGetCharTextB14(uint32_t index);
uint32_t ConstGetCharTextA12(uint32_t index);
uint32_t ConstGetCharTextB12(uint32_t index);
// The faction and guild windows' side texts, index 0..3.
uint32_t ConstGetSideText(uint32_t index);
// The quest window's texts, index 1..3 (0 is fatal).
uint32_t ConstGetQuestText(uint32_t index);
// Roster slot 0..7 to the character client's player number 28..35.
uint32_t ConstGetRosterPlayer(uint32_t slot);
// True for the two four-character codes that name no team.
bool ConstIsNonTeamCode(uint32_t code);
