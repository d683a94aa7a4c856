#include "agentview/composite/cpssample.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string>

#include "agentview/composite/cpsbase.h"
#include "agentview/composite/cpsdata.h"
#include "agentview/composite/cpstexture.h"
#include "agentview/composite/cpswrite.h"
#include "agentview/util/avutil.h"
#include "base/containers/array.h"
#include "base/diag/log.h"
#include "graphics/image/grimage.h"
#include "base/file/fileid.h"
#include "model/write/mdlsample.h"
#include "model/write/mdlsamplecomb.h"
#include "model/write/mdlsource.h"
#include "text/chardata/chardata.h"
#include "text/composite/constcomposite.h"
#include "text/item/constitemcolor.h"

// Ours: every list and record below is the project's own.
const char CpsSampleText[] =
    "# The project's sample composite set (ours): ids 10.., files from 391000.\n"
    "groups 2\n"
    "list 0 1 1 10\n"
    "list 0 1 11 11 12\n"
    "list 0 1 10 12\n"
    "list 0 1 13 13\n"
    "list 0 1 12 13\n"
    "list 0 1 3 14\n"
    "list 0 1 4 15\n"
    "list 0 1 5 16\n"
    "list 0 1 6 17\n"
    "list 0 1 9 18\n"
    "list 1 1 1 10\n"
    "list 1 1 11 11 12\n"
    "list 1 1 10 12\n"
    "list 1 1 13 13\n"
    "list 1 1 12 13\n"
    "list 1 1 3 14\n"
    "list 1 1 4 15\n"
    "list 1 1 5 16\n"
    "list 1 1 6 17\n"
    "list 1 1 9 18\n"
    "list 0 2 1 19\n"
    "list 0 2 11 20 21\n"
    "list 0 2 10 21\n"
    "list 0 2 13 22\n"
    "list 0 2 12 22\n"
    "list 0 2 3 23\n"
    "list 0 2 4 24\n"
    "list 0 2 5 25\n"
    "list 0 2 6 26\n"
    "list 0 2 9 27\n"
    "list 1 2 1 19\n"
    "list 1 2 11 20 21\n"
    "list 1 2 10 21\n"
    "list 1 2 13 22\n"
    "list 1 2 12 22\n"
    "list 1 2 3 23\n"
    "list 1 2 4 24\n"
    "list 1 2 5 25\n"
    "list 1 2 6 26\n"
    "list 1 2 9 27\n"
    "record 10 0 1 0 391000 0 0 0 0 391000 0 0 0 0 0\n"
    "record 11 10 1 0 0 391100 0 391102 0 0 391104 0 391106 0 0\n"
    "record 12 10 1 0 0 391108 0 391110 0 0 391112 0 391114 0 0\n"
    "record 13 12 1 0 0 391116 0 391118 0 0 391120 0 391122 0 0\n"
    "record 14 3 1 0 391001 391124 0 391126 0 391001 391128 0 391130 0 0\n"
    "record 15 6 1 0 391002 391132 0 391134 0 391002 391136 0 391138 0 0\n"
    "record 16 4 1 0 391003 391140 0 391142 0 391003 391144 0 391146 0 0\n"
    "record 17 5 1 0 391001 391148 0 391150 0 391001 391152 0 391154 0 0\n"
    "record 18 7 1 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "record 19 0 2 0 391000 0 0 0 0 391000 0 0 0 0 0\n"
    "record 20 10 2 0 0 391156 0 391158 0 0 391160 0 391162 0 0\n"
    "record 21 10 2 0 0 391164 0 391166 0 0 391168 0 391170 0 0\n"
    "record 22 12 2 0 0 391172 0 391174 0 0 391176 0 391178 0 0\n"
    "record 23 3 2 0 391001 391180 0 391182 0 391001 391184 0 391186 0 0\n"
    "record 24 6 2 0 391002 391188 0 391190 0 391002 391192 0 391194 0 0\n"
    "record 25 4 2 0 391003 391196 0 391198 0 391003 391200 0 391202 0 0\n"
    "record 26 5 2 0 391001 391204 0 391206 0 391001 391208 0 391210 0 0\n"
    "record 27 7 2 0 0 0 0 0 0 0 0 0 0 0 0\n"
    "record 28 15 1 0 391001 391212 0 391214 0 391001 391216 0 391218 0 0\n"
    "record 2784 17 1 0 0 0 0 391220 0 0 0 0 391222 0 0\n"
    "record 2801 14 1 0 0 391224 0 0 0 0 391226 0 0 0 0\n"
    ;

