// The loader over rebuilt streams the writer makes: sample models, the result codes
// of every section, expansion and re-expansion through a recording expander, the
// cache, and the checks that keep files from outside inside their chunks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/file/fileid.h"
#include "model/fmt/mdlfmt.h"
#include "model/load/mdlload.h"
#include "model/modeltest.h"
#include "platform/file/file.h"
#include "support/loglines.h"
#include "support/tempdir.h"

using namespace mdltest;

namespace {

// The recording expander: stream 0 of these tests already holds rebuilt bytes,
// which expansion copies to stream 2 (or replaces with `replacement` when set).
struct Expander {
    // Static, since the loader calls Bloat through a plain function pointer without an object.
    // SetUp empties both lists for each test.
    static inline std::vector<uint32_t> calls;
    static inline std::vector<uint8_t> replacement;
    // Reports success whatever it wrote, so a test can hand the loader bad bytes from an expansion
    // that seemed to work.
    static bool Bloat(uint32_t id, uint32_t size, const void* source) {
        calls.push_back(id);
        const auto* p = static_cast<const uint8_t*>(source);
        WriteStream(id, MDL_STREAM_BLOATED_MODEL, replacement.empty() ? std::vector<uint8_t>(p, p + size) : replacement);
        return true;
    }
};

// Installs the recording expander around each test. Tests that install a table of their own must
// put ops_ back, and the cache is emptied so that no record passes from one test to the next.
class ModelLoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        Archive();
        Expander::calls.clear();
        Expander::replacement.clear();
        ops_.bloat = &Expander::Bloat;
        previous_ = MdlLoadSetOps(&ops_);
    }
    void TearDown() override {
        // The cache is emptied while this fixture's table is still installed; only then does the
        // previous table return, because ops_ ends with the fixture.
        ModelDataCacheClear();
        MdlLoadSetOps(previous_);
    }
    // Writes a file into the test folder and returns its full path, which the loader takes as a
    // plain path and not as an archive id.
    std::u16string WritePath(const std::string& file, const std::vector<uint8_t>& bytes) {
        WriteWholeFile(Folder() + "/" + file, std::string(bytes.begin(), bytes.end()));
        return Wide(Folder() + "/" + file);
    }
    MdlLoadOps ops_;
    const MdlLoadOps* previous_ = nullptr;
};

TEST_F(ModelLoadTest, MinimalModelLoadsWithoutAnimationFromAPlainPath) {
    const std::u16string name = WritePath("minimal.mdl", MdlWriteModel(MdlSampleMinimal()));
    ModelGeomData* geom = nullptr;
    ModelAnimData* anim = nullptr;
    ModelLoad(name.c_str(), &geom, &anim, nullptr);
    ASSERT_TRUE(geom && anim);
    EXPECT_EQ(anim->sequences.size(), 1u);
    EXPECT_EQ(anim->bones.size(), 1u);
    EXPECT_EQ(anim->flags & ModelAnimAnimated, 0u);
    ASSERT_EQ(geom->geosets.size(), 1u);
    EXPECT_EQ(geom->geosets[0].fvf, 0x105u);
    EXPECT_EQ(geom->geosets[0].vertexSize, 32u);
    EXPECT_EQ(geom->plainMaterials.size(), 1u);
    EXPECT_EQ(geom->flags & ModelGeomPlainPath, ModelGeomPlainPath);
    EXPECT_TRUE(Expander::calls.empty());
    EXPECT_TRUE(ModelDataIsCached(ModelDataGeom, name.c_str()));

    // A second load finds both records and opens nothing, even once the file is gone.
    std::remove((Folder() + "/minimal.mdl").c_str());
    LogLines log;
    ModelGeomData* geom2 = nullptr;
    ModelAnimData* anim2 = nullptr;
    // A handle that is not null going in, so the null below proves that the loader wrote it.
    Handle file = reinterpret_cast<Handle>(1);
    ModelLoad(name.c_str(), &geom2, &anim2, &file);
    EXPECT_EQ(geom2, geom);
    EXPECT_EQ(anim2, anim);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(log.Count("Model:"), 0);
}

