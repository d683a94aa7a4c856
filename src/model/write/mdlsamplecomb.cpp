/*
 * Builds one skeleton without geometry and flat grid parts without animation, tied together by
 * equal signature words and by the bone numbers in each part's palette. A part starts as a
 * one-material shell and gets one grid, some of whose edge vertices are then listed as seams with
 * a key each. The shoulder keys of an arm repeat those of the body's side it joins, so the two
 * must change together. Vertices are edited in place at a fixed stride, which the grid's format
 * has to keep.
 */
#include "model/write/mdlsamplecomb.h"

#include <cstring>

#include "model/fvf/mdlfvf.h"

namespace {

// Vertex v of a rect's (nx + 1) x (nz + 1) grid.
uint32_t CombVertex(uint32_t nx, uint32_t x, uint32_t z) { return z * (nx + 1) + x; }

// A vertex is 36 bytes: floats 0 to 2 position, 3 the blend word, 4 to 6 the normal, 7 and 8 the
// texture coordinates.
float* CombAt(MdlDescGeoset* g, uint32_t v) {
    return reinterpret_cast<float*>(g->vertices.data() + size_t(v) * 36);
}

MdlDescModel CombShell(const std::u16string& texture) {
    MdlDescModel m;
    m.hasAnimation = false;
    m.geometry.word1 = MdlCombSignature;
    m.geometry.word2 = MdlCombVisual;
    MdlDescPlainMaterial mat;
    mat.stages.push_back({});
    mat.stages[0].flags = 0x3;
    m.geometry.plainMaterials.push_back(mat);
    m.texNames = {texture};
    return m;
}

}  // namespace

// nx and nz must be at least 1, as both are divisors, and the grid may hold at most 65536 vertices
// because indices are 16 bits.
MdlDescGeoset MdlSampleCombineRect(float x0, float x1, float z0, float z1, uint32_t nx, uint32_t nz, float y) {
    MdlDescGeoset g;
    uint32_t size = 0;
    MdlFvfFromFlags(true, false, false, true, 1, 1, &g.code, &size);
    g.vertexCount = (nx + 1) * (nz + 1);
    g.vertices.assign(size_t(g.vertexCount) * size, 0);
    for (uint32_t z = 0; z <= nz; ++z)
        for (uint32_t x = 0; x <= nx; ++x) {
            float* v = CombAt(&g, CombVertex(nx, x, z));
            const float fx = float(x) / float(nx), fz = float(z) / float(nz);
            v[0] = x0 + (x1 - x0) * fx, v[1] = y, v[2] = z0 + (z1 - z0) * fz;
            // v[3], the blend word, keeps the zero from assign, which puts the vertex on run 0.
            v[4] = 0, v[5] = -1, v[6] = 0, v[7] = fx, v[8] = fz;
        }
    for (uint32_t z = 0; z < nz; ++z)
        for (uint32_t x = 0; x < nx; ++x) {
            const uint16_t a = uint16_t(CombVertex(nx, x, z)), b = uint16_t(a + 1), c = uint16_t(a + nx + 1),
                           d = uint16_t(c + 1);
            // With nx 4 the first cell gives 0, 1, 5 and 1, 6, 5. This winding agrees with the -y
            // normal as long as x0 < x1 and z0 < z1.
            g.indices.insert(g.indices.end(), {a, b, c, b, d, c});
        }
    return g;
}

MdlDescModel MdlSampleCombineBase() {
    MdlDescModel m;
    m.hasGeometry = false;
    MdlDescAnimation& a = m.animation;
    a.flags = 0x1;  // may be combined
    a.modelSignature = MdlCombSignature;
    a.visualSignature = MdlCombVisual;
    a.bounds = {{0, 40.0f, 50.0f, -10.0f}};
    // Stack levels to leave before each bone: spine and left arm go up the chain, the
    // right arm is the left arm's sibling, the head the right arm's, the crown the head's child.
    const uint32_t leave[6] = {0, 0, 0, 1, 1, 0};
    const float pivots[6][3] = {{0, 0, 0}, {0, 0, 20}, {-10, 0, 35}, {10, 0, 35}, {0, 0, 40}, {0, 0, 50}};
    for (uint32_t j = 0; j < 6; ++j) {
        MdlDescBone b;
        for (int i = 0; i < 3; ++i) b.pivot[i] = pivots[j][i];
        b.flags = leave[j] | (j == MdlCombCrown ? 1u << 8 : 0u);
        a.bones.push_back(b);
    }
    // The deepest chain is root, spine, head, crown: four bones.
    a.skeletonWord = 4;
    a.links = 1;
    a.linkIds = {MdlCombCrownLink};
    a.linkPositions = {{0, 0, 55}};
    a.sequences.push_back({1, 0, 100000, 0, 0, 0, -1, 0});
    return m;
}

