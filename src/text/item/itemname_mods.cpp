// The modifier catalogue of the item-name builder: per modifier id, a qualifier,
// a property line, a name part or a change of the builder's state.
#include <cstdlib>
#include <iterator>

#include "text/char/constattrib.h"
#include "text/char/constchar.h"
#include "text/item/constitem.h"
#include "text/item/itemkind.h"
#include "text/item/itemmod.h"
#include "text/item/itemname_internal.h"
#include "text/skill/constskill.h"

namespace item_name {

namespace {

// Wraps a text id as an encoded text, the form that the TextParamSeg1 and TextParamSeg2 arguments
// take here.
const char16_t* Seg(uint32_t id) { return TextEncodeString(id); }

// Damage kinds 1..29 (given); 100270 where a kind has no text.
constexpr uint32_t kDamageKinds[30] = {kNoText, 34036, 931,   956,   948,   946,   950,   936,   940,   32224,
                                       960,     32222, 952,   kNoText, 911, 944,   942,   kNoText, kNoText, 923,
                                       938,     958,   kNoText, 32219, 32220, 954, 38863, 36382, 18450, 51773};

// A kind past the end of the table gives kNoText, the same answer as a kind without a text, so
// callers need a single test for both.
uint32_t DamageKindText(uint32_t kind) { return kind < std::size(kDamageKinds) ? kDamageKinds[kind] : kNoText; }

// Indexed by the two-bit level of a skill word. Entry 0 is a filler, as SkillLine tests for level
// 0 before it looks here.
constexpr uint32_t kLevelSuffixes[4] = {kNoText, 2394, 2395, 2396};

// Attribute groups of requirement codes 45..50 (given).
constexpr uint32_t kAttributeGroups[6][5] = {
    {2104, 2078, 2092, 2098, 2146}, {2078, 2080, 2082, 2084, 0}, {2098, 2094, 2096, 2100, 2102},
    {2104, 2106, 2110, 2108, 0},    {2092, 2086, 2090, 2088, 0}, {2144, 2148, 2150, 2146, 0},
};
// Row 0 of kAttributeGroups belongs to this code, so code 47 reads row 2. The zeros that pad
// shorter rows are skipped when lines are written.
constexpr uint32_t kFirstGroupCode = 45;

// Find compares the id member, so a row type used with it needs one.
struct Simple {
    uint32_t id, text;
};
// Plain qualifiers (given).
constexpr Simple kQualifiers[] = {{3, 2477},  {4, 2480},  {9, 2484},    {10, 2496},   {12, 2489},
                                  {13, 2495}, {17, 2490}, {18, 52062}, {19, 52064}};

// Where a property line gets its number: v, q, 100 minus v, the signed value, the signed 18-bit
// field, or the part of v above 100. ApplyModifier turns each into a value; a source added here
// needs a case there, or its lines would show 0.
enum Source : uint8_t { kV, kQ, kU, kS, kA18, kVAbove100 };
struct Property {
    uint32_t id, text;
    Source source;
};
// Property lines: the ids are given; the property text and value source of each are ours.
constexpr Property kProperties[] = {
    {514, 2372, kS},  {515, 2373, kV},  {516, 2374, kQ},  {517, 2375, kS},  {518, 2376, kU},
    {521, 2377, kV},  {523, 2378, kV},  {524, 2379, kQ},  {525, 2380, kS},  {526, 2381, kV},
    {527, 2382, kV},  {533, 2383, kS},  {534, 2384, kQ},  {537, 2385, kV},  {541, 2386, kS},
    {547, 2387, kV},  {550, 2388, kQ},  {551, 2389, kV},  {554, 2390, kS},  {557, 2391, kV},
    {558, 2392, kQ},  {560, 2069, kV},  {561, 2070, kV},  {562, 2071, kS},  {563, 2072, kQ},
    {564, 56143, kV}, {565, 56454, kV}, {567, 2372, kU},  {574, 2373, kS},  {575, 2374, kV},
    {585, 2375, kVAbove100}, {593, 2376, kV}, {594, 2377, kQ}, {596, 2378, kS}, {613, 2379, kV},
    {619, 2380, kQ},  {639, 2381, kS},  {641, 2382, kA18}, {649, 2383, kA18},
};
// Ids that add a qualifier and then a line through the shared form (given).
constexpr uint32_t kSharedForm[] = {513, 519, 520, 522, 528, 529, 530, 531, 532, 535, 536, 538, 539, 540,
                                    544, 545, 549, 552, 553, 559, 566, 568, 569, 570};

// Ids that write nothing besides the ranges 21..512 and above 649 (given).
constexpr uint32_t kSilent[] = {2,   576, 586, 588, 590, 591, 592, 597, 598, 599, 604,
                                605, 612, 614, 616, 617, 618, 630, 633, 647, 648};

// Linear search over a table with an id member. It returns a pointer into the static table, or
// null when the id has no row, which ApplyModifier uses to fall through to the next table.
template <class T, size_t N>
const T* Find(const T (&table)[N], uint32_t id) {
    for (const T& row : table)
        if (row.id == id) return &row;
    return nullptr;
}
template <size_t N>
bool Contains(const uint32_t (&table)[N], uint32_t id) {
    for (uint32_t x : table)
        if (x == id) return true;
    return false;
}

// Reads the 18-bit field as two's complement, with bit 17 as the sign: 0x3FFFF becomes 262143 -
// 262144 = -1, and 0x1FFFF stays 131071.
int32_t Signed18(uint32_t word) {
    const uint32_t a = ItemMod18(word);
    return (a & 0x20000) ? static_cast<int32_t>(a) - 0x40000 : static_cast<int32_t>(a);
}

// A property line on line 1 in the rarity colour: 2436 for a positive value, 2430
// for a negative one.
void PropertyLine(ItemNameBuilder* b, uint32_t line, uint32_t color, uint32_t text, int32_t value) {
    // The sign is carried by the choice of template and the number is passed as a magnitude: -5
    // gives 2430 with 5. Zero takes the 2436 form.
    if (value < 0)
        SetCurrent(b, line, color, 2430, TextParamSeg1, Seg(text), TextParamNum1, static_cast<uint32_t>(-value));
    else
        SetCurrent(b, line, color, 2436, TextParamSeg1, Seg(text), TextParamNum1, static_cast<uint32_t>(value));
}

// Adds the item's own requirement, attribute and value, as a qualifier. With an attribute code
// above ItemModAttributeLast it adds nothing and leaves kQualified as it was.
void RequirementQualifier(ItemNameBuilder* b) {
    if (b->requirementAttribute > ItemModAttributeLast) return;
    AddQualifier(b, 2473, TextParamSeg1, Seg(ConstGetAttributeName(b->requirementAttribute)), TextParamNum1,
                 b->requirementValue);
    b->flags |= kQualified;
}

// Attribute name text ids of a requirement: a group for codes 45..50, else the one attribute.
void RequirementAttributeLines(ItemNameBuilder* b, uint32_t code, uint32_t template_, uint32_t value) {
    // A group code writes one finished line per attribute, all with the same value: code 47 gives
    // five lines, code 46 gives four because its last entry is 0. Codes above ItemModAttributeLast
    // match neither branch and write nothing, which also keeps the row index inside the table.
    if (code >= kFirstGroupCode && code <= ItemModAttributeLast) {
        for (uint32_t text : kAttributeGroups[code - kFirstGroupCode])
            if (text) WriteLine(b, 0, 1, template_, TextParamSeg1, Seg(text), TextParamNum1, value);
    } else if (code < kFirstGroupCode) {
        WriteLine(b, 0, 1, template_, TextParamSeg1, Seg(ConstGetAttributeName(code)), TextParamNum1, value);
    }
}

// Numbers above 13 use entry 3, so the lookup never gets an index past 13. The noun below follows
// the same rule.
uint32_t ProfessionAdjective(uint32_t p) { return ConstGetCharTextA14(p <= 13 ? p : 3); }
uint32_t ProfessionNoun(uint32_t p) { return ConstGetCharTextB14(p <= 13 ? p : 3); }

// Sorts a name part into type, suffix or prefix: the sign bit means type, otherwise an odd word is
// a suffix and an even one a prefix. The first part of each sort wins, and the flags remember
// which sorts have been met.
void NamePart(ItemNameBuilder* b, uint32_t word) {
    const uint32_t part = ItemModPart(word);
    if (part >= ItemNamePartCount) return Refuse(b, word, "no such name part");
    const uint32_t text = ConstGetItemNamePart(int32_t(part));
    const bool valid = text != kNoText;
    if (word & ItemModSign) {
        // The mark is set before the duplicate test, here and in the other two branches, so the
        // word after a repeated part still knows what kind of part it follows.
        b->nextMark = kMarkType;
        if (b->flags & kPartType) return;
        if (valid) {
            // The part text is kept for kind 8 too; that kind just gets no line for it.
            b->partText = text;
            if (b->kind != 8) SetCurrent(b, 1, 2, 56261, TextParamSeg1, Seg(text));
        }
        // Set even when the part has no text, so a later type part is ignored as well. The suffix
        // and prefix branches do the same.
        b->flags |= kPartType;
    } else if (word & 1) {
        b->nextMark = kMarkSuffix;
        if (b->flags & kSuffix) return;
        // Item flag 0x10 without 0x10000000 keeps the part's text out of the suffix, though the
        // suffix still counts as met.
        const bool plainRare = (b->itemFlags & 0x10) && !(b->itemFlags & 0x10000000);
        if (valid && b->suffix.Empty() && !plainRare) TextEncodeStringTo(&b->suffix, text);
        b->flags |= kSuffix;
    } else {
        b->nextMark = kMarkPrefix;
        if (b->flags & kPrefix) return;
        if (valid && b->prefix.Empty()) TextEncodeStringTo(&b->prefix, text);
        b->flags |= kPrefix;
    }
}

// Sets the suffix only when the previous word was a suffix name part, as mark tells. Elsewhere in
// the list the word has no effect, and neither does a missing text.
void SetSuffixText(ItemNameBuilder* b, uint32_t text) {
    if (text != kNoText && b->mark == kMarkSuffix) TextEncodeStringTo(&b->suffix, text);
}

// Must pass before ConstGetSkill is used, as the callers read the returned row without a further
// check. ConstSkillNone itself is refused too.
bool SkillOf(ItemNameBuilder* b, uint32_t word, uint32_t skill) {
    if (skill >= ConstSkillNone) {
        Refuse(b, word, "no such skill");
        return false;
    }
    return true;
}

// A skill line: the name (with a level suffix) as the suffix, the skill's flag text
// as qualifier and its description at the level on line 1.
void SkillLine(ItemNameBuilder* b, uint32_t word) {
    // The skill number is v with the low four bits of q placed above bit 9, and the level is the
    // next two bits of q. With v = 5 and q = 0x21 the skill is 5 + 1024 = 1029 and the level 2,
    // which picks suffix text 2395.
    const uint32_t skill = ItemModValue(word) | ((ItemModByte(word) & 0xF) << 10);
    const uint32_t level = (ItemModByte(word) >> 4) & 3;
    if (!SkillOf(b, word, skill)) return;
    const SkillRow* row = ConstGetSkill(skill);
    if (level)
        TextEncodeStringArgsTo(&b->suffix, 2443, TextParamSeg1, Seg(row->name), TextParamSeg2,
                               Seg(kLevelSuffixes[level]));
    else
        TextEncodeStringTo(&b->suffix, row->name);
    // The two flags are tested separately, so a skill with both gets both qualifiers, joined by
    // AddQualifier's separator.
    if (row->flags & 0x10000) AddQualifier(b, 2481);
    if (row->flags & 0x20000) AddQualifier(b, 2482);
    SetCurrent(b, 1, 2, 2431, TextParamSeg1, ConstSkillDescribeAtLevel(skill, level));
}

// Tells whether the same modifier id comes again further on. Words from ItemModNotAModifier up are
// passed over, since they carry no id to compare.
bool LaterSameId(const uint32_t* words, uint32_t count, uint32_t index) {
    const uint32_t id = ItemModId(words[index]);
    for (uint32_t i = index + 1; i < count; ++i)
        if (words[i] < ItemModNotAModifier && ItemModId(words[i]) == id) return true;
    return false;
}

}  // namespace

// Handles one word: first the skip mark and the soundness test, then the three tables, then the
// ids without effect, and last the switch for ids with rules of their own. Words build on state
// left by earlier ones (mark, element, profession, the stored pair), so they must be applied in
// list order.
void ApplyModifier(ItemNameBuilder* b, const uint32_t* words, uint32_t count, uint32_t index) {
    const uint32_t word = words[index];
    const uint32_t id = ItemModId(word), v = ItemModValue(word), q = ItemModByte(word);
    const int32_t s = ItemModSigned(word);
    // Tested before the soundness check, so a word that goes with an ignored part is dropped
    // without being logged or counted as refused.
    if (b->mark == kMarkSkip) return;
    if (!ItemModIsSound(word)) return Refuse(b, word, "value out of range for its modifier");

    if (const Simple* qual = Find(kQualifiers, id)) return AddQualifier(b, qual->text);
    if (const Property* p = Find(kProperties, id)) {
        int32_t value = 0;
        switch (p->source) {
            case kV: value = int32_t(v); break;
            case kQ: value = int32_t(q); break;
            // Shows the distance from 100: v = 80 gives 20, while v = 120 would give -20 and so
            // the negative template.
            case kU: value = 100 - int32_t(v); break;
            case kS: value = s; break;
            case kA18: value = Signed18(word); break;
            case kVAbove100:
                // At 100 or below no line is written at all; v = 125 shows 25.
                if (v <= 100) return;
                value = int32_t(v) - 100;
                break;
        }
        PropertyLine(b, 1, 2, p->text, value);
        // Id 641 also carries the item's requirement as a qualifier. Without a requirement
        // attribute the line stands alone.
        if (id == 641) RequirementQualifier(b);
        return;
    }
    if (Contains(kSharedForm, id)) {
        // Spreads the ids over the 21 property texts 2372..2392 by remainder: 513 % 21 = 9 gives
        // 2381, and 570 % 21 = 3 gives 2375.
        const uint32_t text = 2372 + id % 21;
        AddQualifier(b, 2483, TextParamSeg1, Seg(text), TextParamNum1, q);
        if (id == 570 && q == 1)
            SetCurrent(b, 0, 1, 2437, TextParamSeg1, Seg(text), TextParamNum1, v);
        else
            SetCurrent(b, 1, 2, 2437, TextParamSeg1, Seg(text), TextParamNum1, v);
        return;
    }
    // These ids come after the soundness test, so an out-of-range word among them is still refused
    // even though a sound one does nothing.
    if (id == 2 || (id >= 21 && id <= 512) || id > 649 || Contains(kSilent, id)) return;

    switch (id) {
        case 1:
        case 14:
            AddQualifier(b, id == 1 ? 2473 : 2483, TextParamSeg1, Seg(ConstGetAttributeName(v)), TextParamNum1, q);
            b->flags |= kQualified;
            return;
        case 5: return AddQualifier(b, 2476, TextParamSeg1, Seg(ProfessionAdjective(v)));
        case 6:
            if (ItemModTop(word) == 2) {
                AddQualifier(b, 2473, TextParamSeg1, Seg(2390), TextParamNum1, v);
                b->flags |= kQualified;
            } else {
                SetCurrent(b, 2, 0, 2474, TextParamSeg1, Seg(2389), TextParamNum1, v);
            }
            return;
        case 7:
        case 595:
            if (b->flags & kIgnoreParts) {
                b->nextMark = kMarkSkip;  // the word after a part goes with it
                return;
            }
            return NamePart(b, word);
        case 8:
            // Kept for a later 546 or 548, which turns it into a suffix. The separate elementSeen
            // is needed because element 0 looks the same as the field's initial value.
            b->element = v;
            b->elementSeen = true;
            return AddQualifier(b, 2479, TextParamSeg1, Seg(ConstGetCharTextA12(v)));
        case 11:
        case 20:
            // A kind without a text is passed over silently here and leaves kQualified alone,
            // whereas 625 refuses it.
            if (DamageKindText(v) == kNoText) return;
            AddQualifier(b, id == 11 ? 52124 : 52125, TextParamSeg1, Seg(DamageKindText(v)));
            b->flags |= kQualified;
            return;
        case 15: return AddQualifier(b, 27726, TextParamNum1, v);
        case 16: return AddQualifier(b, 31874, TextParamNum1, v);
        case 542:
        // The remainder keeps the part number in range, so a large v wraps round instead of being
        // refused.
        case 543: return SetSuffixText(b, ConstGetItemNamePart(int32_t(v % ItemNamePartCount)));
        case 546:
        case 548:
            if (b->elementSeen) SetSuffixText(b, ConstGetCharTextB12(b->element));
            return;
        case 555: return SetCurrent(b, 1, 2, 2466, TextParamNum1, q);
        case 556:
        case 572:
            // Of several words with the same id only the last writes its line. In the order 556,
            // 572, 556 the first 556 is dropped and the other two words write.
            if (LaterSameId(words, count, index)) return;
            return SetCurrent(b, 0, 1, 2438, TextParamSeg1, Seg(id == 556 ? 2373 : 2374), TextParamNum1, v);
        case 571: return SetCurrent(b, 1, 2, 2465);
        case 573:
            if (b->interpolation) {
                // Moves from q towards v in twentieths: q = 10, v = 20 and interpolation 10 give
                // 10 + 100 / 20 = 15. The sum is signed so that v may be below q, and the division
                // drops the fraction: q = 20, v = 10 and interpolation 5 give 20 - 2 = 18.
                const int32_t value = int32_t(q) + int32_t(b->interpolation) * (int32_t(v) - int32_t(q)) / 20;
                return SetCurrent(b, 0, 1, 2438, TextParamSeg1, Seg(2372), TextParamNum1, static_cast<uint32_t>(value));
            }
            // With interpolation 0 no single value is worked out and both ends are shown.
            return SetCurrent(b, 0, 1, 2440, TextParamSeg1, Seg(2372), TextParamNum1, q, TextParamNum2, v);
        case 577:
            if (v > ItemModAttributeLast) return Refuse(b, word, "no such attribute");
            return SetSuffixText(b, ConstGetAttributeName(v));
        case 578: {
            // Built from the pair that 579 stored, so the 579 word has to come first; this word's
            // own v and q are not read.
            const uint32_t skill = b->storedV | (b->storedQ << 10);
            if (!SkillOf(b, word, skill)) return;
            return SetSuffixText(b, ConstGetSkill(skill)->name);
        }
        case 579:
            b->storedQ = q;
            b->storedV = v;
            return;
        case 580: return SetCurrent(b, 0, 1, 2464, TextParamNum1, v);
        // Takes the whole 18-bit field unsigned, unlike the property ids 641, 642's neighbour 639
        // aside, and 649, which go through a signed value.
        case 581: return SetCurrent(b, 1, 0, 2438, TextParamSeg1, Seg(2377), TextParamNum1, ItemMod18(word));
        case 582:
        case 583: {
            // Same skill packing as in SkillLine, but the upper bits of q are ignored because
            // these ids have no level.
            const uint32_t skill = v | ((q & 0xF) << 10);
            if (!SkillOf(b, word, skill)) return;
            return SetCurrent(b, 1, 2, id == 582 ? 2468 : 2471, TextParamSeg1, Seg(ConstGetSkill(skill)->name));
        }
        case 584:
            // Names the profession when one is known, either from the builder or from an earlier
            // 587. The value 14, none, takes the form without it.
            if (b->profession <= 13)
                return SetCurrent(b, 0, 1, 2441, TextParamSeg1, Seg(2382), TextParamSeg2,
                                  Seg(ProfessionNoun(b->profession)), TextParamNum1, q, TextParamNum2, v);
            return SetCurrent(b, 0, 1, 2440, TextParamSeg1, Seg(2382), TextParamNum1, q, TextParamNum2, v);
        case 587:
            // Refused before it is stored, so a bad number leaves the profession as it was.
            if (v > 13) return Refuse(b, word, "no such profession");
            b->profession = v;
            // The adjective becomes the prefix only straight after a prefix name part. The
            // profession is stored in either case, for a 584 further on.
            if (b->mark == kMarkPrefix) {
                TextEncodeStringTo(&b->prefix, ProfessionAdjective(v));
                b->flags |= kProfessionAdjective;
            }
            if (b->kind == 8)
                SetCurrent(b, 1, 2, 2443, TextParamSeg1, Seg(2380), TextParamSeg2, Seg(ProfessionNoun(v)));
            return;
        case 589:
            // Dye 0 changes nothing, not even the flags. Dye 1 gets a line of its own as well as
            // the suffix; other dyes get just the suffix.
            if (v == 0) return;
            if (v == 1)
                WriteLine(b, 0, 1, 2442, TextParamSeg1, Seg(2378), TextParamSeg2, Seg(ConstGetDyeName(int32_t(v))));
            if (b->suffix.Empty()) TextEncodeStringTo(&b->suffix, ConstGetDyeName(int32_t(v)));
            // Marks the prefix as met, so a prefix name part after this word adds no text.
            b->flags |= kPrefix;
            return;
        case 600:
        case 601:
        case 638: return SkillLine(b, word);
        case 602: return SetCurrent(b, 1, 2, 2467);
        case 603:
            return SetCurrent(b, 1, 2, (b->kind == 8 && (b->itemFlags & 0x4000000)) ? 56363 : 37404);
        case 606:
            // Id 606 needs the kind-line flag; with it, the word is handled just like 611 and 615.
            if (!(b->flags & kKindLine)) return;
            [[fallthrough]];
        case 611:
        case 615:
            if (v >= ItemLineTextCount) return Refuse(b, word, "no such line text");
            return SetCurrent(b, 1, 2, ConstGetItemLineText(int32_t(v)));
        case 609:
            // The kind is tested before the range, so on other kinds even a text number that is
            // too large is ignored and not refused. The number comes from q here, not from v.
            if (b->kind != 5) return;
            if (q >= ItemLineTextCount) return Refuse(b, word, "no such line text");
            return SetCurrent(b, 1, 2, ConstGetItemLineText(int32_t(q)));
        case 607: return SetCurrent(b, 1, 2, 2470);
        case 608: return SetCurrent(b, 1, 2, 2469);
        case 610: return SetCurrent(b, 1, 2, 2505);
        case 620:
        case 621:
            // Three lines: the values against multipliers 1, 2 and 3 of the kind.
            for (uint32_t m = 1; m <= 3; ++m)
                WriteLine(b, 1, 2, 2440, TextParamSeg1, Seg(id == 620 ? 2384 : 2385), TextParamNum1, q * m,
                          TextParamNum2, v * m);
            return;
        // One qualifier and one line per step, with v the same on each. Id 623 counts 1, 2, 3,
        // while 622 and 626 use 1, 3, 5 with different qualifier texts.
        case 622:
        case 623:
        case 626: {
            static constexpr uint32_t kSteps[3][3] = {{1, 3, 5}, {1, 2, 3}, {1, 3, 5}};
            const uint32_t row = id == 622 ? 0 : id == 623 ? 1 : 2;
            const uint32_t qual = id == 622 ? 27726 : id == 623 ? 31874 : 52063;
            for (uint32_t x : kSteps[row]) {
                AddQualifier(b, qual, TextParamNum1, x);
                WriteLine(b, 1, 2, 2436, TextParamSeg1, Seg(2386), TextParamNum1, v);
            }
            return;
        }
        case 624:
            // The attributes are those of group code 47 without its first, 2098; q is each one's
            // qualifier value and v the number on the line.
            for (uint32_t text : {2094u, 2096u, 2100u, 2102u}) {
                AddQualifier(b, 2473, TextParamSeg1, Seg(text), TextParamNum1, q);
                WriteLine(b, 1, 2, 2436, TextParamSeg1, Seg(2387), TextParamNum1, v);
            }
            return;
        case 625:
            // Checked before the loop, so a bad kind leaves no partial set of four lines.
            if (DamageKindText(q) == kNoText) return Refuse(b, word, "no such damage kind");
            for (uint32_t x = 1; x <= 4; ++x) {
                AddQualifier(b, 52126, TextParamSeg1, Seg(DamageKindText(q)), TextParamNum1, x);
                WriteLine(b, 1, 2, 2436, TextParamSeg1, Seg(2388), TextParamNum1, v);
            }
            return;
        case 627:
            // Written from the highest step down, each line with the same v.
            for (uint32_t x : {80u, 60u, 40u, 20u}) {
                AddQualifier(b, 2491, TextParamNum1, x);
                WriteLine(b, 1, 2, 2436, TextParamSeg1, Seg(2389), TextParamNum1, v);
            }
            return;
        case 628:
            AddQualifier(b, 53730);
            return SetCurrent(b, 1, 2, 2436, TextParamSeg1, Seg(2391), TextParamNum1, v);
        case 629:
        case 646:
            // Without this check ProfessionNoun would quietly name entry 3 for a number above 13.
            // The profession is in q, and v is the number shown.
            if (q > 13) return Refuse(b, word, "no such profession");
            return SetCurrent(b, 1, 2, 53729, TextParamSeg1, Seg(ProfessionNoun(q)), TextParamNum1, v);
        case 631:
        case 645:
            if (v > 8) return Refuse(b, word, "no such entry");
            return SetCurrent(b, 1, 2, id == 631 ? 2482 : 2471, TextParamSeg1, Seg(ConstGetCharText9(v)));
        case 632:
            if (v >= ItemLineTextCount) return Refuse(b, word, "no such line text");
            return SetCurrent(b, 1, 2, ConstGetItemLineText(int32_t(v)));
        case 634:
            // Lists the item's own requirement, attribute and value both from the builder; the
            // word's v is not used. Ids 640, 642 and 644 take the same attribute but show v.
            return RequirementAttributeLines(b, b->requirementAttribute, 2439, b->requirementValue);
        case 635:
        case 636:
        case 637:
        case 643:
            SetCurrent(b, 0, 1, 2436, TextParamSeg1, Seg(2392), TextParamNum1, v);
            return RequirementQualifier(b);
        case 640:
        case 642:
        case 644: return RequirementAttributeLines(b, b->requirementAttribute, 2437, v);
        default: return;  // ids the catalogue leaves without an effect
    }
}

}  // namespace item_name
