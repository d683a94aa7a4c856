// Impostors: the cell, sector and view rules as tables; sharing of pictures; the
// quad; the cross-fade; pages, rebalancing and the device reset on a device whose
// capabilities the recording back end reports.
#include "model/impostor/mdlimpostor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/file/fileid.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/support/gfxtest.h"
#include "graphics/xform/grmatrix.h"
#include "graphics/material/grmatdata.h"
#include "model/impostor/mdlimpostor_internal.h"
#include "model/instance/mdlinstance.h"
#include "model/modeltest.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"

namespace {

using namespace mdltest;

// The limits are tested from both sides: radius 45 with height 90 still fits a 32 x 32 cell, while
// radius 46 gets a 64 wide one. At radius 100 a height of 40 gives 32 rows and 60 gives 64. The
// row with bottom -60 has its whole height below zero.
TEST(ImpostorRules, CellSizes) {
    struct Case {
        float radius, top, bottom;
        uint32_t w, h;
    } cases[] = {
        {50, 20, 0, 64, 32}, {10, 100, 0, 32, 64}, {10, 30, 0, 32, 32}, {46, 0, -60, 64, 64},
        {20, 91, 0, 64, 64},  // height above 90, 4 r < h fails: 80 < 91 holds -> 32 x 64
        {45, 90, 0, 32, 32},  {100, 60, 0, 64, 64}, {100, 40, 0, 64, 32},
    };
    // The row for radius 20 is checked as 32 x 64, because this replaces the width written in the
    // table. The index is fixed, so a row inserted before it would move the change to another
    // case.
    cases[4].w = 32;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.radius << " " << c.top << " " << c.bottom);
        const ImpostorCell cell = ImpostorCellSize(c.radius, c.top, c.bottom);
        EXPECT_EQ(cell.width, c.w);
        EXPECT_EQ(cell.height, c.h);
    }
}

// Sectors are 45 degrees wide and run from 0, just above the negative x axis, over positive y,
// positive x and negative y to 7. The last five rows lie on borders or at the origin and pin down
// which neighbour wins: (1, 1) belongs to 2 rather than 3, and (1, 0) to 4 rather than 3.
TEST(ImpostorRules, SectorsAndViewDirections) {
    struct Case {
        float x, y;
        uint32_t sector;
    } cases[] = {
        {2, 1, 3},  {-2, 1, 0}, {2, -1, 4}, {-2, -1, 7}, {1, 2, 2},  {-1, 2, 1},
        {1, -2, 5}, {-1, -2, 6}, {0, 0, 5}, {1, 1, 2},   {0, 1, 2},  {1, 0, 4},
    };
    for (const Case& c : cases) EXPECT_EQ(ImpostorSector(c.x, c.y), c.sector) << c.x << ", " << c.y;
    for (uint32_t k = 0; k < 8; ++k) {
        // The angle is the middle of a sector, and 0.9659258 is the cosine of 15 degrees, the
        // horizontal share of a unit vector tilted by that much. For k = 0 the direction is about
        // (0.892, -0.370), and its negative falls into sector 0 again.
        const float a = -(22.5f + 45.0f * float(k)) * 3.14159265f / 180.0f;
        const Vec3 d = ImpostorViewDirection(k);
        EXPECT_NEAR(d.x, std::cos(a) * 0.9659258f, 1e-6f) << k;
        EXPECT_NEAR(d.y, std::sin(a) * 0.9659258f, 1e-6f) << k;
        // The camera looking at a model in sector k stands on the side of view k.
        EXPECT_EQ(ImpostorSector(-d.x, -d.y), k);
    }
}

// An impostor-wanted model: two geosets, bound radius 10, top 30 (cells 32 x 32) or
// as given; impostor distance 400.
MdlDescModel ImpDesc(float radius = 10, float top = 30) {
    MdlDescModel m = MdlSampleMinimal();
    m.geometry.geosets.push_back(m.geometry.geosets[0]);
    m.animation.flags = 0x2;  // stored: impostor wanted
    m.animation.skeletonWord = 1;  // posing returns from its one bone level
    // The tests that call ImpostorUse directly pass the square of this distance as the limit, 400
    // * 400 = 160000.
    m.animation.impostorDistance = 400;
    m.animation.bounds = {{0, radius, top, 0}};
    return m;
}