TEST_F(ModelLoadTest, AnimatedFlagNeedsAllOfTheStillConditions) {
    // The unchanged sample is still. Each further case changes a single thing, and that alone must
    // set the animated flag.
    struct Case {
        const char* what;
        void (*change)(MdlDescAnimation*);
        bool animated;
    } cases[] = {
        {"still", [](MdlDescAnimation*) {}, false},
        {"two sequences", [](MdlDescAnimation* a) { a->sequences.push_back({}); }, true},
        {"a keyed bone", [](MdlDescAnimation* a) { a->bones[0].scaleTimes = {0}; }, true},
        {"negative skeleton word", [](MdlDescAnimation* a) { a->skeletonWord = 0x80000000u; }, true},
        {"a visibility track", [](MdlDescAnimation* a) { a->visTracks = {0}; }, true},
        {"a colour track", [](MdlDescAnimation* a) { a->colorTracks = {1}; }, true},
        {"a texture animation", [](MdlDescAnimation* a) { a->uvAnims = {{0, 0}}; }, true},
    };
    for (const Case& c : cases) {
        MdlDescAnimation a = MdlSampleMinimal().animation;
        c.change(&a);
        ModelAnimData anim;
        // Parses the bytes directly, so the cases need no file and cannot meet each other in the
        // cache.
        ASSERT_EQ(ParseAnim(OneChunk(MdlChunkAnimation, MdlWriteAnimation(a)), &anim), 0u) << c.what;
        EXPECT_EQ((anim.flags & ModelAnimAnimated) != 0, c.animated) << c.what;
    }
}

TEST_F(ModelLoadTest, BoundTriplesFollowTheRecordKinds) {
    // Without records all three triples take the default: radius 36, top 72, bottom 0. Otherwise a
    // missing kind is filled from one that is there: kinds 0 and 2 give 5, 5, 8, and kind 1 alone
    // gives 5 three times.
    struct Case {
        std::vector<MdlDescAnimation::Bound> records;
        float radius[3];
    } cases[] = {
        {{}, {36, 36, 36}},
        {{{0, 5, 6, 7}, {2, 8, 9, 10}}, {5, 5, 8}},
        {{{1, 5, 6, 7}}, {5, 5, 5}},
        {{{0, 1, 0, 0}, {1, 2, 0, 0}, {2, 3, 0, 0}}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        MdlDescAnimation a = MdlSampleMinimal().animation;
        a.bounds = c.records;
        ModelAnimData anim;
        ASSERT_EQ(ParseAnim(OneChunk(MdlChunkAnimation, MdlWriteAnimation(a)), &anim), 0u);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(anim.bounds[k].radius, c.radius[k]) << k;
        if (c.records.empty()) {
            EXPECT_EQ(anim.bounds[1].top, 72.0f);
            EXPECT_EQ(anim.bounds[2].bottom, 0.0f);
        }
        // Triple 1 has no record here and takes the top of kind 0 as well, so the whole triple is
        // copied and not just the radius.
        if (c.records.size() == 2) {
            EXPECT_EQ(anim.bounds[1].top, 6.0f);
        }
    }
}

TEST_F(ModelLoadTest, ImpostorDistanceDefaultsAndClamps) {
    // The default is the larger of twice the radius and the height, times both factors, held
    // between 3000 and 16000. Radius 10 and height 100 give 100 and so 678.8, raised to 3000;
    // radius 2000 gives 4000 and so 27150, lowered to 16000. A stored distance above zero is taken
    // as it is, even 1234, which lies below the lower limit; -1 counts as not stored.
    struct Case {
        float radius, top, stored, expect;
    } cases[] = {
        {10, 100, 0, 3000},          // 678.8 clamped up
        {10, 100, 1234, 1234},        // stored wins
        {2000, 2000, -1, 16000},      // 27150 clamped down
        {400, 0, 0, 800 * 5.2083335f * 1.3032253f},
    };
    // Checks the arithmetic behind the first case by itself, since the clamp hides it there.
    EXPECT_NEAR(100 * 5.2083335f * 1.3032253f, 678.8f, 0.1f);
    for (const Case& c : cases) {
        MdlDescAnimation a = MdlSampleMinimal().animation;
        a.bounds = {{0, c.radius, c.top, 0}};
        a.impostorDistance = c.stored;
        ModelAnimData anim;
        ASSERT_EQ(ParseAnim(OneChunk(MdlChunkAnimation, MdlWriteAnimation(a)), &anim), 0u);
        EXPECT_FLOAT_EQ(anim.impostorDistance, c.expect) << c.radius << " " << c.top;
    }
}

TEST_F(ModelLoadTest, ImpostorWishDroppedForSmallOrFlatModels) {
    // One geoset has 150 indices and loses the impostor, two have 300 and keep it. With top and
    // bottom both 0 the model is flat and loses it whatever its size.
    struct Case {
        uint32_t geosets;
        float top, bottom;
        bool keeps;
    } cases[] = {{1, 72, 0, false}, {2, 72, 0, true}, {2, 0, 0, false}};
    for (const Case& c : cases) {
        MdlDescModel m = MdlSampleMinimal();
        m.animation.flags = 0x2;
        m.animation.bounds = {{0, 10, c.top, c.bottom}};
        MdlDescGeoset g = m.geometry.geosets[0];
        g.indices.clear();
        for (int i = 0; i < 50; ++i) g.indices.insert(g.indices.end(), {0, 1, 2});  // 150 at every level
        m.geometry.geosets.assign(c.geosets, g);
        const uint32_t id = FreshId();
        WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(m));
        ModelGeomData* geom = nullptr;
        ModelAnimData* anim = nullptr;
        // Both records are asked for at once, as the decision needs the geosets from one and the
        // height from the other.
        ModelLoad(FileIdName(id).c_str(), &geom, &anim, nullptr);
        ASSERT_EQ(geom->geosets.size(), c.geosets);
        EXPECT_EQ((anim->flags & ModelAnimImpostor) != 0, c.keeps) << c.geosets << " " << c.top;
    }
}

