#include "agentview/footprint/avfootprint.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <limits>
#include <unordered_map>
#include <vector>

#include "agentview/fetch/avfetch.h"
#include "agentview/footprint/avfootlit.h"
#include "agentview/manager/avmanager.h"
#include "agentview/mapops/avmapops.h"
#include "base/containers/fifo.h"
#include "base/diag/log.h"
#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "graphics/device/grdev.h"
#include "graphics/device/grdevcmd.h"
#include "graphics/geom/grdynamic.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtex2d.h"
#include "graphics/xform/grtrans.h"

namespace {

constexpr uint32_t kFootTextureFlags = 16;
constexpr uint32_t kFootPlainOp = 14, kFootPlainStage = 384, kFootPlainFlags = 64, kFootPlainSort = 4;
constexpr uint32_t kFootLayer = 2;
constexpr float kFootMinSpacing = 3.0f;
constexpr float kFootOnLine = 1e-8f;
constexpr uint32_t kFootLitSize = 56, kFootPlainSize = 20;
// Past this many column and row lines across a quad, its pieces (one more than the
// lines, 3 corners each at least) would overflow a ring.
constexpr size_t kFootMaxLines = AvFootprintRingSize / 3;

// The surface table by surface type / 4; 52 and above take the last row.
constexpr AvFootprintSurface kFootSurfaces[14] = {
    {0.0f, 0, 1},  {1.0f, 0, 1},  {1.0f, 0, 1}, {4.0f, 0, 1},  {4.0f, 0, 1}, {1.0f, 0, 1}, {0.1f, 0, 0},
    {4.0f, 0, 1},  {1.0f, 0, 1},  {1.0f, 0, 1}, {2.0f, 0, 1},  {0.15f, 0, 0}, {4.0f, 1, 0}, {1.0f, 0, 1},
};

// One corner while cutting: position on the ground plane and texture coordinates.
struct FootCorner {
    float x, y, u, v;
};
// The finished pieces: their corners one after another in one array, and where each
// piece's corners end.
struct FootPolygons {
    std::vector<FootCorner> corners;
    std::vector<uint32_t> ends;
    void Clear() {
        corners.clear();
        ends.clear();
    }
    uint32_t Count() const { return uint32_t(ends.size()); }
    uint32_t Begin(uint32_t i) const { return i ? ends[i - 1] : 0; }
    // Ends the polygon of the corners added since the last; fewer than 3 are dropped.
    void Close() {
        const uint32_t begin = ends.empty() ? 0 : ends.back();
        if (corners.size() - begin >= 3) ends.push_back(uint32_t(corners.size()));
        else corners.resize(begin);
    }
};

// A cutting line: n . p = c.
struct FootLine {
    float nx, ny, c;
};

struct FootBatch {
    uint32_t indices, vertices;
};

struct FootBlock {
    int32_t column = 0, row = 0;
    HGrDynaset dynaset = nullptr;
    TFifo<FootBatch> batches;
    uint32_t spareVertices = 0;
    float minZ = 0, maxZ = 0;
    HGrModel model = nullptr;
    uint32_t vertexCount = 0, cursor = 0, indexCount = 0;
    uint64_t lastUse = 0;
    std::vector<uint8_t> ring;     // AvFootprintRingSize vertices of the path's layout
    std::vector<uint16_t> indices;  // indexCount in use
};

uint64_t FootKey(int32_t column, int32_t row) { return (uint64_t(uint32_t(column)) << 32) | uint32_t(row); }

struct FootState {
    bool started = false;
    AvFootprintPath path = AvFootprintPath::Plain;
    bool litRefused = false;   // the device could not prepare the lit material
    bool qualityZero = false;  // the shader quality the path was chosen at
    HGrTexture texture = nullptr;
    HGrMaterial material = nullptr;
    // Both atlases as asked of the file servers (the path can change while running):
    // a texture opened before its file arrived loads once it is in.
    FcRequestHandle art = DnNoRequest;
    std::unordered_map<uint64_t, std::unique_ptr<FootBlock>> blocks;
    uint64_t useClock = 0;
    FootBlock* lastBlock = nullptr;  // the block of the last print, if it still exists
    TArray<HGrModel> drawArray{16};
    FootPolygons polygons;
    std::vector<FootLine> lines;        // the lines the print being cut crosses
    std::vector<FootCorner> arena;      // the parts while cutting
    std::vector<float> distances;       // their corners' distances to a line
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> newIndices;
    Vec3 last{std::numeric_limits<float>::infinity(), 0, 0};
    uint32_t random = 0x2545F491u;
    int32_t columnBit = -1;
    // The coarse grid.
    MapRect rect{};
    uint32_t gridSize[2] = {0, 0};
    std::vector<uint16_t> grid;
};

FootState& F() {
    static FootState state;
    return state;
}

uint32_t FootVertexSize(AvFootprintPath path) { return path == AvFootprintPath::Lit ? kFootLitSize : kFootPlainSize; }

uint32_t FootRandomBit() {
    FootState& f = F();
    if (f.columnBit >= 0) return uint32_t(f.columnBit);
    f.random ^= f.random << 13;
    f.random ^= f.random >> 17;
    f.random ^= f.random << 5;
    return (f.random >> 7) & 1;
}

Vec3 FootCross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

Vec3 FootNormalised(const Vec3& v) {
    const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return len > 0 ? Vec3{v.x / len, v.y / len, v.z / len} : Vec3{0, 0, 0};
}

void FootDeleteBlock(FootBlock* b) {
    HandleCloseSafe(b->model);
    HandleCloseSafe(b->dynaset);
    b->model = b->dynaset = nullptr;
}

FootBlock* FootFindOrCreate(int32_t column, int32_t row) {
    FootState& f = F();
    // Prints mostly follow each other in one block.
    if (f.lastBlock && f.lastBlock->column == column && f.lastBlock->row == row) return f.lastBlock;
    auto it = f.blocks.find(FootKey(column, row));
    if (it != f.blocks.end()) return f.lastBlock = it->second.get();
    if (f.blocks.size() >= AvFootprintMaxBlocks) {
        auto oldest = std::min_element(f.blocks.begin(), f.blocks.end(), [](const auto& a, const auto& b) {
            return a.second->lastUse < b.second->lastUse;
        });
        FootDeleteBlock(oldest->second.get());
        if (f.lastBlock == oldest->second.get()) f.lastBlock = nullptr;
        f.blocks.erase(oldest);
    }
    auto block = std::make_unique<FootBlock>();
    block->column = column;
    block->row = row;
    block->lastUse = ++f.useClock;
    block->ring.assign(size_t{AvFootprintRingSize} * FootVertexSize(f.path), 0);
    const uint32_t format = f.path == AvFootprintPath::Lit ? AvFootprintLitFormat : AvFootprintPlainFormat;
    block->dynaset = GrDynasetCreate(format, 0);
    block->model = GrModelCreate(1, &block->dynaset, &f.material, nullptr, nullptr);
    GrModelSetLayer(block->model, kFootLayer);
    // The prints are written in world coordinates: the model's one slot is the identity.
    GrTransPush(GrTransWorld);
    GrTransLoadIdentity(GrTransWorld);
    GrModelSetTransform(block->model, 0);
    GrTransPop(GrTransWorld, 1);
    FootBlock* raw = block.get();
    f.blocks.emplace(FootKey(column, row), std::move(block));
    return f.lastBlock = raw;
}

// Cuts a piece by the lines from `line` on, depth first: the part in front of a line
// is cut by the later lines before the part behind it, which gives the pieces in the
// order cutting the whole set line by line would. A piece wholly on one side of a
// line passes it as it is; a part of fewer than 3 corners is dropped. The finished
// pieces go to the state's polygons. `top` is where free room starts in the arena.
void FootCutPiece(const FootCorner* poly, uint32_t n, uint32_t line, uint32_t top) {
    FootState& f = F();
    const uint32_t lines = uint32_t(f.lines.size());
    float* d = &f.distances[top];
    for (; line < lines; ++line) {
        const FootLine& l = f.lines[line];
        bool anyFront = false, anyBack = false;
        for (uint32_t i = 0; i < n; ++i) {
            d[i] = l.nx * poly[i].x + l.ny * poly[i].y - l.c;
            anyFront |= d[i] >= -kFootOnLine;
            anyBack |= d[i] <= kFootOnLine;
        }
        if (anyFront && anyBack) break;
    }
    if (line == lines) {
        f.polygons.corners.insert(f.polygons.corners.end(), poly, poly + n);
        f.polygons.Close();
        return;
    }
    // A convex piece's part has at most one corner more than it; rounding may add one
    // more, and nothing beyond that is kept.
    const uint32_t cap = n + 2;
    FootCorner* front = &f.arena[top];
    FootCorner* back = front + cap;
    uint32_t nf = 0, nb = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = i + 1 == n ? 0 : i + 1;
        const FootCorner& a = poly[i];
        const float d0 = d[i], d1 = d[j];
        if (d0 >= -kFootOnLine && nf < cap) front[nf++] = a;
        if (d0 <= kFootOnLine && nb < cap) back[nb++] = a;
        if ((d0 > kFootOnLine && d1 < -kFootOnLine) || (d0 < -kFootOnLine && d1 > kFootOnLine)) {
            const FootCorner& b = poly[j];
            const float t = d0 / (d0 - d1);
            const FootCorner m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.u + (b.u - a.u) * t,
                               a.v + (b.v - a.v) * t};
            if (nf < cap) front[nf++] = m;
            if (nb < cap) back[nb++] = m;
        }
    }
    const uint32_t next = top + 2 * cap;
    if (nf >= 3) FootCutPiece(front, nf, line + 1, next);
    if (nb >= 3) FootCutPiece(back, nb, line + 1, next);
}

