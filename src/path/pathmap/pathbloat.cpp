/*
 * Turns a Stripped path source into a Bloated chunk by running a fixed list of steps over one
 * shared state: the read cursor, the output array and a running checksum. The start positions read
 * from the source feed the installed plane build, whose owners go out right after the planes. The
 * planes and obstacles fold their payload CRCs into the state, and a later step compares the
 * result with the stored value. The first step to fail ends the run and the output is cut back. A
 * separate reader recomputes the same checksum from a finished chunk.
 */
#include "path/pathmap/pathbloat.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/geom/crc.h"
#include "map/chunk/mschunk.h"
#include "map/progress/msprogress.h"
#include "path/pathmap/pathmap.h"

namespace {
PathBuildOps g_bloatOps{};

// Lives for one PathBloat call. The crc starts at zero and collects by XOR, starts holds x and y
// in turn, and owners is filled by the plane build.
struct Bloat {
    MapBloatContext* context = nullptr;
    MsCursor c;
    MsProgress* progress = nullptr;
    TArray<uint8_t>* out = nullptr;
    uint32_t crc = 0;
    TArray<float> starts;
    TArray<uint16_t> owners;
};

bool Fail(const char* step, const char* what) {
    LogPrintfA(2, "PathBloat: %s: %s", step, what);
    return false;
}

// The offset is that of the sub-chunk's 4-byte length field, and the payload begins right behind
// it: with offset 100 and 150 bytes in out, the CRC covers the 46 bytes from 104.
uint32_t CrcSince(const TArray<uint8_t>& out, uint32_t lengthOffset) {
    return CrcCalc(0, out.Data() + lengthOffset + 4, out.Count() - lengthOffset - 4);
}

bool Header(Bloat& b) {
    if (!b.c.Has(9)) return Fail("header", "short source");
    const uint32_t magic = MsReadU32(b.c);
    const uint8_t version = MsReadU8(b.c);
    const uint32_t source = MsReadU32(b.c);
    if (magic != kPathMagic || version != kPathVersion) return Fail("header", "bad magic or version");
    MsWriteU32(b.out, kPathMagic);
    // The version is one byte in the source but four in the output, which makes the Bloated header
    // 12 bytes; PathBloatedChecksum counts on that size.
    MsWriteU32(b.out, kPathVersion);
    MsWriteU32(b.out, source);
    return true;
}

bool Starts(Bloat& b) {
    if (!MsChunkReadTag(MapFormStripped, b.c, 7) || !b.c.Has(2)) return Fail("start positions", "missing");
    const uint32_t count = MsReadU16(b.c);
    // The count comes from 16 bits, so the sizes below cannot overflow: at most 65535 positions of
    // 8 bytes.
    if (!b.c.Has(uint64_t(count) * 8)) return Fail("start positions", "fewer positions than announced");
    b.starts.SetCount(count * 2, false);
    for (float& v : b.starts) v = MsReadF32(b.c);
    MsChunkWriteBegin(MapFormBloated, 7, 2 + 8 * count, nullptr, b.out);
    MsWriteU16(b.out, static_cast<uint16_t>(count));
    for (float v : b.starts) MsWriteF32(b.out, v);
    return true;
}

bool Planes(Bloat& b) {
    if (!g_bloatOps.buildPlanes) return Fail("planes", "no path build installed");
    uint32_t at = 0;
    // The payload's size is not known yet, so the length goes in as zero and the offset in at is
    // kept for MsChunkWriteEnd.
    MsChunkWriteBegin(MapFormBloated, 8, 0, &at, b.out);
    if (!g_bloatOps.buildPlanes(b.context, b.starts.Count() / 2, b.starts.Data(), b.progress, b.out, &b.owners))
        return Fail("planes", "build failed");
    b.crc ^= CrcSince(*b.out, at);
    MsChunkWriteEnd(MapFormBloated, at, b.out);
    return true;
}

bool Owners(Bloat& b) {
    // The count is stored in 16 bits, so one plane more than 65535 would wrap it to zero.
    if (b.owners.Count() > 0xFFFF) return Fail("plane owners", "too many planes");
    MsChunkWriteBegin(MapFormBloated, 12, 2 + 2 * b.owners.Count(), nullptr, b.out);
    MsWriteU16(b.out, static_cast<uint16_t>(b.owners.Count()));
    for (uint16_t v : b.owners) MsWriteU16(b.out, v);
    return true;
}

bool Obstacles(Bloat& b) {
    TArray<PathPlacement> placements;
    // Unlike the plane build, this function may be absent; the grid is then built from no
    // placements and the step goes on.
    if (g_bloatOps.placements) g_bloatOps.placements(b.context, &placements);
    PathObstacleGrid grid;
    PathObstacleBuild(b.context->params.rect, placements.Count(), placements.Data(), &grid);
    uint32_t at = 0;
    MsChunkWriteBegin(MapFormBloated, 13, 0, &at, b.out);
    if (!PathObstacleWrite(grid, b.out)) return Fail("obstacles", "grid does not fit the format");
    b.crc ^= CrcSince(*b.out, at);
    MsChunkWriteEnd(MapFormBloated, at, b.out);
    return true;
}

bool Checksum(Bloat& b) {
    if (!MsChunkReadTag(MapFormStripped, b.c, 14) || !b.c.Has(5)) return Fail("checksum", "missing");
    const uint32_t stored = MsReadU32(b.c);
    // The source's own flag byte is read only to move the cursor past it; the flag written below
    // is worked out afresh.
    MsReadU8(b.c);
    MsChunkWriteBegin(MapFormBloated, 14, 5, nullptr, b.out);
    MsWriteU32(b.out, stored);
    // A mismatch does not fail the bloat. It is recorded as 1 in the output, for whoever reads the
    // chunk to act on.
    MsWriteU8(b.out, b.crc != stored ? 1 : 0);
    return true;
}

bool End(Bloat& b) {
    if (!MsChunkReadTag(MapFormStripped, b.c, 255)) return Fail("end", "missing");
    MsChunkWriteBegin(MapFormBloated, 255, 0, nullptr, b.out);
    return true;
}

// The order is part of the format on both the reading and the writing side. Starts must come
// before Planes, Planes before Owners, and Checksum after both steps that feed the crc.
constexpr bool (*kSteps[])(Bloat&) = {Header, Starts, Planes, Owners, Obstacles, Checksum, End};
}  // namespace