// Each section cut short by one byte fails with its own code.
TEST_F(ModelLoadTest, EverySectionCutShortGivesItsCode) {
    // The writer reports where each section ends and which code a failure in it must give.
    std::vector<MdlSectionEnd> ends;
    const std::vector<uint8_t> geom = MdlWriteGeometry(FullGeometry(), &ends);
    std::vector<uint32_t> seen;
    for (const MdlSectionEnd& e : ends) {
        ModelGeomData g;
        g.texNames = {};
        MdlDescModel names;
        // Every earlier section stays whole, so the first one that can fail is the one that lost
        // its last byte.
        std::vector<uint8_t> cut(geom.begin(), geom.begin() + e.end - 1);
        // The full geometry uses a texture, so the names chunk has to be there; otherwise a
        // texture index past the names could fail first.
        const auto file = MdlWriteChunkFile(2, {{MdlChunkGeometry, cut}, {MdlChunkTexNames, MdlWriteNameList({u"t"})}});
        LogLines log(2);
        EXPECT_EQ(ParseGeom(file, &g), e.code) << "geometry section ending at " << e.end;
        EXPECT_EQ(log.Count("Model: load failed on 't.mdl' (" + std::to_string(e.code) + ")"), 1);
        // A failure late in the file must also drop the geosets that were already read.
        EXPECT_TRUE(g.geosets.empty());
        seen.push_back(e.code);
    }
    const std::vector<uint8_t> full = MdlWriteAnimation(FullAnimation(), &ends);
    for (const MdlSectionEnd& e : ends) {
        ModelAnimData a;
        std::vector<uint8_t> cut(full.begin(), full.begin() + e.end - 1);
        EXPECT_EQ(ParseAnim(OneChunk(MdlChunkAnimation, cut), &a), e.code) << "animation section ending at " << e.end;
        EXPECT_TRUE(a.sequences.empty());
        // The failed record is back at its defaults, here the radius of 36, and holds nothing of
        // the sections read before the cut.
        EXPECT_EQ(a.bounds[0].radius, 36.0f);
        seen.push_back(e.code);
    }
    // Sorted and without repeats, the codes must match the list exactly. A section that the full
    // samples no longer write would be missing here.
    std::sort(seen.begin(), seen.end());
    seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(seen, (std::vector<uint32_t>{3, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 23, 25, 27, 28, 29, 30, 31,
                                           32, 33, 34}));

    // Whole, both load; one byte more after the geometry's last section is code 4.
    ModelGeomData g;
    const auto names = MdlWriteNameList({u"t"});
    EXPECT_EQ(ParseGeom(MdlWriteChunkFile(2, {{MdlChunkGeometry, geom}, {MdlChunkTexNames, names}}), &g), 0u);
    EXPECT_EQ(g.flags & ModelGeomEffects, ModelGeomEffects);
    EXPECT_EQ(g.emitterStages.size(), 1u);
    std::vector<uint8_t> longer = geom;
    longer.push_back(0);
    ModelGeomData g2;
    EXPECT_EQ(ParseGeom(MdlWriteChunkFile(2, {{MdlChunkGeometry, longer}, {MdlChunkTexNames, names}}), &g2), 4u);
    ModelAnimData a;
    EXPECT_EQ(ParseAnim(OneChunk(MdlChunkAnimation, full), &a), 0u);
    EXPECT_EQ(a.sequences[0].eventCount, 1u);
    EXPECT_FLOAT_EQ(a.sequences[0].events[0].time, 0.0f);
}

