// The props data: the Bloated form pinned by bytes written by hand, the reader's
// refusals and optional parts, the source decoding of the bloat writer, and seeded
// mutations of both forms.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "path/props/props.h"
#include "path/props/props_internal.h"
#include "path/propwriter.h"
#include "support/loglines.h"

namespace {

using propw::Bytes;

// The rect only frames the import. SourceDecoding reads back a path point at x 32867.5, far beyond
// 12288, so points outside it are neither clipped nor refused.
const MapRect kPdRect{-12288, -12288, 12288, 12288};

// Writes the Stripped source and bloats it. A result that differs from expectOk is a non-fatal
// failure, so the test goes on with whatever bytes came out, possibly none; check the size before
// indexing.
Bytes PdBloat(const propw::Stripped& s, const std::u16string& deps, bool expectOk = true) {
    const Bytes source = propw::WriteStripped(s);
    TArray<uint8_t> out;
    const bool ok = PrBloat(source.data(), uint32_t(source.size()), deps.c_str(), nullptr, &out);
    EXPECT_EQ(ok, expectOk);
    return Bytes(out.begin(), out.end());
}

// The caller owns the result and must pass it to PrDestroy. It is null when the reader refuses the
// data. A nonzero `keep` holds on to the data that PrGetPathSource returns.
PropsComponent* PdImport(const Bytes& bloated, const std::u16string& deps, uint32_t keep = 0) {
    return PrImport(kPdRect, bloated.data(), uint32_t(bloated.size()), deps.c_str(), keep);
}

// Where sub-chunk `tag` of Bloated data starts (its tag byte), or the size when absent.
size_t PdFind(const Bytes& b, uint8_t tag) {
    // Sub-chunks begin after the four magic bytes and the version byte.
    size_t at = 5;
    while (at + 5 <= b.size()) {
        if (b[at] == tag) return at;
        // The length is little-endian and counts the payload only, so the next tag is 5 + length
        // further on. The top byte is widened first because shifting an int left by 24 could run
        // into its sign bit.
        const uint32_t length = b[at + 1] | b[at + 2] << 8 | b[at + 3] << 16 | uint32_t(b[at + 4]) << 24;
        at += 5 + length;
    }
    return b.size();
}

// Fields not set here keep SourcePlacement's defaults, which decode to forward (0, 1, 0), up (0,
// 0, -1) and a scale of 1.0039063.
propw::SourcePlacement PdPlace(uint16_t model, float x, float y, uint8_t flags = 0) {
    propw::SourcePlacement p;
    p.model = model, p.x = x, p.y = y, p.flags = flags;
    return p;
}

// Placements pick a model by index 0 or 1, and texture names index the same list, so 2 is the
// texture and 3 is the first index out of range.
const std::u16string kPdDeps = propw::Deps({u"pd_none_a.mdl", u"PD_NONE_B.mdl", u"tex_skin.dds"});

TEST(PropData, BloatedBytesAsWrittenByHand) {
    propw::Stripped s;
    propw::SourcePlacement p = PdPlace(0, 100.5f, 200.25f, 0x08);
    p.z = 3;
    p.offsets = {{-5, 7}};
    s.placements = {p};
    s.keys = {{7, 0}};
    const Bytes got = PdBloat(s, kPdDeps);
    Bytes want;
    propw::Put(&want, 0x39583392, 4);
    want.push_back(17);
    // The length of 58 is the u16 count plus one 56-byte placement: model index 2, eleven floats
    // 44, flags 1, offset count 1 and one point 8.
    want.push_back(0), propw::Put(&want, 58, 4), propw::Put(&want, 1, 2);
    propw::Put(&want, 0, 2);
    // After the position come up (-0, -0, -1) and forward (0, 1, -0), then the scale. The
    // comparison is by bytes, so the sign of each zero matters here, while a float compare would
    // take -0 and 0 as equal.
    for (float f : {100.5f, 200.25f, 3.0f, -0.0f, -0.0f, -1.0f, 0.0f, 1.0f, -0.0f, 1.0039063f, 0.0f})
        propw::PutF(&want, f);
    want.push_back(0x08), want.push_back(1);
    // Offsets are stored as absolute positions: 100.5 - 5 = 95.5 and 200.25 + 7 = 207.25.
    propw::PutF(&want, 95.5f), propw::PutF(&want, 207.25f);
    // The length of 28 is a u32 count, three floats and three more u32 values: 4 + 12 + 12.
    want.push_back(1), propw::Put(&want, 28, 4), propw::Put(&want, 1, 4);
    for (float f : {95.5f, 207.25f, 0.0f}) propw::PutF(&want, f);
    propw::Put(&want, 0, 4), propw::Put(&want, 2, 4), propw::Put(&want, 0, 4);
    for (uint8_t tag : {2, 3}) want.push_back(tag), propw::Put(&want, 4, 4), propw::Put(&want, 0, 4);
    // Six bytes: a u16 count of 1, then the key 7 and the prop index 0, each a u16.
    want.push_back(4), propw::Put(&want, 6, 4), propw::Put(&want, 1, 2), propw::Put(&want, 7, 2),
        propw::Put(&want, 0, 2);
    want.push_back(255), propw::Put(&want, 0, 4);
    EXPECT_EQ(got, want);
}

TEST(PropData, VersionEighteenReadsLikeSeventeenAndTheWriterWritesSeventeen) {
    propw::Stripped s;
    s.version = 18;
    s.placements = {PdPlace(0, 10, 20), PdPlace(1, 30, 40)};
    Bytes b = PdBloat(s, kPdDeps);
    // A failed bloat may leave fewer than five bytes, and b[4] below is the version byte.
    ASSERT_GT(b.size(), 5u);
    EXPECT_EQ(b[4], 17);
    for (uint8_t version : {17, 18}) {
        b[4] = version;
        PropsComponent* props = PdImport(b, kPdDeps);
        ASSERT_NE(props, nullptr);
        EXPECT_EQ(PrGetCount(props), 2u);
        PrDestroy(props);
    }
    // The versions just outside the accepted pair must each be refused with exactly one log line.
    for (uint8_t version : {16, 19}) {
        b[4] = version;
        LogLines log(2);
        EXPECT_EQ(PdImport(b, kPdDeps), nullptr);
        EXPECT_EQ(log.Take().size(), 1u);
    }
}

TEST(PropData, KeysFoundAndFlaggedUnlessTheKeepBitIsSet) {
    propw::Stripped s;
    // The middle placement carries 0x04, the keep bit: its key is still found, but its flags stay
    // 0x04 while prop 0 gains 0x10.
    s.placements = {PdPlace(0, 0, 0), PdPlace(0, 10, 0, 0x04), PdPlace(0, 20, 0)};
    s.keys = {{0x1234, 0}, {0xFFFF, 1}};
    PropsComponent* props = PdImport(PdBloat(s, kPdDeps), kPdDeps);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(PrFindByKey(props, 0x1234), 0);
    EXPECT_EQ(PrFindByKey(props, 0xFFFF), 1);
    // 0x12340000 is what key 0x1234 and index 0 give when packed into one word, so a lookup that
    // compared packed entries would wrongly match here.
    EXPECT_EQ(PrFindByKey(props, 0x12340000), -1);
    EXPECT_EQ(PrFindByKey(props, 5), -1);
    TArray<PropPlacementInfo> info;
    PrGetPlacements(props, &info);
    ASSERT_EQ(info.Count(), 3u);
    EXPECT_EQ(info[0].flags, 0x10u);
    EXPECT_EQ(info[0].key, 0x1234u);
    EXPECT_EQ(info[1].flags, 0x04u);
    EXPECT_EQ(info[2].flags, 0u);
    // A prop without a key reports 0xFFFFFFFF, which stays distinct from the valid 16-bit key
    // 0xFFFF of prop 1.
    EXPECT_EQ(info[2].key, 0xFFFFFFFFu);
    PrDestroy(props);
}

TEST(PropData, TextureNamesAreOptionalAndAnOutOfRangeNameIsNone) {
    propw::Stripped s;
    s.placements = {PdPlace(0, 0, 0), PdPlace(1, 10, 0)};
    PropsComponent* props = PdImport(PdBloat(s, kPdDeps), kPdDeps);
    ASSERT_NE(props, nullptr);
    for (IProps::Prop* prop : props->props) EXPECT_EQ(prop->textureName, nullptr);
    PrDestroy(props);

    s.hasNames = true;
    // Each pair is a prop index and a dependency index. Index 3 is past the three entries of
    // kPdDeps, so prop 1 ends up with no name and the import still succeeds.
    s.names = {{0, 2}, {1, 3}};
    props = PdImport(PdBloat(s, kPdDeps), kPdDeps);
    ASSERT_NE(props, nullptr);
    ASSERT_NE(props->props[0]->textureName, nullptr);
    EXPECT_EQ(std::u16string(props->props[0]->textureName), u"tex_skin.dds");
    EXPECT_EQ(props->props[1]->textureName, nullptr);
    PrDestroy(props);
}

TEST(PropData, RefusalsAreLoggedAndReturnNull) {
    propw::Stripped s;
    s.placements = {PdPlace(0, 0, 0)};
    s.hasNames = true;
    s.names = {{0, 2}};
    const Bytes good = PdBloat(s, kPdDeps);
    struct Case {
        const char* name;
        Bytes data;
        const char* line;
    };
    std::vector<Case> cases;
    Bytes b = good;
    // A payload starts 5 bytes after its tag: one for the tag itself and four for the length. The
    // names' first byte is therefore at +5, and the first entry's prop index at +8.
    b[PdFind(b, 6) + 5] = 1;
    cases.push_back({"names' first byte", b, "PrImport: texture names: first byte is not 0"});
    b = good;
    b[PdFind(b, 6) + 8] = 1;  // prop index 1 of 1 prop
    cases.push_back({"name of a missing prop", b, "PrImport: texture names: an entry names a prop that does not exist"});
    propw::Stripped k = s;
    // No patching is needed here, because the bloat passes a key for prop 1 of a single prop and
    // leaves the refusal to the import.
    k.keys = {{9, 1}};
    cases.push_back({"key of a missing prop", PdBloat(k, kPdDeps), "PrImport: keys: a key names a prop that does not exist"});
    b = good;
    b.resize(PdFind(b, 255));
    cases.push_back({"no end", b, "PrImport: end: missing"});
    b = good;
    // The placements' u16 count takes +5 and +6, so +7 is the low byte of the first model index.
    b[PdFind(b, 0) + 7] = 9;  // model file index 9
    cases.push_back({"model index", b, "PrImport: placements: model file index beyond the list"});
    for (const Case& c : cases) {
        LogLines log(2);
        EXPECT_EQ(PdImport(c.data, kPdDeps), nullptr) << c.name;
        const std::vector<std::string> lines = log.Take();
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines[0], c.line) << c.name;
    }
    // The bloat refuses the same first byte in the source.
    s.namesFirstByte = 1;
    LogLines log(2);
    // This bloat is expected to fail. Only the last logged line is compared, so others may come
    // before it.
    PdBloat(s, kPdDeps, false);
    EXPECT_EQ(log.Take().back(), "PrBloat: texture names: first byte is not 0");
}

