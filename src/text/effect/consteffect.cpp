/*
 * Serves five constant catalogues by row number, with CONST_ROW checking the index before a
 * pointer into static storage is returned. Effects and auras come from generated lists whose
 * lengths are checked here; the three short catalogues are written out below.
 */
#include "text/effect/consteffect.h"

#include <iterator>

#include "text/const/consttable.h"

namespace {

#include "constgen/aura.inc"
#include "constgen/effect.inc"

static_assert(std::size(kEffectRows) == ConstEffectCount && std::size(kAuraRows) == ConstAuraCount);

// The array size is explicit, so a surplus row fails to compile, but a forgotten one would
// silently become a zero row. The same holds for the glow and streak tables.
constexpr NpcBangRow kNpcBangRows[ConstNpcBangCount] = {
    {0, {22568, 330414, 330418}},   {1, {266103, 330415, 330419}}, {2, {266104, 330416, 330420}},
    {3, {275832, 330417, 330421}},  {4, {275832, 330417, 330421}}, {5, {22568, 330414, 330418}},
    {6, {333482, 333484, 333486}},  {7, {333483, 333485, 333487}},
};

constexpr GlowRow kGlowRows[ConstGlowCount] = {
    {0, 0x005E94}, {1, 0x409400}, {2, 0xC00000}, {3, 0x008000}, {4, 0x800080},  {5, 0x0000C0},
    {6, 0xE987A7}, {7, 0xC8C800}, {8, 0x848EB5}, {9, 0x8CF7F7}, {10, 0x606000},
};

// Styles have no id field, so their position is their number and inserting a row renumbers those
// after it. In 0x80F60013 the alpha is 0x80, about half opaque.
constexpr StreakRow kStreakRows[ConstStreakCount] = {
    {0, 0.0f, 0, 0},
    {128, 0.1f, 0, 0x20649C00},
    {128, 0.1f, 0, 0x40649C00},
    {128, 0.3f, 0, 0x80F60013},
    {128, 0.3f, 0, 0x800A3206},
    {128, 0.2f, 9192, 0xC01E0A23},
    {128, 0.2f, 9192, 0xC0000000},
    {128, 0.2f, 85014, 0xC0F9045B},
    {128, 0.2f, 85014, 0xC0006227},
    {128, 1.5f, 9192, 0xC8888888},
    {128, 0.5f, 0, 0x647D142E},
    {128, 1.0f, 9192, 0x807878FE},
};

}  // namespace

const EffectRow* ConstGetEffect(uint32_t effect) { return &CONST_ROW(kEffectRows, effect); }
const NpcBangRow* ConstGetNpcBang(uint32_t bang) { return &CONST_ROW(kNpcBangRows, bang); }
const AuraRow* ConstGetAura(uint32_t aura) { return &CONST_ROW(kAuraRows, aura); }
const GlowRow* ConstGetGlow(uint32_t glow) { return &CONST_ROW(kGlowRows, glow); }
const StreakRow* ConstGetStreak(uint32_t streak) { return &CONST_ROW(kStreakRows, streak); }
