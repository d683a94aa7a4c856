#include "graphics/font/grfontatlas.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "base/core/edassert.h"
#include "graphics/font/grfont_internal.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/texture/grtex.h"
#include "graphics/texture/grtexsheet.h"
#include "image/font/fntcolor.h"
#include "image/font/fntconv.h"

namespace {

constexpr uint32_t kAtlasSheetSide = 256;
// Effects whose converter reads neighbours at most this far: a glyph converted
// on its own, with this much empty coverage around it, matches the same glyph
// in a line.
constexpr uint32_t kAtlasEffectReach = 2;
// Halo effects (outline, shadows, glow) of neighbouring glyphs overlap, which a
// line merges before converting and glyph quads cannot: those lines keep their
// bands.
constexpr uint32_t kAtlasEffects[] = {0, GrFontBold};

struct AtlasKey {
    uint32_t font, code, effects, colour, thresholds;
    bool operator==(const AtlasKey&) const = default;
};
struct AtlasKeyHash {
    size_t operator()(const AtlasKey& k) const {
        uint64_t h = k.font * 0x9E3779B97F4A7C15ull;
        for (uint32_t v : {k.code, k.effects, k.colour, k.thresholds}) h = (h ^ v) * 0x100000001B3ull;
        return size_t(h ^ (h >> 29));
    }
};

// A converted glyph: its content (ink, the effects' reach and the texel that
// filtering smears next to them) in cell pixels, placed in a sheet with one
// more ring of background texels so that filtering at the content's edge reads
// background, as it does between glyphs in a line.
struct AtlasGlyph {
    CGrTexture* texture = nullptr;  // keeps the sheet rectangle; null: nothing drawn
    uint32_t sheet = 0;
    int32_t left = 0, top = 0;  // content origin in the cell
    uint32_t width = 0, height = 0;
    uint32_t u = 0, v = 0;  // content origin in the sheet
};

struct AtlasSheet {
    HGrTextureSheet sheet = nullptr;
    GrMaterial* material = nullptr;  // one reference; draws the whole sheet
    HGrMaterial handle = nullptr;    // a second one, which every line's model is made through
};

// The converted glyphs of codes below 128 for the ink (font, effects, colour, thresholds)
// last drawn: lines of one style look their glyphs up without hashing. The map's
// entries stay where they are until forgotten, which empties this.
constexpr uint32_t kAtlasDirectCodes = 128;
struct AtlasDirect {
    AtlasKey ink{};
    bool valid = false;
    const AtlasGlyph* glyphs[kAtlasDirectCodes] = {};
};

// One model part: the quads over one sheet, at most 16383 (16-bit indices).
struct AtlasPart {
    uint32_t sheet;
    TArray<FntVertex> vertices;
    TArray<uint16_t> indices;
};

struct AtlasState {
    std::unordered_map<AtlasKey, AtlasGlyph, AtlasKeyHash> glyphs;
    std::vector<AtlasSheet> sheets;
    std::vector<uint8_t> coverage;
    std::vector<uint16_t> pixels;
    // A line's working arrays, reused by the next line: building one allocated
    // and freed about ten arrays.
    TArray<GrFontPlacedGlyph> placed;
    std::vector<AtlasPart> parts;
    uint32_t partsUsed = 0;
    std::vector<GrFontModelPart> models;
    AtlasDirect direct;
};
// Never destroyed: fonts may still be open when the process ends, and their glyphs'
// sheet rectangles must stay reachable rather than be dropped by an exit-time destructor.
AtlasState& g_atlasState = *new AtlasState;

uint32_t AtlasPixel(ImgFormat target, uint32_t argb) { return ImgFmtConvertPixel(target, ImgFormatArgb8888, argb); }

bool AtlasCanDraw(const char16_t* text, uint32_t length, uint32_t flags) {
    if (flags & (GrFontInverted | GrFontStrike | GrFontUnderline)) return false;
    if (!std::count(std::begin(kAtlasEffects), std::end(kAtlasEffects), flags & 0x7D)) return false;
    if (flags & GrFontMnemonics)
        for (uint32_t i = 0; i < length && text[i]; ++i)
            if (text[i] == u'_') return false;
    return true;
}

// Places the converted pixels in the first sheet with room (a new sheet when
// none has); the sheet's material comes with its first glyph.
CGrTexture* AtlasPlace(const ImgSize* size, const ImgSize* image, uint32_t* sheetIndex, ImgRect* rect) {
    AtlasState& a = g_atlasState;
    ImgImage pixels[1] = {a.pixels.data()};
    for (uint32_t i = 0; i < a.sheets.size(); ++i) {
        if (CGrTexture* t =
                GrTextureSheetAllocPixels(a.sheets[i].sheet, size, pixels, ImgFormatArgb4444, image, 1, rect)) {
            *sheetIndex = i;
            return t;
        }
    }
    const ImgSize side{kAtlasSheetSide, kAtlasSheetSide};
    AtlasSheet s;
    s.sheet = IGrTextureSheetCreate(&side, ImgFormatArgb4444, GrTexFlagSingleLevel);
    CGrTexture* t = GrTextureSheetAllocPixels(s.sheet, size, pixels, ImgFormatArgb4444, image, 1, rect);
    ED_ASSERT(t != nullptr);
    const uint32_t op = 7, stageFlags = 0x19A;
    CGrTexture* textures[1] = {t};
    s.material = GrMaterialNew(1, textures, &op, &stageFlags, nullptr, nullptr, 0x3E0, 0);
    s.handle = HandleCreate(s.material, "HGrMaterial", GrMaterialAccess, nullptr, nullptr);
    a.sheets.push_back(s);
    *sheetIndex = uint32_t(a.sheets.size() - 1);
    return t;
}

AtlasGlyph AtlasConvert(CGrFont* font, const FntHashSlot* slot, const GrFontRange* range, uint32_t effects,
                        ArgbColor colour) {
    AtlasState& a = g_atlasState;
    const uint32_t reach = (effects ? kAtlasEffectReach : 0) + 1, margin = reach + 1;
    const uint32_t w = font->cell.width + 2 * margin, h = font->cell.height + 2 * margin;
    a.coverage.assign(size_t{w} * h, 0);
    const FntClip clip{0, 0, font->cell.width, font->cell.height};
    FntGlyphBlit(&slot->glyph, range->Data(), a.coverage.data() + margin * w + margin, w, &clip);
    uint32_t c0 = w, c1 = 0, r0 = h, r1 = 0;
    for (uint32_t r = 0; r < h; ++r)
        for (uint32_t c = 0; c < w; ++c)
            if (a.coverage[size_t{r} * w + c]) {
                c0 = std::min(c0, c), c1 = std::max(c1, c + 1);
                r0 = std::min(r0, r), r1 = std::max(r1, r + 1);
            }
    AtlasGlyph g;
    if (c0 >= c1) return g;
    // The stored rectangle: content plus the background ring, all inside the
    // buffer.
    const uint32_t sc = c0 - reach - 1, sr = r0 - reach - 1;
    const ImgSize size{c1 - c0 + 2 * reach + 2, r1 - r0 + 2 * reach + 2};
    FntColorSetConverter(&AtlasPixel);
    const FntRamp* ramp = FntColorTableGet(ImgFormatArgb4444, colour, font->t[0], font->t[1], font->t[2], font->t[3]);
    // Blits take whole power-of-two images; the rectangle is the top-left part.
    const ImgSize image{std::bit_ceil(size.width), std::bit_ceil(size.height)};
    a.pixels.assign(size_t{image.width} * image.height, 0);
    FntConvFn fn = FntConvFind(2, effects);
    ED_ASSERT(fn != nullptr);
    fn(reinterpret_cast<uint8_t*>(a.pixels.data()), image.width * 2, a.coverage.data() + size_t{sr} * w + sc, w, &size,
       ramp);
    ImgRect rect;
    g.texture = AtlasPlace(&size, &image, &g.sheet, &rect);
    g.left = int32_t(sc + 1) - int32_t(margin);
    g.top = int32_t(sr + 1) - int32_t(margin);
    g.width = size.width - 2;
    g.height = size.height - 2;
    g.u = rect.left + 1;
    g.v = rect.top + 1;
    return g;
}

// The parts of the line being built, kept with their room from line to line: the first
// `partsUsed` are this line's.
AtlasPart& AtlasPartFor(uint32_t sheet) {
    AtlasState& a = g_atlasState;
    for (uint32_t i = 0; i < a.partsUsed; ++i)
        if (a.parts[i].sheet == sheet && a.parts[i].vertices.Count() + 4 <= 65536) return a.parts[i];
    if (a.partsUsed == a.parts.size()) a.parts.emplace_back();
    AtlasPart& p = a.parts[a.partsUsed++];
    p.sheet = sheet;
    p.vertices.Truncate(0);
    p.indices.Truncate(0);
    return p;
}

}  // namespace