TEST_F(ModelLoadTest, FailureMessageShowsArchiveIdsInHex) {
    const uint32_t id = FreshId();
    MdlDescModel m = MdlSampleMinimal();
    // The sample has three vertices, so 2 is the last valid index and 3 the first bad one.
    m.geometry.geosets[0].indices = {0, 1, 3};  // past the vertex count
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(m));
    LogLines log(2);
    ModelGeomData* geom = nullptr;
    ModelLoad(FileIdName(id).c_str(), &geom, nullptr, nullptr);
    char expect[64];
    // The width of 8 counts the 0x, which leaves six digits: 0x1234 is shown as 0x001234.
    std::snprintf(expect, sizeof expect, "Model: load failed on '%#08x' (14)", id);
    EXPECT_EQ(log.Count(expect), 1);
    EXPECT_TRUE(geom->geosets.empty());
    EXPECT_TRUE(Expander::calls.empty());  // a geometry failure never re-expands
}

TEST_F(ModelLoadTest, MissingRebuiltStreamIsExpandedOnce) {
    const uint32_t id = FreshId();
    // Only the source stream is written, so the loader has to call the expander before it can read
    // anything.
    WriteStream(id, MDL_STREAM_SOURCE, MdlWriteModel(MdlSampleArm()));
    ModelAnimData* anim = nullptr;
    ModelLoad(FileIdName(id).c_str(), nullptr, &anim, nullptr);
    EXPECT_EQ(Expander::calls, std::vector<uint32_t>{id});
    EXPECT_EQ(anim->bones.size(), 3u);
    // A fresh cache still finds stream 2 and expands nothing.
    ModelDataCacheClear();
    ModelLoad(FileIdName(id).c_str(), nullptr, &anim, nullptr);
    EXPECT_EQ(Expander::calls.size(), 1u);
    EXPECT_EQ(anim->bones.size(), 3u);
}

TEST_F(ModelLoadTest, StaleAnimationIsRebuiltAndParsedAgain) {
    const uint32_t id = FreshId();
    MdlDescModel stale = MdlSampleArm();
    // The parser refuses this version with code 6, which is what sets off the expansion.
    stale.animation.version = 37;
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(stale));
    // The source holds the good version. The expander copies it over the stale stream, and the
    // second parse succeeds.
    WriteStream(id, MDL_STREAM_SOURCE, MdlWriteModel(MdlSampleArm()));
    LogLines log;
    ModelAnimData* anim = nullptr;
    ModelGeomData* geom = nullptr;
    ModelLoad(FileIdName(id).c_str(), &geom, &anim, nullptr);
    const auto lines = log.Take();
    int failed = 0, rebloat = 0;
    for (const auto& l : lines) {
        // Each line adds 0 or 1, and a failure counts only if the same line also shows code 6.
        failed += l.find("load failed on '") != std::string::npos && l.find("(6)") != std::string::npos;
        rebloat += l.find("Model: rebloating '") != std::string::npos;
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(rebloat, 1);
    EXPECT_EQ(Expander::calls, std::vector<uint32_t>{id});
    EXPECT_EQ(anim->bones.size(), 3u);
    // The geometry asked for in the same call arrives too, although the animation had to be
    // rebuilt on the way.
    EXPECT_EQ(geom->geosets.size(), 1u);
}

TEST_F(ModelLoadTest, FailedRecordStaysCachedEmptyAndIsNotRetried) {
    const uint32_t id = FreshId();
    std::vector<uint8_t> bad = MdlWriteModel(MdlSampleArm());
    MdlDescModel m = MdlSampleArm();
    m.animation.version = 37;
    bad = MdlWriteModel(m);
    WriteStream(id, MDL_STREAM_BLOATED_MODEL, bad);
    WriteStream(id, MDL_STREAM_SOURCE, bad);
    // The parse after the expansion fails like the first. The loader must stop there instead of
    // expanding again.
    Expander::replacement = bad;  // expansion gives the same stale bytes
    ModelAnimData* anim = nullptr;
    ModelLoad(FileIdName(id).c_str(), nullptr, &anim, nullptr);
    // The caller still gets a record, but an empty one, so success has to be judged by its
    // contents and not by the pointer.
    EXPECT_TRUE(anim->sequences.empty());
    EXPECT_EQ(Expander::calls.size(), 1u);
    LogLines log;
    ModelAnimData* again = nullptr;
    ModelLoad(FileIdName(id).c_str(), nullptr, &again, nullptr);
    // The second load returns the same empty record from the cache, without a parse, a log line or
    // another expansion.
    EXPECT_EQ(again, anim);
    EXPECT_EQ(Expander::calls.size(), 1u);
    EXPECT_EQ(log.Count("Model:"), 0);
}