// The fixture puts the camera at the origin and owns the models made through Place. It does not
// start the impostor pages itself: a test that needs them calls Pages first, and the others work
// with pictures and quads alone.
class ImpostorTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        device_ = Device();
        ModelSetClock(1000);
        ModelViewChanged(0, 0, 0, 0, 1, 0);
    }
    void TearDown() override {
        // Models are closed before the impostors stop and the caches are flushed, and all of that
        // comes before the base fixture's own teardown.
        for (Handle h : models_) HandleClose(h);
        ImpostorStop();
        ModelFlushCaches();
        GfxTest::TearDown();
    }
    void Pages(uint32_t caps = ImpostorCapPages) {
        // The capability value has to be in the mode, and the mode set, before ImpostorStart,
        // since the start decides from it whether there are pages. With 0 there are none.
        GrDevSetModeValue(device_, 0, 19, caps);
        GrDevSetMode(device_, 0);
        ImpostorStart();
    }
    HModel Place(const std::u16string& name, Vec3 at, Vec3 forward = {0, 1, 0}) {
        HModel h = ModelCreate(name.c_str(), &at);
        const Vec3 up{0, 0, -1};
        ModelSetPosition(h, &at, &forward, &up);
        // The fixture closes this handle in TearDown, so a test must not close it as well.
        models_.push_back(h);
        return h;
    }
    uint32_t Imp(HModel h) { return ModelFromHandle(h)->impostor; }
    HGrDevice device_ = nullptr;
    std::vector<Handle> models_;
};

TEST_F(ImpostorTest, PicturesAreSharedBySector) {
    const std::u16string name = WriteModel(ImpDesc());
    const HModel a = Place(name, {0, 1000, 0}, {0, 1, 0});
    // This forward vector is a few degrees off the first one and stays in the same facing sector,
    // while the next model is turned by a quarter. Three models therefore need two pictures.
    const HModel b = Place(name, {50, 1000, 0}, {0.1f, 0.99f, 0});
    const HModel c = Place(name, {100, 1000, 0}, {1, 0, 0});
    ASSERT_NE(Imp(a), 0u);
    EXPECT_EQ(ImpostorImageOf(Imp(a)), ImpostorImageOf(Imp(b)));
    EXPECT_NE(ImpostorImageOf(Imp(a)), ImpostorImageOf(Imp(c)));
    EXPECT_EQ(ImpostorGetStats().images, 2u);
    // Turning c into a's sector moves it to the shared picture.
    const Vec3 at{100, 1000, 0}, forward{0, 1, 0}, up{0, 0, -1};
    ModelSetPosition(c, &at, &forward, &up);
    EXPECT_EQ(ImpostorImageOf(Imp(c)), ImpostorImageOf(Imp(a)));
    // The count falls to 1 because c was the only user of its old picture, which goes away with
    // its last user.
    EXPECT_EQ(ImpostorGetStats().images, 1u);
    // No impostor with creation flag 0x2.
    const Vec3 p{0, 0, 0};
    // Created without Place, so it is not in the fixture's list and has to be closed here. The
    // infinite distance checked below goes with having no impostor.
    HModel none = ModelCreate(name.c_str(), &p, 0x2);
    EXPECT_EQ(Imp(none), 0u);
    EXPECT_TRUE(std::isinf(ModelFromHandle(none)->impostorDistance));
    HandleClose(none);
}