// Cuts the quad (the state's one polygon) along every grid line, cell diagonal
// included, that crosses it: columns, then rows, then diagonals, all in one pass.
// False for a quad crossing so many lines that its pieces could not fit a ring.
bool FootCutAlongGrid(float minX, float minY, float maxX, float maxY) {
    FootState& f = F();
    const float k = AvFootprintCell;
    f.lines.clear();
    for (float x = std::floor(minX / k) + 1; x * k < maxX; ++x) f.lines.push_back({1, 0, x * k});
    for (float y = std::floor(minY / k) + 1; y * k < maxY; ++y) f.lines.push_back({0, 1, y * k});
    // Every column and row line across the box crosses the quad and adds a piece.
    if (f.lines.size() > kFootMaxLines) return false;
    // The diagonals y - x = j * 96, normal (-sqrt(1/2), sqrt(1/2)).
    const float h = std::sqrt(0.5f);
    for (float j = std::floor((minY - maxX) / k) + 1; j * k < maxY - minX; ++j) f.lines.push_back({-h, h, j * k * h});
    if (f.lines.empty()) return true;
    // Room for two parts at each depth; a part at depth d has at most 4 + 2d corners.
    const size_t lines = f.lines.size(), room = 2 * (lines + 1) * (2 * lines + 6);
    if (f.arena.size() < room) f.arena.resize(room);
    if (f.distances.size() < room) f.distances.resize(room);
    FootCorner quad[4];
    std::copy(f.polygons.corners.begin(), f.polygons.corners.begin() + 4, quad);
    f.polygons.Clear();
    FootCutPiece(quad, 4, 0, 0);
    return true;
}