TEST_F(ModelLoadTest, DependentAnimationFiles) {
    // A dependent without sequences: logged with 2, the model fails with 4.
    WritePath("still.mdl", MdlWriteChunkFile(2, {{MdlChunkGeometry, MdlWriteGeometry(MdlSampleMinimal().geometry)}}));
    WritePath("moves.mdl", MdlWriteModel(MdlSampleArm()));
    // A plain name is looked up beside the main file. An absolute path and one that climbs out of
    // the folder are refused, and the model that names them fails with 4.
    struct Case {
        std::u16string dependent;
        uint32_t result;
    } cases[] = {{u"moves.mdl", 0}, {u"still.mdl", 4}, {u"/etc/moves.mdl", 4}, {u"../moves.mdl", 4}};
    for (const Case& c : cases) {
        MdlDescModel m = MdlSampleArm();
        m.animFiles = {c.dependent};
        LogLines log(2);
        ModelAnimData anim;
        EXPECT_EQ(ParseAnim(MdlWriteModel(m), &anim, Wide(Folder() + "/main.mdl").c_str()), c.result);
        if (c.result == 0) {
            ASSERT_EQ(anim.animFiles.size(), 1u);
            // The one reference belongs to the main model.
            EXPECT_EQ(anim.animFiles[0]->refs, 1u);
            EXPECT_EQ(anim.animFiles[0]->bones.size(), 3u);
            // Gives the reference back while the cache still has the record, then clears the list
            // so that no pointer to it stays behind in anim.
            ModelDataRelease(anim.animFiles[0]);
            anim.animFiles.clear();
        } else {
            EXPECT_TRUE(anim.sequences.empty());
            if (c.dependent == u"still.mdl") {
                EXPECT_EQ(log.Count("(2)"), 1);
            }
        }
        ModelDataCacheClear();
    }
    // An archive model takes archive ids only.
    const uint32_t dep = FreshId();
    WriteStream(dep, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(MdlSampleArm()));
    // The plain name is refused although a file of that name was written above: what counts is
    // that the parent is named by an archive id.
    for (const std::u16string& dependent : {FileIdName(dep), std::u16string(u"moves.mdl")}) {
        MdlDescModel m = MdlSampleArm();
        m.animFiles = {dependent};
        ModelAnimData anim;
        // The parent's id has no stream behind it. The bytes are passed in directly, and the name
        // only decides how dependents are looked up.
        const uint32_t r = ParseAnim(MdlWriteModel(m), &anim, FileIdName(FreshId()).c_str());
        EXPECT_EQ(r, dependent == FileIdName(dep) ? 0u : 4u);
        // The list can be empty or hold null after a refusal, so each entry is checked before its
        // reference is given back.
        for (ModelAnimData* d : anim.animFiles)
            if (d) ModelDataRelease(d);
        anim.animFiles.clear();
        ModelDataCacheClear();
    }
}

// A chain of animation files, each naming the next, loads to its end: a model may name
// up to 255 files, so a chain of 40 is well within what the loader takes.
TEST_F(ModelLoadTest, AChainOfDependentFilesLoads) {
    constexpr uint32_t kChain = 40;
    std::vector<uint32_t> ids(kChain);
    for (uint32_t& id : ids) id = FreshId();
    for (uint32_t k = 0; k < kChain; ++k) {
        MdlDescModel m = MdlSampleArm();
        // File k names file k + 1 and the last names none, so the chain has an end.
        if (k + 1 < kChain) m.animFiles = {FileIdName(ids[k + 1])};
        WriteStream(ids[k], MDL_STREAM_BLOATED_MODEL, MdlWriteModel(m));
    }
    LogLines log(2);
    ModelAnimData* anim = nullptr;
    ModelLoad(FileIdName(ids[0]).c_str(), nullptr, &anim, nullptr);
    ASSERT_NE(anim, nullptr);
    EXPECT_FALSE(anim->sequences.empty());
    uint32_t depth = 0;
    // Follows the first dependent of each file and counts the steps, not the files: 40 files give
    // a depth of 39.
    for (const ModelAnimData* a = anim; !a->animFiles.empty(); a = a->animFiles[0]) {
        ASSERT_NE(a->animFiles[0], nullptr) << depth;
        ++depth;
    }
    EXPECT_EQ(depth, kChain - 1);
    EXPECT_EQ(log.Count("Model"), 0);
    ModelDataCacheClear();
}