TEST_F(ImpostorTest, QuadGeometryLayerAndDebugId) {
    const std::u16string name = WriteModel(ImpDesc(50, 20));
    const HModel h = Place(name, {0, 1000, 0});
    GrModel* quad = GrModelFromHandle(ImpostorQuadModel(Imp(h)));
    ASSERT_NE(quad, nullptr);
    EXPECT_EQ(quad->layer, 3u);
    // The debug id is the model's file id with the top two bits set, which ties the quad to its
    // file.
    EXPECT_EQ(quad->debugId, FileNameToId(name.c_str()) | 0xC0000000u);
    ASSERT_EQ(quad->parts.Count(), 1u);
    const GrGeoset* g = quad->parts[0].geoset;
    // Format 0x101 is a position and one texture set, 12 + 8 = 20 bytes. That is why the vertices
    // can be read below as four rows of five floats.
    EXPECT_EQ(GrGeosetFormat(g), 0x101u);
    ASSERT_EQ(GrGeosetIndexCount(g), 6u);
    uint32_t geosetId = 0, indexCount = 0, vertexCount = 0, verticesId = 0, format = 0;
    GrGeosetGetIds(g, &geosetId, &verticesId);
    const uint16_t* indices = nullptr;
    GrGeosetDdiGetIndices(geosetId, &indexCount, &indices, &vertexCount);
    EXPECT_EQ(std::vector<uint16_t>(indices, indices + 6), (std::vector<uint16_t>{0, 2, 1, 1, 2, 3}));
    const uint8_t* bytes = nullptr;
    GrGeosetDdiGetVertices(verticesId, &vertexCount, &bytes, &format);
    ASSERT_EQ(vertexCount, 4u);
    float v[4][5];
    std::memcpy(v, bytes, sizeof v);
    // x0 < x1, the vertical centre m = (-top - bottom) / 2 = -10, symmetric half height.
    EXPECT_LT(v[0][0], v[1][0]);
    EXPECT_EQ(v[0][0], v[2][0]);
    EXPECT_EQ(v[1][0], v[3][0]);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(v[i][1], 0.0f);
    EXPECT_NEAR((v[0][2] + v[2][2]) / 2, -10.0f, 1e-3f);
    EXPECT_LT(v[0][2], v[2][2]);
    // The texture runs against x, from 1 on the left edge to 0 on the right. Since up is negative
    // z, the vertices with v = 1 are the upper two.
    const float uv[4][2] = {{1, 1}, {0, 1}, {1, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i][3], uv[i][0]);
        EXPECT_EQ(v[i][4], uv[i][1]);
    }
}

TEST_F(ImpostorTest, FadeCrossesOver150000TicksAndTurnsBack) {
    Pages();
    ASSERT_TRUE(ImpostorsAvailable());
    const std::u16string name = WriteModel(ImpDesc());
    const HModel h = Place(name, {0, 1000, 0});
    const uint32_t imp = Imp(h);
    const float limit = 400.0f * 400.0f;
    // The limit is compared with a squared distance: near is 100 units from the model, 10000
    // against 160000, and far is 1000 units away, 1000000.
    const Vec3 near{0, 900, 0}, far{0, 0, 0};
    bool counted = false;
    int32_t clock = 10000;
    ImpostorUse(imp, &near, limit, clock, 0, &counted);  // near: the fade starts at 0
    EXPECT_EQ(ImpostorGetPriority(imp), 0);
    ImpostorUse(imp, &far, limit, clock += 50000, 0, &counted);
    EXPECT_EQ(ImpostorGetPriority(imp), 50000);
    ImpostorUse(imp, &far, limit, clock += 50000, 0, &counted);
    EXPECT_EQ(ImpostorGetPriority(imp), 100000);
    // Crossing back halfway continues from where the fade stood.
    ImpostorUse(imp, &near, limit, clock += 30000, 0, &counted);
    EXPECT_EQ(ImpostorGetPriority(imp), 70000);
    // The fade moves by the ticks passed since the previous use and is clamped: 70000 + 200000
    // ends at 150000, not at 270000.
    ImpostorUse(imp, &far, limit, clock += 200000, 0, &counted);
    EXPECT_EQ(ImpostorGetPriority(imp), 150000);
    // Flag 2 keeps the fade where it is.
    ImpostorUse(imp, &near, limit, clock += 100000, ImpostorUseKeep, &counted);
    EXPECT_EQ(ImpostorGetPriority(imp), 150000);
    // Flag 1 near: false, the count untouched.
    counted = false;
    EXPECT_FALSE(ImpostorUse(imp, &near, limit, clock, ImpostorUseAlone | ImpostorUseKeep, &counted));
    EXPECT_FALSE(counted);
    EXPECT_TRUE(ImpostorUse(imp, &far, limit, clock, ImpostorUseKeep, &counted));
    EXPECT_TRUE(counted);
}

