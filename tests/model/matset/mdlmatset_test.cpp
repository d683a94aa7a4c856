// Material sets: sharing by value, the idle list and its clock, the light mode,
// request flags and the effect key's reach.
#include "model/matset/mdlmatset.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/build/grbuild.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmattex.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtex2d.h"
#include "base/file/fileid.h"
#include "graphics/material/grmatwriter.h"
#include "model/effects/mdleffectswrite.h"
#include "model/modeltest.h"
#include "support/loglines.h"

namespace {

// A texture of the test's own for a slot.
struct Tex {
    // Owned by the object and closed in its destructor. Tests copy the raw handle into their slot
    // arrays, and those copies go stale with the object.
    HGrTexture t;
    Tex() {
        const ArgbColor c = 0xFF123456;
        t = GrBuildSolidTexture(&c);
    }
    ~Tex() { HandleClose(t); }
};

// One plain material of two stages (slot 0, then the model's own texture 0).
struct Geom {
    ModelGeomData g;
    // Both parameters serve EffectKeyReach: sortOrder goes into the material record and firstOp
    // becomes the first stage's op. With the defaults of 0 an effect key applies to this material;
    // with a sort order of 11 or an op of 3 it does not.
    explicit Geom(uint32_t sortOrder = 0, uint32_t firstOp = 0) {
        g.name = u"/data/models/set.mdl";
        g.texNames = {u"own.tex"};
        g.plainMaterials.push_back({0, 0, 2, sortOrder, 0, 0, 0});
        // The slot arrays given to Acquire have six entries, 0 to 5. Slot 6 lies past them and
        // takes a texture of the model's own, chosen by texByte.
        g.stages.slot = {0, 6};
        g.stages.texByte = {0, 0};
        g.stages.texOp = {firstOp, 1};
        g.stages.flags = {0x22, 0};
        g.stages.uvCode = {0, 0};
        g.stages.texXform = {0, 0};
        g.stages.value = {0, 0};
    }
    ~Geom() {
        // Sets are found by the address of g, so they must go while g still exists; a destructor's
        // body runs before the members are destroyed.
        ModelMaterialSetFlushIdle();
        ModelMaterialSetsDestroyFor(&g);
    }
};


TEST(ModelMaterialSet, SharedByValueAndRevivedBeforeExpiry) {
    // The idle list is shared by all models (its count takes no model), so sets left by an earlier
    // test would upset the count of 2 below.
    ModelMaterialSetFlushIdle();
    Geom m;
    HGrTexture none[6] = {};
    ModelMaterialSet *a = nullptr, *b = nullptr, *c = nullptr;
    // Acquire takes these flags by address and can add bits to them, so each call gets a variable
    // of its own.
    uint32_t fa = 0x20, fb = 0x20, fc = 0x20;
    ModelMaterialSetAcquire(&m.g, 0, none, 0, &a, &fa);
    ModelMaterialSetAcquire(&m.g, 0, none, 0, &b, &fb);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a->refs, 2u);
    HGrTexture other[6] = {};
    Tex tex;
    // One differing slot texture is enough to make a second set of the same model.
    other[0] = tex.t;
    ModelMaterialSetAcquire(&m.g, 0, other, 0, &c, &fc);
    EXPECT_NE(c, a);
    EXPECT_EQ(ModelMaterialSetCount(&m.g), 2u);
    ModelMaterialSetRelease(&m.g, c);

