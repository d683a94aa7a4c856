// Collision streams and the queries against an instance's collision meshes.
#include "model/collision/mdlcollision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "base/core/edassert.h"
#include "base/data/riff.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/xform/grtrans.h"
#include "model/fmt/mdlfmt.h"
#include "model/instance/mdlinstance.h"
#include "model/load/mdlload.h"
#include "model/pose/mdlpose.h"
#include "platform/file/file.h"

namespace {

constexpr float kRise = 12000.0f;
// Indexed by the stored surface kind, so a kind must be checked against 4 before the lookup.
constexpr uint32_t kSurfaceTypes[5] = {12, 13, 14, 4, 8};

// The geoset query's scratch, shared by every caller.
TArray<Vec3> g_points{64};
TArray<uint16_t> g_indices{64};

// Copies the bytes because a word inside a chunk need not be aligned for a direct read.
uint32_t Word(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}

// A chunk's bytes when it holds at least `header` bytes and starts with `version`.
const uint8_t* Chunk(HRiff riff, uint32_t id, uint32_t version, uint32_t header, uint32_t* size) {
    const auto* p = static_cast<const uint8_t*>(RiffLockChunk(riff, id, size));
    if (!p) return nullptr;
    RiffUnlockChunk(riff, id);  // the borrowed bytes stay valid while the file is open
    // The size is compared first, so header must be at least 4 for the version word to be
    // readable; the callers here pass 8 or 12.
    return *size >= header && Word(p) == version ? p : nullptr;
}

// T must be a plain 16-byte type, as both record types in the header are asserted to be, because
// the bytes are copied straight over it.
template <typename T>
void AppendRecords(const uint8_t* p, uint32_t n, TArray<T>* out) {
    for (uint32_t i = 0; i < n; ++i) {
        T r;
        std::memcpy(&r, p + 16 * size_t{i}, 16);
        out->Add(r);
    }
}

// Appends chunk `id`'s n records after {version, n} when they all fit.
void ReadRecords(HRiff riff, uint32_t id, uint32_t version, bool nonEmpty, TArray<ModelCollisionRecord>* out) {
    uint32_t size = 0;
    const uint8_t* p = out ? Chunk(riff, id, version, 8, &size) : nullptr;
    if (!p) return;
    const uint32_t n = Word(p + 4);
    // The sum is done in 64 bits: n = 0x10000000 would make 16 * n wrap to 0 in 32 bits and pass
    // the test. A 40-byte chunk holds at most 2 records, and one that claims more is dropped
    // whole.
    if ((nonEmpty && n == 0) || 8 + 16 * uint64_t{n} > size) return;
    AppendRecords(p + 8, n, out);
}

// The type is checked before opening. The file only borrows the bytes, so they must outlive the
// returned handle.
HRiff OpenBytes(const void* data, uint32_t size) {
    return data && RiffGetType(size, data) == MdlFileType ? RiffOpen(RiffModeBorrow, size, data) : nullptr;
}

// The buffer is freed as soon as parse returns, so parse must copy whatever it wants to keep.
template <typename Parse>
void WithWholeFile(Handle file, Parse parse) {
    if (!file) return;
    uint32_t size = 0;
    const void* data = FileReadAll(file, &size);
    if (!data) return;
    parse(data, size);
    FileFreeBuffer(file, data);
}

CModelInstance* Instance(HModel model) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    return m;
}

// The geoset of mesh number `mesh` (1-based), or null beyond the count or unbuilt.
Handle Mesh(const CModelInstance* m, uint32_t mesh) {
    // Callers must rule out mesh 0 first, because the index below is mesh - 1.
    if (!m->geom || mesh > m->geom->collisionMeshes.size()) return nullptr;
    return m->geom->collisionMeshes[mesh - 1].geoset;
}

// Places the instance on a world stack level of its own for the query.
struct InstancePlacement {
    // The level is pushed before the transform is loaded, so the caller's world transform is
    // untouched and comes back with the pop. The destructor does that on every return path, and
    // copying is deleted because a copy would pop a second time.
    explicit InstancePlacement(const CModelInstance* m) {
        GrTransPush(GrTransWorld);
        ModelLoadInstanceTransform(m, true);
    }
    ~InstancePlacement() { GrTransPop(GrTransWorld, 1); }
    InstancePlacement(const InstancePlacement&) = delete;
    InstancePlacement& operator=(const InstancePlacement&) = delete;
};

}  // namespace

Handle ModelOpenCollision(const char16_t* name, uint32_t* error) {
    ED_ASSERT(name);
    uint32_t code = 0;
    Handle file = nullptr;
    // A name that yields an id is looked up in the archive; id 0 means the name is opened as a
    // plain file.
    if (const uint32_t id = FileNameToId(name)) {
        file = FileOpenInArchive(nullptr, id, MDL_STREAM_COLLISION, FileFlagRead, &code);
        // The second attempt is made only when the source stream exists to expand from. It
        // overwrites code, so the caller sees the result of the last open.
        if (!file && FileArchiveHasStream(nullptr, id, MDL_STREAM_SOURCE)) {
            ModelRebloat(id);
            file = FileOpenInArchive(nullptr, id, MDL_STREAM_COLLISION, FileFlagRead, &code);
        }
    } else {
        file = FileOpen(name, FileFlagRead, &code);
    }
    if (!file) {
        char16_t shown[260];
        MdlDisplayName(name, shown);
        LogPrintfA(2, "Model: collision data for model file '%S' could not be opened (%u)", shown, code);
    }
    if (error) *error = code;
    return file;
}