// Records the expansion writes after the collision meshes are skipped, not refused.
TEST_F(ModelLoadTest, ExtraRecordsAreSkipped) {
    MdlDescModel m = MdlSampleMinimal();
    // Records that begin with 1 or 3 are passed over and the geosets stay. One that begins with 0,
    // as below, is refused with 4.
    m.geometry.extraRecords = {{1, 2}, {3, 1}};
    ModelGeomData g;
    EXPECT_EQ(ParseGeom(MdlWriteModel(m), &g), 0u);
    EXPECT_EQ(g.geosets.size(), 1u);
    m.geometry.extraRecords = {{0, 2}};
    ModelGeomData bad;
    EXPECT_EQ(ParseGeom(MdlWriteModel(m), &bad), 4u);
}

// Invariants the format states without a code refuse the file with its section's code.
TEST_F(ModelLoadTest, BrokenInvariantsAreRefused) {
    // Each case breaks one rule in a model that otherwise loads, so the code can only come from
    // that rule. Geosets give 14, materials 11, emitters 15, light animations 20 and visibility
    // groups 28.
    struct Case {
        const char* what;
        void (*change)(MdlDescModel*);
        uint32_t code;
    } cases[] = {
        {"index past the vertices", [](MdlDescModel* m) { m->geometry.geosets[0].indices[2] = 3; }, 14},
        {"level-2 index past the vertices", [](MdlDescModel* m) { m->geometry.geosets[0].level2 = {0, 1, 2, 0, 9, 1}; }, 14},
        {"runs not covering the palette", [](MdlDescModel* m) { m->geometry.geosets[0].runs = {2}; }, 14},
        {"two runs without blend words",
         [](MdlDescModel* m) {
             // The runs add up to the palette of two, which leaves the missing blend words as the
             // only fault.
             m->geometry.geosets[0].runs = {1, 1};
             m->geometry.geosets[0].palette = {0, 1};
         },
         14},
        {"an empty run",
         [](MdlDescModel* m) {
             // This code goes with vertices of 36 bytes instead of 32, so several runs are
             // allowed, and 1 + 0 still covers the palette. Only the empty run is wrong.
             m->geometry.geosets[0].code = 0x17;
             m->geometry.geosets[0].vertices.assign(3 * 36, 0);
             m->geometry.geosets[0].runs = {1, 0};
         },
         14},
        {"seam past the vertices", [](MdlDescModel* m) { m->geometry.geosets[0].seams = {3}; }, 14},
        {"material out of range", [](MdlDescModel* m) { m->geometry.geosets[0].material = 1; }, 14},
        {"16 stages", [](MdlDescModel* m) { m->geometry.plainMaterials[0].stages.resize(16); }, 11},
        {"layer kind 8", [](MdlDescModel* m) { m->geometry.plainMaterials[0].layerKind = 8; }, 11},
        {"uv code -4", [](MdlDescModel* m) { m->geometry.plainMaterials[0].stages[0].uvCode = -4; }, 11},
        {"negative uv with a value",
         [](MdlDescModel* m) {
             // A stage with a negative uv code must have no value beside it.
             m->geometry.plainMaterials[0].stages[0].uvCode = -1;
             m->geometry.plainMaterials[0].stages[0].value = 1;
         },
         11},
        {"texture past the names", [](MdlDescModel* m) { m->geometry.plainMaterials[0].stages[0].texByte = 1; }, 11},
        {"257 emitters", [](MdlDescModel* m) { m->geometry.emitters.assign(257, {0, 0, {}}), m->geometry.emitters[0].stageKeys = {0}; }, 15},
        {"emitter material out of range", [](MdlDescModel* m) { m->geometry.emitters = {{0, 1, {0}}}; }, 15},
        {"light animation of no light", [](MdlDescModel* m) { m->geometry.lightAnims = {{1, 0, 0, 0, 0, 0}}; }, 20},
        {"visibility group of no geoset", [](MdlDescModel* m) { m->geometry.visGroups = {{{0, 1}}}; }, 28},
        {"visibility action of kind 6", [](MdlDescModel* m) { m->geometry.visGroups = {{{6, 0}}}; }, 28},
        {"255 geosets",
         [](MdlDescModel* m) {
             m->geometry.geosets.assign(255, m->geometry.geosets[0]);
         },
         14},
    };
    for (const Case& c : cases) {
        MdlDescModel m = MdlSampleMinimal();
        c.change(&m);
        ModelGeomData g;
        EXPECT_EQ(ParseGeom(MdlWriteModel(m), &g), c.code) << c.what;
        EXPECT_TRUE(g.geosets.empty()) << c.what;
    }

    // Named constant counts and emitter stage counts must add up (patched past the writer).
    std::vector<MdlSectionEnd> ends;
    // These counts are changed in the finished bytes because the writer derives them from the
    // lists and would always write them matching.
    const std::vector<uint8_t> full = MdlWriteGeometry(FullGeometry(), &ends);
    // The materials follow the light section, so its end is the base for the offset of the named
    // constant count.
    uint32_t lightsEnd = 0;
    for (const MdlSectionEnd& e : ends)
        if (e.code == 20) lightsEnd = e.end;
    // The first patch lowers a count from 1 to 0, the second raises one from 1 to 2. As 88 + 80 +
    // 24 = 192, the second offset is byte 80 of the emitter block.
    struct Patch {
        const char* what;
        size_t offset;
        uint8_t value;
        uint32_t code;
    } patches[] = {
        // The file material's named constant count, after one plain material and its stage.
        {"named constants", lightsEnd + 8 + 9 + 7, 0, 11},
        // The only emitter's stage count (the emitter block is 88 + 80 + 24 bytes at the end).
        {"emitter stages", full.size() - 192 + 80, 2, 15},
    };
    for (const Patch& p : patches) {
        std::vector<uint8_t> bytes = full;
        // The byte must hold the count of 1 before it is changed. If the layout moves, the test
        // stops here instead of patching some other field.
        ASSERT_EQ(bytes[p.offset], p.value ? 1 : 1) << p.what;
        bytes[p.offset] = p.value;
        ModelGeomData g;
        const auto file = MdlWriteChunkFile(2, {{MdlChunkGeometry, bytes}, {MdlChunkTexNames, MdlWriteNameList({u"t"})}});
        EXPECT_EQ(ParseGeom(file, &g), p.code) << p.what;
    }
}