TEST(PropData, NoPlacementsStillNeedsSubChunksOneToFour) {
    propw::Stripped s;
    const Bytes b = PdBloat(s, kPdDeps);
    PropsComponent* props = PdImport(b, kPdDeps);
    ASSERT_NE(props, nullptr);
    EXPECT_EQ(PrGetCount(props), 0u);
    PrDestroy(props);
    for (uint8_t tag : {1, 2, 3, 4}) {
        // The cut drops the sub-chunk and all after it. A fresh empty end is then appended, so the
        // refusal comes from the lost sub-chunk and not from a missing end.
        Bytes cut(b.begin(), b.begin() + long(PdFind(b, tag)));
        cut.insert(cut.end(), {255, 0, 0, 0, 0});
        LogLines log(2);
        EXPECT_EQ(PdImport(cut, kPdDeps), nullptr) << int(tag);
    }
}

TEST(PropData, SourceDecoding) {
    propw::Stripped s;
    propw::SourcePlacement p = PdPlace(0, 100.5f, 200.25f);
    // The second offset takes both 16-bit extremes. They must be read as signed and added as
    // floats: 200.25 - 32768 gives -32567.75.
    p.offsets = {{-5, 7}, {32767, -32768}};
    // Scale bytes 127 and 128 lie on either side of 1, at 0.99612427 and 1.0039063, so neither
    // middle value gives exactly 1.
    p.scale = 127;
    propw::SourcePlacement q = PdPlace(1, 0, 0);
    // Angles are bytes with 256 steps to a full turn, so 64 is pi/2.
    q.alpha = 64, q.beta = 0, q.gamma = 0;  // a quarter turn
    q.scale = 128;
    s.placements = {p, q};
    PropsComponent* props = PdImport(PdBloat(s, kPdDeps), kPdDeps);
    ASSERT_NE(props, nullptr);
    TArray<PropPlacementInfo> info;
    PrGetPlacements(props, &info);
    ASSERT_EQ(info.Count(), 2u);
    EXPECT_EQ(info[0].forward.x, 0.0f);
    EXPECT_EQ(info[0].forward.y, 1.0f);
    EXPECT_EQ(info[0].forward.z, 0.0f);
    EXPECT_EQ(info[0].up.x, 0.0f);
    EXPECT_EQ(info[0].up.y, 0.0f);
    EXPECT_EQ(info[0].up.z, -1.0f);
    EXPECT_EQ(info[0].scale, 0.99612427f);
    EXPECT_EQ(info[1].scale, 1.0039063f);
    EXPECT_NEAR(info[1].up.y, -1.0f, 1e-6f);  // alpha of pi/2 tips up onto -y
    EXPECT_NEAR(info[1].forward.z, -1.0f, 1e-6f);
    const IProps::Prop* prop = props->props[0];
    ASSERT_EQ(prop->pathPointCount, 2u);
    // firstPathPoint indexes one array held by the component, where a prop's points lie one after
    // another.
    EXPECT_EQ(props->pathPoints[prop->firstPathPoint].x, 95.5f);
    EXPECT_EQ(props->pathPoints[prop->firstPathPoint].y, 207.25f);
    EXPECT_EQ(props->pathPoints[prop->firstPathPoint + 1].x, 100.5f + 32767);
    EXPECT_EQ(props->pathPoints[prop->firstPathPoint + 1].y, 200.25f - 32768);
    PrDestroy(props);
}