TEST_F(ImpostorTest, FadeAlphaSplitsTheOpacity) {
    Pages();
    const std::u16string name = WriteModel(ImpDesc());
    const HModel h = Place(name, {0, 1000, 0});
    const uint32_t imp = Imp(h);
    const float limit = 400.0f * 400.0f;
    const Vec3 near{0, 900, 0}, far{0, 0, 0};
    bool counted = false;
    ImpostorUse(imp, &near, limit, 0, 0, &counted);
    ImpostorUse(imp, &far, limit, 60000, 0, &counted);
    ASSERT_EQ(ImpostorGetPriority(imp), 60000);
    struct Case {
        float opacity;
    } cases[] = {{255}, {200}, {1}};
    for (const Case& c : cases) {
        uint8_t model = 0;
        EXPECT_FALSE(ImpostorFade(imp, &model, c.opacity));
        // The quad's alpha is the opacity times the fade's share, cut to a whole number, and the
        // model gets the rest, so the two add up to the opacity. At 255 that is 102 and 153. At 1
        // the share is 0.4, which cuts to 0, and the model keeps 1.
        const uint32_t a = uint32_t(c.opacity * 60000.0f / 150000.0f);
        EXPECT_EQ(model, uint8_t(c.opacity - float(a)));
        GrModel* quad = GrModelFromHandle(ImpostorQuadModel(imp));
        EXPECT_EQ(quad->parts[0].color, (a << 24) | 0xFFFFFFu);
    }
    ImpostorUse(imp, &far, limit, 200000, 0, &counted);
    // Starts at a value that is not 0, so the check below proves that a finished fade really
    // writes the model's opacity.
    uint8_t model = 9;
    EXPECT_TRUE(ImpostorFade(imp, &model, 255));
    EXPECT_EQ(model, 0);
}

TEST_F(ImpostorTest, UpdateDrawsTheQuadAfterTheFadeAndGeometryWhenSuspended) {
    Pages();
    const std::u16string name = WriteModel(ImpDesc());
    const HModel h = Place(name, {0, 1000, 0});
    ModelViewChanged(0, 0, 0, 0, 1, 0);  // 1000 units away, beyond 400
    const HGrModel quad = ImpostorQuadModel(Imp(h));
    TArray<HGrModel> list;
    ModelUpdate(h, &list, 0.01f, 0);
    ASSERT_EQ(list.Count(), 1u);  // the first use starts at full impostor
    EXPECT_EQ(list[0], quad);
    ModelSuspendImpostors(true);
    // ModelUpdate appends to the list, so it is emptied before the second count.
    list.Truncate(0);
    ModelUpdate(h, &list, 0.01f, 0);
    EXPECT_EQ(list.Count(), 1u);
    EXPECT_NE(list[0], quad);
    EXPECT_EQ(ModelFromHandle(h)->opacity, 255u);
    // The switch takes no model and so is not tied to this one. It is turned off again for the
    // tests that follow.
    ModelSuspendImpostors(false);
}

// At 100000 units the distance alone would call for the impostor, yet the single entry drawn is
// not the quad, because there is no page to hold its picture.
TEST_F(ImpostorTest, WithoutPagesTheGeometryIsDrawnAtAnyDistance) {
    Pages(0);
    EXPECT_FALSE(ImpostorsAvailable());
    EXPECT_EQ(ImpostorGetStats().pages, 0u);
    const std::u16string name = WriteModel(ImpDesc());
    const HModel h = Place(name, {0, 100000, 0});
    TArray<HGrModel> list;
    ModelUpdate(h, &list, 0.01f, 0);
    ASSERT_EQ(list.Count(), 1u);
    EXPECT_NE(list[0], ImpostorQuadModel(Imp(h)));
}