TEST_F(ModelLoadTest, GeometryFlagsAndTranslatedStages) {
    MdlDescModel m = MdlSampleMinimal();
    MdlDescStage& s = m.geometry.plainMaterials[0].stages[0];
    // The file's bits are not those in memory: 0x1 stays and 0x8 becomes 0x20, together 0x21.
    s.flags = 0x1 | 0x8;  // 0x1 and 0x20
    s.uvCode = -2;
    // Operation 6 of the file becomes 13 in memory.
    s.texOp = 6;
    s.slot = 5;
    s.texByte = 0x80;  // a cube: slot 5 stays slot 4
    m.geometry.slotCodes = true;
    m.geometry.plainMaterials[0].sortOrder = 0x80 | 10;
    m.geometry.classFlags = 0x1000 | 0x8000;
    ModelGeomData g;
    ASSERT_EQ(ParseGeom(MdlWriteModel(m), &g), 0u);
    EXPECT_EQ(g.stages.flags[0], 0x21u);
    EXPECT_EQ(g.stages.texOp[0], 13u);
    EXPECT_EQ(g.stages.slot[0], 4u);
    // The codes are stored unsigned, so the cast is needed to see the negative value again.
    EXPECT_EQ(int32_t(g.stages.uvCode[0]), -2);
    // The file's 0x80 | 10 comes out as 15, so the sort order is translated and not copied.
    EXPECT_EQ(g.plainMaterials[0].sortOrder, 15u);
    EXPECT_EQ(g.plainMaterials[0].subFlags & 0x1, 0x1u);
    // Compared as a whole, so a flag too many fails as well as one missing. The uv code of -2
    // accounts for the negative uv flag.
    EXPECT_EQ(g.flags, ModelGeomNegativeUv | ModelGeomParamZero | ModelGeomClass1000 | ModelGeomPlainPath);
    EXPECT_EQ(g.requiredBones, 1u);
}