namespace {

HCompositePlayer g_samplePlayer = nullptr;

// The combining and sword samples are built with their top towards +z, while the world
// stands models up along -z. A half turn about y stands them up; being a turn, it keeps
// the faces' winding and the figure's own left and right. Both vertex formats here end
// in a normal and one texture set.
void CpsSampleStandUp(MdlDescModel* m) {
    for (MdlDescGeoset& g : m->geometry.geosets) {
        const size_t stride = g.vertexCount ? g.vertices.size() / g.vertexCount : 0;
        for (uint32_t v = 0; v < g.vertexCount; ++v)
            for (const size_t at : {size_t{0}, stride - 20}) {
                float p[3];
                std::memcpy(p, g.vertices.data() + v * stride + at, sizeof p);
                p[0] = -p[0], p[2] = -p[2];
                std::memcpy(g.vertices.data() + v * stride + at, p, sizeof p);
            }
    }
    for (MdlDescBone& b : m->animation.bones) b.pivot[0] = -b.pivot[0], b.pivot[2] = -b.pivot[2];
    for (auto& p : m->animation.linkPositions) p[0] = -p[0], p[2] = -p[2];
}

// The combining skeleton with a weapon-hand link location at the right arm's end, where
// an item of a weapon type links (the composites' link position 1). Bones place their
// link locations in bone order, so the arm's comes before the crown's.
MdlDescModel CpsSampleSkeleton() {
    MdlDescModel m = MdlSampleCombineBase();
    MdlDescAnimation& a = m.animation;
    MdlDescBone& arm = a.bones[MdlCombRightArm];
    arm.flags |= 1u << 8;
    a.linkIds.insert(a.linkIds.begin(), CpsLinkId(1));
    a.linkPositions.insert(a.linkPositions.begin(), {MdlCombArmReach - arm.pivot[0], 0, 0});
    a.links = uint32_t(a.linkIds.size());
    // After its own sequence, the unarmed idle (2 s) and walk (1 s, the left foot down
    // at 0.2 s and the right at 0.7 s) the character views play; the bones keep still.
    const int32_t end = a.sequences.back().end;
    a.sequences.push_back({AvSeqDerivedId(CpsSampleIdleSequence, 'u'), end, end + 200000, 0, 0, 0, -1, 0});
    a.sequences.push_back({AvSeqDerivedId(CpsSampleWalkSequence, 'u'), end + 200000, end + 300000, 0, 0, 2, -1, 0});
    a.events = {{20000, uint8_t(2)}, {70000, uint8_t(6)}};
    CpsSampleStandUp(&m);
    return m;
}

std::vector<uint8_t> CpsSampleModel(const MdlDescModel& model) {
    MdlDescSource source;
    source.model = model;
    return MdlWriteSource(source);
}

// A part whose material takes the composite's blit-1 texture, its texture coordinates
// laid over its component's rectangle there (the part's top edge on the rectangle's
// top row), so each part shows its own colour.
MdlDescModel CpsSamplePart(uint32_t which) {
    MdlDescModel m = MdlSampleCombinePart(which);
    m.geometry.slotCodes = true;
    m.geometry.plainMaterials[0].stages[0].slot = 2;
    CpsSampleStandUp(&m);
    CompositeRect rect;
    if (!CpsSamplePartRect(which, &rect)) return m;
    const CompositeSize size = ConstCompositeTextureSize(1);
    // Half a pixel in from each edge, so filtering never reaches a neighbouring region.
    const float left = (float(rect.left) + 0.5f) / float(size.width), right = (float(rect.right) - 0.5f) / float(size.width);
    const float top = (float(rect.top) + 0.5f) / float(size.height),
                bottom = (float(rect.bottom) - 0.5f) / float(size.height);
    for (MdlDescGeoset& g : m.geometry.geosets) {
        const size_t stride = g.vertexCount ? g.vertices.size() / g.vertexCount : 0;
        for (uint32_t v = 0; v < g.vertexCount; ++v) {
            float uv[2];
            std::memcpy(uv, g.vertices.data() + v * stride + 28, sizeof uv);
            uv[0] = left + (right - left) * uv[0];
            uv[1] = bottom + (top - bottom) * uv[1];
            std::memcpy(g.vertices.data() + v * stride + 28, uv, sizeof uv);
        }
    }
    return m;
}

uint32_t CpsSampleColour(uint32_t component, uint32_t layer) {
    static constexpr uint32_t kColours[9] = {0xFFD0A080, 0xFF806040, 0xFF503020, 0xFF4060A0, 0xFF406040,
                                             0xFF604080, 0xFF305070, 0xFFC0C040, 0xFF808080};
    const uint32_t c = kColours[std::min(component, 8u)];
    return layer ? c : (c & 0xFF000000u) | ((c & 0xFEFEFE) >> 1);
}

}  // namespace

