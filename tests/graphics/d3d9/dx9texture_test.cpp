/*
 * Checks how texture objects are made on first use, bound, reduced to fit memory, updated,
 * recreated after a reset and read back as targets. The engine side is g_tex, a map of texture
 * descriptions which the callbacks read, and where they note what was asked for or blitted. A test
 * describes a texture under an id, calls the texture functions or runs a command block, then
 * compares the object, those notes and the recorded layer calls. The description has to be in
 * place before the id is first used.
 */
#include "graphics/d3d9/dx9texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "graphics/d3d9/dx9compat.h"
#include "graphics/d3d9/dx9later.h"
#include "graphics/d3d9/dx9testenv.h"
#include "support/loglines.h"

namespace {

using Lines = std::vector<std::string>;

// Matches the text anywhere in the line, which is needed for calls recorded with something in
// front, such as ".AddDirtyRect(".
Lines Matching(const Lines& lines, const std::string& text) {
    Lines out;
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
}

// The engine's textures by id: kind, size, levels, flags and candidate formats.
struct FakeTexture {
    uint32_t kind = 0;
    uint32_t width = 64, height = 64, levels = 1, flags = 0;
    std::vector<std::pair<uint32_t, uint32_t>> candidates{{0, 32}};  // format, bits
};
struct FakeTextures {
    std::map<uint32_t, FakeTexture> byId;
    std::vector<uint32_t> infoAsked;
    std::vector<uint32_t> blits;  // levels written by whole-level blits
    std::vector<std::vector<uint32_t>> rects;
};
FakeTextures g_tex;

// operator[] adds a default entry for an unknown id, which then counts as a 64x64 texture with one
// level.
uint32_t Kind(uint32_t id) { return g_tex.byId[id].kind; }
void Info(uint32_t id, uint32_t size[2], uint32_t* levels, uint32_t* flags) {
    g_tex.infoAsked.push_back(id);
    const FakeTexture& t = g_tex.byId[id];
    size[0] = t.width;
    size[1] = t.height;
    *levels = t.levels;
    *flags = t.flags;
}
// attempt walks the candidates in order of preference; past the last one the answer is 0 with no
// bits, which tells the caller that there are no more.
uint32_t LevelFormat(uint32_t id, uint32_t attempt, uint32_t* format, uint32_t* bits) {
    const FakeTexture& t = g_tex.byId[id];
    if (attempt >= t.candidates.size()) {
        *format = 23;
        *bits = 0;
        return 0;
    }
    *format = t.candidates[attempt].first;
    *bits = t.candidates[attempt].second;
    return 1;
}
// Notes the level and writes no pixels, so the tests see which levels were filled but not their
// content.
void Blt(uint32_t, void*, uint32_t, uint32_t, uint32_t level) { g_tex.blits.push_back(level); }
void BltRect(uint32_t, void*, uint32_t, const uint32_t*, const uint32_t*, uint32_t, const uint32_t rect[4],
             uint32_t) {
    g_tex.rects.push_back({rect[0], rect[1], rect[2], rect[3]});
}

class Dx9Tex : public Dx9Test {
protected:
    Dx9Device* dev = nullptr;
    void SetUp() override {
        Dx9Test::SetUp();
        g_tex = FakeTextures{};
        // The callbacks must be in the table before Create, which hands its address to the back
        // end.
        callbacks.DdiGetTextureKind = &Kind;
        callbacks.DdiGetTextureInfo = &Info;
        callbacks.DdiGetTextureLevelFormat = &LevelFormat;
        callbacks.DdiTextureBlt = &Blt;
        callbacks.DdiTextureBltRect = &BltRect;
        dev = Create();
        ClearCalls();
    }
    void Bind(uint32_t id, float distance) {
        const int32_t ids[1] = {static_cast<int32_t>(id)};
        Dx9TextureBindStages(dev, 1, ids, distance);
    }
};

TEST(Dx9TextureSize, CountsTheLevelsInUse) {
    // 256 x 256 at 4 bits is 32768 bytes; the nine levels add up to 43690.5, rounded down.
    // Skipping the top level leaves 43690 - 32768 = 10922.
    EXPECT_EQ(Dx9TextureSize(256, 256, 4, 9, 0), 43690u);
    EXPECT_EQ(Dx9TextureSize(256, 256, 4, 9, 1), 10922u);
    EXPECT_EQ(Dx9TextureSize(256, 256, 4, 1, 1), 32768u);  // one level ignores the skip
    EXPECT_EQ(Dx9TextureSize(1, 1, 32, 1, 0), 4u);
}

TEST(Dx9TextureFormats, TableAsGiven) {
    EXPECT_EQ(Dx9TextureFormat(0), uint32_t{D3dFmtA8R8G8B8});
    EXPECT_EQ(Dx9TextureFormat(7), uint32_t{D3dFmtR32F});
    // 0 means the format has no Direct3D counterpart. Alpha is answered separately: 20 has no
    // counterpart but has alpha, while 22 shares DXT5 with 21 and has none.
    EXPECT_EQ(Dx9TextureFormat(10), 0u);
    EXPECT_EQ(Dx9TextureFormat(13), 0u);
    EXPECT_EQ(Dx9TextureFormat(20), 0u);
    EXPECT_EQ(Dx9TextureFormat(21), uint32_t{D3dFmtDxt5});
    EXPECT_EQ(Dx9TextureFormat(22), uint32_t{D3dFmtDxt5});
    EXPECT_FALSE(Dx9TextureFormatAlpha(22));
    EXPECT_TRUE(Dx9TextureFormatAlpha(20));
}

TEST_F(Dx9Tex, ProbeSetsMasksAndTargetCapabilities) {
    Dx9TextureState* s = Dx9Textures(dev);
    // The recording adapter renders to A8R8G8B8 and X8R8G8B8.
    EXPECT_EQ(s->targetMask, 0x3u);
    EXPECT_EQ(dev->adapter.caps & 0x180000u, 0x180000u);
    EXPECT_TRUE((s->textureMask >> 15) & 1);
    EXPECT_FALSE((s->textureMask >> 9) & 1);  // A4L4 is not offered
    dev->adapter.compat |= DxCompatNoRenderTargets | DxCompatSkipSomeFormats;
    // The masks come from the probe, so a changed compat word takes effect after probing again,
    // which must clear bits as well as set them. 0x13 covers formats 0, 1 and 4.
    Dx9TextureProbeFormats(dev);
    EXPECT_EQ(s->targetMask, 0u);
    EXPECT_EQ(dev->adapter.caps & 0x180000u, 0u);
    EXPECT_FALSE(s->textureMask & 0x13u);
}

TEST_F(Dx9Tex, MadeOnFirstUseFilledAndBound) {
    g_tex.byId[5] = {0, 64, 32, 3, 0, {{0, 32}}};
    Bind(5, 10);
    const Lines calls = Calls();
    EXPECT_EQ(calls[0], "CreateTexture(64, 32, 3, 0x0, 21, 1)");
    EXPECT_EQ(g_tex.blits, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(Matching(calls, "SetTexture(0, ").size(), 1u);
    ClearCalls();
    Bind(5, 5);  // already bound: nothing sent
    EXPECT_TRUE(Calls().empty());
    Dx9TextureUnbindAll(dev);
    EXPECT_EQ(Calls(), Lines{"SetTexture(0, null)"});
    Bind(5, 5);  // bound again in the frame: the nearer distance, its bytes counted once
    Bind(5, 20);
    EXPECT_EQ(Dx9TextureGet(dev, 5)->distance, 5);
    EXPECT_EQ(Dx9Textures(dev)->frameBytes, Dx9TextureGet(dev, 5)->size);
}

TEST_F(Dx9Tex, UnsupportedCandidatesGiveAPlaceholder) {
    // Formats 13 and 10 both map to 0, so neither can be created; the 128x128 size and eight
    // levels give way to a 4x4 texture that is not filled from the engine.
    g_tex.byId[7] = {0, 128, 128, 8, 0, {{13, 8}, {10, 8}}};
    Dx9Texture* t = Dx9TextureGet(dev, 7);
    EXPECT_EQ(Matching(Calls(), "CreateTexture"), Lines{"CreateTexture(4, 4, 1, 0x0, 26, 1)"});
    EXPECT_EQ(t->format, Dx9FormatNone);
    EXPECT_TRUE(g_tex.blits.empty());
    // A later supported candidate is taken instead.
    g_tex.byId[8] = {0, 16, 16, 1, 0, {{13, 8}, {11, 8}}};
    EXPECT_EQ(Dx9TextureGet(dev, 8)->format, 11u);
    // "DXT1" is passed over for flag 0x80 on drivers with the DXT1 alpha fault.
    dev->adapter.compat |= DxCompatNoDxt1Alpha;
    g_tex.byId[9] = {0, 16, 16, 1, 0x80, {{15, 4}, {19, 8}}};
    EXPECT_EQ(Dx9TextureGet(dev, 9)->format, 19u);
}

TEST_F(Dx9Tex, SkipFollowsTheSettingAndFlags) {
    Dx9TextureSetSkip(dev, 2);
    // With a setting of 2, flag 0x8 limits the skip to 1, flag 0x10 rules it out, and the 4x4
    // texture is too small to lose a level.
    g_tex.byId[1] = {0, 256, 256, 9, 0x8, {{15, 4}}};
    g_tex.byId[2] = {0, 256, 256, 9, 0x10, {{15, 4}}};
    g_tex.byId[3] = {0, 4, 4, 3, 0, {{15, 4}}};
    g_tex.byId[4] = {0, 256, 256, 9, 0, {{15, 4}}};
    EXPECT_EQ(Dx9TextureGet(dev, 1)->skip, 1u);
    EXPECT_EQ(Dx9TextureGet(dev, 2)->skip, 0u);
    EXPECT_EQ(Dx9TextureGet(dev, 3)->skip, 0u);
    EXPECT_EQ(Dx9TextureGet(dev, 4)->skip, 2u);
    EXPECT_EQ(Dx9TextureGet(dev, 1)->size, 10922u);
    ClearCalls();
    Dx9TextureSetSkip(dev, 0);
    EXPECT_EQ(Dx9TextureGet(dev, 1)->skip, 0u);
    EXPECT_EQ(Dx9TextureGet(dev, 4)->skip, 0u);
    // Textures 1 and 4 go back to 0 and take one SetLOD each; the other two had no skip to undo.
    EXPECT_EQ(Matching(Calls(), "SetLOD").size(), 2u);
}

TEST_F(Dx9Tex, OverBudgetRaisesFourFarAndDetailedFirst) {
    for (uint32_t id = 1; id <= 6; ++id) {
        g_tex.byId[id] = {0, 256, 256, 9, 0, {{15, 4}}};
        Bind(id, 10.0f * static_cast<float>(id));
    }
    Dx9TextureChangeSkip(dev, Dx9TextureGet(dev, 6), 1);  // the farthest is already reduced
    dev->adapter.videoMemory = 50000;
    Dx9TextureBudget(dev, 0);
    std::vector<uint32_t> skips;
    for (uint32_t id = 1; id <= 6; ++id) skips.push_back(Dx9TextureGet(dev, id)->skip);
    // One pass raises four textures, farthest first among those not yet reduced: 5, 4, 3 and 2.
    // Texture 6 keeps its 1. The sizes then total 43690 + 5 x 10922 = 98300, still above 50000, so
    // it is the limit of four that spares texture 1.
    EXPECT_EQ(skips, (std::vector<uint32_t>{0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(Dx9Textures(dev)->lastOverBudget, dev->frame);
    // Surfaces alone near the budget: nothing changes.
    Dx9TextureBudget(dev, 45000);
    // Texture 1 would be the next to be reduced, so its 0 shows that the pass left the textures
    // alone.
    EXPECT_EQ(Dx9TextureGet(dev, 1)->skip, 0u);
}

TEST_F(Dx9Tex, CalmFramesRestoreOneLevel) {
    for (uint32_t id = 1; id <= 3; ++id) {
        g_tex.byId[id] = {0, 256, 256, 9, 0, {{15, 4}}};
        Bind(id, 10.0f * static_cast<float>(id));
        Dx9TextureChangeSkip(dev, Dx9TextureGet(dev, id), id == 3 ? 2 : 1);
    }
    dev->adapter.videoMemory = 8u << 20;
    // The boundary is strict: a gap of 600 frames does nothing and 601 restores a level.
    Dx9Textures(dev)->lastOverBudget = dev->frame - 600;
    Dx9TextureBudget(dev, 0);
    EXPECT_EQ(Dx9TextureGet(dev, 3)->skip, 2u);  // not yet 600 calm frames
    Dx9Textures(dev)->lastOverBudget = dev->frame - 601;
    Dx9TextureBudget(dev, 0);
    EXPECT_EQ(Dx9TextureGet(dev, 3)->skip, 1u);  // the most reduced, one level, one texture
    EXPECT_EQ(Dx9TextureGet(dev, 1)->skip, 1u);
}

TEST_F(Dx9Tex, DirtyRectanglesAreClipped) {
    g_tex.byId[4] = {0, 64, 64, 1, 0, {{0, 32}}};
    Dx9TextureGet(dev, 4);
    ClearCalls();
    struct Case {
        int32_t rect[4];
        std::vector<uint32_t> blit;  // empty: nothing happens
    };
    // The texture is 64 wide: a right edge of 100 is cut to 64, a left edge of 64 leaves nothing,
    // and 5 to 5 is empty from the start.
    const Case cases[] = {
        {{10, 0, 100, 8}, {10, 0, 64, 8}},
        {{64, 0, 100, 8}, {}},
        {{5, 5, 5, 9}, {}},
    };
    for (const Case& c : cases) {
        g_tex.rects.clear();
        ClearCalls();
        DdiTextureDirtyRectCmd cmd{{sizeof cmd, DdiCmdTextureDirtyRect}, 4, {c.rect[0], c.rect[1], c.rect[2], c.rect[3]}};
        EXPECT_EQ(Run(0, Bytes(cmd)), DdiOk);
        if (c.blit.empty()) {
            EXPECT_TRUE(g_tex.rects.empty());
            EXPECT_TRUE(Calls().empty());
        } else {
            ASSERT_EQ(g_tex.rects.size(), 1u);
            EXPECT_EQ(g_tex.rects[0], c.blit);
            EXPECT_EQ(Matching(Calls(), ".AddDirtyRect(10,0,64,8)").size(), 1u);
            // 0x8000 is the no-dirty-update lock flag, so locking the whole level does not mark it
            // dirty; AddDirtyRect marks just the rectangle.
            EXPECT_EQ(Matching(Calls(), "LockRect(0, 0, null, 0x8000)").size(), 1u);
        }
    }
    // An id without an object changes nothing.
    ClearCalls();
    DdiTextureDirtyRectCmd none{{sizeof none, DdiCmdTextureDirtyRect}, 99, {0, 0, 4, 4}};
    EXPECT_EQ(Run(0, Bytes(none)), DdiOk);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(Dx9Tex, PreloadSkipsIdZero) {
    // The bit words must follow the command directly, and the header size covers both. Bit n
    // stands for texture id n, so 0x80000001 asks for ids 0 and 31.
    struct {
        DdiPreloadTexturesCmd cmd;
        uint32_t words[2];
    } block{{{sizeof block, DdiCmdPreloadTextures}, 2}, {0x80000001u, 0}};
    g_tex.byId[31] = {};
    EXPECT_EQ(Run(0, Bytes(block)), DdiOk);
    EXPECT_EQ(g_tex.infoAsked, std::vector<uint32_t>{31});
    Dx9TextureState* s = Dx9Textures(dev);
    ASSERT_GE(s->objects.size(), 65u);
    EXPECT_FALSE(s->objects[0]);
    EXPECT_TRUE(s->objects[31]);
    EXPECT_EQ(s->objects[31]->frame, dev->frame);
}

TEST_F(Dx9Tex, ResetRecreatesTargetsThenPriorityThenLarger) {
    g_tex.byId[1] = {0, 32, 32, 1, 0, {{0, 32}}};
    g_tex.byId[2] = {0, 128, 128, 1, 0, {{0, 32}}};
    g_tex.byId[3] = {0, 16, 16, 1, 0x200, {{0, 32}}};
    g_tex.byId[4] = {0, 8, 8, 1, 0x10000, {{0, 32}}};
    // The ordinary and the high-priority ones fail now and come back after the reset.
    D3dRecInject(Layer(), "CreateTexture", D3dErrOutOfVideoMemory, 3);
    for (uint32_t id = 1; id <= 4; ++id) Dx9TextureGet(dev, id);
    // Asking again does not retry the creation: the injected failures are used up by now, so a
    // retry would have succeeded.
    EXPECT_FALSE(Dx9TextureGet(dev, 1)->texture);
    EXPECT_TRUE(Dx9TextureGet(dev, 4)->texture);
    ClearCalls();
    EXPECT_EQ(Run(0, Header(DdiCmdResetDevice)), DdiOk);
    const Lines made = Matching(Calls(), "CreateTexture(");
    // The target comes first (usage 1, default pool), then flag 0x200 although that texture is
    // smaller than the ordinary ones, then those by size, 128 before 32.
    EXPECT_EQ(made, (Lines{"CreateTexture(8, 8, 1, 0x1, 21, 0)", "CreateTexture(16, 16, 1, 0x0, 21, 1)",
                           "CreateTexture(128, 128, 1, 0x0, 21, 1)", "CreateTexture(32, 32, 1, 0x0, 21, 1)"}));
    for (uint32_t id = 1; id <= 4; ++id) EXPECT_TRUE(Dx9TextureGet(dev, id)->texture);
}

// A texture the device refuses as too large is said once, with its size.
TEST_F(Dx9Tex, ATextureTheDeviceRefusesIsLogged) {
    g_tex.byId[5] = {0, 64, 64, 1, 0, {{0, 32}}};
    D3dRecInject(Layer(), "CreateTexture", D3dErrInvalidCall, 1);
    LogLines log(2);
    EXPECT_FALSE(Dx9TextureGet(dev, 5)->texture);
    EXPECT_EQ(log.Count("Dx9TextureGet: the device refused texture 5 of 64x64"), 1);
}

TEST_F(Dx9Tex, ReleaseNeedsAnObject) {
    g_tex.byId[4] = {0, 8, 8, 1, 0, {{0, 32}}};
    Dx9TextureGet(dev, 4);
    DdiReleaseResourceCmd release{{sizeof release, DdiCmdReleaseResource}, 11, 4};
    EXPECT_EQ(Run(0, Bytes(release)), DdiOk);
    EXPECT_FALSE(Dx9Textures(dev)->objects[4]);
    EXPECT_EQ(Run(0, Bytes(release)), DdiOk);  // again: nothing there
}

TEST_F(Dx9Tex, TargetAccess) {
    constexpr uint32_t kReq = Dx9TargetRequired, kBack = Dx9TargetReadBack;
    struct Case {
        const char* name;
        uint32_t flags;  // of the texture
        uint32_t access;
        const char* failCall;  // injected failure, or null
        D3dResult failure;
        uint32_t result;
        bool surface;
        bool copied;  // GetRenderTargetData into a system-memory texture
    } cases[] = {
        {"ordinary, not required", 0, 0, nullptr, D3dOk, DdiOk, true, false},
        {"ordinary, read back without a target", 0, kBack, nullptr, D3dOk, DdiOk, true, false},
        {"ordinary but required", 0, kReq, nullptr, D3dOk, DdiFailed, false, false},
        {"target", 0x10000, kReq, nullptr, D3dOk, DdiOk, true, false},
        {"target read back", 0x10000, kReq | kBack, nullptr, D3dOk, DdiOk, true, true},
        {"target lost", 0x10000, kReq | kBack, "GetRenderTargetData", D3dErrDeviceLost, DdiDeviceLost, false, true},
        {"target driver error", 0x10000, kReq | kBack, "GetRenderTargetData", D3dErrDriverInternalError,
         DdiDriverError, false, true},
        {"target not available", 0x10000, kReq | kBack, "GetRenderTargetData", D3dErrNotAvailable, DdiFailed,
         false, true},
        {"target not made", 0x10000, kReq, "CreateTexture", D3dErrOutOfVideoMemory, DdiOutOfVideoMemory, false,
         false},
    };
    // A fresh id per case keeps the copy texture of one case from being found by the next.
    uint32_t id = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_tex.byId[id] = {0, 8, 8, 1, c.flags, {{0, 32}}};
        dev->driverErrorPending = false;
        // Creation fails twice for a target: before and after the eviction.
        if (c.failCall) D3dRecInject(Layer(), c.failCall, c.failure, c.copied ? 1 : 2);
        ClearCalls();
        CD3d9Surface* surface = nullptr;
        // 99 is there to be overwritten: width and format are expected even in the failing cases.
        uint32_t w = 0, h = 0, format = 99;
        EXPECT_EQ(Dx9TextureGetTarget(dev, id, c.access, &surface, &w, &h, &format), c.result);
        EXPECT_EQ(surface != nullptr, c.surface);
        EXPECT_EQ(w, 8u);
        EXPECT_EQ(format, 0u);
        EXPECT_EQ(dev->driverErrorPending, c.failure == D3dErrDriverInternalError);
        // Pool 2 is system memory. The copy texture is expected even where GetRenderTargetData
        // fails, since it has to exist before the data can be read into it.
        const Lines made = Matching(Calls(), "CreateTexture(8, 8, 1, 0x0, 21, 2)");
        EXPECT_EQ(made.size(), c.copied ? 1u : 0u);
        EXPECT_EQ(Matching(Calls(), "GetRenderTargetData(").size(), c.copied ? 1u : 0u);
        if (surface) {
            // A read-back surface is lockable; the copy texture is made once.
            D3dSurfaceDesc desc{};
            EXPECT_EQ(surface->GetDesc(&desc), D3dOk);
            // The pool tells which surface came back: the copy, the target itself, or that of an
            // ordinary managed texture.
            EXPECT_EQ(desc.pool, c.copied ? D3dPoolSystemMem : (c.flags ? D3dPoolDefault : D3dPoolManaged));
            surface->Release();
        }
        if (c.copied && c.result == DdiOk) {
            ClearCalls();
            // A second read-back fetches the data again but reuses the copy texture, so the
            // surface follows later drawing without a new allocation.
            ASSERT_EQ(Dx9TextureGetTarget(dev, id, c.access, &surface, &w, &h, &format), DdiOk);
            surface->Release();
            EXPECT_TRUE(Matching(Calls(), "CreateTexture(").empty());
            EXPECT_EQ(Matching(Calls(), "GetRenderTargetData(").size(), 1u);
        }
        dev->driverErrorPending = false;
        Dx9TextureRelease(dev, id++);
    }
}

}  // namespace