TEST_F(ModelLoadTest, EffectsSetMaterialsAndLightTimesBecomeTicks) {
    ModelGeomData g;
    const auto file = MdlWriteChunkFile(2, {{MdlChunkGeometry, MdlWriteGeometry(FullGeometry())},
                                            {MdlChunkTexNames, MdlWriteNameList({u"t"})}});
    ASSERT_EQ(ParseGeom(file, &g), 0u);
    EXPECT_EQ(g.plainMaterials[0].subFlags & 0x8, 0x8u);
    EXPECT_EQ(g.plainMaterials[0].sortOrder, 15u);  // sort order 0 under an emitter
    ASSERT_EQ(g.lightAnims.size(), 1u);
    // Times are turned into ticks inside the record itself, at byte 24: 0.5 s becomes 50000, which
    // is 100000 ticks to the second.
    EXPECT_EQ(ModelReadU32(g.lightAnims[0] + 24), 50000u);  // 0.5 s
    ASSERT_EQ(g.namedConsts.size(), 1u);
    EXPECT_STREQ(g.namedConsts[0].name, "ModelTestConst");
    // The end of this material's constants in the shared list: the first file material owns entry
    // 0 and stops before 1.
    EXPECT_EQ(g.fileMaterials[0].endConst, 1u);
    EXPECT_EQ(g.shapeCodes, std::vector<uint32_t>{1});
    EXPECT_EQ(g.collisionMeshes.size(), 1u);
    EXPECT_EQ(g.collisionMeshes[0].geoset, nullptr);  // no geoset creation installed
}

TEST_F(ModelLoadTest, CollisionGeosetsGoThroughTheInstalledCreator) {
    // Static, so that the lambdas can use them without capturing and still serve as plain function
    // pointers. They are set to zero again because they outlive the test.
    static int created = 0, closed = 0;
    static bool fail = false;
    created = closed = 0;
    // A copy of the fixture's table, which keeps the expander and adds only the geoset functions.
    MdlLoadOps ops = ops_;
    ops.geosetCreate = [](uint32_t vertices, uint32_t fvf, const void*, uint32_t indices, const uint16_t*,
                          uint32_t) -> Handle {
        EXPECT_EQ(fvf, 0x1u);
        EXPECT_EQ(vertices, 3u);
        EXPECT_EQ(indices, 3u);
        ++created;
        return fail ? nullptr : reinterpret_cast<Handle>(0x10);
    };
    ops.geosetClose = [](Handle) { ++closed; };
    MdlLoadSetOps(&ops);
    const auto file = MdlWriteChunkFile(2, {{MdlChunkGeometry, MdlWriteGeometry(FullGeometry())},
                                            {MdlChunkTexNames, MdlWriteNameList({u"t"})}});
    {
        ModelGeomData g;
        ASSERT_EQ(ParseGeom(file, &g), 0u);
        EXPECT_EQ(created, 1);
        mdltest::Archive();
        ModelDataCacheClear();
        ModelGeomData* cached = nullptr;
        const std::u16string name = WritePath("coll.mdl", file);
        // The same bytes now come in through the cache, which creates a second geoset for a second
        // record.
        ModelLoad(name.c_str(), &cached, nullptr, nullptr);
        EXPECT_EQ(created, 2);
        ModelDataCacheClear();
        // Clearing the cache closes only the geoset of the cached record; g is still in scope and
        // keeps its own.
        EXPECT_EQ(closed, 1);
    }
    // A creator that returns null must fail the parse with the geoset code, 14, instead of leaving
    // a mesh without its geoset.
    fail = true;
    ModelGeomData g;
    EXPECT_EQ(ParseGeom(file, &g), 14u);
    fail = false;
    // The table above is local to this test, so the fixture's own is installed again before it
    // goes out of scope.
    MdlLoadSetOps(&ops_);
}

TEST_F(ModelLoadTest, NotAModelFile) {
    // The first file is well formed but carries 3 where the valid files here have 2; the second is
    // two bytes long. Both give the same message.
    struct Case {
        std::vector<uint8_t> bytes;
        const char* message;
    } cases[] = {
        {MdlWriteChunkFile(3, {{MdlChunkGeometry, MdlWriteGeometry(MdlSampleMinimal().geometry)}}), "invalid model file"},
        {{'x', 'y'}, "invalid model file"},
    };
    for (const Case& c : cases) {
        const std::u16string name = WritePath("odd.mdl", c.bytes);
        LogLines log(2);
        ModelGeomData* g = nullptr;
        ModelLoad(name.c_str(), &g, nullptr, nullptr);
        // Even a file that is no model at all leaves the caller with an empty record and not with
        // null.
        EXPECT_TRUE(g->geosets.empty());
        EXPECT_EQ(log.Count(c.message), 1);
        // Both cases use the same file name, so without this the second would get the first one's
        // cached record and log nothing.
        ModelDataCacheClear();
    }
    LogLines log(2);
    ModelGeomData* g = nullptr;
    // A file that is not there has a message of its own, apart from that for bad contents.
    ModelLoad(Wide(Folder() + "/absent.mdl").c_str(), &g, nullptr, nullptr);
    EXPECT_EQ(log.Count("could not be opened"), 1);
}

}  // namespace