void ModelParseCollisionInfo(const void* data, uint32_t size, const char16_t*, uint32_t* fileFlags,
                             uint32_t* classFlags, TArray<ModelCollisionRecord>* records4004,
                             TArray<ModelCollisionRecord>* records4007) {
    HRiff riff = OpenBytes(data, size);
    // Bytes of another type return here, before the flags are cleared, so the caller's values stay
    // as they were.
    if (!riff) return;
    if (fileFlags) *fileFlags = 0;
    if (classFlags) *classFlags = 0;
    uint32_t n = 0;
    // The 12 bytes are the version, the class flags at byte 4 and the file flags at byte 8.
    if (const uint8_t* p = Chunk(riff, MdlChunkCollisionHeader, 1, 12, &n)) {
        if (fileFlags) *fileFlags = Word(p + 8);
        if (classFlags) *classFlags = Word(p + 4);
    }
    ReadRecords(riff, MdlChunkCollisionLines, 2, false, records4004);
    ReadRecords(riff, MdlChunkBounds, 1, true, records4007);
    HandleClose(riff);
}

void ModelParseCollisionSurfaces(const void* data, uint32_t size, const char16_t* name, TArray<uint32_t>* kinds,
                                 TArray<uint32_t>* counts, TArray<ModelCollisionPlane>* planes) {
    ED_ASSERT(kinds && counts && planes);
    HRiff riff = OpenBytes(data, size);
    if (!riff) return;
    uint32_t n = 0;
    if (const uint8_t* p = Chunk(riff, MdlChunkSurfaces, 1, 8, &n)) {
        const uint32_t groups = Word(p + 4);
        uint64_t at = 8;
        // The stored group count is not relied on alone: the loop also ends when fewer than 8
        // bytes remain for the next group's kind and count.
        for (uint32_t g = 0; g < groups && at + 8 <= n; ++g) {
            const uint32_t kind = Word(p + at), count = Word(p + at + 4);
            // Both this test and the kind test come before anything is added, so kinds, counts and
            // planes stay in step, and groups already read are kept when a later one ends the
            // loop.
            if (at + 8 + 16 * uint64_t{count} > n) break;
            if (kind > 4) {
                LogPrintfA(2, "ModelReadCollisionSurfaces: surface kind %u in '%S'; the rest is ignored", kind,
                           name ? name : u"");
                break;
            }
            kinds->Add(kSurfaceTypes[kind]);
            counts->Add(count);
            AppendRecords(p + at + 8, count, planes);
            // Steps over the group's two words and its planes: a group of 6 planes at byte 8 takes
            // 8 + 96 bytes, so the next starts at 112.
            at += 8 + 16 * uint64_t{count};
        }
    }
    HandleClose(riff);
}

void ModelReadCollisionInfo(Handle file, uint32_t* fileFlags, uint32_t* classFlags,
                            TArray<ModelCollisionRecord>* records4004, TArray<ModelCollisionRecord>* records4007) {
    WithWholeFile(file, [&](const void* data, uint32_t size) {
        ModelParseCollisionInfo(data, size, nullptr, fileFlags, classFlags, records4004, records4007);
    });
}

void ModelReadCollisionSurfaces(Handle file, TArray<uint32_t>* kinds, TArray<uint32_t>* counts,
                                TArray<ModelCollisionPlane>* planes) {
    ED_ASSERT(kinds && counts && planes);
    WithWholeFile(file, [&](const void* data, uint32_t size) {
        ModelParseCollisionSurfaces(data, size, u"collision stream", kinds, counts, planes);
    });
}

bool ModelQueryCollisionHeight(HModel model, const Vec3* point, uint32_t mesh, uint32_t, float* z) {
    ED_ASSERT(point && z && mesh != 0);
    const CModelInstance* m = Instance(model);
    const Handle geoset = Mesh(m, mesh);
    if (!geoset) return false;
    InstancePlacement placed(m);
    // Height grows downwards in z, so subtracting kRise starts the ray above the point. For a
    // point at z 100 the ray starts at -11900; a hit at t = 12050 gives z = 150, which is 50 units
    // below the point.
    const Vec3 start{point->x, point->y, point->z - kRise}, down{0, 0, 1};
    float t = std::numeric_limits<float>::infinity();
    if (!GrGeosetHitTestCone(geoset, &start, &down, 0.0f, &t)) return false;
    *z = point->z - kRise + t;
    return true;
}

