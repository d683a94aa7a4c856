// Text pages: one page per band group placed in a shared "ARGB 4444" sheet, quads
// with sheet coordinates and the half-texel correction, the material of a page, and
// golden CRC-32s of the drawn page of "Velmora" in the built-in font; text models
// as a back end reads them (geosets, materials, sheet pixels, slot 0).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/font/grfont.h"
#include "graphics/font/grfont_internal.h"
#include "graphics/font/grfontpages_internal.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/material/grmaterial.h"
#include "graphics/material/grmattex.h"
#include "graphics/model/grmodel_internal.h"
#include "graphics/support/gfxtest.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/texture/grtexsheet.h"
#include "graphics/device/grdevlater.h"
#include "graphics/perf/grperf.h"
#include "image/font/fntcolor.h"

namespace {

// Bit-by-bit CRC-32 without a table. The term 0 - (crc & 1) is all ones when the low bit is set
// and zero otherwise, so the polynomial is mixed in without a branch. Empty input gives 0, because
// the start value is inverted again at the end.
uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// Far wider than any text here, so the clip cuts no quad and the expected sizes depend on the text
// alone.
const FntRectF kNoClip{-1e6f, -1e6f, 1e6f, 1e6f};
const FntVec3 kVelmoraAt{10, 20, 0.25f};
// "Velmora" in the built-in font, white, drawn plain and shadowed (checked by eye once).
const struct {
    uint32_t flags;
    // Taken over the page's own texels only, so one value serves both the test that reads the
    // sheet's memory and the test that goes through the driver callbacks.
    uint32_t crc;
} kVelmoraGoldens[] = {{0, 0xEF7A9CA1}, {0x10, 0xB0FACF13}};

// Columns of the drawn page: the measured width plus 2. The flags must be the ones the text is
// drawn with, because both the quad check and the CRC cover exactly this many columns.
uint32_t VelmoraColumns(HGrFont h, uint32_t flags) {
    const char16_t* text = u"Velmora";
    return GrFontMeasureText(GrFontFrom(h), text, text + 7, UINT64_MAX, flags, nullptr) + 1 + 1;
}

// One band's quad of "Velmora" at kVelmoraAt whose page lies at (left, top) of its
// sheet: u = (pw x u + left) / 256 with +-1/512, v likewise with +1/512.
void ExpectVelmoraQuad(const FntVertex* v, uint32_t left, uint32_t top, uint32_t cols) {
    // Half a texel of a 256-wide sheet is 1/512. In u the left edge moves in and the right edge
    // moves back, so the quad spans (cols - 1) / 256. Vertices 0 and 1 share one v, and 0 and 2
    // share one u.
    const float l = float(left) / 256, t = float(top) / 256;
    EXPECT_FLOAT_EQ(v[0].x, 10);
    EXPECT_FLOAT_EQ(v[3].y, 20);
    EXPECT_FLOAT_EQ(v[0].z, 0.25f);
    EXPECT_FLOAT_EQ(v[0].u, l + 1.0f / 512);
    EXPECT_FLOAT_EQ(v[0].v, t + 1.0f / 512);
    EXPECT_FLOAT_EQ(v[1].u, l + float(cols) / 256 - 1.0f / 512);
    EXPECT_FLOAT_EQ(v[2].u, v[0].u);
    EXPECT_FLOAT_EQ(v[3].u, v[1].u);
    // Both v values move the same way, so the height stays the full 21/256: with top 0 they are
    // 1/512 and 43/512.
    EXPECT_FLOAT_EQ(v[2].v, t + 21.0f / 256 + 1.0f / 512);
    EXPECT_FLOAT_EQ(v[0].v, v[1].v);
    EXPECT_FLOAT_EQ(v[2].v, v[3].v);
}

// CRC-32 of the page's 21 rows x cols texels in a 256 x 256 "ARGB 4444" sheet.
uint32_t PageCrc(const uint8_t* sheet, uint32_t left, uint32_t top, uint32_t cols) {
    std::vector<uint8_t> pixels;
    // The rows are gathered into one block first, which keeps the CRC independent of where the
    // page landed in its sheet.
    for (uint32_t row = 0; row < 21; ++row) {
        // Two bytes a texel, 256 texels a row: a page at left 8, top 3 starts at (3 * 256 + 8) * 2
        // = byte 1552.
        const uint8_t* first = sheet + ((top + row) * 256 + left) * 2;
        pixels.insert(pixels.end(), first, first + cols * 2);
    }
    return Crc32(pixels.data(), pixels.size());
}

class GrFontTextTest : public GfxTest {};

// Builds the pages directly, without a model, and compares vertices, indices, material and drawn
// texels for both goldens. The text is declared inside the loop, so it is destroyed before the
// next case and before the font is closed; the sheet counts are checked with that order.
TEST_F(GrFontTextTest, VelmoraPageQuadsAndMaterial) {
    HGrFont h = GrFontCreateDefault();
    for (const auto& c : kVelmoraGoldens) {
        SCOPED_TRACE(c.flags);
        GrFontText text;
        GrFontBuildPages(h, u"Velmora", 7, 21, &kVelmoraAt, &kNoClip, 0xFFFFFFFF, c.flags, &text);
        ASSERT_EQ(text.pages.Count(), 1u);
        ASSERT_EQ(GrFontSheetCount(), 1u);
        const GrFontPage& page = text.pages[0];
        ASSERT_EQ(page.vertices.Count(), 4u);
        ASSERT_EQ(page.indices.Count(), 6u);
        // Two triangles that share the edge 1-2 and have the same winding.
        const uint16_t want[6] = {0, 1, 2, 2, 1, 3};
        for (int k = 0; k < 6; ++k) EXPECT_EQ(page.indices[k], want[k]);
        EXPECT_EQ(page.material->flags, 0x3E0u);
        EXPECT_NE(page.material->sortOrder, 0u) << "asked with 0: the material settles its order";

        // One band: the page holds the text's columns (width + 2) by its 21 rows.
        const uint32_t cols = VelmoraColumns(h, c.flags);
        // 21 + 4 = 25, and clearing the low bits gives 24, which still holds the 21 rows.
        EXPECT_EQ(page.rect.bottom - page.rect.top, 24u) << "one band: its rows (21) + 4, low bits cleared";
        EXPECT_EQ(page.rect.right - page.rect.left, 64u);
        ExpectVelmoraQuad(page.vertices.Data(), page.rect.left, page.rect.top, cols);
        // This handle is closed at the end of each round, after the CRC has been read from the
        // texture's pixels.
        HGrTexture whole = GrTextureSheetGetTexture(GrFontPagesSheet(0));
        const GrTextureState s = GrTextureInspect(whole);
        ASSERT_EQ(s.format, uint32_t{ImgFormatArgb4444});
        const uint32_t crc = PageCrc(static_cast<const uint8_t*>(s.pixels[0]), page.rect.left, page.rect.top, cols);
        EXPECT_EQ(crc, c.crc) << std::hex << crc;
        HandleClose(whole);
    }
    HandleClose(h);
    EXPECT_EQ(GrFontSheetCount(), 0u) << "the last font takes the sheets";
    EXPECT_EQ(FntColorCount(), 0u) << "destroying a font frees the ramps";
}

// The line is 8 * 11 = 88 characters, enough for several bands but still one page. The first text
// stays alive while the second is built, so the single sheet at the end holds both.
TEST_F(GrFontTextTest, LongTextsUseFullPagesAndShareSheets) {
    HGrFont h = GrFontCreateDefault();
    std::u16string line;
    for (int i = 0; i < 8; ++i) line += u"Velmora Wq ";
    GrFontText a, b;
    const FntVec3 pos{0, 0, 0};
    GrFontBuildPages(h, line.data(), uint32_t(line.size()), 21, &pos, &kNoClip, 0xFF80C0FF, GrFontShadow, &a);
    ASSERT_EQ(a.pages.Count(), 1u);
    EXPECT_GT(a.pages[0].vertices.Count(), 4u) << "several bands on one page";
    // Four vertices make one band's quad. Within each, u must grow from vertex 0 to 1 and both
    // must lie at one height.
    for (uint32_t i = 0; i + 4 <= a.pages[0].vertices.Count(); i += 4) {
        const FntVertex* q = &a.pages[0].vertices[i];
        EXPECT_LT(q[0].u, q[1].u);
        EXPECT_FLOAT_EQ(q[0].y, q[1].y);
    }
    GrFontBuildPages(h, u"Velmora", 7, 21, &pos, &kNoClip, 0xFFFFFFFF, 0, &b);
    EXPECT_EQ(GrFontSheetCount(), 1u) << "a second text goes into the same sheet";
    HandleClose(h);
}

}  // namespace

