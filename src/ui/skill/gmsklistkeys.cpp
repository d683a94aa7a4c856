/*
 * Sorts skills into groups for the lists: a key and a skill row give a group id and a sort key,
 * and the title function runs the same grouping again, so a title fits the id it belongs to.
 * Owners matter for the profession key alone, where the sort key depends on the agent's own
 * professions. Groups then order by sort key, with the title as the tie-break. The last two
 * functions translate stored preference values through the game helpers' pair tables.
 */
#include "ui/skill/gmsklistkeys.h"

#include <cmath>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "game/chmorale/chmorale.h"
#include "text/char/constattrib.h"
#include "text/char/constchar.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/skill/gmskops.h"
#include "ui/skill/gmskrules.h"

namespace {

// First values that count as no attribute and no track. Attribute groups use ids 0 to 50, so 51 is
// free for the group with neither, and tracks start at 52.
constexpr uint32_t kSlkNoAttribute = 51, kSlkNoTrack = 48;

uint32_t SlkAdrenalineUnits(const SkillRow& r) { return uint32_t(std::ceil(0.04 * double(GmSkAdrenaline(r)))); }

int32_t SlkEnergy(const SkillRow& r) { return ConstSkillValueFromIndex(GmSkEnergyIndex(r)); }

// Packs what tells type groups apart into one id, from the top: hi at bit 28, mid at bit 16, the
// type at bit 8, lo at bit 0. A plain skill of type 10 gives 0x40000A0B; type 22 with profession 3
// gives 0x40001603, so that type splits by profession.
uint32_t SlkTypeGroup(const SkillRow& r) {
    // Types 16 and 10 share one group.
    const uint32_t t = r.type == 16 ? 10 : r.type;
    uint32_t hi = 4, mid = 0, lo = 11;
    if (r.type == 6) mid = (r.flags >> 23) & 1;
    if (r.type == 14) hi = GmSkCategory(r), mid = GmSkWeaponTypes(r);
    if (r.type == 22) lo = r.profession;
    return hi * (1u << 28) + mid * (1u << 16) + t * (1u << 8) + lo;
}

// Without an owner each profession gets 4, which makes the title order them and selects the title
// that names the profession.
int32_t SlkProfessionSort(const SkillRow& r, AgentId owner) {
    if (!r.profession) return 0;
    if (!owner) return 4;
    if (r.profession == ChCliGetPrimaryProfession(owner)) return 1;
    if (r.profession == ChCliGetSecondaryProfession(owner)) return 2;
    return 3;
}

}  // namespace

GmSkListGroupInfo GmSkListGroupOf(uint32_t key, const SkillRow& r, AgentId owner) {
    // The check also protects the default branch, which takes whatever is left to be activation
    // time.
    ED_ASSERT_MSG(key < GmSkListKeyCount, "GmCtlSkList: grouping key above 7");
    switch (key) {
        case GmSkListKeyAttribute: {
            // Our table gives some skills both an attribute and a bar category in the
            // title-track byte: the attribute wins.
            const uint32_t a = r.attribute, t = GmSkTitleTrack(r);
            // The sort key records which case gave the id. Attribute 51 with track 5 gives id 57
            // and sort key 1; with track 48 it gives id 51 and sort key 2, so that group comes
            // last.
            if (a < kSlkNoAttribute) return {a, 0};
            if (t < kSlkNoTrack) return {52 + t, 1};
            return {kSlkNoAttribute, 2};
        }
        case GmSkListKeyCampaign: return {r.chapter, int32_t(r.chapter)};
        case GmSkListKeyCost: {
            // Energy is tested first, so a skill with both costs counts as an energy skill. The
            // offsets keep the ranges apart and in order: free is 0, 4 units of adrenaline are
            // 0x10004, 10 energy is 0x2000A.
            uint32_t id = 0;
            if (const int32_t e = SlkEnergy(r); e != 0)
                id = 0x20000 + uint32_t(e);
            else if (const uint32_t a = SlkAdrenalineUnits(r); a != 0)
                id = 0x10000 + a;
            return {id, int32_t(id)};
        }
        case GmSkListKeyFlag: {
            const uint32_t id = (r.flags & 0x4) ? 0 : 1;
            return {id, int32_t(id)};
        }
        case GmSkListKeyProfession: return {r.profession, SlkProfessionSort(r, owner)};
        case GmSkListKeyCountdown: return {GmSkCountdownSeconds(r), int32_t(GmSkCountdownSeconds(r))};
        // An equal sort key for all types leaves their order to the titles.
        case GmSkListKeyType: return {SlkTypeGroup(r), 0};
        default: {
            // Whole milliseconds make an exact id out of a float: 0.75 seconds becomes 750.
            const uint32_t ms = uint32_t(std::lround(1000.0 * double(GmSkActivation(r))));
            return {ms, int32_t(ms)};
        }
    }
}