    ModelMaterialSetRelease(&m.g, a);
    ModelMaterialSetRelease(&m.g, b);
    EXPECT_EQ(ModelMaterialSetIdleCount(), 2u);
    // One tick short of expiry, so both idle sets must survive.
    ModelMaterialSetTrim(ModelMaterialIdleTicks - 1);
    EXPECT_EQ(ModelMaterialSetCount(&m.g), 2u);
    // The set may still be read after its last release, because an idle set stays allocated until
    // its time runs out.
    const HGrMaterial kept = a->materials[0];
    ModelMaterialSet* again = nullptr;
    uint32_t f = 0x20;
    ModelMaterialSetAcquire(&m.g, 0, none, 0, &again, &f);
    EXPECT_EQ(again, a);
    EXPECT_EQ(again->materials[0], kept);  // untouched
    ModelMaterialSetTrim(1);  // c reaches its expiry, the revived set does not
    EXPECT_EQ(ModelMaterialSetCount(&m.g), 1u);
    ModelMaterialSetRelease(&m.g, again);
    // Reviving the set has to restart its clock. It had already been idle for
    // ModelMaterialIdleTicks - 1, so if that time still counted, this trim would destroy it; the
    // single tick after it must do so.
    ModelMaterialSetTrim(ModelMaterialIdleTicks - 1);
    EXPECT_EQ(ModelMaterialSetCount(&m.g), 1u);
    ModelMaterialSetTrim(1);
    EXPECT_EQ(ModelMaterialSetCount(&m.g), 0u);
}

TEST(ModelMaterialSet, LightModeDestroysIdleSetsAndKeepsUsedOnes) {
    ModelMaterialSetFlushIdle();
    Geom m;
    HGrTexture none[6] = {}, other[6] = {};
    Tex tex;
    other[1] = tex.t;
    ModelMaterialSet *used = nullptr, *idle = nullptr;
    uint32_t f1 = 0, f2 = 0;
    ModelMaterialSetAcquire(&m.g, 0, none, 0, &used, &f1);
    ModelMaterialSetAcquire(&m.g, 0, other, 0, &idle, &f2);
    // Leaves one set without users and one with a user when the mode changes.
    ModelMaterialSetRelease(&m.g, idle);
    const HGrMaterial kept = used->materials[0];
    ModelSetLightMode(true);
    EXPECT_EQ(ModelMaterialSetIdleCount(), 0u);
    EXPECT_EQ(ModelMaterialSetCount(&m.g), 1u);
    // The same handle shows that the switch did not rebuild the materials of a set in use.
    EXPECT_EQ(used->materials[0], kept);
    // Released before the mode goes back, so nobody holds the set and the count must reach 0.
    ModelMaterialSetRelease(&m.g, used);
    ModelSetLightMode(false);
    EXPECT_EQ(ModelMaterialSetCount(&m.g), 0u);
}

TEST(ModelMaterialSet, LightModeStageFlags) {
    struct Case {
        bool light;
        // In light mode, a stage with both 0x20 and 0x02 set trades 0x02 for 0x04: 0x22 becomes
        // 0x24 and 0x123 becomes 0x125, the other bits staying. Either bit alone is left as it is.
        // The material gains 0x2000 whether or not its stage changed.
        uint32_t in, out, matFlags;
    } cases[] = {
        {false, 0x22, 0x22, 0}, {true, 0x22, 0x24, 0x2000}, {true, 0x02, 0x02, 0x2000}, {true, 0x20, 0x20, 0x2000},
        {true, 0x123, 0x125, 0x2000},
    };
    for (const Case& c : cases) {
        ModelSetLightMode(c.light);
        uint32_t flags = c.in, mat = 0;
        ModelLightModeStages(1, &flags, &mat);
        EXPECT_EQ(flags, c.out) << c.in;
        EXPECT_EQ(mat, c.matFlags);
    }
    // The mode is global and would carry over into the tests that follow.
    ModelSetLightMode(false);
}

TEST(ModelMaterialSet, RequestFlags) {
    struct Case {
        // Without 0x20 the request contains 0x2, so 0x40 alone gives 0x1000 + 0x2. The last two
        // cases add 0x20 to drop the 0x2 and show the remaining bit by itself.
        uint32_t instance, want;
    } cases[] = {{0, 0x2}, {0x20, 0}, {0x40, 0x1002}, {0x80 | 0x20, 0x100}, {0x100 | 0x20, 0x800}};
    for (const Case& c : cases) EXPECT_EQ(ModelMaterialRequestFlags(c.instance), c.want) << c.instance;
    // Suspending the wait removes the 0x2 even though the instance lacks 0x20. The switch is
    // global, so it is turned back and the first result checked again.
    ModelSuspendTextureWait(true);
    EXPECT_EQ(ModelMaterialRequestFlags(0), 0u);
    ModelSuspendTextureWait(false);
    EXPECT_EQ(ModelMaterialRequestFlags(0), 2u);
}

