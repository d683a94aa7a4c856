/*
 * Converts skill and equipment templates to and from text codes of 6 bits per character. Encoding
 * runs from struct to bit writer to bytes to characters; decoding runs the same path backwards and
 * checks the values against the game's constant tables. A code begins with a 4-bit kind and, for
 * the two kinds written here, 4 zero bits; the text entry points and TemplateDecodeAny consume
 * these before calling a body decoder. The body decoders therefore expect a reader already placed
 * after that prefix. Field order and widths must match between each encoder and its decoder.
 */
#include "text/template/template.h"

#include <algorithm>
#include <bit>
#include <cstddef>

#include "base/core/edassert.h"
#include "text/char/constattrib.h"
#include "text/item/constitempvp.h"
#include "text/skill/constskill.h"

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
static_assert(sizeof(kAlphabet) == 65);

constexpr uint32_t kMaxProfession = 10;
constexpr uint32_t kMaxAttribute = 50;
// Exclusive, unlike the maxima around it: ranks 0 to 12 pass.
constexpr uint32_t kRankLimit = 13;
constexpr uint32_t kMaxPvpItem = 339;
constexpr uint32_t kMaxColor = 13;
constexpr uint32_t kNoProfession = ConstAttributeNoProfession;

// The skill row byte a template skill must hold 1 in.
constexpr size_t kTemplateByteOffset = 51;
// Ties the field name used in SkillFits to its byte position, so a change in the row layout stops
// the build.
static_assert(offsetof(SkillRow, value18) == kTemplateByteOffset);

// Widths the equipment writer uses: the significant bits of 341 and 391.
constexpr uint32_t kItemWidth = std::bit_width(341u);
constexpr uint32_t kUpgradeWidth = std::bit_width(391u);
static_assert(kItemWidth == 9 && kUpgradeWidth == 9);

// The terminating 0 also gives -1, like any character outside the alphabet.
int32_t AlphabetValue(char16_t ch) {
    if (ch >= u'A' && ch <= u'Z') return ch - u'A';
    if (ch >= u'a' && ch <= u'z') return ch - u'a' + 26;
    if (ch >= u'0' && ch <= u'9') return ch - u'0' + 52;
    if (ch == u'+') return 62;
    if (ch == u'/') return 63;
    return -1;
}

uint32_t SignificantBits(uint32_t v) { return static_cast<uint32_t>(std::bit_width(v)); }

bool SkillFits(uint32_t skill, const SkillTemplate& t) {
    // Skill 0 is an empty place in the bar and fits any template; it must pass before the row test
    // below.
    if (skill == 0) return true;
    if (skill >= ConstSkillCount) return false;
    const SkillRow* row = ConstGetSkill(skill);
    if (row->value18 != 1) return false;
    // A row with profession 0 fits any pair of professions.
    return row->profession == 0 || row->profession == t.primary || row->profession == t.secondary;
}

bool AttributeFits(uint32_t id, uint32_t rank, const SkillTemplate& t) {
    if (id > kMaxAttribute || rank >= kRankLimit) return false;
    const uint32_t profession = ConstGetAttributeProfession(id);
    if (profession == kNoProfession) return false;
    if (profession != t.primary && profession != t.secondary) return false;
    // An attribute flagged as primary is accepted only from the template's primary profession,
    // never through the secondary.
    return ConstGetAttributePrimary(id) != 1 || profession == t.primary;
}

// Reads the code into bytes and starts a reader on them.
void CodeReader(const char16_t* text, TArray<uint8_t>* bytes, BitReader* reader) {
    TemplateCodeToBits(text, bytes);
    BitReaderInitArray(reader, *bytes);
}

void ToText(const TArray<uint8_t>& bytes, TArray<char16_t>* text) {
    ED_ASSERT(text);
    TemplateBitsToCode(bytes, text);
}

}  // namespace

