/*
 * Builds the extra graphics model that shows one debug view, 1 to 10, of a model instance.
 * ModelSetDebugView stores the type and ModelRebuildDebugView replaces the old model with what
 * BuildView returns, which may be nothing. Geosets for hulls, walls, routes, normal lines and
 * influences are built on first use and kept in the ModelGeomData, so later rebuilds on the same
 * data reuse them; the columns and sound event markers are made anew each time. That split decides
 * ownership: cached geosets must stay open after a view is made, while those made for one view are
 * closed.
 */
#include "model/debug/mdldebugview.h"

#include <cstring>
#include <vector>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "graphics/build/grbuild.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "model/build/mdlbuild.h"
#include "model/collision/mdlcollision.h"
#include "model/debug/mdldebuggeom.h"

namespace {

// The collision stream of a model file; a combined model (no name) has none.
Handle OpenCollision(const ModelGeomData* g) {
    return g->name.empty() ? nullptr : ModelOpenCollision(g->name.c_str(), nullptr);
}

HGrGeoset MeshGeoset(ModelDebugMesh& m) {
    // An empty mesh gives null rather than an empty geoset, and callers skip it.
    if (m.indices.empty()) return nullptr;
    return GrGeosetCreate(m.VertexCount(), GrFvfPosition, m.positions.data(), uint32_t(m.indices.size()),
                          m.indices.data(), 0);
}

// The source table is raw bytes, so it is copied into uint32_t storage that has the right
// alignment for the geoset call. The palette below is handled the same way.
std::vector<uint32_t> RunsOf(const ModelGeoset& s) {
    std::vector<uint32_t> runs(s.runCount);
    if (s.runCount) std::memcpy(runs.data(), s.runs, 4 * size_t(s.runCount));
    return runs;
}
std::vector<uint32_t> PaletteOf(const ModelGeoset& s) {
    std::vector<uint32_t> palette(s.paletteSize);
    if (s.paletteSize) std::memcpy(palette.data(), s.palette, 4 * size_t(s.paletteSize));
    return palette;
}

// A geoset over line or coloured vertices keeping the source's bone runs.
HGrGeoset SkinnedGeoset(const ModelGeoset& s, uint32_t fvf, std::vector<uint8_t>& vertices, uint32_t count,
                        std::vector<uint16_t>& indices) {
    // Blend words in the vertices refer to the runs, so a format that has them must be created
    // with the source's runs and palette. Without them the plain call is enough.
    if (!(fvf & GrFvfMatrixIndex))
        return GrGeosetCreate(count, fvf, vertices.data(), uint32_t(indices.size()), indices.data(), 0);
    std::vector<uint32_t> runs = RunsOf(s), palette = PaletteOf(s);
    return GrGeosetCreateEx(count, fvf, vertices.data(), uint32_t(indices.size()), indices.data(), s.runCount,
                            runs.data(), s.paletteSize, palette.data(), 0);
}

// Adds up the sizes of the elements whose format bits lie below this one: for element bit 0x8 the
// mask is 0x7. This relies on elements being stored in the order of their bits.
uint32_t ElementOffset(uint32_t fvf, uint32_t element) { return GrFvfGetSize(fvf & (element - 1) & 0xFF); }

HGrGeoset NormalLines(const ModelGeoset& s) {
    if (!(s.fvf & GrFvfPosition) || !s.vertexCount) return nullptr;
    const uint32_t out = GrFvfPosition | (s.fvf & GrFvfMatrixIndex), size = GrFvfGetSize(out);
    std::vector<uint32_t> directions;
    if (s.fvf & GrFvfNormal) directions.push_back(GrFvfNormal);
    for (uint32_t extra : {uint32_t(GrFvfTangent), uint32_t(GrFvfBinormal)})
        if (s.fvf & extra) directions.push_back(extra);
    // A vertex without normal, tangent or binormal still gets one line, which points up (-z).
    const uint32_t lines = std::max<uint32_t>(1, uint32_t(directions.size()));
    const uint32_t count = s.vertexCount * lines * 2;
    // Indices are 16 bits wide, so more than 65,536 vertices cannot be addressed. 20,000 source
    // vertices with one direction need 40,000 and fit; with three they need 120,000 and the result
    // is null.
    if (count > 0x10000) return nullptr;
    std::vector<uint8_t> vertices(size_t(count) * size);
    std::vector<uint16_t> indices;
    uint32_t at = 0;
    for (uint32_t v = 0; v < s.vertexCount; ++v) {
        const uint8_t* src = s.vertices + size_t(v) * s.vertexSize;
        float p[3];
        std::memcpy(p, src, 12);
        for (uint32_t l = 0; l < lines; ++l, at += 2) {
            float d[3] = {0, 0, -1};
            if (!directions.empty()) std::memcpy(d, src + ElementOffset(s.fvf, directions[l]), 12);
            // The line is four times as long as the direction vector, so a unit normal gives 4
            // units.
            float q[3] = {p[0] + 4 * d[0], p[1] + 4 * d[1], p[2] + 4 * d[2]};
            for (uint32_t k = 0; k < 2; ++k) {
                uint8_t* dst = vertices.data() + size_t(at + k) * size;
                std::memcpy(dst, k ? q : p, 12);
                // Both ends carry the blend word of their source vertex, so the whole line moves
                // with the same bones.
                if (s.fvf & GrFvfMatrixIndex) std::memcpy(dst + 12, src + 12, 4);
            }
            // A line is stored as a triangle whose last corner is repeated, which keeps the index
            // list in threes.
            indices.insert(indices.end(), {uint16_t(at), uint16_t(at + 1), uint16_t(at + 1)});
        }
    }
    return SkinnedGeoset(s, out, vertices, count, indices);
}

HGrGeoset Influences(const ModelGeoset& s) {
    std::vector<uint8_t> vertices;
    const uint32_t fvf = ModelDebugInfluenceVertices(s, &vertices);
    if (!fvf) return nullptr;
    // The coloured vertices keep the number and order of the source's, so its first index list can
    // be used unchanged.
    std::vector<uint16_t> indices(s.indexCount[0]);
    if (s.indexCount[0]) std::memcpy(indices.data(), s.indices[0], 2 * size_t(s.indexCount[0]));
    return SkinnedGeoset(s, fvf, vertices, s.vertexCount, indices);
}

void BuildPerGeoset(ModelGeomData* g, bool normals) {
    bool& built = normals ? g->normalLinesBuilt : g->influencesBuilt;
    if (built) return;
    // Set before the work, so the build is tried once even if some geosets come out null.
    built = true;
    std::vector<Handle>& list = normals ? g->normalLines : g->influences;
    // Null results are stored too. BuildView looks entries up by geoset number, and skipping one
    // would shift those after it.
    for (const ModelGeoset& s : g->geosets) list.push_back(normals ? NormalLines(s) : Influences(s));
}

void BuildHulls(ModelGeomData* g) {
    // A negative count means not built yet. It becomes 0 before the file is opened, so a model
    // without collision data is not tried again.
    if (g->hullCount >= 0) return;
    g->hullCount = 0;
    Handle file = OpenCollision(g);
    if (!file) return;
    TArray<uint32_t> types, counts;
    TArray<ModelCollisionPlane> planes;
    ModelReadCollisionSurfaces(file, &types, &counts, &planes);
    HandleClose(file);
    static_assert(sizeof(ModelCollisionPlane) == sizeof(ModelDebugPlane));
    uint32_t first = 0;
    for (uint32_t k = 0; k < types.Count() && k < counts.Count(); ++k) {
        const uint32_t n = counts[k];
        // The planes of all surfaces lie one after another: counts 6 and 4 take planes 0 to 5 and
        // 6 to 9. The sum is made in 64 bits so that a huge count cannot wrap past the test, and a
        // count that runs over the end stops the loop.
        if (uint64_t(first) + n > planes.Count()) break;
        std::vector<ModelDebugPlane> list(n);
        if (n) std::memcpy(list.data(), &planes[first], n * sizeof(ModelDebugPlane));
        first += n;
        ModelDebugMesh mesh;
        ModelDebugHull(list.data(), n, &mesh);
        // Colours are added only together with a hull, so both lists keep the same numbering even
        // when a surface yields no faces.
        if (HGrGeoset hull = MeshGeoset(mesh)) {
            g->hulls.push_back(hull);
            g->hullColours.push_back(ModelDebugHullColour(types[k]));
        }
    }
    g->hullCount = int32_t(g->hulls.size());
}

// Walls and routes come from the same line records, so one read and one flag serve both, whichever
// view asks first.
void BuildLines(ModelGeomData* g) {
    if (g->wallsBuilt) return;
    g->wallsBuilt = true;
    Handle file = OpenCollision(g);
    if (!file) return;
    TArray<ModelCollisionRecord> lines;
    ModelReadCollisionInfo(file, nullptr, nullptr, &lines, nullptr);
    HandleClose(file);
    if (!lines.Count()) return;
    const auto* records = reinterpret_cast<const uint8_t*>(&lines[0]);
    ModelDebugMesh walls[2], routes[3];
    ModelDebugWalls(records, lines.Count(), walls);
    ModelDebugRoutes(records, lines.Count(), routes);
    for (int k = 0; k < 2; ++k) g->walls[k] = MeshGeoset(walls[k]);
    for (int k = 0; k < 3; ++k) g->routes[k] = MeshGeoset(routes[k]);
}

// Collects the parts of one model in parallel lists, where entry k of each describes part k. Add
// does not take over the handles it is given.
struct DebugParts {
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    std::vector<uint32_t> colours;
    std::vector<HGrMaterial> own;  // closed after the model is made
    void Add(HGrGeoset g, HGrMaterial m, uint32_t colour) {
        geosets.push_back(g), materials.push_back(m), colours.push_back(colour);
    }
    HGrModel Make() {
        HGrModel model = geosets.empty() ? nullptr
                                         : GrModelCreate(uint32_t(geosets.size()), geosets.data(), materials.data(),
                                                         nullptr, colours.data());
        // The materials are closed even when there are no parts. The list is not cleared, so Make
        // may be called only once per object.
        for (HGrMaterial m : own) HandleCloseSafe(m);
        return model;
    }
};

// Falls back to the default material when the instance has no main set, the part's number is
// beyond it or its entry is null.
HGrMaterial PartMaterial(const CModelInstance* m, uint32_t part) {
    const uint32_t number = ModelPartMaterial(m, part);
    if (m->mainSet && number < m->mainSet->materials.size() && m->mainSet->materials[number])
        return m->mainSet->materials[number];
    return ModelMaterialFallback();
}

// The material is needed only while the model is built, so this function closes its own handle and
// the caller gets just the model.
HGrModel Column(const float range[2], float radius, ArgbColor colour, uint32_t flags) {
    HGrMaterial material = GrBuildSolidMaterial(&colour, flags, 0);
    const float centre[2] = {0, 0};
    HGrModel model = GrBuildColumnModel(centre, range, radius, 30, material);
    HandleCloseSafe(material);
    return model;
}

HGrModel BuildView(CModelInstance* m, uint32_t type) {
    ModelGeomData* g = m->geom;
    const uint32_t white = 0xFFFFFFFF;
    DebugParts parts;
    switch (type) {
    case 1:
    case 2:
    case 3: {
        if (type != 1) {
            // The level sets are built here on demand, as the model itself is drawn under the
            // collision shapes in views 2 and 3.
            if (g->levelSets[0].empty() && !g->geosets.empty()) ModelBuildLevelSets(g);
            for (HGrGeoset s : g->levelSets[0])
                parts.Add(s, ModelDefaultMaterial(type == 3 ? ModelMatFlatWhite : ModelMatHalfBlue), white);
        }
        // Counts the parts of the model itself, so the test below can tell whether any collision
        // part was added after them.
        const size_t own = parts.geosets.size();
        if (type == 2) {
            BuildLines(g);
            if (g->walls[0]) parts.Add(g->walls[0], ModelDefaultMaterial(ModelMatHalfRed), white);
            if (g->walls[1]) parts.Add(g->walls[1], ModelDefaultMaterial(ModelMatHalfGreen), white);
        } else {
            BuildHulls(g);
            for (size_t k = 0; k < g->hulls.size(); ++k)
                parts.Add(g->hulls[k], ModelDefaultMaterial(ModelMatFlatWhite), g->hullColours[k]);
        }
        // Without collision data there is nothing to show.
        if (parts.geosets.size() == own) return nullptr;
        return parts.Make();
    }
    case 4: {
        BuildLines(g);
        const ModelDefaultMat mats[3] = {ModelMatRed, ModelMatGreen, ModelMatWhite};
        for (int k = 0; k < 3; ++k)
            if (g->routes[k]) parts.Add(g->routes[k], ModelDefaultMaterial(mats[k]), white);
        return parts.Make();
    }
    case 5:
    case 6: {
        const bool normals = type == 5;
        BuildPerGeoset(g, normals);
        const std::vector<Handle>& list = normals ? g->normalLines : g->influences;
        for (uint32_t k = 0; k < g->levelSets[0].size(); ++k) {
            // Parts and debug geosets are matched by index. A part without a debug geoset, such as
            // one with too many normal lines, is shown with its ordinary material and colour
            // instead.
            if (k < list.size() && list[k])
                parts.Add(list[k], ModelDefaultMaterial(normals ? ModelMatMarkedWhite : ModelMatFallback), white);
            else
                parts.Add(g->levelSets[0][k], PartMaterial(m, k), ModelBaseColour(m));
        }
        return parts.Make();
    }
    case 7:
    case 8: {
        float range[2];
        // Types 7 and 8 select bounds 0 and 1.
        ModelDebugColumnRange(m->anim->bounds[type - 7], range);
        HGrModel column = Column(range, m->anim->bounds[type - 7].radius, 0x80808080, 0);
        if (column) {
            GrTransPush(GrTransWorld);
            GrTransLoadIdentity(GrTransWorld);
            GrModelSetTransform(column, 0);
            GrTransPop(GrTransWorld, 1);
        }
        return column;
    }
    case 9: {
        // The radius serves only as a test here; the column always has radius 100 and runs from
        // -5000 to 5000.
        if (m->anim->bounds[0].radius == 0.0f) return nullptr;
        const float range[2] = {-5000, 5000};
        return Column(range, 100, 0xA8FFFF00, 0x100);
    }
    case 10: {
        // The marker points: the positions of the model's sound events, radius 0 each.
        const ModelAnimData* a = m->anim;
        if (!a->soundEvents || !a->soundEventCount) return nullptr;
        // The event block starts with 4 bytes per event, followed by records of 18 bytes. With 3
        // events the records begin at byte 12.
        const uint8_t* events = a->soundEvents + 4 * size_t(a->soundEventCount);
        const ArgbColor blue = 0xA80000FF, green = 0x7F00FF00;
        HGrMaterial box = GrBuildSolidMaterial(&blue, 0x180, 0), column = GrBuildSolidMaterial(&green, 0x140, 0);
        parts.own = {box, column};
        for (uint32_t k = 0; k < a->soundEventCount; ++k) {
            const uint8_t* e = events + 18 * size_t(k);
            // The position is three signed 16-bit values at bytes 12, 14 and 16 of the record. The
            // cast through int16_t keeps the sign: 0xFFF6 becomes -10, not 65526.
            const Vec3 p{float(int16_t(ModelReadU16(e + 12))), float(int16_t(ModelReadU16(e + 14))),
                         float(int16_t(ModelReadU16(e + 16)))};
            const Vec3 lo{p.x - 5, p.y - 5, p.z - 5}, hi{p.x + 5, p.y + 5, p.z + 5};
            parts.Add(GrBuildBoxGeoset(&lo, &hi), box, 0xFFFFFFFF);
            // Up is -z, so the column rises 50 units from the event's point.
            const float centre[2] = {p.x, p.y}, range[2] = {p.z - 50, p.z};
            parts.Add(GrBuildColumnGeoset(centre, range, 1080, 30), column, 0xFFFFFFFF);
        }
        std::vector<HGrGeoset> made = parts.geosets;
        HGrModel model = parts.Make();
        // These geosets belong to no cache, so their handles are closed once the model has been
        // made from them.
        for (HGrGeoset s : made) HandleCloseSafe(s);
        return model;
    }
    default: return nullptr;
    }
}

}  // namespace

// Closes the old debug model and clears its flag first, so every early return leaves the instance
// with no debug model and nothing marked as following.
void ModelRebuildDebugView(CModelInstance* m) {
    m->flags &= ~ModelFlagDebugFollows;
    HandleCloseSafe(m->debugModel);
    m->debugModel = nullptr;
    if (!m->debugView || m->debugView > 10) return;
    ED_ASSERT_MSG(!m->debugModel, "ModelSetDebugView: the instance has a debug model");
    m->debugModel = BuildView(m, m->debugView);
    if (!m->debugModel) return;
    // Views 5 and 6 are built from geosets that can carry bone runs, and they alone are marked as
    // following the instance.
    if (m->debugView == 5 || m->debugView == 6) m->flags |= ModelFlagDebugFollows;
    m->flags |= ModelFlagDirty;
    GrModelSetDebugId(m->debugModel, FileNameToId(m->geom->name.c_str()) | 0xD0000000);
}

void ModelSetDebugView(HModel model, uint32_t type) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    // A type above 10 is stored as 0, which turns the view off. Setting the same type again still
    // rebuilds the model.
    m->debugView = type <= 10 ? type : 0;
    ModelRebuildDebugView(m);
}