TEST(ModelMaterialSet, EffectKeyReach) {
    ModelMaterialSetFlushIdle();
    // With no effects loaded, key 7 cannot be found. A material the key applies to must then log
    // that and become the fallback; the others must do neither.
    ModelEffectsReleaseAll();
    struct Case {
        uint32_t sortOrder, firstOp;
        bool fallback;
    } cases[] = {{0, 0, true}, {11, 0, false}, {0, 3, false}};
    for (const Case& c : cases) {
        // Built anew for each case, so its destructor clears the sets before the next model may
        // take the same address.
        Geom m(c.sortOrder, c.firstOp);
        HGrTexture none[6] = {};
        ModelMaterialSet* set = nullptr;
        uint32_t f = 0x20;
        LogLines log(1);
        ModelMaterialSetAcquire(&m.g, 7, none, 0, &set, &f);
        EXPECT_EQ(log.Count("no effect found for 0x7"), c.fallback ? 1 : 0);
        // Compares the materials behind the handles, so the result does not depend on the handle
        // values being equal.
        EXPECT_EQ(GrMaterialFromHandle(set->materials[0]) == GrMaterialFromHandle(ModelMaterialFallback()), c.fallback);
        ModelMaterialSetRelease(&m.g, set);
    }
}

TEST(ModelMaterialSet, DefaultResources) {
    ModelMaterialSetFlushIdle();
    // Drops defaults made by earlier tests, so the ones checked here are created afresh.
    ModelMaterialDefaultsShutdown();
    // Indexed by the value of ModelDefaultTex, so the order must follow that enumeration.
    const uint32_t colours[ModelDefaultTexCount] = {0x00000000, 0xFFA0A0A0, 0xFFC8C8C8, 0xFF300000,
                                                    0xFF003000, 0xFFFF0000, 0xFF00FF00, 0xFFFFFFFF,
                                                    0x99000000, 0x60FF0000, 0x6000FF00, 0x600000FF};
    for (uint32_t k = 0; k < ModelDefaultTexCount; ++k) {
        const HGrTexture own = GrBuildSolidTexture(&colours[k]);
        const GrTextureState want = GrTextureInspect(own), got = GrTextureInspect(ModelDefaultTexture(ModelDefaultTex(k)));
        EXPECT_EQ(got.size.width, 4u) << k;
        EXPECT_EQ(got.format, want.format) << k;
        // Only the first four bytes of the pixels are compared; the texture built here stays open
        // until that is done.
        EXPECT_EQ(std::memcmp(got.pixels[0], want.pixels[0], 4), 0) << k;
        HandleClose(own);
    }
    // Materials are interned: the same stage built here is the same object.
    struct Case {
        ModelDefaultMat which;
        ModelDefaultTex texture;
        uint32_t op, stageFlags, flags;
    } cases[] = {
        {ModelMatRed, ModelTexRed, 0, 0, 0x80},           {ModelMatWhite, ModelTexWhite, 0, 0, 0x80},
        {ModelMatMarkedWhite, ModelTexWhite, 0, 0x400000, 0x80}, {ModelMatFallback, ModelTexWhite, 0, 0x400062, 0x80},
        {ModelMatHalfBlue, ModelTexHalfBlue, 7, 0, 0x80}, {ModelMatFlatWhite, ModelTexWhite, 7, 0x1A, 0},
    };
    for (const Case& c : cases) {
        const HGrTexture t = ModelDefaultTexture(c.texture);
        const HGrMaterial same = GrMaterialCreate(1, &t, &c.op, &c.stageFlags, nullptr, nullptr, c.flags, 0);
        // Both handles are open during the comparison, so equal pointers really mean one object
        // and not a reused address.
        EXPECT_EQ(GrMaterialFromHandle(ModelDefaultMaterial(c.which)), GrMaterialFromHandle(same)) << c.which;
        HandleClose(same);
    }
    EXPECT_EQ(ModelMaterialFallback(), ModelDefaultMaterial(ModelMatFallback));
    ModelMaterialDefaultsShutdown();
}