void TemplateEncodeSkill(BitWriter* writer, const SkillTemplate& t) {
    BitWriterWrite(writer, 4, TemplateKindSkill);
    BitWriterWrite(writer, 4, 0);
    ED_ASSERT(t.primary <= kMaxProfession && t.secondary <= kMaxProfession);
    uint32_t n = SignificantBits(std::max({t.primary, t.secondary, 1u}));
    // The 2-bit field w stands for a width of 2 * w + 4 bits. The largest allowed profession, 10,
    // has 4 significant bits, so w is 0 and each profession takes 4 bits; 5 significant bits would
    // give w = 1 and 6 bits.
    const uint32_t w = n < 5 ? 0 : (n - 3) / 2;
    ED_ASSERT(w <= 3);
    BitWriterWrite(writer, 2, w);
    BitWriterWrite(writer, 2 * w + 4, t.primary);
    BitWriterWrite(writer, 2 * w + 4, t.secondary);

    ED_ASSERT(t.attributeCount <= 11);
    BitWriterWrite(writer, 4, t.attributeCount);
    // Starting at 1 keeps the width defined when there are no attributes.
    uint32_t largest = 1;
    for (uint32_t i = 0; i < t.attributeCount; ++i) largest = std::max(largest, t.attributeIds[i]);
    n = SignificantBits(largest);
    // The stored value is the width minus 4: a largest id of 50 has 6 significant bits, so a = 2
    // and each id takes 6 bits.
    const uint32_t a = n < 5 ? 0 : n - 4;
    ED_ASSERT(n < 16);
    BitWriterWrite(writer, 4, a);
    for (uint32_t i = 0; i < t.attributeCount; ++i) {
        ED_ASSERT(t.attributeIds[i] <= kMaxAttribute && t.attributeRanks[i] < kRankLimit);
        BitWriterWrite(writer, a + 4, t.attributeIds[i]);
        BitWriterWrite(writer, 4, t.attributeRanks[i]);
    }

    largest = 1;
    for (uint32_t s : t.skills) largest = std::max(largest, s);
    n = SignificantBits(largest);
    // Same scheme with a floor of 8 bits: a largest skill of 300 has 9 significant bits, so sw = 1
    // and all skills take 9 bits. An empty bar takes 8 bits per skill.
    const uint32_t sw = n < 9 ? 0 : n - 8;
    ED_ASSERT(n < 16);
    BitWriterWrite(writer, 4, sw);
    for (uint32_t s : t.skills) {
        ED_ASSERT(s < ConstSkillCount);
        BitWriterWrite(writer, sw + 8, s);
    }
}

// Values are written as given, so the caller must keep them within the field widths: at most 7
// items, slots up to 7, 3 upgrades per item and colors up to 15.
void TemplateEncodeEquip(BitWriter* writer, const EquipTemplate& t) {
    BitWriterWrite(writer, 4, TemplateKindEquip);
    BitWriterWrite(writer, 4, 0);
    // The widths are fixed here but still stored, because the decoder takes them from the code.
    BitWriterWrite(writer, 4, kItemWidth);
    BitWriterWrite(writer, 4, kUpgradeWidth);
    BitWriterWrite(writer, 3, t.itemCount);
    for (uint32_t i = 0; i < t.itemCount; ++i) {
        const EquipItem& item = t.items[i];
        BitWriterWrite(writer, 3, item.slot);
        BitWriterWrite(writer, kItemWidth, item.item);
        BitWriterWrite(writer, 2, item.upgradeCount);
        BitWriterWrite(writer, 4, item.color);
        for (uint32_t u = 0; u < item.upgradeCount; ++u) BitWriterWrite(writer, kUpgradeWidth, item.upgrades[u]);
    }
}