namespace {

// The line's quads into the atlas parts (partsUsed of them); false when the line is
// drawn by bands instead.
bool AtlasBuildParts(HGrFont h, const char16_t* text, uint32_t length, float size, const FntVec3* pos,
                     const FntRectF* clip, ArgbColor colour, uint32_t flags) {
    CGrFont* font = GrFontFrom(h);
    ED_ASSERT(text != nullptr && size > 0);
    if (!AtlasCanDraw(text, length, flags)) return false;
    TArray<GrFontPlacedGlyph>& placed = g_atlasState.placed;
    placed.Truncate(0);
    const uint32_t width = GrFontPlaceText(font, text, text + length, flags, &placed);
    FntBand band;
    FntBandInit(&band, size, pos, clip, width, font->cell.height);
    if (band.x0 >= band.x1 || placed.Empty()) return false;

    // The line's mapping, as its bands map it: column c's centre lies at
    // x + scale * (c - x0 + 1), row r's centre at top - scale * (r - y0); what
    // lies outside the centres of columns x0 - 1 and x1 and rows y0 and y1 is not
    // drawn.
    const float scale = size / float(band.y1 - band.y0 + 1);
    const float x = std::max(pos->x, clip->left), y = std::max(pos->y, clip->bottom);
    const float top = y + scale * float(band.y1 - band.y0);
    const float winL = float(band.x0) - 0.5f, winR = float(band.x1) + 0.5f;
    const float winT = float(band.y0) + 0.5f, winB = float(band.y1) + 0.5f;
    const uint32_t effects = flags & 0x7D;
    const uint32_t thresholds =
        uint32_t(font->t[0]) | uint32_t(font->t[1]) << 8 | uint32_t(font->t[2]) << 16 | uint32_t(font->t[3]) << 24;
    AtlasState& a = g_atlasState;
    a.partsUsed = 0;
    const AtlasKey ink{font->serial, 0, effects, colour, thresholds};
    if (!a.direct.valid || !(a.direct.ink == ink)) {
        a.direct.ink = ink;
        a.direct.valid = true;
        std::fill(std::begin(a.direct.glyphs), std::end(a.direct.glyphs), nullptr);
    }
    for (const GrFontPlacedGlyph& p : placed) {
        const AtlasGlyph* found = p.code < kAtlasDirectCodes ? a.direct.glyphs[p.code] : nullptr;
        if (!found) {
            const AtlasKey key{font->serial, p.code, effects, colour, thresholds};
            auto it = a.glyphs.find(key);
            if (it == a.glyphs.end()) it = a.glyphs.emplace(key, AtlasConvert(font, p.slot, p.range, effects, colour)).first;
            found = &it->second;
            if (p.code < kAtlasDirectCodes) a.direct.glyphs[p.code] = found;
        }
        const AtlasGlyph& g = *found;
        if (!g.texture) continue;
        const float a0 = float(int64_t{p.x} + g.left), c = float(g.top);
        const float l = std::max(a0, winL), r = std::min(a0 + float(g.width), winR);
        const float t = std::max(c, winT), b = std::min(c + float(g.height), winB);
        if (l >= r || t >= b) continue;
        const float sx0 = x + scale * (l - float(band.x0) + 0.5f), sx1 = x + scale * (r - float(band.x0) + 0.5f);
        const float sy0 = top - scale * (t - 0.5f - float(band.y0)), sy1 = top - scale * (b - 0.5f - float(band.y0));
        const float u0 = (float(g.u) + l - a0) / kAtlasSheetSide, u1 = (float(g.u) + r - a0) / kAtlasSheetSide;
        const float v0 = (float(g.v) + t - c) / kAtlasSheetSide, v1 = (float(g.v) + b - c) / kAtlasSheetSide;
        AtlasPart& part = AtlasPartFor(g.sheet);
        const auto k = uint16_t(part.vertices.Count());
        FntVertex* v = part.vertices.AddSpace(4);
        v[0] = {sx0, sy0, pos->z, u0, v0};
        v[1] = {sx1, sy0, pos->z, u1, v0};
        v[2] = {sx0, sy1, pos->z, u0, v1};
        v[3] = {sx1, sy1, pos->z, u1, v1};
        uint16_t* q = part.indices.AddSpace(6);
        q[0] = k, q[1] = uint16_t(k + 1), q[2] = uint16_t(k + 2);
        q[3] = uint16_t(k + 2), q[4] = uint16_t(k + 1), q[5] = uint16_t(k + 3);
    }
    return a.partsUsed != 0;
}

}  // namespace

