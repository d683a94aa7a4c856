// Strip geometry of the shore chains, their normals, texture sizes and materials.
#include <cmath>
#include <cstring>

#include "base/core/mem.h"
#include "base/diag/log.h"
#include "graphics/device/grdev.h"
#include "graphics/image/grimage.h"
#include "graphics/material/grmaterial.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "path/shore/shore.h"

namespace {

// Turns one shore chain and one block rectangle into a band of textured quads, and supplies the
// point normals, texture size and material that band needs. ShrTextureSize has to run before
// ShrBuildStrip, which refuses a chain of width 0 and scales the band by both dimensions.
// ShrMakeMaterial remembers in the grid whether the staged material was accepted, so the device is
// asked once per grid, while the prepare hook is shared by all grids.
constexpr float kSrbWidthPerTexel = 0.857142865f;  // 6 / 7
// The inverse of the width factor, which keeps the texture's proportions: a 128 x 128 texture
// covers about 109.7 units both across the strip and along the chain.
constexpr float kSrbUPerUnit = 1.16666663f;        // 7 / 6
constexpr uint32_t kSrbWhite = 0x00FFFFFF;

bool SrbDefaultPrepare(Handle material) { return GrDevExists() && GrDevPrepareMaterial(nullptr, material); }
bool (*g_srbPrepare)(Handle) = &SrbDefaultPrepare;

// Half-open, so a point on the border between two blocks belongs to just one of them and its
// segment is not drawn twice.
bool SrbInside(const Vec2& p, const float rect[4]) {
    return rect[0] <= p.x && p.x < rect[2] && rect[1] <= p.y && p.y < rect[3];
}

}  // namespace

void ShrSetPrepareHook(bool (*prepare)(Handle material)) { g_srbPrepare = prepare ? prepare : &SrbDefaultPrepare; }

Vec2 ShrNormalAt(const ShoreChain& chain, uint32_t b) {
    const int32_t count = int32_t(chain.points.Count());
    // The sum takes h segments on each side of b. A small closed chain takes one, so that the
    // window does not wrap far round the ring.
    const int32_t h = chain.closed && count < 8 ? 1 : 2;
    Vec2 sum{0, 0};
    for (int32_t d = int32_t(b) - h; d <= int32_t(b) + h - 1; ++d) {
        int32_t from = d, to = d + 1;
        if (chain.closed) {
            // The remainder of a negative number is negative in C++, hence the added count: with 4
            // points, -1 becomes 3.
            from = ((from % count) + count) % count;
            to = ((to % count) + count) % count;
        } else if (from < 0 || to > count - 1) {
            continue;
        }
        const Vec2 a = chain.points[uint32_t(from)], n = chain.points[uint32_t(to)];
        // Adds the segment turned a quarter to the left, unnormalised, so longer segments weigh
        // more. A segment from (0,0) to (10,0) adds (0,10), which alone gives the normal (0,1).
        sum.x += -(n.y - a.y);
        sum.y += n.x - a.x;
    }
    const float length = std::sqrt(sum.x * sum.x + sum.y * sum.y);
    return length > 0 ? Vec2{sum.x / length, sum.y / length} : Vec2{0, 0};
}