// After a bad value the reading goes on and only the result turns false, so *t may hold refused
// values when this fails.
bool TemplateDecodeSkill(BitReader* reader, SkillTemplate* t) {
    ED_ASSERT(reader && t);
    bool valid = true;
    const uint32_t w = BitReaderRead(reader, 2);
    t->primary = BitReaderRead(reader, 2 * w + 4);
    t->secondary = BitReaderRead(reader, 2 * w + 4);
    // A primary profession is required, while a secondary of 0 means none.
    if (t->primary < 1 || t->primary > kMaxProfession || t->secondary > kMaxProfession) valid = false;

    t->attributeCount = BitReaderRead(reader, 4);
    if (t->attributeCount >= 12) valid = false;
    const uint32_t a = BitReaderRead(reader, 4);
    // The 4-bit count can reach 15, but at most 12 entries are stored. From 12 on the template is
    // already refused, so it does not matter that later fields are then read from the wrong place.
    // attributeCount keeps the raw value, so later users must clamp it again.
    const uint32_t count = std::min(t->attributeCount, 12u);
    for (uint32_t i = 0; i < count; ++i) {
        t->attributeIds[i] = BitReaderRead(reader, a + 4);
        t->attributeRanks[i] = BitReaderRead(reader, 4);
        // Needs both professions, which is why they come first in the code.
        if (valid && !AttributeFits(t->attributeIds[i], t->attributeRanks[i], *t)) valid = false;
    }

    const uint32_t s = BitReaderRead(reader, 4);
    for (uint32_t& skill : t->skills) {
        skill = BitReaderRead(reader, s + 8);
        if (valid && !SkillFits(skill, *t)) valid = false;
    }
    // The reader's error flag is tested once here, so the single reads above need no check of
    // their own.
    return valid && !reader->error;
}

bool TemplateDecodeEquip(BitReader* reader, EquipTemplate* t) {
    ED_ASSERT(reader && t);
    bool valid = true;
    const uint32_t itemWidth = BitReaderRead(reader, 4);
    const uint32_t upgradeWidth = BitReaderRead(reader, 4);
    // Three bits limit this to 7 items, as two bits limit the upgrades of an item to 3.
    t->itemCount = BitReaderRead(reader, 3);
    for (uint32_t i = 0; i < t->itemCount; ++i) {
        EquipItem& item = t->items[i];
        item.slot = BitReaderRead(reader, 3);
        item.item = BitReaderRead(reader, itemWidth);
        item.upgradeCount = BitReaderRead(reader, 2);
        item.color = BitReaderRead(reader, 4);
        // Color 1 is refused although it lies in the range; 0 and 2 to 13 pass.
        if (item.item > kMaxPvpItem || item.color > kMaxColor || item.color == 1) valid = false;
        for (uint32_t u = 0; u < item.upgradeCount; ++u) {
            item.upgrades[u] = BitReaderRead(reader, upgradeWidth);
            if (item.upgrades[u] >= ConstPvpUpgradeCount) valid = false;
        }
    }
    static_assert(kMaxPvpItem + 1 == ConstPvpItemCount);
    return valid && !reader->error;
}

void TemplateCodeToBits(const char16_t* code, TArray<uint8_t>* bytes) {
    ED_ASSERT(code && bytes);
    bytes->SetCount(0, false);
    uint32_t accumulator = 0, bits = 0;
    for (; *code; ++code) {
        const int32_t v = AlphabetValue(*code);
        // Decoding ends quietly at the first foreign character, such as a space, and the bytes
        // gathered so far are kept.
        if (v < 0) break;
        // The first character supplies the lowest bits. "OB" is 14 and 1, so the accumulator is 14
        // | 1 << 6 = 0x4E: one byte, with 4 bits left over and dropped.
        accumulator |= static_cast<uint32_t>(v) << bits;
        bits += 6;
        if (bits >= 8) {
            bytes->Add(static_cast<uint8_t>(accumulator));
            accumulator >>= 8;
            bits -= 8;
        }
    }
    // Bits left over are the encoder's padding of its last group.
}

void TemplateBitsToCode(const TArray<uint8_t>& bytes, TArray<char16_t>* code) {
    ED_ASSERT(code);
    code->SetCount(0, false);
    uint32_t accumulator = 0, bits = 0;
    for (uint32_t i = 0; i < bytes.Count(); ++i) {
        accumulator |= uint32_t{bytes[i]} << bits;
        bits += 8;
        while (bits >= 6) {
            code->Add(static_cast<char16_t>(kAlphabet[accumulator & 63]));
            accumulator >>= 6;
            bits -= 6;
        }
    }
    // One byte leaves 2 bits, two leave 4 and three leave none. The byte 0x4E gives "O", then its
    // last 2 bits give "B", with zeros above them.
    if (bits) code->Add(static_cast<char16_t>(kAlphabet[accumulator & 63]));
    code->Add(0);
}

void TemplateSkillToText(const SkillTemplate& skill, TArray<char16_t>* text) {
    ED_ASSERT(text);
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInit(&writer, &bytes);
    TemplateEncodeSkill(&writer, skill);
    // Must come before the conversion, or bits still held by the writer would be missing from the
    // text.
    BitWriterFlush(&writer);
    ToText(bytes, text);
}