void FootWriteVertex(AvFootprintPath path, uint8_t* out, const Vec3& p, const FootCorner& c, const Vec3& normal,
                     const Vec3& tangent, const Vec3& binormal) {
    if (path == AvFootprintPath::Lit) {
        const float v[14] = {p.x, p.y, p.z, normal.x, normal.y, normal.z, tangent.x, tangent.y, tangent.z,
                             binormal.x, binormal.y, binormal.z, c.u, c.v};
        std::memcpy(out, v, sizeof v);
    } else {
        const float v[5] = {p.x, p.y, p.z, c.u, c.v};
        std::memcpy(out, v, sizeof v);
    }
}

// Copies ring slots [from, to) into the dynaset's locked vertices.
void FootCopySlots(uint8_t* out, const FootBlock* b, uint32_t from, uint32_t to, uint32_t size) {
    if (to > from) std::memcpy(out + size_t{from} * size, &b->ring[size_t{from} * size], size_t{to - from} * size);
}

// The new vertices and indices into the block's ring and dynaset. The dynaset's lock
// keeps the vertices it holds, so only the slots that changed are written again.
void FootStore(FootBlock* b, uint32_t count, uint32_t indexCount) {
    FootState& f = F();
    const uint32_t size = FootVertexSize(f.path);
    const uint32_t before = b->vertexCount;
    uint32_t start = 0;
    if (b->vertexCount + count <= AvFootprintRingSize) {
        start = b->vertexCount;
        std::memcpy(&b->ring[size_t{start} * size], f.vertices.data(), size_t{count} * size);
        b->vertexCount += count;
        b->cursor = b->vertexCount % AvFootprintRingSize;
    } else {
        // The ring's unused tail is free room first.
        b->spareVertices += AvFootprintRingSize - b->vertexCount;
        b->vertexCount = AvFootprintRingSize;
        uint32_t dropped = 0, droppedIndices = 0;
        while (b->spareVertices + dropped < count) {
            ED_ASSERT_MSG(!b->batches.Empty(), "AvFootprintAdd: the ring counters disagree");
            const FootBatch batch = b->batches.Pop();
            dropped += batch.vertices;
            droppedIndices += batch.indices;
        }
        ED_ASSERT_MSG(droppedIndices <= b->indices.size(), "AvFootprintAdd: the ring counters disagree");
        b->indices.erase(b->indices.begin(), b->indices.begin() + droppedIndices);
        b->spareVertices += dropped;
        start = b->cursor;
        // At most two runs: up to the ring's end, then from its start.
        const uint32_t first = std::min(count, AvFootprintRingSize - start);
        std::memcpy(&b->ring[size_t{start} * size], f.vertices.data(), size_t{first} * size);
        std::memcpy(b->ring.data(), f.vertices.data() + size_t{first} * size, size_t{count - first} * size);
        b->cursor = (start + count) % AvFootprintRingSize;
        b->spareVertices -= count;
    }
    const size_t kept = b->indices.size();
    b->indices.resize(kept + indexCount);
    uint16_t* to = b->indices.data() + kept;
    const uint16_t* from = f.newIndices.data();
    for (uint32_t i = 0; i < indexCount; ++i) to[i] = uint16_t((start + from[i]) % AvFootprintRingSize);
    b->indexCount = uint32_t(b->indices.size());
    b->batches.Push({indexCount, count});

    auto* vertices = static_cast<uint8_t*>(GrDynasetLockVertices(b->dynaset, b->vertexCount));
    FootCopySlots(vertices, b, before, b->vertexCount, size);  // the ring's first fill of its tail
    const uint32_t end = start + count;
    FootCopySlots(vertices, b, start, std::min(end, AvFootprintRingSize), size);
    if (end > AvFootprintRingSize) FootCopySlots(vertices, b, 0, end - AvFootprintRingSize, size);
    const Vec3 lo{float(b->column) * AvFootprintBlockSize, float(b->row) * AvFootprintBlockSize, b->minZ};
    const Vec3 hi{lo.x + AvFootprintBlockSize, lo.y + AvFootprintBlockSize, b->maxZ};
    GrDynasetUnlockVertices(b->dynaset, &lo, &hi);
    GrDynasetSetIndices(b->dynaset, b->indexCount, b->indices.data());
}