// The count seeds the hash and the shift makes the order of points matter. Bit patterns are
// compared, not values, so 0.0 and -0.0 hash differently. One point at the origin gives 1 << 4 =
// 16.
uint32_t ModelCollisionPointsHash(const Vec3* points, uint32_t count) {
    uint32_t h = count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t x, y, z;
        std::memcpy(&x, &points[i].x, 4);
        std::memcpy(&y, &points[i].y, 4);
        std::memcpy(&z, &points[i].z, 4);
        h = z ^ (h << 4) ^ x ^ y;
    }
    return h;
}

uint32_t ModelGetCollisionMeshCount(HModel model) {
    const CModelInstance* m = Instance(model);
    return m->geom ? uint32_t(m->geom->collisionMeshes.size()) : 0;
}

void ModelGetCollisionGeoset(HModel model, const Vec3* point, uint32_t mesh, uint32_t, HGrGeoset* geoset,
                             uint32_t* hash, bool* changed) {
    ED_ASSERT(point && mesh != 0 && geoset && hash && changed);
    const CModelInstance* m = Instance(model);
    ED_ASSERT_MSG(m->geom && mesh <= m->geom->collisionMeshes.size(), "ModelGetCollisionGeoset: no such mesh");
    // The scratch array still holds the points of the previous call, whichever model that was for.
    g_points.Truncate(0);
    if (const Handle source = Mesh(m, mesh)) {
        // The placement lasts only to the end of this block, so the points must be transformed to
        // world space inside it.
        InstancePlacement placed(m);
        const Vec3 start{point->x, point->y, point->z - kRise}, down{0, 0, 1};
        GrGeosetCollectHits(source, &start, &down, 0.0f, &g_points);
        if (g_points.Count())
            GrTransTransformPoints(GrTransWorld, 0, g_points.Count(), g_points.Data());
    }
    // A geoset indexes at most 65,535 vertices: whole triangles beyond are left out.
    const uint32_t count = std::min<uint32_t>(g_points.Count(), 65535u - 65535u % 3);
    // 65535 divides by 3, so the limit keeps 21845 whole triangles and the highest index, 65534,
    // fits in 16 bits.
    const uint32_t h = count ? ModelCollisionPointsHash(g_points.Data(), count) : 0;
    // The count is tested as well because an empty set has hash 0: it must go on to close the old
    // geoset even when *hash is already 0.
    if (count && h == *hash) {
        *changed = false;
        return;
    }
    // The caller's geoset is closed here, so *geoset must hold either null or a handle this
    // function may close, such as the one from an earlier call.
    HandleCloseSafe(*geoset);
    *geoset = nullptr;
    *hash = h;
    *changed = true;
    if (!count) return;
    g_indices.Truncate(0);
    // The collected points are already three per triangle with no sharing, so the indices simply
    // count up from 0.
    for (uint32_t i = 0; i < count; ++i) g_indices.Add(uint16_t(i));
    *geoset = GrGeosetCreate(count, GrFvfPosition, g_points.Data(), count, g_indices.Data(), 0);
}

bool ModelIntersectCollision(HModel model, const Vec3* from, const Vec3* to, uint32_t, float* t,
                             uint32_t* meshNumber) {
    ED_ASSERT(from && to && t && meshNumber);
    const CModelInstance* m = Instance(model);
    *meshNumber = 0;
    const Vec3 d{to->x - from->x, to->y - from->y, to->z - from->z};
    const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    // A segment of no length has no direction; leaving here avoids dividing by zero below.
    if (!m->geom || length == 0.0f) return false;
    const Vec3 direction{d.x / length, d.y / length, d.z / length};
    InstancePlacement placed(m);
    for (uint32_t k = 0; k < m->geom->collisionMeshes.size(); ++k) {
        const Handle geoset = m->geom->collisionMeshes[k].geoset;
        // The hit test works in distance and the caller in fractions of the segment. With length
        // 10 and *t = 1 the limit is 10, and a hit at distance 4 sets *t to 0.4. The caller must
        // therefore set *t before the call.
        float distance = *t * length;
        // Meshes are tried in number order and the first one hit ends the search, without
        // comparing its distance with later meshes.
        if (geoset && GrGeosetHitTestCone(geoset, from, &direction, 0.0f, &distance)) {
            *t = distance / length;
            *meshNumber = k + 1;
            return true;
        }
    }
    return false;
}

// Sets only the two geoset callbacks and leaves the other members of ops alone. The casts are
// there because GrGeosetCreate takes pointers to non-const data.
void ModelCollisionFillLoadOps(MdlLoadOps* ops) {
    ops->geosetCreate = [](uint32_t vertexCount, uint32_t fvf, const void* vertices, uint32_t indexCount,
                           const uint16_t* indices, uint32_t flags) -> Handle {
        return GrGeosetCreate(vertexCount, fvf, const_cast<void*>(vertices), indexCount,
                              const_cast<uint16_t*>(indices), flags);
    };
    ops->geosetClose = [](Handle geoset) { HandleClose(geoset); };
}
