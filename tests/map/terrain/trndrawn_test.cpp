/*
 * Draws a small generated terrain from a fixed camera and checks that ground, not the clear
 * colour, lies under the sampled cell centres. DrawnBuild writes the tile files, fills the terrain
 * and runs its queued work. DrawnFrame then sets the camera, draws and reads the picture back.
 * DrawnProject reads the transforms that DrawnFrame left set, so it is of use only after a frame
 * has been drawn.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawn/drawn.h"
#include "graphics/light/grlight.h"
#include "graphics/model/grmodel.h"
#include "graphics/material/grmaterial.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/xform/grtrans.h"
#include "image/format/imgfmt.h"
#include "map/terrain/terrain.h"
#include "map/terrain/trngen.h"
#include "map/terrain/trnptr.h"
#include "map/terrain/trnquery.h"
#include "map/terrain/trnview.h"
#include "map/terrain/trnwork.h"
#include "support/tempdir.h"

namespace {

constexpr uint32_t kDrawnW = FrCanvas::kWidth, kDrawnH = FrCanvas::kHeight;
// Opaque magenta. A pixel that still has this colour after drawing counts as a hole in the ground.
constexpr uint32_t kDrawnClear = 0xFFFF00FF;

// The eye west of chunk (0, 1) of the generated 2 x 2-chunk terrain, looking
// north-east, in the scene's z-up frame (the terrain's heights negated).
constexpr Vec3 kDrawnEye{-1700, -5800, -2600}, kDrawnTarget{3500, -2600, -300}, kDrawnUp{0, 0, -1};

// Sets the global projection and view. The draw and DrawnProject both read them, so a projected
// point matches the picture.
void DrawnCamera() {
    GrTransLoadIdentity(GrTransProjection);
    GrTransPerspective(GrTransProjection, 1.0f, 40000.0f);
    GrTransLoadIdentity(GrTransView);
    GrTransLookAt(GrTransView, &kDrawnEye, &kDrawnTarget, &kDrawnUp);
}

// The pixel (x right, y down from the top) a world point lands on; false behind the eye.
bool DrawnProject(const Vec3& p, int* x, int* y) {
    // A copy, because the points are transformed in place.
    Vec3 v = p;
    GrTransTransformPoints(GrTransView, 0, 1, &v);
    float q[1][4] = {{v.x, v.y, v.z, 1}};
    GrTransProjectPoints(1, q);
    // Tested before the divisions below; x and y stay unwritten on this path.
    if (q[0][3] <= 0) return false;
    *x = int(std::floor((q[0][0] / q[0][3] + 1) / 2 * float(kDrawnW)));
    *y = int(std::floor((1 - q[0][1] / q[0][3]) / 2 * float(kDrawnH)));
    // Points outside the frame also give false, so a true result can index the frame directly.
    return *x >= 0 && *y >= 0 && *x < int(kDrawnW) && *y < int(kDrawnH);
}

// Members are destroyed in reverse order, so the terrain goes before the directory that holds its
// tile files.
struct DrawnScene {
    TempDir dir;
    TerrainPtr t;
    std::vector<uint32_t> frame;  // 0x00RRGGBB, top row first
};

// Returns void because gtest's ASSERT macros need it; the scene therefore comes in as a pointer.
void DrawnBuild(DrawnScene* s) {
    s->t.reset(TrnCreate({0, -6144, 6144, 0}, 0));
    Terrain* t = s->t.get();
    std::vector<std::u16string> names;
    for (uint32_t k = 0; k < TrnGenTileCount; ++k) {
        const std::vector<uint8_t> bytes = TrnGenTileFile(k);
        ASSERT_FALSE(bytes.empty());
        const std::string path = s->dir.Native("tile" + std::to_string(k) + ".tex");
        WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
        names.emplace_back(path.begin(), path.end());
    }
    // The pointers lead into names, which must not change until the tiles are loaded. Three tiles
    // are listed by hand, so a larger TrnGenTileCount would leave null entries.
    const char16_t* list[TrnGenTileCount] = {names[0].c_str(), names[1].c_str(), names[2].c_str()};
    TrnTexLoadTiles(&t->tex, TrnGenTileCount, list);
    TrnGenFill(t);
    const float eye[3] = {kDrawnEye.x, kDrawnEye.y, kDrawnEye.z}, target[3] = {kDrawnTarget.x, kDrawnTarget.y, 0};
    TrnUpdateView(t, eye, target, true);
    // The limit of 50 rounds keeps the test from hanging if the task count never reaches zero.
    for (int i = 0; i < 50 && t->tasks.total; ++i) TrnFlushTasks(t);
    TrnFlushFinalize(t);
}

std::vector<uint32_t> DrawnFrame(HGrDevice device, Terrain* t) {
    std::vector<uint32_t> shot(size_t{kDrawnW} * kDrawnH, 0xDEADBEEF);
    const ImgSize size{kDrawnW, kDrawnH};
    for (int i = 0; i < 2; ++i) {
        GrDevValidate(device);
        GrDevClear(device, 3, &kDrawnClear);
        DrawnCamera();
        TArray<void*> models;
        TrnRender(t, 0, &models);
        TrnViewPlaceChunks(models);
        std::vector<HGrModel> list;
        for (void* m : models) list.push_back(static_cast<HGrModel>(m));
        GrDevRenderModels(device, uint32_t(list.size()), list.data(), 0);
        // Only the second pass is read back, and before the present, while it is still the frame
        // being drawn.
        if (i == 1) GrDevCaptureScreen(device, ImgFormatXrgb8888, &size, shot.data());
        GrDevPresent(device);
    }
    // Clears the unused top byte so that pixels compare equal to kDrawnClear & 0xFFFFFF.
    for (uint32_t& p : shot) p &= 0xFFFFFF;
    return shot;
}

}  // namespace

TEST(TrnDrawn, GeneratedTerrainFromAFixedCamera) {
    HGrDevice device = FrDrawnDeviceOpen();
    ASSERT_TRUE(device);
    HGrLight light = nullptr;
    {
        // Ambient light alone, white: the lit colour is the texture's.
        const ArgbColor none = 0xFF000000, white = 0xFFFFFFFF;
        light = GrLightCreate(GrLightDirectional, &none, 1.0f);
        GrLightSetAmbient(light, &white, 1.0f);
        GrLightEnable(light);
        // Lives in this inner block so that the terrain is gone before the light and the device
        // are closed.
        DrawnScene s;
        DrawnBuild(&s);
        Terrain* t = s.t.get();
        // Near and far chunks at different levels in view.
        int32_t levels[4];
        // k % 2 is the column and k / 2 the row: levels[2] is chunk (0, 1) beside the eye,
        // levels[1] is chunk (1, 0), diagonally across.
        for (uint32_t k = 0; k < 4; ++k) levels[k] = TrnChunkGet(&t->chunks, k % 2, k / 2)->level;
        EXPECT_EQ(levels[2], 0);
        EXPECT_GT(levels[1], 0);
        s.frame = DrawnFrame(device, t);

        // Every cell of the normal-detail chunks on screen is covered.
        uint32_t checked = 0;
        // Every third cell, 21 rows by 9 columns, gives 189 candidates, all in the eastern chunks.
        for (uint32_t j = 1; j < 64; j += 3)
            for (uint32_t i = 34; i < 60; i += 3) {
                const float h = *TrnPagedAt(&t->layers.heights, i, j);
                int x = 0, y = 0;
                // Cells are 96 units wide and rows run towards negative y: cell (34, 1) has its
                // centre at (3312, -144).
                const Vec3 centre{96.0f * (float(i) + 0.5f), -96.0f * (float(j) + 0.5f), h};
                if (!DrawnProject(centre, &x, &y)) continue;
                ++checked;
                EXPECT_NE(s.frame[size_t(y) * kDrawnW + x], kDrawnClear & 0xFFFFFF) << "cell " << i << "," << j;
            }
        // Without this the test would pass when no sampled cell is in view.
        EXPECT_GE(checked, 20u);
        if (HasFailure()) {
            FrCanvas painted(kDrawnClear);
            std::vector<uint32_t> bottomUp(s.frame.size());
            // The frame has its top row first, while the canvas is handed the bottom row first.
            for (uint32_t y = 0; y < kDrawnH; ++y)
                for (uint32_t x = 0; x < kDrawnW; ++x)
                    bottomUp[size_t(y) * kDrawnW + x] = s.frame[size_t(kDrawnH - 1 - y) * kDrawnW + x];
            painted.WriteBoth("terrain_drawn", bottomUp);
        }
    }
    HandleClose(light);
    FrDrawnDeviceClose(device);
}