void FootMarkGrid(const Vec3& p) {
    FootState& f = F();
    if (f.grid.empty()) return;
    const float cx = (p.x - f.rect.minX) / AvFootprintGridCell, cy = (f.rect.maxY - p.y) / AvFootprintGridCell;
    if (!(cx >= 0) || !(cy >= 0)) return;
    const uint32_t column = uint32_t(cx), row = uint32_t(cy);
    if (column >= f.gridSize[0] || row >= f.gridSize[1]) return;
    const uint32_t ox = std::min(uint32_t(std::lround((cx - float(column)) * 63.0f)), 63u);
    const uint32_t oy = std::min(uint32_t(std::lround((cy - float(row)) * 63.0f)), 63u);
    f.grid[size_t{row} * f.gridSize[0] + column] = uint16_t(AvFootprintGridMarked | ox | (oy << 6));
}

FootBlock* FootBlockAt(int32_t column, int32_t row) {
    auto it = F().blocks.find(FootKey(column, row));
    return it == F().blocks.end() ? nullptr : it->second.get();
}

// The device draws data materials through their programs only above shader quality
// 0 (device value 9, 3 while unset); at 0 it shows their stage instead.
bool FootShaderQualityZero() { return GrDevExists() && GrDevGetDetailLevel(GrDevDefaultId()) == 0; }

AvFootprintPath FootWantedPath(bool qualityZero) {
    const uint32_t caps = GrDevExists() ? GrDevGetCap(nullptr, 19) : 0;
    const AvFootprintPath path = AvFootprintChoosePath(caps);
    return qualityZero ? AvFootprintPath::Plain : path;
}