bool CpsSamplePartRect(uint32_t which, CompositeRect* out) {
    // The body is the chest's component (class 3), the left arm that of class 6, the
    // right arm that of class 4.
    static constexpr uint32_t kComponent[3] = {3, 5, 6};
    uint32_t count = 0;
    const CompositeRect* rects = ConstCompositeRects(1, 0, 1, kComponent[which], &count);
    if (!count) return false;
    *out = *std::max_element(rects, rects + count, [](const CompositeRect& a, const CompositeRect& b) {
        return (a.right - a.left) * (a.bottom - a.top) < (b.right - b.left) * (b.bottom - b.top);
    });
    return true;
}

std::vector<uint8_t> CpsSamplePictureDds(ImgFormat format, uint32_t width, uint32_t height,
                                         const std::function<uint32_t(uint32_t, uint32_t)>& at) {
    const ImgSize size{width, height};
    const uint32_t levels = GrImageMipCount(&size);
    ImgImage* src = GrImageAlloc(ImgFormatArgb8888, &size, 0, nullptr);
    for (uint32_t n = 0; n < levels; ++n) {
        const uint32_t w = std::max(width >> n, 1u), h = std::max(height >> n, 1u);
        auto* p = static_cast<uint32_t*>(src[n]);
        for (uint32_t y = 0; y < h; ++y)
            for (uint32_t x = 0; x < w; ++x) p[size_t{y} * w + x] = at(x << n, y << n);
    }
    ImgImage* dst = GrImageAlloc(format, &size, 0, nullptr);
    GrImageBlt(dst, nullptr, format, src, nullptr, ImgFormatArgb8888, &size, levels, 0);
    TArray<uint8_t> out;
    GrImageSaveMemory(&out, u"t.dds", dst, nullptr, format, &size, levels);
    GrImageFree(src);
    GrImageFree(dst);
    return {out.Data(), out.Data() + out.Count()};
}

std::vector<uint8_t> CpsSampleSolidDds(ImgFormat format, uint32_t width, uint32_t height, uint32_t argb) {
    return CpsSamplePictureDds(format, width, height, [argb](uint32_t, uint32_t) { return argb; });
}