namespace {

TEST_F(GrFontTextTest, FrameUpkeepCountsSheetsAndSetsTheClock) {
    HGrFont h = GrFontCreateDefault();
    GrFontText text;
    const FntVec3 pos{0, 0, 0};
    GrFontBuildPages(h, u"Velmora", 7, 21, &pos, &kNoClip, 0xFFFFFFFF, 0, &text);
    // Compared as a difference, so counts made earlier in the same tick do not matter. One sheet
    // exists, hence + 1.
    const uint32_t before = GrPerfGetCounter(3, GrPerfModeSinceTick);
    GrFontFrameUpkeep();
    EXPECT_EQ(GrPerfGetCounter(3, GrPerfModeSinceTick), before + 1);
    // Present runs the upkeep and ages the ramps through the device's table.
    EXPECT_EQ(GrDevLater().fontFrameUpkeep, &GrFontFrameUpkeep);
    // The white text left one colour ramp. Expiring it through the device table must drop it while
    // the font is still open.
    EXPECT_EQ(FntColorCount(), 1u);
    GrDevLater().fntColorExpire(1);
    EXPECT_EQ(FntColorCount(), 0u);
    HandleClose(h);
}

}  // namespace

namespace {

// Copy of one part's buffers, so the tests need not hold pointers into the geoset.
struct PartGeometry {
    uint32_t format = 0;
    std::vector<FntVertex> vertices;
    std::vector<uint16_t> indices;
};

// A part's geoset through the back end's callbacks (entries 16 and 17).
PartGeometry ReadPart(const GrModelPart& part) {
    PartGeometry out;
    uint32_t vertexCount = 0, indexCount = 0, indexedVertices = 0;
    const uint8_t* bytes = nullptr;
    const uint16_t* indices = nullptr;
    // The bytes are copied as FntVertex whatever the format says, so callers must check that
    // format is 257 before they rely on the vertices.
    GrGeosetDdiGetVertices(part.verticesId, &vertexCount, &bytes, &out.format);
    GrGeosetDdiGetIndices(part.geosetId, &indexCount, &indices, &indexedVertices);
    // The index data carries its own vertex count, which has to agree with the vertex buffer.
    // EXPECT is used because ASSERT cannot return from a function that yields a value.
    EXPECT_EQ(indexedVertices, vertexCount);
    out.vertices.resize(vertexCount);
    if (vertexCount) std::memcpy(out.vertices.data(), bytes, vertexCount * sizeof(FntVertex));
    out.indices.assign(indices, indices + indexCount);
    return out;
}

// Exact comparison of the 3 x 4 entries, the last column being the translation; the matrix flags
// are not looked at.
bool IsIdentity(const GrMatrix& m) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            if (m.m[r][c] != (r == c ? 1.0f : 0.0f)) return false;
    return true;
}