TEST_F(ImpostorTest, PagesHold896SmallCellsAndRebalanceByUse) {
    Pages();
    EXPECT_EQ(ImpostorGetStats().pages, 14u);
    // 14 models x 8 facing sectors x 8 views: 896 small cells.
    std::vector<uint32_t> handles;
    const float limit = 400.0f * 400.0f;
    bool counted = false;
    const int32_t clock = 50000000;
    // The models stand at the origin and the height is dropped, so the camera is about 966 units
    // away, well past the distance of 400.
    auto cameraFor = [](uint32_t k) {
        const Vec3 d = ImpostorViewDirection(k);
        return Vec3{d.x * 1000, d.y * 1000, 0};  // the camera stands on the side of view k
    };
    // A picture shown from view 0 while there is room, then the pages filled up.
    const uint32_t extra = Imp(Place(WriteModel(ImpDesc()), {0, 0, 0}));
    const Vec3 camera0 = cameraFor(0), camera3 = cameraFor(3);
    EXPECT_TRUE(ImpostorUse(extra, &camera0, limit, clock, 0, &counted));
    // The first picture already holds one cell. The loops ask for 14 * 8 * 8 = 896 more, one too
    // many for 14 pages of 64 cells, so exactly one request is refused and the total ends at 896.
    uint32_t shown = 1;
    for (uint32_t i = 0; i < 14; ++i) {
        const std::u16string name = WriteModel(ImpDesc());
        for (uint32_t s = 0; s < 8; ++s) {
            const Vec3 f = ImpostorViewDirection(s);
            // Dividing by the horizontal length makes the forward vector a unit vector again once
            // its z is dropped.
            handles.push_back(Imp(Place(name, {0, 0, 0}, {f.x / 0.9659258f, f.y / 0.9659258f, 0})));
            for (uint32_t k = 0; k < 8; ++k) {
                const Vec3 camera = cameraFor(k);
                shown += ImpostorUse(handles.back(), &camera, limit, clock, 0, &counted) ? 1 : 0;
            }
        }
    }
    ImpostorStats s = ImpostorGetStats();
    EXPECT_EQ(shown, 896u);
    EXPECT_EQ(s.cells, 896u);
    EXPECT_EQ(s.fullPages, 14u);
    // The latest frame sees the first picture from view 3, which finds no room, and
    // one old view.
    EXPECT_FALSE(ImpostorUse(extra, &camera3, limit, clock + 1, 0, &counted));
    EXPECT_TRUE(ImpostorUse(handles[0], &camera0, limit, clock + 1, 0, &counted));
    // The view is counted as used although it got no cell. Those counts, taken at the same clock
    // as the tick below, let the rebalancing tell wanted views from stale ones.
    EXPECT_EQ(ImpostorViewUses(ImpostorImageOf(extra), 3, clock + 1), 1u);
    ImpostorTick(clock + 1);
    // Unused views lost their cells; the used old one kept its own.
    EXPECT_LT(ImpostorGetStats().cells, 896u);
    EXPECT_TRUE(ImpostorViewHasCell(ImpostorImageOf(handles[0]), 0));
    EXPECT_TRUE(ImpostorUse(extra, &camera3, limit, clock + 2, 0, &counted));
    EXPECT_TRUE(ImpostorViewHasCell(ImpostorImageOf(extra), 3));
    // With no allocation since, later periodic updates do nothing.
    ImpostorTick(clock + 60000);
    const uint32_t cells = ImpostorGetStats().cells;
    ImpostorTick(clock + 120000);
    EXPECT_EQ(ImpostorGetStats().cells, cells);
}

TEST_F(ImpostorTest, DeviceResetRendersEveryViewWithACellAgain) {
    Pages();
    const HModel h = Place(WriteModel(ImpDesc()), {0, 1000, 0});
    bool counted = false;
    const Vec3 far{0, 0, 0};
    ASSERT_TRUE(ImpostorUse(Imp(h), &far, 400.0f * 400.0f, 70000000, 0, &counted));
    // Throws away what was recorded so far, so the commands counted below come from the tick
    // alone.
    Take();
    GrDevice* dev = Dev(device_);
    // Only the counter is raised; the tick notices a reset by the changed number and renders
    // again.
    ++dev->resetCount;
    ImpostorTick(70000001);
    // One view had a cell: one render into it (a viewport set to the cell and back).
    uint32_t targets = 0;
    for (const RecBlock& b : Take())
        for (uint32_t code : RecCodes(b.bytes)) targets += code == DdiCmdSetRenderTarget ? 1 : 0;
    // Two target changes make one render: one to the page and one back.
    EXPECT_EQ(targets, 2u);
    EXPECT_TRUE(ImpostorUse(Imp(h), &far, 400.0f * 400.0f, 70000002, 0, &counted));
}