TEST(ModelMaterialSet, IndexOutsideTheTableDrawsTheMissingTexture) {
    ModelMaterialSetFlushIdle();
    Geom m;
    m.g.stages.texByte = {0, 9};  // the second stage names index 9 of a table of one
    HGrTexture none[6] = {};
    Tex tex;
    // Fills the first stage through slot 0, so that only the second stage has to fall back to the
    // missing texture.
    none[0] = tex.t;
    ModelMaterialSet* set = nullptr;
    uint32_t f = 0x20;
    ModelMaterialSetAcquire(&m.g, 0, none, 0, &set, &f);
    const GrMaterialTextures* list = GrMaterialFromHandle(set->materials[0])->textures;
    // Fatal on failure, because the second entry is read below.
    ASSERT_EQ(list->Count(), 2u);
    EXPECT_EQ(list->textures[0], GrTextureFromHandle(tex.t));
    EXPECT_EQ(list->textures[1], GrTextureFromHandle(ModelDefaultTexture(ModelTexMissing)));
    ModelMaterialSetRelease(&m.g, set);
}

// A model of one file material named by archive id, under an effects file with ids:
// key 3 (record flag 1) replaces material 0x500 by 0x700 with the model's own
// texture reference and names nothing for 0x600.
struct FileGeom {
    ModelGeomData g;
    explicit FileGeom(uint32_t materialId) {
        // The material files named exist: a missing one would be shown as the fallback.
        static const bool written = [] {
            // Runs once per process, as the initialiser of a static local. Later objects reuse the
            // four streams under the same fixed ids.
            GrMatWriterDesc d;
            d.header.texArrayRange = 1;
            d.header.textureCount = 1;
            d.header.sortCode = 3;
            d.header.flags = 0x80;
            for (uint32_t& mask : d.header.textureMasks) mask = 1;
            d.stages = {GrMatWriterStage{}};
            for (uint32_t id : {0x500u, 0x600u, 0x700u, 0x800u}) mdltest::WriteStream(id, 0, GrMatWrite(d));
            return true;
        }();
        (void)written;
        char16_t name[3];
        FileIdToName(materialId, name);
        // An archive model, so that the material's id name stays an id.
        char16_t model[3];
        FileIdToName(0x4FF, model);
        g.name = model;
        g.texNames = {u"own.tex"};
        g.matNames = {name};
        // The 1 and the 3 bound a half-open range of constants, which the test without an effect
        // expects back as {1, 2}.
        g.fileMaterials.push_back({0, 0, 0, 1, 0, 0, 1, 3, 0});  // constants 1 and 2 its own
        g.texRefs.push_back({0, 0, 6});
        g.namedConsts.resize(3);
        ModelEffectsDesc d;
        d.flags = 1;
        // Each effect lists its replacements in the order of these ids: the first is for 0x500,
        // the second for 0x600. An id absent here, such as 0x800, has none under any key.
        d.materialIds = {0x500, 0x600};
        ModelEffectsDesc::Replacement rep;
        rep.materialId = 0x700;
        rep.texKinds = {2};
        rep.texIndices = {0};
        d.constNames = {"mdlTint"};
        d.constValues = {{{1, 1, 1, 1}}};
        // With the material's range starting at 1, index 0 is expected back as 1. Index 5 falls
        // outside the three constants and comes back as 0 or is left out, depending on the key.
        rep.consts = {{0, 4, 0}, {0, 4, 5}};  // the second lies outside the model's table
        for (uint32_t key : {1u, 2u}) d.effects.push_back({key, 0, {}, {rep, rep}});
        d.effects.push_back({3, 1, {}, {rep, {}}});
        const std::vector<uint8_t> bytes = ModelEffectsWrite(d);
        // Must happen before a set is acquired with a key. A constructor cannot use the fatal
        // ASSERT macros, so a failed parse is recorded and the test goes on.
        EXPECT_TRUE(ModelEffectsParse(bytes.data(), uint32_t(bytes.size()), ModelEffectsArchive()));
    }
    ~FileGeom() {
        // Sets go before the effects, since a set's effects array points at the replacements it
        // uses.
        ModelMaterialSetFlushIdle();
        ModelMaterialSetsDestroyFor(&g);
        ModelEffectsReleaseAll();
    }
};