// The path's texture and material. The lit one falls back to the plain one when the
// device cannot prepare it: its stage alone would show the relief atlas's raw colours.
void FootOpenMaterial(AvFootprintPath path, const char* operation) {
    FootState& f = F();
    f.path = path;
    char16_t name[3] = {};
    if (f.path == AvFootprintPath::Lit) {
        FileIdToName(AvFootprintLitTextureId, name);
        f.texture = GrTextureOpen(name, kFootTextureFlags);
        f.material = AvFootLitMaterial(f.texture, kFootPlainFlags);
        if (f.material && GrDevExists() && !GrDevPrepareMaterial(nullptr, f.material)) {
            HandleClose(f.material);
            f.material = nullptr;
        }
        if (!f.material) {
            LogPrintfA(2, "%s: the lit footprint material is refused; using the plain one.", operation);
            HandleCloseSafe(f.texture);
            f.texture = nullptr;
            f.litRefused = true;
            f.path = AvFootprintPath::Plain;
        }
    }
    if (f.path == AvFootprintPath::Plain) {
        FileIdToName(AvFootprintPlainTextureId, name);
        f.texture = GrTextureOpen(name, kFootTextureFlags);
        const uint32_t op = kFootPlainOp, stage = kFootPlainStage;
        f.material = GrMaterialCreate(1, &f.texture, &op, &stage, nullptr, nullptr, kFootPlainFlags, kFootPlainSort);
    }
}

void FootDeleteAllBlocks() {
    FootState& f = F();
    for (auto& entry : f.blocks) FootDeleteBlock(entry.second.get());
    f.blocks.clear();
    f.lastBlock = nullptr;
}

// A shader quality that crossed 0 changes the path: the blocks, laid in the old
// path's layout, go (the grid keeps its marks); prints start afresh.
void FootFollowShaderQuality() {
    FootState& f = F();
    const bool zero = FootShaderQualityZero();
    if (zero == f.qualityZero) return;
    f.qualityZero = zero;
    const AvFootprintPath wanted = FootWantedPath(zero);
    if (wanted == f.path || (wanted == AvFootprintPath::Lit && f.litRefused)) return;
    FootDeleteAllBlocks();
    HandleCloseSafe(f.material);
    HandleCloseSafe(f.texture);
    f.material = f.texture = nullptr;
    FootOpenMaterial(wanted, "AvFootprintDraw");
}

}  // namespace

// ---- tables ----

AvFootprintPath AvFootprintChoosePath(uint32_t caps) {
    const bool lit = (caps & AvFootprintCapLitA) && (caps & AvFootprintCapLitB) && !(caps & AvFootprintCapNoLit);
    return lit ? AvFootprintPath::Lit : AvFootprintPath::Plain;
}

AvFootprintSurface AvFootprintSurfaceOf(uint32_t surfaceType) { return kFootSurfaces[std::min(surfaceType / 4, 13u)]; }

bool AvFootprintSurfaceTakesPrints(uint32_t surfaceType) {
    return surfaceType != 8 && surfaceType != 12 && surfaceType != 28 && surfaceType != 40;
}

// ---- module life ----

void AvFootprintStartup() {
    FootState& f = F();
    f.litRefused = false;
    f.qualityZero = FootShaderQualityZero();
    FootOpenMaterial(FootWantedPath(f.qualityZero), "AvFootprintStartup");
    AvFetchCancel(&f.art);
    const uint32_t art[2] = {AvFootprintPlainTextureId, AvFootprintLitTextureId};
    f.art = AvFetchFiles(art, 2);
    f.polygons.corners.reserve(64);
    f.polygons.ends.reserve(16);
    f.lines.reserve(8);
    f.arena.resize(2 * 9 * 22);
    f.distances.resize(2 * 9 * 22);
    f.vertices.reserve(size_t{64} * kFootLitSize);
    f.newIndices.reserve(192);
    f.last = {std::numeric_limits<float>::infinity(), 0, 0};
    f.grid.clear();
    f.gridSize[0] = f.gridSize[1] = 0;
    if (AvMap().rect(&f.rect) && f.rect.maxX > f.rect.minX && f.rect.maxY > f.rect.minY) {
        f.gridSize[0] = uint32_t(std::ceil((f.rect.maxX - f.rect.minX) / AvFootprintGridCell));
        f.gridSize[1] = uint32_t(std::ceil((f.rect.maxY - f.rect.minY) / AvFootprintGridCell));
        f.grid.assign(size_t{f.gridSize[0]} * f.gridSize[1], 0);
    }
    f.started = true;
}

