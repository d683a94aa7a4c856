// The props at run time: placement radii before and after a model is built, shared
// model-file records, the colour and texture-hook tables, sequences kept for later
// models, the view range, and the lists the view update fills.
#include <gtest/gtest.h>

#include <cmath>

#include "map/layer/maplayer.h"
#include "model/instance/mdlinstance.h"
#include "path/props/props.h"
#include "path/props/props_internal.h"
#include "path/props/proprow.h"
#include "path/propwriter.h"
#include "support/loglines.h"

namespace {

// Runs the props component on placements that PrtMap writes as map source, bloats and imports,
// then checks what its calls leave in the props, the tables and the partition. A model is built by
// the render pass in Frame, after the view update has listed its prop, so checks on unbuilt props
// come before Frame and checks on models after it. The view range, the host operations and the
// layer table are shared by the whole process; the tests that set them put them back at their end.
const MapRect kPrtRect{-12288, -12288, 12288, 12288};

struct PrtMap {
    std::u16string deps;
    PropsComponent* props = nullptr;
    PrtMap(const std::vector<std::u16string>& models, const propw::Stripped& s) {
        deps = propw::Deps(models);
        const propw::Bytes source = propw::WriteStripped(s);
        TArray<uint8_t> out;
        LogLines quiet(2);
        EXPECT_TRUE(PrBloat(source.data(), uint32_t(source.size()), deps.c_str(), nullptr, &out));
        props = PrImport(kPrtRect, out.Data(), out.Count(), deps.c_str(), 0);
        EXPECT_NE(props, nullptr);
    }
    ~PrtMap() {
        // EXPECT_NE in the constructor records a failed import and goes on, so the pointer can be
        // null here. Tests therefore assert it before using operator[], which reads through it
        // unchecked.
        if (props) PrDestroy(props);
    }
    IProps::Prop* operator[](uint32_t i) const { return props->props[i]; }
    // One frame that lists everything near the eye and builds its models.
    void Frame(const Vec3& eye = {0, 0, -500}) {
        PrUpdateView(props, eye, {eye.x, eye.y + 100, 0}, 30000);
        TArray<HGrModel> list;
        PrRender(props, 0, 0.02f, 1, &list, nullptr);
    }
};

propw::SourcePlacement PrtAt(uint16_t model, float x, float y, uint8_t flags = 0) {
    propw::SourcePlacement p;
    p.model = model, p.x = x, p.y = y, p.flags = flags;
    return p;
}

// Goes through the partition's own conversion, so an expected square is rounded to cells by the
// same rule. Centre (100, 100) with half 200 covers -100 to 300 on both axes before rounding.
PartitionCellRect PrtSquare(const Partition* p, float x, float y, float half) {
    return PartitionRectToCells(p, WorldRect{x - half, y - half, x + half, y + half});
}

// Grids with no bit set: nothing is marked visible through the partition.
const uint32_t* PrtNoBits(uint32_t, uint32_t) {
    // Built on the first call and kept for the process, so the returned pointer stays valid after
    // the call. Both arguments are ignored: whichever grid is asked for, the caller gets this one.
    static const TArray<uint32_t> none = [] {
        TArray<uint32_t> g;
        g.SetCount(PartitionVisGridWords(0) * PartitionVisGridSide(0), true);
        return g;
    }();
    return none.Data();
}

TEST(Props, RadiusZeroIsPlacedWith200UntilTheModelGivesItsBounds) {
    const std::u16string model = propw::ArchiveModel({}, {}, 2000.0f);
    propw::Stripped s;
    s.placements = {PrtAt(0, 100, 100), PrtAt(0, 5000, 5000)};
    PrtMap m({model}, s);
    ASSERT_NE(m.props, nullptr);
    Partition* p = &m.props->partition;
    EXPECT_EQ(PartitionEntryOf(p, m[0])->cells, PrtSquare(p, 100, 100, 200));
    EXPECT_EQ(m[0]->file->flags & PropFileBounds, 0u);
    EXPECT_EQ(PrGetPropModel(m.props, 0), nullptr);
    m.Frame();
    ASSERT_NE(m[0]->model, nullptr);
    EXPECT_EQ(m[0]->file->radius, 2000.0f);
    EXPECT_NE(m[0]->file->flags & PropFileBounds, 0u);
    // Building the model widens the entry to its real radius, slightly enlarged: 2000 x 1.0039063
    // is about 2007.8, so the square runs from about -1907.8 to 2107.8 on each axis.
    EXPECT_EQ(PartitionEntryOf(p, m[0])->cells, PrtSquare(p, 100, 100, 2000.0f * 1.0039063f));
    HModel copy = PrGetPropModel(m.props, 0);
    EXPECT_NE(copy, nullptr);
    HandleCloseSafe(copy);
}

TEST(Props, NamesDifferingInCaseShareOneModelFile) {
    propw::Stripped s;
    s.placements = {PrtAt(0, 0, 0), PrtAt(1, 10, 0), PrtAt(2, 20, 0)};
    PrtMap m({u"props/Crate.mdl", u"PROPS/crate.MDL", u"props/barrel.mdl"}, s);
    ASSERT_NE(m.props, nullptr);
    EXPECT_EQ(m[0]->file, m[1]->file);
    EXPECT_NE(m[0]->file, m[2]->file);
}

TEST(Props, ColourEntriesAreSharedAndNotRepeated) {
    propw::Stripped s;
    s.placements = {PrtAt(0, 0, 0), PrtAt(0, 10, 0), PrtAt(0, 20, 0)};
    PrtMap m({u"prt_plain.mdl"}, s);
    ASSERT_NE(m.props, nullptr);
    const float a[5] = {0.1f, 1.2f, 30, 0.5f, 1}, b[5] = {0.1f, 1.2f, 30, 0.5f, 2};
    PrSetPropColor(m.props, 0, a);
    // The table holds one entry before a colour is set here, so the first colour becomes entry 1
    // and the count 2. Setting the same five values again, on this prop or another, finds entry 1.
    EXPECT_EQ(m.props->colors.Count(), 2u);
    EXPECT_EQ(m[0]->color, 1u);
    PrSetPropColor(m.props, 0, a);
    EXPECT_EQ(m.props->colors.Count(), 2u);
    PrSetPropColor(m.props, 1, a);
    EXPECT_EQ(m.props->colors.Count(), 2u);
    EXPECT_EQ(m[1]->color, 1u);
    PrSetPropColor(m.props, 2, b);
    EXPECT_EQ(m.props->colors.Count(), 3u);
    EXPECT_EQ(m[2]->color, 2u);
}

int g_prtHookCalls = 0;
void PrtHookA(HGrTexture, uint32_t, uint32_t) { ++g_prtHookCalls; }
void PrtHookB(HGrTexture, uint32_t, uint32_t) { g_prtHookCalls += 100; }

TEST(Props, TextureHooksByKey) {
    propw::Stripped s;
    s.placements = {PrtAt(0, 0, 0), PrtAt(0, 10, 0)};
    PrtMap m({u"prt_plain.mdl"}, s);
    ASSERT_NE(m.props, nullptr);
    PrSetPropTextureHook(m.props, 0, 7, &PrtHookA);
    EXPECT_EQ(m[0]->hook, 1u);
    PrSetPropTextureHook(m.props, 1, 7, &PrtHookB);  // the entry keeps its first callback
    EXPECT_EQ(m[1]->hook, 1u);
    EXPECT_EQ(m.props->hooks.Count(), 2u);
    EXPECT_EQ(m.props->hooks[1].callback, &PrtHookA);
    // Key 0 takes the hook off the prop by setting its index to 0, even though a callback is
    // passed. Entry 1 stays in the table, and the other prop still points to it.
    PrSetPropTextureHook(m.props, 0, 0, &PrtHookB);
    EXPECT_EQ(m[0]->hook, 0u);
    EXPECT_EQ(m.props->hooks.Count(), 2u);
}

TEST(Props, ASequencePlayedBeforeTheModelStartsWhenItIsBuilt) {
    // A radius above 0 makes ArchiveModel write a rebuilt model with sequence ids 10 and 20 at
    // indices 0 and 1, so index 1 below means that id 20 plays.
    const std::u16string model = propw::ArchiveModel({}, {}, 50.0f);
    propw::Stripped s;
    s.placements = {PrtAt(0, 0, 0), PrtAt(0, 10, 0)};
    PrtMap m({model}, s);
    ASSERT_NE(m.props, nullptr);
    PrPlayPropSequence(m.props, 0, 20, 0);
    EXPECT_EQ(m[0]->sequenceId, 20u);
    m.Frame();
    ASSERT_NE(m[0]->model, nullptr);
    ASSERT_NE(m[1]->model, nullptr);
    EXPECT_EQ(ModelFromHandle(m[0]->model)->current.index, 1u);
    EXPECT_EQ(ModelFromHandle(m[1]->model)->current.index, 0u);
    PrPlayPropSequence(m.props, 1, 20, 0);  // a built model plays at once
    EXPECT_EQ(ModelFromHandle(m[1]->model)->current.index, 1u);
}

TEST(Props, ViewRangeMultiplier) {
    struct Case {
        uint32_t multiplier;
        float distance;
    };
    // Multipliers outside 1 to 2 are clamped: 0 acts as 1 and 5 as 2. The setting is made before
    // PrCreate, which takes it into the new component. The partition's range is in steps of 1536
    // units: 21504 / 1536 = 14 and 36864 / 1536 = 24.
    for (Case c : {Case{1, 21504}, Case{2, 36864}, Case{0, 21504}, Case{5, 36864}}) {
        PrSetViewRange(c.multiplier);
        PropsComponent* props = PrCreate(kPrtRect);
        EXPECT_EQ(props->maxViewDistance, c.distance) << c.multiplier;
        EXPECT_EQ(props->partition.viewRange, uint32_t(std::ceil(c.distance / 1536))) << c.multiplier;
        PrDestroy(props);
    }
    PrSetViewRange(1);
}

TEST(Props, AlwaysVisiblePropsAreInBothListsWhateverTheGrids) {
    propw::Stripped s;
    s.placements = {PrtAt(0, 0, 0), PrtAt(0, 100, 0, 0x02), PrtAt(0, 10000, 0)};
    PrtMap m({u"prt_plain.mdl"}, s);
    ASSERT_NE(m.props, nullptr);
    const auto lists = [&](const TArray<IProps::Prop*>& list) {
        std::vector<uint32_t> indices;
        for (const IProps::Prop* prop : list) indices.push_back(prop->index);
        return indices;
    };
    PrUpdateView(m.props, {0, 0, -100}, {0, 100, 0}, 30000);
    // Prop 1 has flag 0x02 and comes last, after the props found through the partition, so the
    // order is 0, 2, 1 and not by index.
    EXPECT_EQ(lists(m.props->visibleList), (std::vector<uint32_t>{0, 2, 1}));
    EXPECT_EQ(lists(m.props->shadowList), (std::vector<uint32_t>{0, 2, 1}));
    PrUpdateView(m.props, {0, 0, -100}, {0, 100, 0}, 3000);  // the far prop is out of reach
    EXPECT_EQ(lists(m.props->visibleList), (std::vector<uint32_t>{0, 1}));
    const PrHostOps host{&PrtNoBits, nullptr, nullptr};
    PrSetHostOps(&host);
    for (int frame = 0; frame < 2; ++frame) {
        PrUpdateView(m.props, {0, 0, -100}, {0, 100, 0}, 30000);
        EXPECT_EQ(lists(m.props->visibleList), (std::vector<uint32_t>{1}));
        EXPECT_EQ(lists(m.props->shadowList), (std::vector<uint32_t>{1}));
    }
    // host is a local, so the pointer to it has to be withdrawn before the test ends.
    PrSetHostOps(nullptr);
}

TEST(Props, AnEyeOnItsTargetKeepsTheDirection) {
    PropsComponent* props = PrCreate(kPrtRect);
    PrUpdateView(props, {0, 0, 0}, {3, 4, 0}, 10000);
    EXPECT_EQ(props->distance, 5.0f);
    EXPECT_EQ(props->direction.x, 0.6f);
    // Normalising a zero offset would divide zero by zero and give NaN, so the update leaves the
    // earlier direction of (0.6, 0.8) in place.
    PrUpdateView(props, {7, 7, 7}, {7, 7, 7}, 10000);
    EXPECT_EQ(props->direction.x, 0.6f);
    EXPECT_EQ(props->direction.y, 0.8f);
    EXPECT_FALSE(std::isnan(props->distance));
    PrDestroy(props);
}

TEST(Props, PlacementsInIndexOrderAndTheLayerMembers) {
    const std::u16string model = propw::ArchiveModel({}, {}, 50.0f);
    propw::Stripped s;
    s.placements = {PrtAt(0, 30, 0), PrtAt(0, 10, 0), PrtAt(0, 20, 0)};
    // Key 0x0102 names prop 2. The lookup below takes the key as eight little-endian bytes, hence
    // 2, 1 and six zeros.
    s.keys = {{0x0102, 2}};
    PrtMap m({model}, s);
    ASSERT_NE(m.props, nullptr);
    TArray<PropPlacementInfo> info;
    PrGetPlacements(m.props, &info);
    ASSERT_EQ(info.Count(), 3u);
    EXPECT_EQ(info[0].position.x, 30.0f);
    EXPECT_EQ(info[1].position.x, 10.0f);
    EXPECT_EQ(info[2].position.x, 20.0f);
    EXPECT_EQ(std::u16string(info[0].modelFile), model);
    PrInstallLayerOps();
    const MapLayerOps& layer = MapLayer();
    EXPECT_EQ(layer.propCount(m.props), 3u);
    const uint8_t key[8] = {2, 1, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(layer.propFindByKey(m.props, key), 2);
    uint32_t flags = 0;
    EXPECT_FALSE(layer.propClassFlags(m.props, 0, &flags));  // no model yet
    m.Frame();
    EXPECT_TRUE(layer.propClassFlags(m.props, 0, &flags));
    PrRemoveLayerOps();
}

}  // namespace