// Repeats the page checks on a finished model, reading geometry and texels only through what a
// back end can call. The goldens are the same, so both routes must show identical texels.
TEST_F(GrFontTextTest, VelmoraModelAsABackEndReadsIt) {
    HGrFont h = GrFontCreateDefault();
    for (const auto& c : kVelmoraGoldens) {
        SCOPED_TRACE(c.flags);
        HGrModel model = GrFontBuildModel(h, u"Velmora", 7, 21, &kVelmoraAt, &kNoClip, 0xFFFFFFFF, c.flags);
        GrModel* m = GrModelFromHandle(model);
        EXPECT_EQ(m->layer, 6u);
        ASSERT_EQ(m->parts.Count(), 1u);
        const GrModelPart& part = m->parts[0];
        ASSERT_NE(part.geoset, nullptr);

        const PartGeometry g = ReadPart(part);
        EXPECT_EQ(g.format, 257u);
        ASSERT_EQ(g.vertices.size(), 4u);
        EXPECT_EQ(g.indices, (std::vector<uint16_t>{0, 1, 2, 2, 1, 3}));
        // The page's place in its sheet, read back from the corrected coordinates.
        const float left = (g.vertices[0].u - 1.0f / 512) * 256, top = (g.vertices[0].v - 1.0f / 512) * 256;
        // The page must start on whole texels. A page at left 64 has u = 64/256 + 1/512, which
        // reads back as 64; a wrong correction would leave a fraction that the rounding below
        // would hide.
        ASSERT_FLOAT_EQ(left, std::round(left));
        ASSERT_FLOAT_EQ(top, std::round(top));
        const uint32_t cols = VelmoraColumns(h, c.flags);
        ExpectVelmoraQuad(g.vertices.data(), uint32_t(std::lround(left)), uint32_t(std::lround(top)), cols);

        // Equal requests share one material: the part's is op 7 / 0x19A, flags 0x3E0,
        // sort order 0 over the page's sub-texture, and not the op-0 one.
        auto* material = static_cast<GrMaterial*>(part.material);
        ASSERT_EQ(material->textures->Count(), 1u);
        CGrTexture* texture = material->textures->textures[0];
        const uint32_t ops[2] = {7, 0}, stageFlags = 0x19A;
        GrMaterial* same = GrMaterialNew(1, &texture, &ops[0], &stageFlags, nullptr, nullptr, 0x3E0, 0);
        GrMaterial* other = GrMaterialNew(1, &texture, &ops[1], &stageFlags, nullptr, nullptr, 0x3E0, 0);
        EXPECT_EQ(same, material);
        EXPECT_NE(other, material);
        // Each request took a reference. Here same is the part's own material, so this gives back
        // only the extra one and the model keeps its own.
        same->Release();
        other->Release();

        // The sub-texture draws its whole sheet; the page sits where the coordinates say.
        std::vector<uint8_t> sheet(256 * 256 * 2);
        // The pitch is 512 bytes: 256 texels of two bytes.
        DdiTextureBlt(material->textures->Ids()[0], sheet.data(), ImgFormatArgb4444, 512, 0);
        const uint32_t crc = PageCrc(sheet.data(), uint32_t(std::lround(left)), uint32_t(std::lround(top)), cols);
        EXPECT_EQ(crc, c.crc) << std::hex << crc;

        EXPECT_TRUE(IsIdentity(*GrModelGetSlotMatrix(m, 0)));
        uint32_t groups = 0;
        const GrMatrix* matrices = GrModelGetPartMatrices(m, 0, &groups);
        ASSERT_EQ(groups, 1u);
        EXPECT_TRUE(IsIdentity(matrices[0])) << "the quads are placed already";
        HandleClose(model);
    }
    HandleClose(h);
}