// Covers three ways to miss: 0x600 is listed but its entry under key 3 is empty, 0x800 is not
// listed, and key 9 has no effect. Each shows the fallback and logs one line.
TEST(ModelMaterialSet, FileMaterialEffectReplacements) {
    ModelMaterialSetFlushIdle();
    struct Case {
        uint32_t materialId, key;
        const char* log;  // null: the replacement is used
        int level;
    } cases[] = {
        {0x500, 3, nullptr, 1},
        {0x600, 3, "binary material 0x600 lacks effect entry for for 0x3", 1},
        {0x800, 3, "binary material 0x800 lacks effect entry for for 0x3", 1},
        {0x500, 9, "no effect found for 0x9", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.materialId);
        FileGeom m(c.materialId);
        HGrTexture none[6] = {};
        ModelMaterialSet* set = nullptr;
        uint32_t f = 0x20;
        LogLines log(c.level);
        ModelMaterialSetAcquire(&m.g, c.key, none, 0, &set, &f);
        const bool fallback = GrMaterialFromHandle(set->materials[0]) == GrMaterialFromHandle(ModelMaterialFallback());
        EXPECT_EQ(fallback, c.log != nullptr);
        EXPECT_EQ(set->effects[0] != nullptr, c.log == nullptr);
        if (c.log) {
            EXPECT_EQ(log.Count(c.log), 1);
        } else {
            EXPECT_TRUE(log.Take().empty());
            EXPECT_EQ(set->effects[0]->materialId, 0x700u);
        }
        // Depends on the key alone: 0x600 and 0x800 get the bit as well, although their material
        // fell back.
        EXPECT_EQ((f & 0x1000) != 0, c.key == 3);  // the record's flag 1
        ModelMaterialSetRelease(&m.g, set);
        // Without a key the model's own material file is opened.
        ModelMaterialSet* own = nullptr;
        // Reset, because the first acquire may have left 0x1000 in it.
        f = 0x20;
        ModelMaterialSetAcquire(&m.g, 0, none, 0, &own, &f);
        EXPECT_EQ(own->effects[0], nullptr);
        EXPECT_NE(GrMaterialFromHandle(own->materials[0]), GrMaterialFromHandle(ModelMaterialFallback()));
        ModelMaterialSetRelease(&m.g, own);
    }
}

TEST(ModelMaterialSet, ConstantIndicesAndTheFlatView) {
    ModelMaterialSetFlushIdle();
    FileGeom m(0x500);
    struct Case {
        uint32_t key;
        std::vector<uint32_t> want;
    } cases[] = {
        {3, {1, 0}},                // the effect's kind-4 constants, outside ones as 0
        {0, {1, 2}},                // no effect: the material's own range
        {ModelKeyTranslucent, {1}},  // only those inside the table
        {ModelKeyOverlay, {}},      //
        {ModelKeyFlatView, {1, 2}},  //
    };
    for (const Case& c : cases) {
        HGrTexture none[6] = {};
        ModelMaterialSet* set = nullptr;
        uint32_t f = 0x20;
        ModelMaterialSetAcquire(&m.g, c.key, none, 0, &set, &f);
        EXPECT_EQ(set->constIndices, c.want) << c.key;
        EXPECT_EQ(set->constFirst[0], 0u);
        // First and end bound the material's part of constIndices. With a single material that is
        // the whole list, and an empty list gives 0 and 0.
        EXPECT_EQ(set->constEnd[0], uint32_t(c.want.size()));
        // The flat view keeps the material's own constants but replaces the file material by a
        // built one without flags.
        if (c.key == ModelKeyFlatView) {
            GrMaterial* flat = GrMaterialFromHandle(set->materials[0]);
            EXPECT_EQ(flat->flags, 0u);
            EXPECT_FALSE(flat->fileBased);
        }
        ModelMaterialSetRelease(&m.g, set);
    }
}

}  // namespace
