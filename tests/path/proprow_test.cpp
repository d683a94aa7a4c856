// The props component through its registry row: create, import, destroy, and a
// bloat whose import stays in the bloat's scratch map, where the path build reads
// the props' planes and owners.
#include <gtest/gtest.h>

#include "map/chunk/mschunk.h"
#include "path/pathbuild/pathsources.h"
#include "path/pathmap/pathbloat.h"
#include "path/pathmap/pathmap.h"
#include "path/props/props.h"
#include "path/props/proprow.h"
#include "path/propwriter.h"
#include "support/loglines.h"

namespace {

// Holds the props row in the map registry for one test. The destructor removes it even when a
// failed ASSERT returns early, so the row does not leak into later tests.
struct PrwRowScope {
    PrwRowScope() { PrInstallRow(); }
    ~PrwRowScope() { PrRemoveRow(); }
};

// Builds a small Stripped path source by hand. Its one coordinate pair, (-2000, -2000), lies
// inside the map's rect and well away from the decks at x 1000 and 3000.
std::vector<uint8_t> PrwPathSource() {
    TArray<uint8_t> o;
    MsWriteU32(&o, kPathMagic);
    MsWriteU8(&o, 12);
    MsWriteU32(&o, 0);
    MsChunkWriteBegin(MapFormStripped, 7, 0, nullptr, &o);
    MsWriteU16(&o, 1);
    MsWriteF32(&o, -2000);
    MsWriteF32(&o, -2000);
    MsChunkWriteBegin(MapFormStripped, 14, 0, nullptr, &o);
    MsWriteU32(&o, 0);
    MsWriteU8(&o, 0);
    MsChunkWriteBegin(MapFormStripped, 255, 0, nullptr, &o);
    return {o.begin(), o.end()};
}

TEST(PropRow, CreateImportBloatAndDestroy) {
    PrwRowScope scope;
    const MapComponentRow& row = MapRegistryRow(MapCompProps);
    Map map{};
    map.params.rect = {-6144, -6144, 6144, 6144};
    // The rect runs from -6144 to 6144, hence the size of 12288 each way. Creating gives an empty
    // component, not a null slot.
    row.create(12288, 12288, 0, MapFormBloated, nullptr, &map);
    ASSERT_NE(map.components[MapCompProps], nullptr);
    EXPECT_EQ(PrGetCount(static_cast<PropsComponent*>(map.components[MapCompProps])), 0u);
    // Destroying also clears the slot. The import further down puts its component into this same
    // map.
    row.destroy(MapFormBloated, &map);
    EXPECT_EQ(map.components[MapCompProps], nullptr);

    // A deck with its walk plane (and a seed on it), placed twice.
    const std::u16string deck = propw::ArchiveModel({{0, 0, 0, 0, -60, -60, 0},
                                                     {0, 0, 0, 0, 60, -60, 0},
                                                     {0, 0, 0, 0, 60, 60, 0},
                                                     {0, 0, 0, 0, -60, 60, 0},
                                                     {0, 2, 0, 0, -60, -60, 0},
                                                     {1, 1, 0, 0, 0, 0, -40},
                                                     {1, 0, 0, 0, -50, -50, -40},
                                                     {1, 0, 0, 0, 50, -50, -40},
                                                     {1, 0, 0, 0, 50, 50, -40},
                                                     {1, 0, 0, 0, -50, 50, -40},
                                                     {1, 2, 0, 0, -50, -50, -40}},
                                                    {{0, 70.0f}});
    const std::u16string deps = propw::Deps({deck});
    propw::Stripped s;
    propw::SourcePlacement p;
    p.x = 1000, p.y = 1000;
    s.placements = {p, p};
    // The copies differ only in x, so anything that tells prop 0 from prop 1 below comes from the
    // placement order.
    s.placements[1].x = 3000;
    s.keys = {{42, 1}};
    const propw::Bytes source = propw::WriteStripped(s);
    Map scratch{};
    MapBloatContext context{};
    context.params.rect = map.params.rect;
    // The bloat leaves its import in this map, and the path build finds it there through the same
    // context. The scratch component must therefore live until PathBloat has finished.
    context.scratch = &scratch;
    MsProgress progress;
    MsProgressInit(&progress, nullptr, 0);
    TArray<uint8_t> out;
    ASSERT_TRUE(row.bloat(MapFormBloated, 0, uint32_t(source.size()), source.data(), deps.c_str(), &context,
                          &progress, &out));
    // One range is left after success and also after the refused source at the end, so any range
    // the bloat opens has to be closed on both paths.
    EXPECT_EQ(progress.ranges.Count(), 1u);
    EXPECT_GT(progress.current, 0.85f);
    auto* held = static_cast<PropsComponent*>(scratch.components[MapCompProps]);
    ASSERT_NE(held, nullptr);
    uint32_t owners = 0;
    const uint16_t* list = PrGetPlaneOwners(held, &owners);
    // The list is indexed by path plane. Entry 0 is the ground plane and is not checked; each deck
    // adds one walk plane, so planes 1 and 2 belong to props 0 and 1.
    ASSERT_EQ(owners, 3u);
    EXPECT_EQ(list[1], 0u);
    EXPECT_EQ(list[2], 1u);

    // The path build reads them through its props source.
    const PathBuildSources sources{nullptr, &PrPathSource, nullptr};
    PathBuildInstall(&sources);
    const std::vector<uint8_t> pathSource = PrwPathSource();
    TArray<uint8_t> pathOut;
    {
        LogLines log(2);
        const bool built = PathBloat(&context, pathSource.data(), uint32_t(pathSource.size()), nullptr, &pathOut);
        // Each line the build logs becomes a failure of its own, reported before the ASSERT can
        // end the test, so the reason for a failed build is visible.
        for (const std::string& line : log.Take()) ADD_FAILURE() << line;
        ASSERT_TRUE(built);
    }
    // The sources were installed by address from a local variable, so they are removed while it is
    // still in scope.
    PathBuildRemove();
    const uint32_t guid[4] = {};
    PathComponent* path = PathImport(guid, pathOut.Count(), pathOut.Data(), nullptr);
    ASSERT_NE(path, nullptr);
    // The 99s show whether the call wrote its outputs. Plane 2 must give prop 1 and that prop's
    // sub-plane 0, which agrees with the owner list above.
    uint32_t prop = 99, sub = 99;
    EXPECT_TRUE(PathGetProp(path, 2, &prop, &sub));
    EXPECT_EQ(prop, 1u);
    EXPECT_EQ(sub, 0u);
    PathDestroy(path);

    // The ordinary load imports without the path data.
    ASSERT_TRUE(row.import(MapFormBloated, u"m", 0, out.Count(), out.Data(), deps.c_str(), nullptr, &map));
    auto* loaded = static_cast<PropsComponent*>(map.components[MapCompProps]);
    EXPECT_EQ(PrGetCount(loaded), 2u);
    EXPECT_EQ(PrFindByKey(loaded, 42), 1);
    // An ordinary load keeps no plane owners, so the count goes from 3 in the scratch component to
    // 0 here.
    PrGetPlaneOwners(loaded, &owners);
    EXPECT_EQ(owners, 0u);
    row.destroy(MapFormBloated, &map);
    // The map and the scratch map each hold a component of their own. Emptying the scratch slot
    // also matters for the last check, which would otherwise see the earlier import.
    row.destroy(MapFormBloated, &scratch);

    // A refused source fails the bloat and leaves nothing.
    LogLines log(2);
    TArray<uint8_t> none;
    const uint8_t bad[] = {1, 2, 3, 4, 17};
    // A refusal must leave the output empty and the scratch slot null, so that a later step cannot
    // pick up a half-read component.
    EXPECT_FALSE(row.bloat(MapFormBloated, 0, sizeof bad, bad, deps.c_str(), &context, &progress, &none));
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_EQ(progress.ranges.Count(), 1u);
    EXPECT_EQ(scratch.components[MapCompProps], nullptr);
}

}  // namespace