// 11 characters a repeat: 24 repeats give 264 characters, 18 give 198.
std::u16string LongLine(int repeats) {
    std::u16string line;
    for (int i = 0; i < repeats; ++i) line += u"Velmora Wq ";
    return line;
}

// The pages are built once on their own and once inside a model. Both copies are alive together,
// so they occupy different places in the sheets: x is compared exactly, u only against its range.
TEST_F(GrFontTextTest, ModelsHaveOnePartPerPageIndexedFromZero) {
    HGrFont h = GrFontCreateDefault();
    const std::u16string line = LongLine(24);
    const FntVec3 pos{0, 0, 0};
    GrFontText pages;
    GrFontBuildPages(h, line.data(), uint32_t(line.size()), 21, &pos, &kNoClip, 0xFFFFFFFF, 0, &pages);
    ASSERT_GE(pages.pages.Count(), 2u);
    HGrModel model = GrFontBuildModel(h, line.data(), uint32_t(line.size()), 21, &pos, &kNoClip, 0xFFFFFFFF, 0);
    GrModel* m = GrModelFromHandle(model);
    ASSERT_EQ(m->parts.Count(), pages.pages.Count());
    RefObject* previous = nullptr;
    for (uint32_t p = 0; p < m->parts.Count(); ++p) {
        SCOPED_TRACE(p);
        const PartGeometry g = ReadPart(m->parts[p]);
        EXPECT_EQ(g.format, 257u);
        ASSERT_EQ(g.vertices.size(), pages.pages[p].vertices.Count());
        // Six indices for every four vertices, so 32 vertices need 48 indices.
        ASSERT_EQ(g.indices.size(), g.vertices.size() / 4 * 6);
        EXPECT_EQ(g.indices[0], 0u);
        for (uint16_t i : g.indices) EXPECT_LT(i, g.vertices.size());
        for (uint32_t v = 0; v < g.vertices.size(); ++v) {
            EXPECT_EQ(g.vertices[v].x, pages.pages[p].vertices[v].x);
            EXPECT_GT(g.vertices[v].u, 0.0f);
            EXPECT_LT(g.vertices[v].u, 1.0f);
        }
        // The first round compares with null, so it also proves that the part has a material.
        EXPECT_NE(m->parts[p].material, previous) << "each page its own sub-texture";
        previous = m->parts[p].material;
    }
    HandleClose(model);
    HandleClose(h);
}

// Two models held open need two sheets. After both are closed, three more are built and closed in
// turn; if their pages were not given back, the count would climb from 2 to 5.
TEST_F(GrFontTextTest, ClosingATextModelGivesItsSheetSpaceBack) {
    HGrFont h = GrFontCreateDefault();
    const std::u16string line = LongLine(18);  // eight bands: one whole 256 x 256 page
    const FntVec3 pos{0, 0, 0};
    auto build = [&] {
        HGrModel model = GrFontBuildModel(h, line.data(), uint32_t(line.size()), 21, &pos, &kNoClip, 0xFFFFFFFF, 0);
        EXPECT_EQ(GrModelFromHandle(model)->parts.Count(), 1u);
        return model;
    };
    HGrModel first = build();
    ASSERT_EQ(GrFontSheetCount(), 1u);
    HGrModel second = build();
    EXPECT_EQ(GrFontSheetCount(), 2u) << "the first model still holds its sheet";
    HandleClose(first);
    HandleClose(second);
    for (int round = 0; round < 3; ++round) HandleClose(build());
    EXPECT_EQ(GrFontSheetCount(), 2u) << "closed models' pages are reused";
    HandleClose(h);
    EXPECT_EQ(GrFontSheetCount(), 0u);
}

}  // namespace