bool PathBloatedChecksum(uint32_t size, const void* chunk, uint32_t* checksum) {
    ED_ASSERT(checksum && (chunk || size == 0));
    MsCursor c = MsCursorOver(chunk, size);
    if (!c.Has(12) || MsReadU32(c) != kPathMagic) return Fail("checksum of built data", "no Bloated header");
    // Skips the version and the source value, four bytes each.
    c.pos += 8;
    uint32_t crc = 0;
    // Start positions, planes, owners, obstacles: the planes' and obstacles' payloads count.
    for (const uint32_t tag : {7u, 8u, 12u, 13u}) {
        uint32_t length = 0;
        if (!MsChunkReadTag(MapFormBloated, c, tag, &length) || !c.Has(length))
            return Fail("checksum of built data", "missing sub-chunk");
        // XOR makes the order of the two payloads irrelevant, and it matches how the bloat itself
        // combines them.
        if (tag == 8 || tag == 13) crc ^= CrcCalc(0, c.Here(), length);
        c.pos += length;
    }
    *checksum = crc;
    return true;
}

void PathSetBuildOps(const PathBuildOps* ops) { g_bloatOps = ops ? *ops : PathBuildOps{}; }

bool PathBloat(MapBloatContext* context, const void* source, uint32_t size, MsProgress* progress,
               TArray<uint8_t>* out) {
    ED_ASSERT(out && (source || size == 0));
    if (!source) return false;
    // Only bytes appended by this call are removed on failure; what the caller already had in out
    // stays.
    const uint32_t start = out->Count();
    Bloat b;
    b.context = context;
    b.c = MsCursorOver(source, size);
    b.progress = progress;
    b.out = out;
    for (auto step : kSteps)
        if (!step(b)) {
            out->Truncate(start);  // nothing half-written stays
            return false;
        }
    return true;
}
