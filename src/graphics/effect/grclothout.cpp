// Cloth output: the interpolated pose in the model part's draw space, and the
// vertex writers chosen by texture-set count and side.
#include <bit>
#include <cstring>

#include "base/core/edassert.h"
#include "graphics/effect/grcloth_internal.h"

namespace {

Vec3 Lerp(const Vec3& a, const Vec3& b, float f) {
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

// Keyed by the set count, doubled for the back side; a lookup compares both
// because (2, back) and (4, front) share a key.
struct WriterEntry {
    uint32_t sets;
    bool back;
    GrClothWriter writer;
    WriterEntry* next;
};
constexpr uint32_t kBuckets = 1024;

// The table sits inside a function so that static constructors in any source file can register
// writers, whatever order they run in.
WriterEntry** Buckets() {
    static WriterEntry* buckets[kBuckets] = {};
    return buckets;
}

template <uint32_t Sets, bool Back>
void WriteVertices(uint8_t* out, uint32_t count, const Vec3* positions, const Vec3* normals, const float* uv) {
    // Vertices are packed without gaps, and this size must equal the cloth's vertexSize, which
    // places the back side's vertices.
    constexpr size_t kSize = 24 + 8 * Sets;
    for (uint32_t i = 0; i < count; ++i, out += kSize) {
        const Vec3 n = Back ? Vec3{-normals[i].x, -normals[i].y, -normals[i].z} : normals[i];
        std::memcpy(out, &positions[i], 12);
        std::memcpy(out + 12, &n, 12);
        std::memcpy(out + 24, uv + size_t{i} * 2 * Sets, 8 * Sets);
    }
}

template <uint32_t Sets, bool Back>
struct Registration {
    // Constructing the constants below registers all eight writers during static initialisation,
    // before a cloth is drawn.
    Registration() { GrClothRegisterWriter(Sets, Back, &WriteVertices<Sets, Back>); }
};
const Registration<1, false> r1f;
const Registration<1, true> r1b;
const Registration<2, false> r2f;
const Registration<2, true> r2b;
const Registration<3, false> r3f;
const Registration<3, true> r3b;
const Registration<4, false> r4f;
const Registration<4, true> r4b;

// Shared by every cloth's output; grown to the largest drawn.
TArray<Vec3> g_positions{21}, g_normals{21};

}  // namespace

void GrClothRegisterWriter(uint32_t sets, bool back, GrClothWriter writer) {
    WriterEntry*& head = Buckets()[(back ? 2 * sets : sets) % kBuckets];
    // New entries go to the front of the chain, so a later registration for the same sets and side
    // wins.
    head = new WriterEntry{sets, back, writer, head};
}

GrClothWriter GrClothFindWriter(uint32_t sets, bool back) {
    for (WriterEntry* e = Buckets()[(back ? 2 * sets : sets) % kBuckets]; e; e = e->next)
        if (e->sets == sets && e->back == back) return e->writer;
    ED_ASSERT_MSG(false, "no cloth vertex writer");
    return nullptr;
}

Vec3 GrClothNormalizeFast(const Vec3& n) {
    const float x = Vec3LengthSquared(n);
    // Halving the bit pattern halves the exponent, which gives a first guess at 1 / sqrt(x), and
    // the next line refines it. For x = 4 the guess is 0.5 and the factor 1.47 - 0.47 = 1 leaves
    // it there. A zero vector gets a large but finite y and stays zero.
    const float y0 = std::bit_cast<float>((0xBE800000u - std::bit_cast<uint32_t>(x)) >> 1);
    const float y = y0 * (1.47f - 0.47f * x * y0 * y0);
    return {n.x * y, n.y * y, n.z * y};
}

void CGrCloth::OutputVertices(uint32_t vertexCountAsked, void* vertices, uint32_t formatAsked, uint32_t indexCount,
                              uint16_t* indicesOut, const GrMatrix*, const GrMatrix* matrices,
                              uint32_t* transformed, uint32_t) {
    const GrClothLevel& lv = levels[level];
    // The caller must ask for the counts and format the cloth reports right now; selecting another
    // level in between makes this fail.
    ED_ASSERT(formatAsked == format && vertexCountAsked == VertexCount() && indexCount == IndexCount());
    *transformed = 1;
    if (!vertexCountAsked) return;
    // Runs from 0 just after a full interval is set to 1 when the next step is due; with 0.01 left
    // it is about 0.7.
    const float f = 1 - time / GrClothStepTime;

    GrMatrix lerped;
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 4; ++k) lerped.m[r][k] = prevRoot.m[r][k] + (root.m[r][k] - prevRoot.m[r][k]) * f;
    lerped.flags = prevRoot.flags | root.flags;
    GrMatrix inverse, S;
    GrMatrixInverse(&inverse, &lerped);
    // S first takes the interpolated root out of a simulated position, then applies the draw
    // matrix of bone 0, so the cloth follows the root as drawn in this frame.
    GrMatrixMultiply(&S, &matrices[0], &inverse);

    const uint32_t n = lv.count;
    g_positions.SetCount(n, false);
    g_normals.SetCount(n, false);
    // Pinned vertices come straight from the draw matrices, so they stay attached to the model
    // between steps.
    for (uint32_t i = 0; i < pinned; ++i) g_positions[i] = GrMatrixTransformPoint(&matrices[bones[i]], rest[i]);
    for (uint32_t i = pinned; i < n; ++i) {
        const Vec3 g = GrMatrixTransformPoint(&S, Lerp(lv.prev[i], lv.cur[i], f));
        if (flags & GrClothSkinned) {
            const Vec3 q = GrMatrixTransformPoint(&matrices[bones[i]], rest[i]);
            // A free vertex without a weight stays fully simulated.
            const float w = i - pinned < weights.Count() ? weights[i - pinned] : 0.0f;
            g_positions[i] = Lerp(g, q, w);
        } else {
            g_positions[i] = g;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        // The reduced level uses the latest normals without blending.
        const Vec3 nv = level == 0 ? Lerp(prevNormals[i], normals[i], f) : normals[i];
        g_normals[i] = GrMatrixTransformVector(&S, nv);
    }
    auto* out = static_cast<uint8_t*>(vertices);
    // The back side follows at vertex n, where the twin triangles' indices point.
    GrClothFindWriter(sets, false)(out, n, g_positions.Data(), g_normals.Data(), uv.Data());
    if (doubleSided)
        GrClothFindWriter(sets, true)(out + size_t{n} * vertexSize, n, g_positions.Data(), g_normals.Data(),
                                      uv.Data());
    std::memcpy(indicesOut, lv.indices.Data(), sizeof(uint16_t) * indexCount);
}
