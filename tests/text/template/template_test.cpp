/*
 * Builds skill and equipment templates, turns them into text codes and reads them back. A code has
 * two layers: fields are packed into bytes from the low bit up, and each six bits become one
 * character, so tests can enter with text or with bytes of their own. The encoders also write
 * templates that break the profession rules and leave refusal to the decoders, which is how the
 * rule tests get bad input. Search helpers pick suitable IDs from the constant skill and attribute
 * tables, so the tests need not fix which ID belongs to which profession.
 */
#include "text/template/template.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fatal.h"
#include "text/char/constattrib.h"
#include "text/skill/constskill.h"

namespace {

std::u16string Text(const TArray<char16_t>& text) { return std::u16string(text.Data()); }

std::u16string SkillCode(const SkillTemplate& t) {
    TArray<char16_t> text;
    TemplateSkillToText(t, &text);
    return Text(text);
}

std::u16string EquipCode(const EquipTemplate& t) {
    TArray<char16_t> text;
    TemplateEquipToText(t, &text);
    return Text(text);
}

std::u16string CodeOfBytes(const std::vector<uint8_t>& bytes) {
    TArray<uint8_t> in;
    for (uint8_t b : bytes) in.Add(b);
    TArray<char16_t> code;
    TemplateBitsToCode(in, &code);
    return Text(code);
}

bool DecodesSkill(const std::u16string& code, SkillTemplate* out = nullptr) {
    SkillTemplate scratch{};
    // 77 is neither expected value, so a decoder that leaves the status unset fails here. Refusal
    // must write 0, not merely return 0.
    uint32_t status = 77;
    const uint32_t ok = TemplateTextToSkill(code.c_str(), out ? out : &scratch, &status);
    EXPECT_EQ(status, ok ? TemplateStatusEntered : 0u);
    return ok == 1;
}

bool DecodesEquip(const std::u16string& code, EquipTemplate* out = nullptr) {
    EquipTemplate scratch{};
    uint32_t status = 77;
    const uint32_t ok = TemplateTextToEquip(code.c_str(), out ? out : &scratch, &status);
    EXPECT_EQ(status, ok ? TemplateStatusEntered : 0u);
    return ok == 1;
}

// A skill a template may hold (byte 51 is 1) of the profession, or 3410 when none.
SkillId TemplateSkillOf(uint32_t profession, SkillId from = 1) {
    for (SkillId s = from; s < ConstSkillCount; ++s) {
        const SkillRow* row = ConstGetSkill(s);
        if (row->value18 == 1 && row->profession == profession) return s;
    }
    return ConstSkillNone;
}

// Pass 1 as primary for the attribute reserved to the primary profession, 0 for an ordinary one.
// The lowest matching ID wins, and callers must be ready for ConstAttributeNone.
uint32_t AttributeOf(uint32_t profession, uint32_t primary) {
    for (uint32_t a = 0; a < ConstAttributeCount; ++a)
        if (ConstGetAttributeProfession(a) == profession && ConstGetAttributePrimary(a) == primary) return a;
    return ConstAttributeNone;
}

TEST(Template, GivenCodes) {
    EquipTemplate empty{};
    // P, k, J and A stand for 15, 36, 9 and 0. Packed low bits first they give the bytes 0F 99 00:
    // kind 15, version 0, two widths of 9, and no items.
    EXPECT_EQ(EquipCode(empty), u"PkJA");
    EXPECT_TRUE(DecodesEquip(u"PkJA"));

    SkillTemplate t{};
    t.primary = 1;
    // O is 14 and Q is 16, giving the bytes 0E 04: kind 14, version 0, and primary 1 from bit 10.
    // The header takes 30 bits and eight empty skills 8 bits each, 94 in all, which fill 12 bytes
    // and so 16 characters.
    EXPECT_EQ(SkillCode(t), u"OQAAAAAAAAAAAAAA");
    SkillTemplate back{};
    ASSERT_TRUE(DecodesSkill(u"OQAAAAAAAAAAAAAA", &back));
    EXPECT_EQ(back.primary, 1u);
    EXPECT_EQ(back.secondary, 0u);
    EXPECT_EQ(back.attributeCount, 0u);
    for (uint32_t s : back.skills) EXPECT_EQ(s, 0u);
}

// All eight skills share one width, stored as its excess over 8 bits. 3409 needs 12 bits, so the
// field holds 4, and the seven empty skills ahead of it take 12 bits each as well.
TEST(Template, SkillWidthFollowsTheLargestId) {
    SkillTemplate t{};
    t.primary = 1;
    t.skills[7] = 3409;
    TArray<char16_t> text;
    TemplateSkillToText(t, &text);
    TArray<uint8_t> bytes;
    TemplateCodeToBits(text.Data(), &bytes);
    BitReader r;
    BitReaderInitArray(&r, bytes);
    BitReaderRead(&r, 26);  // header, W, professions, count, A
    EXPECT_EQ(BitReaderRead(&r, 4), 4u);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(BitReaderRead(&r, 12), 0u);
    EXPECT_EQ(BitReaderRead(&r, 12), 3409u);
    EXPECT_EQ(r.error, 0u);
    EXPECT_EQ(text.Count() - 1, 22u);  // 126 bits flushed to 16 bytes: 22 started groups
}

TEST(Template, RoundTripsWithAttributesAndSkills) {
    for (uint32_t primary = 1; primary <= 10; ++primary) {
        // The next profession, with 10 wrapping to 1, so primary and secondary differ in every
        // round.
        const uint32_t secondary = primary % 10 + 1;
        SkillTemplate t{};
        t.primary = primary;
        t.secondary = secondary;
        const uint32_t attrs[] = {AttributeOf(primary, 1), AttributeOf(primary, 0), AttributeOf(secondary, 0)};
        for (uint32_t a : attrs) {
            // A profession without a matching attribute is passed over, so the count can be lower
            // than three and is compared as it stands.
            if (a == ConstAttributeNone) continue;
            t.attributeIds[t.attributeCount] = a;
            t.attributeRanks[t.attributeCount++] = 12;
        }
        t.skills[0] = TemplateSkillOf(primary);
        // Skills go into places 0, 3 and 5 with gaps between them, so a decoder that closed up the
        // empty places would fail.
        t.skills[3] = TemplateSkillOf(secondary);
        t.skills[5] = TemplateSkillOf(0);
        for (uint32_t s : t.skills) ASSERT_LT(s, ConstSkillCount);
        SkillTemplate back{};
        ASSERT_TRUE(DecodesSkill(SkillCode(t), &back)) << primary;
        EXPECT_EQ(back.primary, primary);
        EXPECT_EQ(back.secondary, secondary);
        ASSERT_EQ(back.attributeCount, t.attributeCount);
        for (uint32_t i = 0; i < t.attributeCount; ++i) {
            EXPECT_EQ(back.attributeIds[i], t.attributeIds[i]);
            EXPECT_EQ(back.attributeRanks[i], 12u);
        }
        for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(back.skills[i], t.skills[i]);
    }
}

TEST(Template, ValidityRules) {
    SkillTemplate t{};
    t.primary = 1;
    // A skill of a third profession makes the template invalid; profession 0 goes anywhere.
    t.skills[0] = TemplateSkillOf(2);
    EXPECT_FALSE(DecodesSkill(SkillCode(t)));
    t.secondary = 2;
    EXPECT_TRUE(DecodesSkill(SkillCode(t)));
    t.secondary = 0;
    t.skills[0] = TemplateSkillOf(0);
    EXPECT_TRUE(DecodesSkill(SkillCode(t)));
    // A skill whose byte 51 is not 1.
    for (SkillId s = 1; s < ConstSkillCount; ++s) {
        const SkillRow* row = ConstGetSkill(s);
        if (row->value18 != 1 && row->profession == 0) {
            t.skills[0] = s;
            // The skill has profession 0, which fits any template, so value18 is the only reason
            // left for refusal.
            EXPECT_FALSE(DecodesSkill(SkillCode(t)));
            break;
        }
    }
    // Clears the refused skill; otherwise the attribute checks below would fail for the wrong
    // reason.
    t.skills[0] = 0;

    // A primary attribute belongs only to the primary profession; attributes of no profession never fit.
    t.primary = 3;
    t.secondary = 4;
    t.attributeCount = 1;
    // Profession 4 is the secondary here, so its ordinary attributes would fit but its primary one
    // must not.
    t.attributeIds[0] = AttributeOf(4, 1);
    ASSERT_NE(t.attributeIds[0], ConstAttributeNone);
    EXPECT_FALSE(DecodesSkill(SkillCode(t)));
    t.attributeIds[0] = AttributeOf(3, 1);
    EXPECT_TRUE(DecodesSkill(SkillCode(t)));
    t.attributeIds[0] = AttributeOf(5, 0);
    EXPECT_FALSE(DecodesSkill(SkillCode(t)));
    t.attributeIds[0] = AttributeOf(ConstAttributeNoProfession, 0);
    if (t.attributeIds[0] != ConstAttributeNone) {
        EXPECT_FALSE(DecodesSkill(SkillCode(t)));
    }

    // Raw bodies: ranks of 13 up and primary 0 or 11 are refused.
    const auto body = [](uint32_t primary, uint32_t rank) {
        TArray<uint8_t> bytes;
        BitWriter w;
        BitWriterInit(&w, &bytes);
        // Eight bits with the value 14 are kind 14 in the low four and version 0 in the high four.
        BitWriterWrite(&w, 8, 14);
        // A stored 1 widens the profession fields from 4 to 6 bits, which is why the next two
        // writes use 6.
        BitWriterWrite(&w, 2, 1);
        BitWriterWrite(&w, 6, primary);
        BitWriterWrite(&w, 6, 0);
        BitWriterWrite(&w, 4, 1);
        // A stored 2 means attribute IDs of 6 bits, in the same way.
        BitWriterWrite(&w, 4, 2);
        // A primary of 0 or 11 has no attribute of its own, so one of profession 1 stands in.
        BitWriterWrite(&w, 6, AttributeOf(primary >= 1 && primary <= 10 ? primary : 1, 0));
        BitWriterWrite(&w, 4, rank);
        BitWriterWrite(&w, 4, 0);
        // With a stored skill width of 0, these 64 bits are eight empty skills of 8 bits.
        BitWriterWrite(&w, 32, 0);
        BitWriterWrite(&w, 32, 0);
        BitWriterFlush(&w);
        TArray<char16_t> code;
        TemplateBitsToCode(bytes, &code);
        return Text(code);
    };
    EXPECT_TRUE(DecodesSkill(body(2, 12)));
    EXPECT_FALSE(DecodesSkill(body(2, 13)));
    EXPECT_FALSE(DecodesSkill(body(0, 0)));
    EXPECT_FALSE(DecodesSkill(body(11, 0)));
}

TEST(Template, RefusedCodes) {
    // Kind 14 version 1, then a valid body.
    std::u16string good = u"OQAAAAAAAAAAAAAA";
    EXPECT_TRUE(DecodesSkill(good));
    // The low half of 0x1E is kind 14 and the high half version 1. The next line differs only in
    // version 0 and is accepted.
    EXPECT_FALSE(DecodesSkill(CodeOfBytes({0x1E, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    EXPECT_TRUE(DecodesSkill(CodeOfBytes({0x0E, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));
    // Truncated inside the skill ids, every value so far valid.
    EXPECT_FALSE(DecodesSkill(good.substr(0, 12)));
    // Fifteen characters carry 90 bits and the body needs 94, so losing even the last character is
    // noticed.
    EXPECT_FALSE(DecodesSkill(good.substr(0, 15)));
    // Read only up to a character outside the alphabet.
    EXPECT_FALSE(DecodesSkill(u"OQAAAAAA!AAAAAAA"));
    // U+FF21 is the full-width A, which must not be read as the plain letter.
    EXPECT_FALSE(DecodesSkill(u"OQAAAAAA\uFF21AAAAAAA"));
    // Reading stops at the space, and by then the code is complete, so what follows does no harm.
    EXPECT_TRUE(DecodesSkill(good + u" and more"));
    EXPECT_FALSE(DecodesSkill(u""));
    // The other kind.
    EXPECT_FALSE(DecodesSkill(u"PkJA"));
    EXPECT_FALSE(DecodesEquip(good));
    // Kind, version and the two widths use 16 of the 18 bits, which leaves too few for the item
    // count.
    EXPECT_FALSE(DecodesEquip(u"PkJ"));
    EXPECT_FALSE(DecodesEquip(CodeOfBytes({0x1F, 0x99, 0})));
}

TEST(Template, EquipmentRoundTripAndLimits) {
    EquipTemplate t{};
    t.itemCount = 3;
    t.items[0] = {0, 1, 0, {0, 0, 0}, 0};
    // Holds the upper limits: item 339, upgrade 389 and color 13. The failing cases below go one
    // past each of them.
    t.items[1] = {5, 339, 3, {1, 200, 389}, 13};
    t.items[2] = {7, 42, 1, {17, 0, 0}, 2};
    EquipTemplate back{};
    ASSERT_TRUE(DecodesEquip(EquipCode(t), &back));
    ASSERT_EQ(back.itemCount, 3u);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(back.items[i].slot, t.items[i].slot);
        EXPECT_EQ(back.items[i].item, t.items[i].item);
        EXPECT_EQ(back.items[i].color, t.items[i].color);
        ASSERT_EQ(back.items[i].upgradeCount, t.items[i].upgradeCount);
        for (uint32_t u = 0; u < t.items[i].upgradeCount; ++u)
            EXPECT_EQ(back.items[i].upgrades[u], t.items[i].upgrades[u]);
    }
    // Every bad template starts as a fresh copy of the good one, so exactly one field explains the
    // refusal.
    EquipTemplate bad = t;
    // Color 0 and colors 2 to 13 pass in this test, but 1 does not.
    bad.items[2].color = 1;
    EXPECT_FALSE(DecodesEquip(EquipCode(bad)));
    bad = t;
    bad.items[0].item = 340;
    EXPECT_FALSE(DecodesEquip(EquipCode(bad)));
    bad = t;
    bad.items[1].upgrades[2] = 390;
    EXPECT_FALSE(DecodesEquip(EquipCode(bad)));
    bad = t;
    bad.items[1].color = 14;
    EXPECT_FALSE(DecodesEquip(EquipCode(bad)));
    const std::u16string code = EquipCode(t);
    // Three characters are 18 bits. Padding is at most 7 bits to fill the byte and 5 to fill the
    // character, so the cut reaches into the last item.
    EXPECT_FALSE(DecodesEquip(code.substr(0, code.size() - 3)));
    // Too many items is an error of the caller, so the encoder stops fatally where a decoder would
    // only refuse.
    EXPECT_FATAL(EquipCode(EquipTemplate{8, {}}), nullptr);
}

TEST(Template, OlderCodesAndDecodeAny) {
    // An older skill code: any kind but 14 and 15, then the body without a version.
    const std::vector<uint8_t> olderSkill = {0x00 | (1 << 6), 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // kind 0, W = 0 (bits 4-5), primary 1 (bits 6-9), the rest zero.
    EXPECT_TRUE(DecodesSkill(CodeOfBytes(olderSkill)));
    EXPECT_FALSE(DecodesEquip(CodeOfBytes({0x0E, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})));

    const auto any = [](const std::vector<uint8_t>& bytes) {
        BitReader r;
        BitReaderInit(&r, bytes.data(), uint32_t(bytes.size()));
        SkillTemplate s{};
        EquipTemplate e{};
        // The result is 0 for a skill template, 1 for equipment and 2 for neither.
        return TemplateDecodeAny(&r, &s, &e);
    };
    EXPECT_EQ(any({0x0E, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0u);
    EXPECT_EQ(any({0x0F, 0x99, 0}), 1u);
    EXPECT_EQ(any({0x1F, 0x99, 0}), 2u);  // version 1
    EXPECT_EQ(any({0x1E, 0x04, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 2u);
    EXPECT_EQ(any({0x91, 0x09}), 1u);  // kind 1: an equipment body (I = 9, U = 9, no items)
    EXPECT_EQ(any(olderSkill), 0u);
    // The kind is readable but the body is missing, which counts as neither.
    EXPECT_EQ(any({0x0E}), 2u);
    EXPECT_EQ(any({}), 2u);
}

TEST(Template, Alphabet) {
    std::mt19937 rng(11);
    for (int round = 0; round < 200; ++round) {
        TArray<uint8_t> bytes;
        const uint32_t n = rng() % 40;
        for (uint32_t i = 0; i < n; ++i) bytes.Add(uint8_t(rng()));
        TArray<char16_t> code;
        TemplateBitsToCode(bytes, &code);
        // This rounds up: one byte needs (8 + 5) / 6 = 2 characters, three bytes need 4, and none
        // gives an empty code.
        ASSERT_EQ(code.Count() - 1, (n * 8 + 5) / 6);
        TArray<uint8_t> back;
        TemplateCodeToBits(code.Data(), &back);
        // Leftover bits must not become an extra byte: two characters hold 12 bits but give back
        // one byte.
        ASSERT_EQ(back.Count(), n);
        for (uint32_t i = 0; i < n; ++i) ASSERT_EQ(back[i], bytes[i]);
    }
    TArray<uint8_t> bytes;
    TemplateCodeToBits(u"/+9az", &bytes);
    ASSERT_EQ(bytes.Count(), 3u);
    // The first character fills the low six bits and the second supplies the top two: 63 | 0x80 is
    // 0xBF.
    EXPECT_EQ(bytes[0], 63 | (62 << 6 & 0xFF));
}

TEST(Template, SecondaryUse) {
    SkillTemplate t{};
    t.primary = 1;
    t.secondary = 2;
    // False means that no skill or attribute used the secondary, which has then been cleared; when
    // it is used, the call returns true and leaves it alone.
    EXPECT_FALSE(TemplateDropUnusedSecondary(&t));
    EXPECT_EQ(t.secondary, 0u);
    t.secondary = 2;
    t.skills[4] = TemplateSkillOf(2);
    EXPECT_TRUE(TemplateDropUnusedSecondary(&t));
    EXPECT_EQ(t.secondary, 2u);
    // With the skill gone, the attribute alone has to keep the secondary in use.
    t.skills[4] = 0;
    t.attributeCount = 1;
    t.attributeIds[0] = AttributeOf(2, 0);
    EXPECT_TRUE(TemplateUsesSecondary(t));
    t.attributeIds[0] = 60;  // ids above 50 are ignored
    EXPECT_FALSE(TemplateUsesSecondary(t));
    t.secondary = 0;
    EXPECT_FALSE(TemplateUsesSecondary(t));
}

// Pasted codes are anything: random and mutated codes are refused or decoded, never fatal.
TEST(Template, RandomCodesNeverReachAFatalCheck) {
    std::mt19937 rng(2701);
    const char16_t extra[] = {u'!', u' ', 0xFF21, u'=', 0x00E9};
    SkillTemplate valid{};
    valid.primary = 1;
    valid.skills[2] = TemplateSkillOf(1);
    const std::u16string seeds[] = {SkillCode(valid), u"PkJA", u"OQAAAAAAAAAAAAAA"};
    uint32_t decoded = 0;
    for (int round = 0; round < 20000; ++round) {
        std::u16string code;
        // Odd rounds build up to 39 random characters, about one in fifty from outside the
        // alphabet; even rounds damage a known code, which gets much further into the decoders.
        if (round % 2) {
            const uint32_t n = rng() % 40;
            for (uint32_t i = 0; i < n; ++i)
                code += rng() % 50 ? char16_t(
                                         u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[rng() % 64])
                                   : extra[rng() % 5];
        } else {
            code = seeds[rng() % 3];
            // One to three edits are made. The loop ends early on an empty code, where rng() %
            // code.size() would divide by zero.
            for (uint32_t k = 1 + rng() % 3; k-- > 0 && !code.empty();) {
                const uint32_t at = rng() % code.size();
                switch (rng() % 3) {
                    case 0: code[at] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"[rng() % 64]; break;
                    case 1: code.erase(at, 1); break;
                    default: code.resize(at); break;
                }
            }
        }
        SkillTemplate s{};
        EquipTemplate e{};
        uint32_t status = 0;
        decoded += TemplateTextToSkill(code.c_str(), &s, &status);
        decoded += TemplateTextToEquip(code.c_str(), &e, &status);
        TArray<uint8_t> bytes;
        // The same characters also go to the reader as raw bytes, without the checks of the two
        // text functions.
        TemplateCodeToBits(code.c_str(), &bytes);
        BitReader r;
        BitReaderInitArray(&r, bytes);
        ASSERT_LE(TemplateDecodeAny(&r, &s, &e), 2u);
    }
    // At least one code must decode; otherwise the rounds would have exercised nothing but
    // refusals.
    EXPECT_GT(decoded, 0u);
}

}  // namespace