bool ShrBuildStrip(const ShoreChain& chain, const float rect[4], TArray<ShoreVertex>* vertices,
                   TArray<uint16_t>* indices) {
    const uint32_t count = chain.points.Count();
    if (count < 2 || chain.texWidth == 0) return false;
    const uint32_t firstVertex = vertices->Count(), firstIndex = indices->Count();
    const float k = kSrbWidthPerTexel * float(chain.texHeight);
    const float shoreZ = chain.level - 1, edgeZ = (chain.level - 1) / 2;
    // The alpha goes in the top byte: opacity 0.5 gives floor(127.5) = 127, so 0x7FFFFFFF. An
    // opacity outside 0..1 would not fit the byte; the importer refuses those.
    const uint32_t shoreColor = kSrbWhite | uint32_t(std::floor(chain.opacity * 255.0f)) << 24;
    const uint32_t segments = chain.closed ? count : count - 1;
    float u = 0;
    for (uint32_t i = 0; i < segments; ++i) {
        const Vec2 p = chain.points[i];
        const uint32_t nextIndex = i + 1 < count ? i + 1 : 0;
        const Vec2 q = chain.points[nextIndex];
        // A segment belongs to the block its start lies in, even if it ends outside. Skipped
        // segments do not advance u, which counts only the length laid in this block.
        if (!SrbInside(p, rect)) continue;
        const uint32_t j = vertices->Count() - firstVertex;
        if (j + 4 > 65536) {
            // 16-bit indices: the rest of the chain in this block is left out.
            LogPrintfA(2, "ShrBuildGeoset: more than 65536 vertices in one block; chain cut");
            break;
        }
        const Vec2 n = ShrNormalAt(chain, i);
        vertices->Add(ShoreVertex{p.x + k * n.x, p.y + k * n.y, edgeZ, kSrbWhite, u, 1});
        // The first point of an open chain gets alpha 0, as does its last below, so the surf fades
        // out at both ends.
        vertices->Add(ShoreVertex{p.x, p.y, shoreZ, i == 0 && !chain.closed ? kSrbWhite : shoreColor, u, 0});
        const float dx = q.x - p.x, dy = q.y - p.y;
        u += FloatSqrtTable(dx * dx + dy * dy) * kSrbUPerUnit / float(chain.texWidth);
        // Corners: 0 outer and 1 shore at p, 2 outer and 3 shore at q. Corners 2 and 3 are not
        // made yet: they are either the next segment's first pair or the closing pair below.
        for (uint32_t o : {0u, 3u, 1u, 0u, 2u, 3u}) indices->Add(uint16_t(j + o));
        const bool last = i == segments - 1;
        // The run ends here, so no following segment supplies the far pair. The last segment of a
        // closed chain needs its own pair too, since point 0 must appear again with the final u.
        if (last || !SrbInside(q, rect)) {
            const Vec2 m = nextIndex == i ? n : ShrNormalAt(chain, nextIndex);
            vertices->Add(ShoreVertex{q.x + k * m.x, q.y + k * m.y, edgeZ, kSrbWhite, u, 1});
            vertices->Add(ShoreVertex{q.x, q.y, shoreZ, last && !chain.closed ? kSrbWhite : shoreColor, u, 0});
        }
    }
    // A cut run leaves its last quad without its far vertices: drop that quad.
    const uint32_t made = vertices->Count() - firstVertex;
    // Example: the quad at j = 65532 refers to 65534 and 65535, then the next segment is cut with
    // 65534 vertices made. Its last index is not below 65534, so its six indices go.
    while (indices->Count() > firstIndex && (*indices)[indices->Count() - 1] >= made)
        indices->Truncate(indices->Count() - 6);
    if (made == 0) return false;
    ShoreVertex* v = vertices->Data() + firstVertex;
    const uint16_t* ix = indices->Data() + firstIndex;
    const uint32_t indexCount = indices->Count() - firstIndex;
    for (uint32_t q = 0; 6 * q + 3 < indexCount; ++q) {
        ShoreVertex& a = v[ix[6 * q + 3]];
        ShoreVertex& b = v[ix[6 * q + 4]];
        const ShoreVertex& c = v[ix[6 * q + 5]];
        // The z of the (normalised) face normal: 0 for a degenerate face.
        const float z = (c.x - b.x) * (a.y - b.y) - (c.y - b.y) * (a.x - b.x);
        // A straight quad gives a negative z and stays. The swap exchanges vertex contents, not
        // indices, so other triangles using these two vertices change as well, and later quads see
        // the result.
        if (z >= 0) std::swap(a, b);
    }
    return true;
}

void ShrTextureSize(ShoreChain* chain) {
    if (chain->texWidth) return;
    ImgSize size{};
    // A width of 0 counts as unreadable, because 0 marks a size not yet read and would make
    // ShrBuildStrip refuse the chain.
    if (!GrImageLoadFile(chain->textureName, nullptr, nullptr, nullptr, &size, nullptr) || size.width == 0) {
        size = {128, 128};
        LogPrintfA(2, "Could not get texture dimensions for shore texture.\n");
    }
    chain->texWidth = size.width;
    chain->texHeight = size.height;
}

Handle ShrMakeMaterial(ShoreGrid* grid, const char16_t* textureName, uint32_t partIndex) {
    if (grid->materialMode) {
        Handle texture = GrTextureOpen(textureName, 0);
        const Handle textures[2] = {texture, nullptr};
        const uint32_t blend = 7, stages = 2, args[2] = {0xC03, 0xC}, ops[2] = {13, 13}, flags[2] = {0x2900, 0};
        // The first stage uses the transform numbered like the part, the one SrmAnimatePart moves
        // each frame.
        const int32_t arrays[2] = {0, 0}, transforms[2] = {int32_t(partIndex), -1};
        Handle m = GrMaterialCreateStages(1, &blend, &stages, 2, args, textures, ops, ops, flags, arrays, transforms,
                                          0x40, 6);
        HandleCloseSafe(texture);
        // The first attempt decides for the whole grid: accepted leaves the mode at 2, refused
        // leaves 0 and later calls go straight to the plain material.
        if (grid->materialMode & kShoreStagedUntried) {
            grid->materialMode &= ~kShoreStagedUntried;
            if (m && g_srbPrepare(m)) {
                grid->materialMode |= kShoreStagedAccepted;
                return m;
            }
            HandleCloseSafe(m);
            grid->materialMode &= ~kShoreStagedAccepted;
        } else if (m) {
            return m;
        }
    }
    // Also reached when an accepted grid fails to create one staged material; that part alone gets
    // the plain one and the mode stays.
    Handle texture = GrTextureOpen(textureName, 0);
    const uint32_t op = 7, stageFlags = 0x2962;
    const int32_t transform = int32_t(partIndex);
    Handle m = GrMaterialCreate(1, &texture, &op, &stageFlags, nullptr, &transform, 0x40, 6);
    HandleCloseSafe(texture);
    return m;
}