std::map<uint32_t, std::vector<uint8_t>> CpsSampleFiles() {
    std::map<uint32_t, std::vector<uint8_t>> files;
    CpsDataTables t;
    std::string error;
    if (!CpsDataFromText(CpsSampleText, &t, &error)) return files;
    files[CpsDataFileId] = CpsDataWrite(t);
    files[CpsSampleFileBase] = CpsSampleModel(CpsSampleSkeleton());
    char16_t texture[3];
    FileIdToName(CpsSampleSwordTextureFileId, texture);
    MdlDescModel sword = MdlSampleSword(texture);
    CpsSampleStandUp(&sword);
    files[CpsSampleSwordFileId] = CpsSampleModel(sword);
    files[CpsSampleSwordTextureFileId] = MdlSampleSwordTexture();
    for (uint32_t k = 0; k < 3; ++k) files[CpsSampleFileBase + 1 + k] = CpsSampleModel(CpsSamplePart(k));
    for (const CompositeRecord& r : t.records) {
        const uint32_t cls = r.Class();
        const uint32_t comp = cls < ConstCompositeSlots ? ConstCompositePartOfSlot(cls) : 8;
        for (uint32_t sex = 0; sex < 2; ++sex)
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t file = r.fields[sex * 5 + 1 + k];
                if (!file || files.count(file)) continue;
                const uint32_t blit = k < 2 ? 1 : 0;
                ImgRect b{0, 0, 16, 16};
                if (comp < 8) CpsGetRegionBounds(1, sex, blit, comp, &b);
                if (b.left >= b.right) b = {0, 0, 16, 16};
                // Texture files are powers of two; the blits read only the bounds' part.
                const uint32_t w = std::bit_ceil(b.right - b.left), h = std::bit_ceil(b.bottom - b.top);
                const uint32_t colour = (k & 1) ? 0xFFFFFFFF : CpsSampleColour(comp, blit);
                files[file] = CpsSampleSolidDds(ImgFormatDxt5, w, h, colour);
                files[file + 1] = CpsSampleSolidDds(ImgFormatDxt5, std::max(w / 2, 4u), std::max(h / 2, 4u), colour);
            }
    }
    return files;
}

std::vector<uint32_t> CpsSampleFileIds() {
    std::vector<uint32_t> ids = {CpsDataFileId};
    CpsDataTables t;
    std::string error;
    if (!CpsDataFromText(CpsSampleText, &t, &error)) return ids;
    for (uint32_t k = 0; k < 4; ++k) ids.push_back(CpsSampleFileBase + k);
    ids.insert(ids.end(), {CpsSampleSwordFileId, CpsSampleSwordTextureFileId});
    for (const CompositeRecord& r : t.records)
        for (uint32_t f = 0; f < CpsRecordFields; ++f)
            if (r.fields[f] && CpsIsTextureField(f)) ids.insert(ids.end(), {r.fields[f], r.fields[f] + 1});
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

HModel CpsSampleShowCharacter(const Vec3* position, uint32_t appearance, const uint32_t* equipment) {
    uint32_t records = 0;
    CpsGetRecords(&records);
    if (!records && !CpsDataLoadQuiet(CpsDataFileId)) return nullptr;
    CpsSampleRelease();
    HModel model = nullptr;
    g_samplePlayer = CpsCreatePlayer(0, 0, appearance, position, &model, nullptr);
    if (equipment)
        for (uint32_t slot = 0; slot < CpsSlots; ++slot)
            if (equipment[slot]) CpsSetSlotItem(g_samplePlayer, slot, equipment[slot], 0);
    return model;
}

HModel CpsSampleShowPlayer(const Vec3* position) {
    HModel model = CpsSampleShowCharacter(position, CharDataPack(3, 1), nullptr);
    if (!model) return nullptr;
    uint32_t count = 0;
    const CompositeRecord* all = CpsGetRecords(&count);
    for (uint32_t id = 1; id < count; ++id)
        if (all[id].Class() == 15 && all[id].Profession() == 1) {
            CpsSetItem(g_samplePlayer, id, 0, 0);
            break;
        }
    // No item client knows the sword: its item info goes in as the client would read it
    // (undyed).
    const CompositeSlot sword{CpsSampleSwordFileId, CpsSampleSwordType, 0, uint16_t(ItemColorUndyedPacked), 0, 0};
    CpsFromHandle(g_samplePlayer)->SetSlotInfo(0, CpsSampleSwordItemId, sword, 0);
    return model;
}

HCompositePlayer CpsSampleShownPlayer() { return g_samplePlayer; }

void CpsSampleRelease() {
    HandleCloseSafe(g_samplePlayer);
    g_samplePlayer = nullptr;
}