GmSkListGroupInfo GmSkListGroupOf(uint32_t key, uint32_t skill, AgentId owner) {
    ED_ASSERT_MSG(skill && skill < ConstSkillCount, "GmCtlSkList: skill id out of range");
    return GmSkListGroupOf(key, *ConstGetSkill(skill), owner);
}

const char16_t* GmSkListGroupTitle(uint32_t key, const SkillRow& r, AgentId owner, TArray<char16_t>* out) {
    out->Truncate(0);
    const GmSkListGroupInfo g = GmSkListGroupOf(key, r, owner);
    switch (key) {
        case GmSkListKeyAttribute:
            if (g.sortKey == 0) return TextEncodeStringTo(out, ConstGetAttributeName(g.id));
            // The track is read from the row again because the group id has 52 added to it.
            if (g.sortKey == 1) return TextEncodeStringTo(out, ConstGetTitle(GmSkTitleTrack(r))->text);
            return TextEncodeStringTo(out, 886);
        case GmSkListKeyCampaign:
            return TextEncodeStringTo(out, r.chapter ? ConstGetChapterName(int32_t(r.chapter)) : 888);
        case GmSkListKeyCost:
            if (g.id >= 0x20000) return TextEncodeStringArgsTo(out, 58916, TextParamNum1, SlkEnergy(r));
            if (g.id >= 0x10000) return TextEncodeStringArgsTo(out, 58915, TextParamNum1, SlkAdrenalineUnits(r));
            return TextEncodeStringTo(out, 892);
        case GmSkListKeyFlag: return TextEncodeStringTo(out, g.id ? 59870 : 59869);
        case GmSkListKeyProfession: {
            // Indexed by sort keys 0 to 3; a sort key of 4 skips the table and names the
            // profession instead.
            constexpr uint32_t texts[4] = {57818, 57820, 57822, 57819};
            if (g.sortKey < 4) return TextEncodeStringTo(out, texts[g.sortKey]);
            TArray<char16_t> name;
            TextEncodeStringTo(&name, ConstGetProfessionName(r.profession));
            return TextEncodeStringArgsTo(out, 57821, TextParamSeg1, name.Data());
        }
        case GmSkListKeyCountdown:
            if (g.id == 0) return TextEncodeStringTo(out, 58917);
            // The largest signed value has a text of its own in place of a number, and as a sort
            // key it puts its group last.
            if (g.id == 0x7FFFFFFF) return TextEncodeStringTo(out, 58918);
            return TextEncodeStringArgsTo(out, 58919, TextParamNum1, g.id);
        case GmSkListKeyType: {
            const char16_t* name = GmSkGame().typeName(r.id);
            return TextConcatTo(out, name);
        }
        default: {
            // Written as a negation so that a value that is not a number takes this text too.
            if (!(GmSkActivation(r) > 0)) return TextEncodeStringTo(out, 58920);
            TArray<char16_t> seconds;
            TextConcatTo(&seconds, GmSkGame().formatSeconds(GmSkActivation(r)));
            return TextEncodeStringArgsTo(out, 58921, TextParamSeg1, seconds.Data());
        }
    }
}

int GmSkListCompareText(const char16_t* a, const char16_t* b) {
    // Null compares as an empty string, and the length limit is the largest there is, so the whole
    // strings count.
    return StrCmpN(a ? a : u"", b ? b : u"", 0xFFFFFFFFu);
}

int GmSkListCompareGroups(int32_t sortKeyA, const char16_t* titleA, int32_t sortKeyB, const char16_t* titleB) {
    if (sortKeyA != sortKeyB) return sortKeyA < sortKeyB ? -1 : 1;
    return GmSkListCompareText(titleA, titleB);
}

uint32_t GmSkListPrefValueMap(uint32_t pref, const GmSkPrefPair** table) {
    uint32_t count = 0;
    *table = nullptr;
    if (pref == GmSkPrefFilterRarity || pref == GmSkPrefSortMethod || pref == GmSkPrefViewMode)
        GmGetPrefChoices(pref, table, &count);
    return count;
}

uint32_t GmSkListPrefClientValue(uint32_t pref, uint32_t stored) {
    const GmSkPrefPair* table = nullptr;
    const uint32_t n = GmSkListPrefValueMap(pref, &table);
    // The pair's file field is matched with the stored value and its stored field is the client
    // value handed back. The first match wins.
    for (uint32_t i = 0; i < n; ++i)
        if (table[i].file == stored) return table[i].stored;
    return stored;
}