MdlDescModel MdlSampleCombinePart(uint32_t which, const std::u16string& texture) {
    MdlDescModel m = CombShell(texture);
    const uint32_t shoulderRows = 2;  // z 30, 35, 40 along each side
    if (which == 0) {
        MdlDescGeoset g = MdlSampleCombineRect(-MdlCombBodyHalf, MdlCombBodyHalf, 0, MdlCombTop, 4, 8, MdlCombFront);
        g.palette = {MdlCombSpine};
        // Rows are 5 units high, so rows 6 to 8 are the shoulder. The -x side gets keys {1, 6..8},
        // the +x side {2, 6..8}.
        for (uint32_t z = 8 - shoulderRows; z <= 8; ++z)
            for (uint32_t side = 0; side < 2; ++side) {
                g.seams.push_back(CombVertex(4, side ? 4 : 0, z));
                g.seamKeys.push_back({side + 1, z});
            }
        m.geometry.geosets.push_back(g);
        return m;
    }
    const bool left = which == 1;
    const float inner = left ? -(MdlCombBodyHalf + MdlCombArmGap) : MdlCombBodyHalf + MdlCombArmGap;
    const float outer = left ? -MdlCombArmReach : MdlCombArmReach;
    MdlDescGeoset g = MdlSampleCombineRect(left ? outer : inner, left ? inner : outer, MdlCombShoulderLow, MdlCombTop,
                                           4, shoulderRows, MdlCombFront);
    g.palette = {left ? MdlCombLeftArm : MdlCombRightArm};
    // The inner edge is the left arm's last column but the right arm's first, since x grows with
    // the column in both.
    for (uint32_t z = 0; z <= shoulderRows; ++z) {
        g.seams.push_back(CombVertex(4, left ? 4 : 0, z));
        g.seamKeys.push_back({left ? 1u : 2u, 8 - shoulderRows + z});
        // The welded vertex takes the body's texture coordinates' side: keep them close.
        float* v = CombAt(&g, CombVertex(4, left ? 4 : 0, z));
        v[7] = left ? 0.0f : 1.0f, v[8] = float(6 + z) / 8.0f;
    }
    if (!left) {
        // The same texture under another texture byte.
        m.texNames = {u"combine_other.tex", texture};
        m.geometry.plainMaterials[0].stages[0].texByte = 1;
    }
    m.geometry.geosets.push_back(g);
    return m;
}

MdlDescModel MdlSampleCombineLargePart(uint32_t vertices, uint32_t seed) {
    MdlDescModel m = CombShell(u"combine_body.tex");
    // Finds the largest n whose (n + 1) squared vertices fit: 1000 gives n 30 and 961 vertices.
    // Below 9 it stays at 1, a grid of 4.
    uint32_t n = 1;
    while ((n + 2) * (n + 2) <= vertices) ++n;
    MdlDescGeoset g = MdlSampleCombineRect(0, float(n), 0, float(n), n, n, float(seed));
    // Two runs: the lower rows on the spine, the rest on the left arm.
    const uint32_t split = (n + 1) * ((n + 1) / 2);
    g.runs = {1, 1};
    g.palette = {MdlCombSpine, MdlCombLeftArm};
    for (uint32_t v = split; v < g.vertexCount; ++v) {
        // The blend word is an integer, so its bytes are copied instead of being assigned through
        // a float pointer.
        const uint32_t one = 1;
        std::memcpy(g.vertices.data() + size_t(v) * 36 + 12, &one, 4);
    }
    for (uint32_t z = 0; z <= n; ++z) {
        g.seams.push_back(CombVertex(n, 0, z));
        // The first key value 7 keeps these seams apart from the shoulder keys, which start with 1
        // or 2.
        g.seamKeys.push_back({7, z});
    }
    m.geometry.geosets.push_back(g);
    return m;
}