void TemplateEquipToText(const EquipTemplate& equip, TArray<char16_t>* text) {
    ED_ASSERT(text);
    TArray<uint8_t> bytes;
    BitWriter writer;
    BitWriterInit(&writer, &bytes);
    TemplateEncodeEquip(&writer, equip);
    BitWriterFlush(&writer);
    ToText(bytes, text);
}

uint32_t TemplateTextToSkill(const char16_t* text, SkillTemplate* skill, uint32_t* status) {
    ED_ASSERT(text && skill && status);
    *status = TemplateStatusEntered;
    TArray<uint8_t> bytes;
    BitReader reader;
    CodeReader(text, &bytes, &reader);
    const uint32_t kind = BitReaderRead(&reader, 4);
    // Only the other kind is refused outright. Any further kind value is taken as a skill body
    // that starts right after the first 4 bits.
    bool valid = kind != TemplateKindEquip;
    // The second field is read only when the kind matches, which also moves the reader to the
    // start of the body.
    if (kind == TemplateKindSkill && BitReaderRead(&reader, 4) != 0) valid = false;
    if (valid) valid = TemplateDecodeSkill(&reader, skill);
    // On success *status keeps TemplateStatusEntered, so it is nonzero exactly when the result is
    // 1.
    if (!valid) *status = 0;
    return valid ? 1 : 0;
}

uint32_t TemplateTextToEquip(const char16_t* text, EquipTemplate* equip, uint32_t* status) {
    ED_ASSERT(text && equip && status);
    *status = TemplateStatusEntered;
    TArray<uint8_t> bytes;
    BitReader reader;
    CodeReader(text, &bytes, &reader);
    const uint32_t kind = BitReaderRead(&reader, 4);
    // Mirror of the skill case: any kind except the skill one is tried as an equipment body.
    bool valid = kind != TemplateKindSkill;
    if (kind == TemplateKindEquip && BitReaderRead(&reader, 4) != 0) valid = false;
    if (valid) valid = TemplateDecodeEquip(&reader, equip);
    if (!valid) *status = 0;
    return valid ? 1 : 0;
}

// Returns 0 when *skill was filled, 1 when *equip was, and 2 when the code is refused; the struct
// being decoded may then be partly written.
uint32_t TemplateDecodeAny(BitReader* reader, SkillTemplate* skill, EquipTemplate* equip) {
    ED_ASSERT(reader && skill && equip);
    const uint32_t kind = BitReaderRead(reader, 4);
    if (kind == TemplateKindSkill || kind == TemplateKindEquip) {
        if (BitReaderRead(reader, 4) != 0) return 2;
        if (kind == TemplateKindSkill) return TemplateDecodeSkill(reader, skill) ? 0 : 2;
        return TemplateDecodeEquip(reader, equip) ? 1 : 2;
    }
    // Without the second 4-bit field, kind 1 selects equipment and every remaining value a skill
    // body.
    if (kind == 1) return TemplateDecodeEquip(reader, equip) ? 1 : 2;
    return TemplateDecodeSkill(reader, skill) ? 0 : 2;
}

bool TemplateUsesSecondary(const SkillTemplate& t) {
    if (t.secondary == 0) return false;
    // Clamped because a refused decode can leave a count of up to 15.
    for (uint32_t i = std::min(t.attributeCount, 12u); i-- > 0;) {
        const uint32_t id = t.attributeIds[i];
        // The id bound guards the table lookup against ids that a failed decode left behind.
        if (id <= kMaxAttribute && ConstGetAttributeProfession(id) == t.secondary) return true;
    }
    for (uint32_t s : t.skills)
        if (s < ConstSkillCount && ConstGetSkill(s)->profession == t.secondary) return true;
    return false;
}

bool TemplateDropUnusedSecondary(SkillTemplate* t) {
    ED_ASSERT(t);
    // Taken before the secondary is cleared. The result is also false when there was no secondary
    // to begin with, so false does not prove that *t changed.
    const bool uses = TemplateUsesSecondary(*t);
    if (!uses) t->secondary = 0;
    return uses;
}
