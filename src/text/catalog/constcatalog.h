// The small catalogues of the hero, tournament, observer, guild, account, promotion
// and feats windows: short given tables with their accessors, a few of which encode
// a text. Immutable data; any thread (encoded texts belong to the calling thread's
// text context).
#pragma once
#include <cstdint>

constexpr uint32_t ConstHeroCount = 38;
constexpr uint32_t ConstFeatCount = 13;
constexpr uint32_t ConstPromoCount = 10;

// Layout (24 bytes): u32 hero id (= row), u32 unlock price, u32 file id, u32 name text
// id, u32 second text id, u32 third text id.
struct HeroRow {
    uint32_t id;
    uint32_t price;
    uint32_t file;
    uint32_t name;
    uint32_t text2;
    uint32_t text3;
};
static_assert(sizeof(HeroRow) == 24);

// Layout (16 bytes): u32 feat id (= row), u32 value, u32 text id, u32 points.
struct FeatRow {
    uint32_t id;
    uint32_t value;
    uint32_t text;
    uint32_t points;
};
static_assert(sizeof(FeatRow) == 16);

// A tournament record as the status text reads it.
struct TournamentStatus {
    uint32_t count;
    uint32_t status;
    uint32_t second;
};

const HeroRow* ConstGetHero(uint32_t index);
uint32_t ConstGetTournamentText(uint32_t index);
const char16_t* ConstFormatTournamentStatus(const TournamentStatus& record);
uint32_t ConstGetObserveText(uint32_t index);
// Any category outside 1..24 and 100..102 gives 100270.
uint32_t ConstGetObserveCategoryText(uint32_t category);
// Index 0..14 (signed; only the upper bound is checked).
void ConstGetGuildPrice(int32_t index, uint32_t* price, uint32_t* zero);
// Feature 0..130; unknown features give 100270.
uint32_t ConstGetAccountFeatureName(uint32_t feature);

uint32_t ConstPromoTitle(uint32_t row, uint32_t code);
uint32_t ConstPromoNumber(uint32_t row);
uint32_t ConstPromoBody(uint32_t row, uint32_t code);
uint32_t ConstPromoCodeText(uint32_t code);
uint32_t ConstPromoCodeTitle(uint32_t code);
uint32_t ConstPromoCodeSubtitle(uint32_t code);
// 0: no extra text.
uint32_t ConstPromoExtraText(uint32_t code);

const FeatRow* ConstGetFeat(uint32_t index);