TEST(PropData, PathDataIsKeptOnlyWhenAsked) {
    propw::Stripped s;
    propw::SourcePlacement p = PdPlace(0, 0, 0);
    p.offsets = {{1, 2}, {3, 4}};
    s.placements = {p};
    const Bytes b = PdBloat(s, kPdDeps);
    // The setting governs what PrGetPathSource returns. The props' own pathPoints are there either
    // way, as SourceDecoding reads them with keep at 0.
    for (uint32_t keep : {0u, 1u}) {
        PropsComponent* props = PdImport(b, kPdDeps, keep);
        ASSERT_NE(props, nullptr);
        TArray<PathSourcePoint> points;
        TArray<float> lines;
        PrGetPathSource(props, &points, &lines);
        EXPECT_EQ(points.Count(), keep ? 2u : 0u);
        PrDestroy(props);
    }
}

// Seeded edits of valid data in both forms: a component or null, a bloat that
// succeeds or fails, never a fatal check or a sanitizer report.
TEST(PropData, MutatedDataIsRefusedOrRead) {
    const std::u16string model = propw::ArchiveModel(
        {{1, 0, 1, 0, -40, -40, -5}, {1, 0, 0, 0, 40, -40, -5}, {1, 2, 2, 0, 40, 40, -5}, {0, 4, 0, 0, 0, 0, 0},
         {0, 2, 0, 0, 10, 0, 0}},
        {{0, 30.0f}});
    const std::u16string deps = propw::Deps({model, u"pd_none_a.mdl", u"tex.dds"});
    propw::Stripped s;
    propw::SourcePlacement p = PdPlace(0, 500, 500, 0x22);
    p.offsets = {{1, 2}, {-3, 4}};
    s.placements = {p, PdPlace(1, -700, 300, 0x09), PdPlace(0, 100, -900, 0x40)};
    s.keys = {{1, 0}, {2, 2}};
    s.hasNames = true;
    s.names = {{1, 2}, {2, 7}};
    const Bytes source = propw::WriteStripped(s);
    const Bytes bloated = PdBloat(s, deps);
    // The fixed seed makes each run repeat the same edits, so a failing round can be reproduced.
    std::mt19937 rng(110);
    LogLines quiet(2);
    for (int round = 0; round < 600; ++round) {
        // Even rounds damage the source and odd rounds the Bloated form, 300 each.
        const bool stripped = round % 2 == 0;
        Bytes b = stripped ? source : bloated;
        const int edits = 1 + int(rng() % 4);
        for (int e = 0; e < edits && !b.empty(); ++e) {
            const size_t at = rng() % b.size();
            switch (rng() % 4) {
            case 0: b[at] = uint8_t(rng()); break;
            case 1: b[at] ^= uint8_t(1u << (rng() % 8)); break;
            // Cutting to at + 1 leaves at least one byte, so the next edit's modulo never divides
            // by zero.
            case 2: b.resize(at + 1); break;
            default: b.insert(b.begin() + long(at), uint8_t(rng())); break;
            }
        }
        if (stripped) {
            TArray<uint8_t> out;
            if (PrBloat(b.data(), uint32_t(b.size()), deps.c_str(), nullptr, &out)) {
                // Keys and texture names pass the bloat unchecked, so the import may refuse.
                if (PropsComponent* props = PrImport(kPdRect, out.Data(), out.Count(), deps.c_str(), 1))
                    PrDestroy(props);
            }
        } else if (PropsComponent* props = PdImport(b, deps, round % 4 == 1)) {
            // Damaged values that the reader accepted are also run through a view update, not
            // merely loaded and freed.
            PrUpdateView(props, {0, 0, -100}, {10, 10, 0}, 30000);
            PrDestroy(props);
        }
        // Empties the captured log each round so that lines from refusals do not pile up.
        quiet.Take();
    }
}

}  // namespace