void AvFootprintShutdown() {
    FootState& f = F();
    f.polygons = {};
    f.lines = {};
    f.arena = {};
    f.vertices = {};
    f.newIndices = {};
    f.distances = {};
    FootDeleteAllBlocks();
    AvFetchCancel(&f.art);
    HandleCloseSafe(f.material);
    HandleCloseSafe(f.texture);
    f.material = f.texture = nullptr;
    f.drawArray.SetCapacity(0, 0);
    f.grid = {};
    f.gridSize[0] = f.gridSize[1] = 0;
    f.started = false;
}

// ---- prints ----

void AvFootprintAdd(const PathPosition& at, const Vec3& position, const Vec2& direction, float size, uint32_t foot) {
    FootState& f = F();
    const float length = 7.0f * size, width = 3.5f * size;
    MapRect rect{};
    if (!f.material || !AvMap().rect(&rect)) return;
    if (position.x < rect.minX + length || position.x > rect.maxX - length || position.y < rect.minY + length ||
        position.y > rect.maxY - length)
        return;
    const float dx = position.x - f.last.x, dy = position.y - f.last.y, dz = position.z - f.last.z;
    if (dx * dx + dy * dy + dz * dz < kFootMinSpacing * kFootMinSpacing) return;
    f.last = position;
    const uint32_t surface = AvMap().surfaceType(at);
    if (at.plane != 0 || !AvFootprintSurfaceTakesPrints(surface)) return;

    const int32_t column = int32_t(std::floor(position.x / AvFootprintBlockSize));
    const int32_t row = int32_t(std::floor(position.y / AvFootprintBlockSize));
    FootBlock* block = FootFindOrCreate(column, row);

    // The frame: the walking direction laid flat on the ground.
    const Vec3 normal = AvMap().terrainNormal(at);
    const Vec3 walk{direction.x, direction.y, 0};
    const Vec3 side = FootNormalised(FootCross(normal, walk));
    const Vec3 forward = FootNormalised(FootCross(side, normal));
    const AvFootprintSurface kind = AvFootprintSurfaceOf(surface);
    const float strength = f.path == AvFootprintPath::Lit ? kind.strength : 1.0f;
    const bool mirrored = foot == 1 || foot == 3;
    // The binormal is the atlas's +u on the ground: a mirrored print runs u the other
    // way, so its binormal turns too, or its side walls would be lit inside out.
    const float across = mirrored ? -strength : strength;
    const Vec3 tangent{forward.x * strength, forward.y * strength, forward.z * strength};
    const Vec3 binormal{side.x * across, side.y * across, side.z * across};

    // The atlas cell.
    float u0 = 0.25f * float(FootRandomBit()) + (foot <= 1 ? 0.5f : 0.0f), u1 = u0 + 0.25f;
    if (mirrored) std::swap(u0, u1);
    const uint32_t rowOfAtlas = f.path == AvFootprintPath::Lit ? kind.litRow : kind.plainRow;
    const float v0 = rowOfAtlas == 0 ? 0.0f : 0.5f, v1 = v0 + 0.5f;

    // The quad, toe corners first.
    const float fx = forward.x * length, fy = forward.y * length, sx = side.x * width, sy = side.y * width;
    f.polygons.Clear();
    std::vector<FootCorner>& quad = f.polygons.corners;
    quad.push_back({position.x + fx - sx, position.y + fy - sy, u0, v0});
    quad.push_back({position.x + fx + sx, position.y + fy + sy, u1, v0});
    quad.push_back({position.x - fx + sx, position.y - fy + sy, u1, v1});
    quad.push_back({position.x - fx - sx, position.y - fy - sy, u0, v1});
    f.polygons.Close();
    float minX = quad[0].x, maxX = minX, minY = quad[0].y, maxY = minY;
    for (uint32_t i = 1; i < 4; ++i) {
        minX = std::min(minX, quad[i].x), maxX = std::max(maxX, quad[i].x);
        minY = std::min(minY, quad[i].y), maxY = std::max(maxY, quad[i].y);
    }
    if (!FootCutAlongGrid(minX, minY, maxX, maxY)) return;

    // Each piece becomes a fan on the ground, one unit above it.
    const uint32_t size_ = FootVertexSize(f.path);
    const FootPolygons& pieces = f.polygons;
    const uint32_t count = uint32_t(pieces.corners.size());
    f.vertices.resize(size_t{count} * size_);
    for (uint32_t k = 0; k < count; ++k) {
        const FootCorner& c = pieces.corners[k];
        float ground = 0;
        if (!AvMap().altitude(PathPosition{c.x, c.y, at.plane, 0}, 0.0f, &ground, nullptr)) ground = position.z;
        const Vec3 p{c.x, c.y, ground - 1.0f};
        FootWriteVertex(f.path, &f.vertices[size_t{k} * size_], p, c, normal, tangent, binormal);
    }
    // A fan of n corners has n - 2 triangles.
    f.newIndices.resize(size_t{3} * (count - 2 * pieces.Count()));
    uint16_t* index = f.newIndices.data();
    for (uint32_t k = 0; k < pieces.Count(); ++k) {
        const uint32_t first = pieces.Begin(k);
        for (uint32_t i = first + 1; i + 1 < pieces.ends[k]; ++i) {
            index[0] = uint16_t(first), index[1] = uint16_t(i), index[2] = uint16_t(i + 1);
            index += 3;
        }
    }
    if (count == 0 || count > AvFootprintRingSize) return;
    if (block->batches.Empty()) {
        block->minZ = position.z - 7.0f;
        block->maxZ = position.z + 7.0f;
    } else {
        block->minZ = std::min(block->minZ, position.z - 7.0f);
        block->maxZ = std::max(block->maxZ, position.z + 7.0f);
    }
    FootStore(block, count, uint32_t(f.newIndices.size()));
    FootMarkGrid(position);
}