TEST_F(ImpostorTest, QuadTextureTransformInsetsTheCell) {
    Pages();
    const HModel h = Place(WriteModel(ImpDesc(50, 20)), {0, 1000, 0});
    bool counted = false;
    const Vec3 camera{0, 0, 0};
    ASSERT_TRUE(ImpostorUse(Imp(h), &camera, 400.0f * 400.0f, 80000000, 0, &counted));
    // The sector is taken from the model's offset to the camera, (0, 1000), which lies on a border
    // and belongs to view 2.
    const uint32_t view = ImpostorSector(0, 1000);
    float r[4];
    ImpostorViewRect(ImpostorImageOf(Imp(h)), view, r);
    EXPECT_NEAR(r[2] - r[0], 64.0f / 256, 1e-6f);  // a 64 x 32 cell
    EXPECT_NEAR(r[3] - r[1], 32.0f / 256, 1e-6f);
    // The inset is a share of the 256 wide page, about one and a half texels, and keeps sampling
    // away from the neighbouring cells.
    const float e = 0.006f;
    const float u0 = r[0] + e, v0 = r[1] + e, u1 = r[2] - e, v1 = r[3] - e;
    GrModel* quad = GrModelFromHandle(ImpostorQuadModel(Imp(h)));
    ASSERT_GE(quad->texTransforms.Count(), 1u);
    const GrMatrix& m = quad->texTransforms[0];
    // Horizontally the matrix maps 0 to u0 and 1 to u1. Vertically it also flips: 0 goes to 1 - v0
    // and 1 to 1 - v1. For this cell the scales are 0.25 - 0.012 = 0.238 and 0.125 - 0.012 =
    // 0.113.
    const float want[3][4] = {{u1 - u0, 0, 0, u0}, {0, -(v1 - v0), 0, 1 - v0}, {0, 0, 1, 0}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col) EXPECT_NEAR(m.m[row][col], want[row][col], 1e-6f) << row << col;
}

// The built-in cell material: one texture, translucent order, one texture transform,
// and programs that read the named constants the device fills.
TEST(ImpostorMaterial, ImageNamesItsConstants) {
    const std::vector<uint8_t>& image = mdlimp::ImpMaterialImage();
    // Checked before anything is copied out, because the reads below need at least this many
    // bytes.
    ASSERT_GT(image.size(), 8u + 8u + sizeof(GrMatHeader));
    uint32_t word = 0;
    std::memcpy(&word, image.data(), 4);
    EXPECT_EQ(word, GrMatDataSignature);
    // Held as a string with its length, so the searches run past the zero bytes in the image.
    const std::string bytes(image.begin(), image.end());
    const size_t header = bytes.find("GRMT");
    ASSERT_NE(header, std::string::npos);
    GrMatHeader h{};
    std::memcpy(&h, image.data() + header + GrMatChunkHeaderBytes, sizeof h);
    EXPECT_EQ(h.textureCount, 1u);
    EXPECT_EQ(h.texTransformRange, 1u);
    EXPECT_EQ(GrMatSortOrderFromCode(h.sortCode), 11u);
    EXPECT_NE(bytes.find("DX9S"), std::string::npos);
    // The closing zero is part of the search. Without it grWorld would be found inside
    // grWorldView, and grWorldView inside grWorldViewProj, even if the shorter name were absent.
    for (const char* name : {"grHazeColor", "grWorldViewProj", "grWorld", "grWorldView", "grTexTrans0",
                             "grHazeHeight", "grHazeParams", "grModelColor"})
        EXPECT_NE(bytes.find(std::string(name) + '\0'), std::string::npos) << name;
}

}  // namespace
