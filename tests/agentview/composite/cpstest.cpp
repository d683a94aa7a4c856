/*
 * Writes solid-colour textures and small models into the run's archive, describes them in data
 * tables and reads finished textures back as pixels. InstallSample builds the records once and
 * installs their tables, UpdateAll alternates texture frame work with CpsUpdate, and Argb or
 * ArgbAt then reads a result. File ids and the built sample sit in function statics and outlive a
 * single test, while SetUp and TearDown put the module's hooks and data in place and remove them
 * around each one.
 */
#include "agentview/composite/cpstest.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "agentview/composite/cpsbase.h"
#include "agentview/composite/cpssample.h"
#include "agentview/composite/cpstexture.h"
#include "base/containers/array.h"
#include "graphics/image/grimage.h"
#include "graphics/texture/grtex2d.h"
#include "model/fmt/mdlfmt.h"
#include "model/modeltest.h"
#include "model/write/mdlsamplecomb.h"
#include "text/chardata/chardata.h"
#include "text/composite/constcomposite.h"

namespace cpstest {

uint32_t CpsTest::quits = 0;

namespace {

// The file layer, with every file counted as arrived: its whole read waits anyway.
GrTexFileOps g_cpsFiles;

}  // namespace

void CpsTest::SetUp() {
    mdltest::Archive();
    // The current operations are copied so that only the arrival check changes. The texture layer
    // is given the copy's address, so the copy has static storage and stays valid until TearDown
    // passes null.
    g_cpsFiles = *GrTextureFileLayerOps();
    g_cpsFiles.arrived = [](void*) { return true; };
    GrTextureSetFileOps(&g_cpsFiles);
    quits = 0;
    CpsDataSetQuitHook([] { ++quits; });
}

void CpsTest::TearDown() {
    CpsShutdown();
    CpsFlushCaches();
    CpsDataClear();
    // The hook goes last, so a quit raised while the module is being emptied is still counted.
    CpsDataSetQuitHook(nullptr);
    GrTextureSetFileOps(nullptr);
}

std::vector<uint8_t> SolidDds(ImgFormat format, uint32_t width, uint32_t height, uint32_t argb) {
    return CpsSampleSolidDds(format, width, height, argb);
}

void WriteTexture(uint32_t id, uint32_t width, uint32_t height, uint32_t argb, bool low, ImgFormat format) {
    mdltest::WriteStream(id, 0, SolidDds(format, width, height, argb));
    // Each side is halved but kept at 4 or more: 32 x 16 gives 16 x 8, and 4 x 4 stays 4 x 4. The
    // file lands on id + 1, so a caller has to reserve that id as well.
    if (low) mdltest::WriteStream(id + 1, 0, SolidDds(format, std::max(width / 2, 4u), std::max(height / 2, 4u), argb));
}

uint32_t SkeletonFile() {
    // The initializer runs on the first call only; later calls return the same id without writing
    // again.
    static const uint32_t id = [] {
        const uint32_t f = mdltest::FreshId();
        mdltest::WriteStream(f, MDL_STREAM_BLOATED_MODEL, MdlWriteModel(MdlSampleCombineBase()));
        return f;
    }();
    return id;
}

uint32_t PartFile(uint32_t which) {
    static uint32_t ids[3] = {};
    // Zero marks a part not written yet. The index must be 0, 1 or 2, as nothing checks it.
    if (!ids[which]) {
        ids[which] = mdltest::FreshId();
        mdltest::WriteStream(ids[which], MDL_STREAM_BLOATED_MODEL, MdlWriteModel(MdlSampleCombinePart(which)));
    }
    return ids[which];
}

void Pump() {
    // A file texture is read on the tenth frame after it was opened.
    for (int k = 0; k < 24; ++k) {
        // Each round gets a fresh budget before its upkeep. A read on the tenth frame leaves 14 of
        // the 24 rounds for the pixel work that follows it.
        GrTextureResetBudget();
        GrTextureUpkeep();
    }
}

std::vector<uint32_t> Argb(HGrTexture texture, uint32_t* width) {
    Pump();
    const GrTextureState s = GrTextureInspect(texture);
    if (width) *width = s.size.width;
    std::vector<uint32_t> out(size_t{s.size.width} * s.size.height, 0);
    // A texture without pixels reads as zeros of its full size, so a test sees black, not an
    // error.
    if (!s.pixels) return out;
    ImgImage* dst = GrImageAlloc(ImgFormatArgb8888, &s.size, 1, nullptr);
    GrImageBlt(dst, nullptr, ImgFormatArgb8888, s.pixels, nullptr, s.format, &s.size, 1, 0);
    std::memcpy(out.data(), dst[0], out.size() * 4);
    GrImageFree(dst);
    return out;
}

uint32_t ArgbAt(HGrTexture texture, uint32_t x, uint32_t y) {
    uint32_t w = 0;
    const std::vector<uint32_t> p = Argb(texture, &w);
    // A y past the last row throws, but an x past the width reads from the next row. At width 32,
    // (20, 10) is word 340.
    return p.at(size_t{y} * w + x);
}

bool Near(uint32_t a, uint32_t b, uint32_t tolerance) {
    // Compares blue, green and red but not alpha. The limit is inclusive: with tolerance 4, 0x40
    // matches 0x44 and not 0x45.
    for (uint32_t shift : {0u, 8u, 16u}) {
        const int d = int(a >> shift & 0xFF) - int(b >> shift & 0xFF);
        if (d > int(tolerance) || d < -int(tolerance)) return false;
    }
    return true;
}

namespace {

// A record whose textures are solid files the size of the component's region bounds.
uint32_t CpsTexturedRecord(CpsDataTables* t, uint32_t id, uint32_t cls, uint32_t profession, uint32_t flags,
                           uint32_t component, uint32_t geometry, uint32_t c0, uint32_t c1, bool masks) {
    uint32_t fields[CpsRecordFields] = {};
    for (uint32_t sex = 0; sex < 2; ++sex) {
        // Each sex has five fields: geometry, blit-1 texture and mask, blit-0 texture and mask.
        // The second sex starts at field 5.
        const uint32_t o = sex * 5;
        fields[o] = geometry;
        for (uint32_t blit : {1u, 0u}) {
            ImgRect b;
            CpsGetRegionBounds(0, sex, blit, component, &b);
            // A component without regions gives an inverted rectangle; its texture fields then
            // stay 0 and no file is written.
            if (b.left >= b.right) continue;
            const uint32_t file = mdltest::FreshId();
            mdltest::FreshId();  // the low-resolution file's id
            // Sides are rounded up to a power of two, so a region 96 wide gets a texture 128 wide.
            const uint32_t w = std::bit_ceil(b.right - b.left), h = std::bit_ceil(b.bottom - b.top);
            WriteTexture(file, w, h, blit ? c1 : c0, true);
            fields[o + (blit ? 1 : 3)] = file;
            if (masks) {
                const uint32_t mask = mdltest::FreshId();
                mdltest::FreshId();
                WriteTexture(mask, w, h, 0xFFFFFFFF, true);
                fields[o + (blit ? 2 : 4)] = mask;
            }
        }
    }
    CpsDataSetRecord(t, id, CpsRecordHeader(cls, profession, flags), fields);
    return id;
}

Sample BuildSample() {
    Sample s{};
    s.tables = CpsDataNew(2);
    CpsDataTables* t = &s.tables;
    // Ids run on from 10: profession 1 takes 10 to 18, profession 2 takes 19 to 27, and the items
    // follow from 28. They must fit 16 bits, because the lists store them so.
    uint32_t next = 10;
    for (uint32_t p = 1; p <= 2; ++p) {
        for (uint32_t comp = 0; comp < 8; ++comp) {
            // Every profession and component gets its own colour, and no channel overflows into
            // the next. For profession 1, component 3, blit 0 is 0xFF602048 and blit 1 is
            // 0xFF406480.
            s.blit0Colour[p][comp] = 0xFF000000u | (p * 0x30 + comp * 0x10) << 16 | 0x2000 | comp * 0x18;
            s.blit1Colour[p][comp] = 0xFF000000u | 0x400000 | (p * 0x28 + comp * 0x14) << 8 | 0x80;
        }
        uint32_t fields[CpsRecordFields] = {};
        fields[0] = fields[5] = SkeletonFile();
        s.skeleton[p] = next++;
        CpsDataSetRecord(t, s.skeleton[p], CpsRecordHeader(0, p, 0), fields);
        for (uint32_t k = 0; k < 2; ++k)
            s.faces[p][k] = CpsTexturedRecord(t, next++, 10, p, 0, 0, 0, s.blit0Colour[p][0], s.blit1Colour[p][0], false);
        s.hair[p] = CpsTexturedRecord(t, next++, 12, p, 0, 2, 0, s.blit0Colour[p][2], s.blit1Colour[p][2], false);
        static constexpr uint32_t kKindComp[4] = {3, 6, 4, 5};  // kinds 3..6
        // Read together with the row above: kind 4 is component 6 on part 0, and kind 5 is
        // component 4 on part 1.
        static constexpr uint32_t kKindPart[4] = {0, 0, 1, 2};
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t c = kKindComp[k];
            s.base[p][k] = CpsTexturedRecord(t, next++, c, p, 0, c, PartFile(kKindPart[k]), s.blit0Colour[p][c],
                                             s.blit1Colour[p][c], false);
        }
        s.emblem[p] = CpsTexturedRecord(t, next++, 7, p, 0, 7, 0, 0, 0, false);
        for (uint32_t g = 0; g < 2; ++g) {
            CpsDataSetList(t, g, p, CpsListSkeleton, {uint16_t(s.skeleton[p])});
            CpsDataSetList(t, g, p, CpsListFace0, {uint16_t(s.faces[p][0]), uint16_t(s.faces[p][1])});
            CpsDataSetList(t, g, p, CpsListFace1, {uint16_t(s.faces[p][1])});
            CpsDataSetList(t, g, p, CpsListHair0, {uint16_t(s.hair[p])});
            CpsDataSetList(t, g, p, CpsListHair1, {uint16_t(s.hair[p])});
            for (uint32_t k = 0; k < 4; ++k) CpsDataSetList(t, g, p, 3 + k, {uint16_t(s.base[p][k])});
            CpsDataSetList(t, g, p, CpsListEmblem, {uint16_t(s.emblem[p])});
        }
    }
    s.chestBlit0Colour = 0xFF30C030;
    s.chestBlit1Colour = 0xFF3030C0;
    s.chest = CpsTexturedRecord(t, next++, 15, 1, 0, 3, PartFile(0), s.chestBlit0Colour, s.chestBlit1Colour, false);
    s.glove = CpsTexturedRecord(t, next++, 16, 1, 0, 4, PartFile(1), 0xFF808080, 0xFF808080, true);
    s.helmet = CpsTexturedRecord(t, next++, 13, 1, 0, 2, 0, 0xFF606060, 0xFF606060, false);
    s.veil = CpsTexturedRecord(t, next++, 19, 1, 0, 1, 0, 0xFF707070, 0xFF707070, false);
    s.devItem = CpsTexturedRecord(t, next++, 15, 1, CpsHeaderDev, 3, PartFile(0), 0xFF000000, 0xFF000000, false);
    s.hood = CpsTexturedRecord(t, 2784, 17, 1, 0, 2, 0, 0xFF505050, 0xFF505050, false);
    // This id is not kept in the sample, so a test names 2801 directly.
    CpsTexturedRecord(t, 2801, 14, 1, 0, 6, 0, 0xFF404040, 0xFF404040, false);
    return s;
}

}  // namespace

uint32_t Word(uint32_t race, uint32_t sex, uint32_t profession, int32_t height) {
    // The mask keeps a negative height inside its field: -1 is packed as 15.
    return CharDataPack(4, race) | CharDataPack(6, sex) | CharDataPack(3, profession) |
           CharDataPack(5, uint32_t(height) & 0xF);
}

void UpdateAll() {
    // The limit of 20 rounds ends the loop even if a composite stays dirty, so callers check
    // CpsDirtyCount themselves.
    for (int k = 0; k < 20 && CpsDirtyCount(); ++k) {
        Pump();
        CpsUpdate();
    }
    // Finishes the pixel work queued by the last update.
    Pump();
}

const Sample& InstallSample() {
    static const Sample sample = BuildSample();
    // Installed on every call, because TearDown clears the data while the built sample remains.
    CpsDataInstall(sample.tables);
    return sample;
}

}  // namespace cpstest