void AvFootprintDraw(TArray<HGrModel>* drawArray) {
    FootState& f = F();
    AvFetchPoll(&f.art);
    if (f.started) FootFollowShaderQuality();
    const Vec3& eye = AvGetCameraEye();
    const int32_t column = int32_t(std::floor(eye.x / AvFootprintBlockSize));
    const int32_t row = int32_t(std::floor(eye.y / AvFootprintBlockSize));
    for (int32_t dy = -1; dy <= 1; ++dy)
        for (int32_t dx = -1; dx <= 1; ++dx)
            if (FootBlock* b = FootBlockAt(column + dx, row + dy)) {
                drawArray->Add(b->model);
                b->lastUse = ++f.useClock;
            }
}

const uint16_t* AvGetFootprintGrid(uint32_t size[2]) {
    FootState& f = F();
    size[0] = f.gridSize[0];
    size[1] = f.gridSize[1];
    return f.grid.empty() ? nullptr : f.grid.data();
}

// ---- reading ----

AvFootprintPath AvFootprintGetPath() { return F().path; }
uint32_t AvFootprintBlockCount() { return uint32_t(F().blocks.size()); }
uint32_t AvFootprintVertexSize() { return FootVertexSize(F().path); }

bool AvFootprintGetBlock(int32_t column, int32_t row, AvFootprintBlockInfo* out) {
    const FootBlock* b = FootBlockAt(column, row);
    if (!b) return false;
    *out = {b->column,        b->row,     b->vertexCount,           b->cursor, b->indexCount,
            b->spareVertices, b->batches.Count(), b->minZ, b->maxZ};
    return true;
}

const uint8_t* AvFootprintBlockVertices(int32_t column, int32_t row) {
    const FootBlock* b = FootBlockAt(column, row);
    return b ? b->ring.data() : nullptr;
}

const uint16_t* AvFootprintBlockIndices(int32_t column, int32_t row) {
    const FootBlock* b = FootBlockAt(column, row);
    return b ? b->indices.data() : nullptr;
}

void AvFootprintBlockOrder(TArray<int32_t>* out) {
    std::vector<const FootBlock*> order;
    for (const auto& entry : F().blocks) order.push_back(entry.second.get());
    std::sort(order.begin(), order.end(), [](const FootBlock* a, const FootBlock* b) { return a->lastUse < b->lastUse; });
    out->Truncate(0);
    for (const FootBlock* b : order) {
        out->Add(b->column);
        out->Add(b->row);
    }
}

void AvFootprintSetColumnBit(int32_t bit) { F().columnBit = bit; }