HGrModel GrFontBuildAtlasModel(HGrFont h, const char16_t* text, uint32_t length, float size, const FntVec3* pos,
                               const FntRectF* clip, ArgbColor colour, uint32_t flags) {
    if (!AtlasBuildParts(h, text, length, size, pos, clip, colour, flags))
        return GrFontBuildModel(h, text, length, size, pos, clip, colour, flags);
    AtlasState& a = g_atlasState;
    a.models.clear();
    for (uint32_t i = 0; i < a.partsUsed; ++i)
        a.models.push_back({&a.parts[i].vertices, &a.parts[i].indices, a.sheets[a.parts[i].sheet].material,
                            a.sheets[a.parts[i].sheet].handle});
    return GrFontMakeModel(a.models.data(), uint32_t(a.models.size()));
}

bool GrFontRefillAtlasModel(HGrModel model, HGrFont h, const char16_t* text, uint32_t length, float size,
                            const FntVec3* pos, const FntRectF* clip, ArgbColor colour, uint32_t flags) {
    // One part, as every one-sheet line's model has: the part count cannot change.
    uint32_t verticesId = 0;
    GrModel* m = GrModelFromHandle(model);
    if (!GrModelGetPartGeometry(m, 0, &verticesId) || GrModelGetPartGeometry(m, 1, &verticesId)) return false;
    if (!AtlasBuildParts(h, text, length, size, pos, clip, colour, flags)) return false;
    AtlasState& a = g_atlasState;
    if (a.partsUsed != 1) return false;
    AtlasPart& part = a.parts[0];
    const HGrMaterial material = a.sheets[part.sheet].handle;
    if (GrModelRefill(model, part.vertices.Count(), GrFontTextFormat, part.vertices.Data(), part.indices.Count(),
                      part.indices.Data(), material))
        return true;
    HGrGeoset geoset = GrGeosetMakeHandle(GrGeosetNew(part.vertices.Count(), GrFontTextFormat, part.vertices.Data(),
                                                      part.indices.Count(), part.indices.Data(), 0));
    GrModelSetGeoset(model, 0, geoset);
    HandleClose(geoset);
    GrModelSetMaterial(model, 0, material);
    return true;
}

uint32_t GrFontAtlasGlyphCount() { return uint32_t(g_atlasState.glyphs.size()); }
uint32_t GrFontAtlasSheetCount() { return uint32_t(g_atlasState.sheets.size()); }

void GrFontAtlasForget(uint32_t fontSerial, bool lastFont) {
    AtlasState& a = g_atlasState;
    a.direct.valid = false;
    for (auto it = a.glyphs.begin(); it != a.glyphs.end();) {
        if (it->first.font != fontSerial && !lastFont) {
            ++it;
            continue;
        }
        if (it->second.texture) it->second.texture->Release();
        it = a.glyphs.erase(it);
    }
    if (!lastFont) return;
    for (AtlasSheet& s : a.sheets) {
        HandleClose(s.handle);
        s.material->Release();
        HandleClose(s.sheet);
    }
    a.sheets.clear();
}
