// The cloud's output: particles sorted back to front when asked, then one quad or
// triangle each, written in world space.
#include <cmath>
#include <cstring>
#include <utility>

#include "base/core/edassert.h"
#include "graphics/effect/grcloud_internal.h"

namespace {

Vec3 Add(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 Scale(const Vec3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }

struct Vertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Vertices are copied out as raw bytes, so padding would shift each one after the first.
static_assert(sizeof(Vertex) == 24);

// Any one of these bits asks for sorting.
constexpr uint32_t kSortFlags = 0x20000 | 0x40000 | 0x80000;

}  // namespace

const Vec3* GrCloudRingTable() {
    static const auto ring = [] {
        struct Table {
            Vec3 p[16];
        } t{};
        for (int j = 0; j < 16; ++j) {
            // Steps of 22.5 degrees put entries four apart a quarter turn from each other, so four
            // of them form a square. The negated sine makes the order clockwise.
            const double a = double(j) * 22.5 * 3.14159265358979323846 / 180.0;
            t.p[j] = {float(0.5 * std::cos(a)), float(-0.5 * std::sin(a)), 0.0f};
        }
        return t;
    }();
    return ring.p;
}

// Quicksort in place, middle element as pivot, pending ranges on an explicit
// stack (the smaller range is taken next, so the stack stays short).
void GrCloudSortParticles(CGrCloud* cloud, const Vec3& k) {
    TArray<GrCloudParticle>& ps = cloud->particles;
    if (ps.Count() < 2) return;
    // Reads whatever particle is in the slot now, so it stays correct while swaps move particles
    // about.
    auto key = [&](uint32_t i) { return Vec3Dot(ps[i].position, k); };
    struct Range {
        int32_t lo, hi;
    };
    Range stack[64];
    int top = 0;
    stack[top++] = {0, int32_t(ps.Count()) - 1};
    while (top > 0) {
        const Range r = stack[--top];
        if (r.lo >= r.hi) continue;
        // Kept as a value because the swaps may move the pivot's particle. On an array still in
        // order from an earlier sort, the middle element splits the range evenly.
        const float pivot = key(uint32_t(r.lo + (r.hi - r.lo) / 2));
        int32_t i = r.lo, j = r.hi;
        while (i <= j) {
            while (key(uint32_t(i)) > pivot) ++i;
            while (key(uint32_t(j)) < pivot) --j;
            // Equal keys are swapped and passed as well, so both indices advance and the loop ends
            // even if all keys match.
            if (i <= j) {
                if (i != j) std::swap(ps[uint32_t(i)], ps[uint32_t(j)]);
                ++i;
                --j;
            }
        }
        Range left{r.lo, j}, right{i, r.hi};
        // After this left is the smaller range; pushed last, it is popped first. It has at most
        // half the elements, which bounds the pending ranges by the logarithm of the count.
        if (left.hi - left.lo > right.hi - right.lo) std::swap(left, right);
        ED_ASSERT(top + 2 <= 64);
        stack[top++] = right;
        stack[top++] = left;
    }
}

void CGrCloud::OutputVertices(uint32_t vertexCount, void* vertices, uint32_t format, uint32_t indexCount,
                              uint16_t* indices, const GrMatrix* viewMatrix, const GrMatrix* matrices,
                              uint32_t* transformed, uint32_t drawFlags) {
    ED_ASSERT(format == GrCloudFormat && vertexCount == VertexCount() && indexCount == IndexCount());
    *transformed = 1;
    const GrMatrix& W = matrices[matrixNumbers[0]];
    const GrMatrix& V = *viewMatrix;
    if (drawFlags & kSortFlags) {
        const float* v = V.m[2];
        // Carries the view's depth row back through the rotation and scale of W, so a dot product
        // with the untransformed position orders particles by view depth. The omitted translations
        // add the same amount to each and cannot change the order.
        const Vec3 k{W.m[0][0] * v[0] + W.m[1][0] * v[1] + W.m[2][0] * v[2],
                     W.m[0][1] * v[0] + W.m[1][1] * v[1] + W.m[2][1] * v[2],
                     W.m[0][2] * v[0] + W.m[1][2] * v[1] + W.m[2][2] * v[2]};
        GrCloudSortParticles(this, k);
    }
    const float row2 = W.m[0][0] * W.m[0][0] + W.m[0][1] * W.m[0][1] + W.m[0][2] * W.m[0][2];
    // Particle size follows the scale of W, measured on its first row alone. A zero or non-finite
    // length gives 0, which collapses the particles to their centres.
    const float s = row2 > 0 && std::isfinite(row2) ? FloatSqrtTable(row2) : 0.0f;
    ED_ASSERT_MSG(!(V.flags & GrMatrixNonUniform), "GrCloud: view matrix scaled unevenly");
    Vec3 right{V.m[0][0], V.m[0][1], V.m[0][2]}, up{V.m[1][0], V.m[1][1], V.m[1][2]};
    if (V.flags & GrMatrixScaled) {
        // Rows of a view scaled by 2 have length 2; divided by 4 they have length 0.5, which the
        // view stretches back to 1. Sizes on screen therefore don't depend on the view's scale.
        const float c2 = V.m[0][0] * V.m[0][0] + V.m[1][0] * V.m[1][0] + V.m[2][0] * V.m[2][0];
        right = Scale(right, 1 / c2);
        up = Scale(up, 1 / c2);
    }
    auto offset = [&](float x, float y) { return Add(Scale(right, x * s), Scale(up, y * s)); };
    const bool quads = flags & GrCloudQuads;
    const bool flat = flags & GrCloudFlat;
    const Vec3 facing[4] = {offset(-0.5f, 0.5f), offset(0.5f, 0.5f), offset(0.5f, -0.5f), offset(-0.5f, -0.5f)};
    // The triangle encloses the unit square of the quad, and its texture coordinates follow u = x
    // + 0.5 and v = 0.5 - y, so the square still shows the range 0 to 1.
    const Vec3 triangle[3] = {offset(0, 1.5f), offset(1, -0.5f), offset(-1, -0.5f)};
    static constexpr float kQuadUv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    static constexpr float kTriangleUv[6] = {0.5f, -1, 1.5f, 1, -0.5f, 1};
    const Vec3* ring = GrCloudRingTable();

    auto* out = static_cast<uint8_t*>(vertices);
    uint32_t written = 0;
    auto put = [&](const Vec3& p, uint32_t colour, float u, float v) {
        const Vertex vx{p.x, p.y, p.z, colour, u, v};
        std::memcpy(out + size_t{written++} * sizeof(Vertex), &vx, sizeof(Vertex));
    };
    for (const GrCloudParticle& p : particles) {
        const float step = std::nearbyint(rate * p.age);
        // The step is limited before the cast because converting a float beyond the integer's
        // range is undefined; negative and NaN steps take entry 0. Ages past the table hold its
        // last colour.
        const uint32_t i = std::min(colours.Count() - 1, step > 0 ? uint32_t(std::min(step, 65535.0f)) : 0u);
        const float size = sizes.Count() ? sizes[std::min(i, sizes.Count() - 1)] : defaultSize;
        uint32_t colour = colours[i];
        // Halves all four channels at once, the mask removing the bit shifted in from the
        // neighbouring channel: 0xFF80FF40 becomes 0x7F407F20.
        if (drawFlags & 0x2000) colour = (colour >> 1) & 0x7F7F7F7F;
        const Vec3 centre = GrMatrixTransformPoint(&W, p.position);
        if (!quads) {
            for (int k = 0; k < 3; ++k)
                put(Add(centre, Scale(triangle[k], size)), colour, kTriangleUv[2 * k], kTriangleUv[2 * k + 1]);
            continue;
        }
        const float* uv = kQuadUv;
        if (texAnim) {
            const float f = std::nearbyint(texAnim->framesPerSecond * p.age);
            const uint64_t frame = (uint64_t(f > 0 && f < 4e9f ? f : 0) + texAnim->firstCell) % texAnim->frameCount;
            uv = &texAnim->frames[uint32_t(frame) * 8];
        }
        for (uint32_t k = 0; k < 4; ++k) {
            // Taking every fourth ring point from the particle's own start turns the square:
            // orientation 14 uses points 14, 2, 6 and 10.
            const Vec3 corner = flat ? Scale(ring[(p.orientation + 4 * k) % 16], s) : facing[k];
            put(Add(centre, Scale(corner, size)), colour, uv[2 * k], uv[2 * k + 1]);
        }
    }
    ED_ASSERT(written == vertexCount);
    if (!quads) return;
    for (uint32_t j = 0; j < particles.Count(); ++j) {
        const uint16_t b = uint16_t(4 * j);
        // Two triangles share the diagonal from corner 1 to corner 3 and wind the same way;
        // particle 2 gives 8, 9, 11 and 11, 9, 10.
        const uint16_t quad[6] = {b, uint16_t(b + 1), uint16_t(b + 3), uint16_t(b + 3), uint16_t(b + 1), uint16_t(b + 2)};
        std::memcpy(indices + 6 * j, quad, sizeof quad);
    }
}
