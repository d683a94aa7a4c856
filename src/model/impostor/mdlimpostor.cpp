// Impostor handles and pictures: the rules (cells, sectors, view directions), the
// per-frame decision and cross-fade, the quad and its billboard transform.
#include "model/impostor/mdlimpostor.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "graphics/fvf/grfvf.h"
#include "graphics/geom/grgeoset.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "model/impostor/mdlimpostor_internal.h"

namespace mdlimp {

ImpManager::ImpManager() {
    // Slot 0 of both arrays is a filler, so index 0 can mean no handle, no image or the end of a
    // free list.
    handles.resize(1);
    images.push_back(std::make_unique<ImpImage>());
    hash.HashSetup(&ImpImage::link, 8);
}

ImpManager& ImpM() {
    static ImpManager* m = new ImpManager;  // process-wide, like the pages it manages
    return *m;
}

// Do not keep the reference across ImpostorCreate, which may grow the container holding the
// record.
ImpHandleRec& ImpHandleAt(uint32_t index) {
    ImpManager& m = ImpM();
    ED_ASSERT_MSG(index != 0 && index < m.handles.size() && m.handles[index].live, "Impostor: bad handle");
    return m.handles[index];
}

// A released image keeps its slot with a reference count of 0, and that is what the assertion
// catches.
ImpImage& ImpImageAt(uint32_t index) {
    ImpManager& m = ImpM();
    ED_ASSERT_MSG(index != 0 && index < m.images.size() && m.images[index]->refs, "Impostor: bad image");
    return *m.images[index];
}

}  // namespace mdlimp

using namespace mdlimp;

namespace {

constexpr float kImpLift = 76.0f, kImpEyeHeight = 205.4f;
// View k looks from the side opposite to sector k of ImpostorSector: a camera-to-model direction
// of (1, -0.4) is sector 4, whose eye lies towards (-0.89, 0.37). The table and the sector
// numbering must change together. The vectors are about 0.966 long, not unit length.
constexpr float kImpDirections[8][2] = {
    {0.89239901f, -0.36964399f},  {0.36964399f, -0.89239901f}, {-0.36964399f, -0.89239901f},
    {-0.89239901f, -0.36964399f}, {-0.89239901f, 0.36964399f}, {-0.36964399f, 0.89239901f},
    {0.36964399f, 0.89239901f},   {0.89239901f, 0.36964399f}};

struct ImpImageKey {
    const ModelGeomData* geom;
    const ModelAnimData* anim;
    uint32_t sector, variant;
};
struct ImpImageKeyEqual {
    bool operator()(const ImpImage& i, const ImpImageKey& k) const {
        return i.geom == k.geom && i.anim == k.anim && i.sector == k.sector && i.variant == k.variant;
    }
};

// Hashes only the two pointers, so images differing in sector or variant share a hash and are told
// apart by ImpImageKeyEqual. Adding and finding must both use this function.
uint32_t ImpKeyHash(const ModelGeomData* geom, const ModelAnimData* anim) {
    const void* ids[2] = {geom, anim};
    return HashInit(ids, sizeof ids);
}

ImpImage* ImpFindImage(const ImpImageKey& key) {
    const uint32_t h = ImpKeyHash(key.geom, key.anim);
    return ImpM().hash.FindIf(h, [&key](const ImpImage& i) { return ImpImageKeyEqual{}(i, key); });
}

// A zero vector has no direction and is given +y, so callers can still derive a sector from it.
Vec3 ImpHorizontal(float x, float y) {
    const float len = std::sqrt(x * x + y * y);
    if (len == 0.0f) return {0, 1, 0};
    return {x / len, y / len, 0};
}

bool ImpHasPlainMaterials(const ModelGeomData* g) { return !g->plainMaterials.empty(); }

// The eye of view k around a position for impostor distance r.
Vec3 ImpEyeOf(const Vec3& p, uint32_t k, float r) {
    return {p.x + r * kImpDirections[k][0], p.y + r * kImpDirections[k][1], p.z - kImpEyeHeight};
}

// Finds the near-plane window and depth range that enclose the model's bounding box, seen from a
// fixed eye on the x axis. Height is negative z here, hence the negated bounds and the up vector.
// The result depends on the animation data alone, so one window serves the eight views.
void ImpProject(ImpImage* img) {
    const float r = img->anim->impostorDistance;
    const ModelBoundTriple& b = img->anim->bounds[0];
    const Vec3 eye{ImpostorViewScale * r, 0, -kImpEyeHeight}, target{0, 0, -kImpLift}, up{0, 0, -1};
    Vec3 f = Vec3Sub(target, eye);
    Vec3NormalizeInPlace(&f);
    Vec3 s = Vec3Cross(up, f);
    Vec3NormalizeInPlace(&s);
    const Vec3 u = Vec3Cross(f, s);
    Vec3 corners[8];
    const float R = b.radius;
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose the side in x, y and z, which covers the eight corners.
        const Vec3 p{(i & 1) ? R : -R, (i & 2) ? R : -R, (i & 4) ? -b.top : -b.bottom};
        const Vec3 d = Vec3Sub(p, eye);
        corners[i] = {Vec3Dot(s, d), Vec3Dot(u, d), Vec3Dot(f, d)};
    }
    // The engine's view space looks along +z: the nearest corner has the smallest z.
    float nearZ = corners[0].z;
    for (const Vec3& c : corners) nearZ = std::min(nearZ, c.z);
    // Keeps the near plane at least 1 in front of the eye, even when the box reaches up to it or
    // behind it.
    nearZ = std::max(nearZ, 1.0f);
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    for (const Vec3& c : corners) {
        // A corner nearer than the raised near plane is treated as lying on it, which avoids
        // dividing by zero or a negative depth.
        const float z = std::max(c.z, nearZ);
        const float x = c.x * nearZ / z, y = c.y * nearZ / z;
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    img->nearDepth = nearZ;
    float farZ = nearZ;
    for (const Vec3& c : corners) farZ = std::max(farZ, c.z);
    img->farDepth = 2.0f * farZ;
    img->window[0] = x0, img->window[1] = y0, img->window[2] = x1, img->window[3] = y1;
}

// Returns an image holding one more reference, which the caller gives back through
// ImpReleaseImage. Handles with the same model, animation, sector and variant share one image, and
// it keeps the position and facing of the handle that first created it.
uint32_t ImpAttach(ModelGeomData* g, ModelAnimData* a, const Vec3& p, float fx, float fy, uint32_t variant) {
    const Vec3 f = ImpHorizontal(fx, fy);
    const uint32_t s = ImpostorSector(f.x, f.y);
    ImpManager& m = ImpM();
    if (ImpImage* found = ImpFindImage({g, a, s, variant})) {
        ++found->refs;
        return found->index;
    }
    // Reuses the most recently freed slot, or appends one when the free list is empty.
    uint32_t index = m.freeImages;
    if (index) {
        m.freeImages = m.images[index]->nextFree;
    } else {
        index = uint32_t(m.images.size());
        m.images.push_back(nullptr);
    }
    m.images[index] = std::make_unique<ImpImage>();
    ImpImage* img = m.images[index].get();
    img->geom = g, img->anim = a, img->sector = s, img->variant = variant;
    img->refs = 1, img->index = index, img->viewCount = 8;
    img->position = p, img->facing = f;
    img->noPlainMaterials = !ImpHasPlainMaterials(g);
    ImpProject(img);
    const ModelBoundTriple& b = a->bounds[0];
    const ImpostorCell cell = ImpostorCellSize(b.radius, b.top, b.bottom);
    for (uint32_t k = 0; k < 8; ++k) {
        img->views[k].cell = cell;
        img->views[k].eye = ImpEyeOf(p, k, a->impostorDistance);
    }
    m.hash.Add(img, ImpKeyHash(g, a));
    return index;
}

// Only the last release frees anything: first the cells, then the page lists are brought up to
// date, then the image leaves the hash and its slot joins the free list.
void ImpReleaseImage(uint32_t index) {
    ImpManager& m = ImpM();
    ImpImage& img = ImpImageAt(index);
    if (--img.refs) return;
    img.refs = 1;  // the cells are freed while the record is still valid
    for (uint32_t k = 0; k < 8; ++k)
        if (img.views[k].allocated) ImpFreeCell(&img, k);
    img.refs = 0;
    ImpUpdatePageLists();
    m.hash.Remove(&img);
    img.nextFree = m.freeImages;
    m.freeImages = index;
}

// Scales the pair to unit length. A zero pair becomes {0, 1}, which stands for no rotation.
ImpTilt ImpNormalTilt(float y, float w) {
    const float len = std::sqrt(y * y + w * w);
    return len > 0.0f ? ImpTilt{y / len, w / len} : ImpTilt{0, 1};
}

// Splits the up vector into a part across the facing (g) and a part along it (e), squares each
// with its sign kept, and stores them as sine and cosine of half an angle. An upright model, up =
// (0, 0, -1), gives (0, -1) twice, which is no tilt.
void ImpSetTilts(ImpHandleRec* h, float fx, float fy, const Vec3& u) {
    float g = u.x * fy - u.y * fx, e = u.y * fy + u.x * fx;
    g *= std::fabs(g);
    e *= std::fabs(e);
    if (u.z <= 0.0f) {
        h->tilts[0] = ImpNormalTilt(g, -1), h->tilts[1] = ImpNormalTilt(e, -1);
    } else {
        h->tilts[0] = ImpNormalTilt(-1, g), h->tilts[1] = ImpNormalTilt(-1, e);
    }
}

// Needs h->image to be attached already, since the quad's size comes from that image's window.
void ImpBuildQuad(ImpHandleRec* h) {
    ImpImage& img = ImpImageAt(h->image);
    const ModelBoundTriple& b = img.anim->bounds[0];
    // Similar triangles: the window was measured at the near depth, and the quad stands at the
    // eye's full horizontal distance. If the near depth is half that distance, the window doubles.
    const float s = img.anim->impostorDistance * ImpostorViewScale / img.nearDepth;
    const float x0 = s * img.window[0], x1 = s * img.window[2];
    const float m = (-b.top - b.bottom) / 2, half = s * (img.window[3] - img.window[1]) / 2;
    const float v[4][5] = {{x0, 0, m - half, 1, 1}, {x1, 0, m - half, 0, 1}, {x0, 0, m + half, 1, 0},
                           {x1, 0, m + half, 0, 0}};
    uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    float vertices[20];
    std::memcpy(vertices, v, sizeof v);
    HGrGeoset geoset = GrGeosetCreate(4, GrFvfPosition | 0x100, vertices, 6, indices, 0);
    ImpManager& mgr = ImpM();
    if (!mgr.placeholder && !mgr.white) mgr.white = ImpWhiteMaterial();
    Handle material = mgr.placeholder ? mgr.placeholder : mgr.white;
    h->quad = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    h->material = material;
    // ImpostorFade computes at most 255, so this value forces its first call to set the colour.
    h->alpha = 0xFFFFFFFF;
    GrModelSetLayer(h->quad, 3);
    GrModelSetDebugId(h->quad, FileNameToId(img.geom->name.c_str()) | 0xC0000000u);
}

void ImpShowView(ImpHandleRec* h, ImpView* view) {
    // The texture transform below is set only along with a material change, so the two stay in
    // step.
    if (h->material == view->material) return;
    GrModelSetMaterial(h->quad, 0, view->material);
    h->material = view->material;
    constexpr float e = ImpostorCellInset;
    const float u0 = view->rect[0] + e, v0 = view->rect[1] + e, u1 = view->rect[2] - e, v1 = view->rect[3] - e;
    GrTransLoadIdentity(GrTransTexture);
    const Vec3 at{u0, 1 - v0, 0};
    GrTransTranslate(GrTransTexture, &at);
    // The v scale is negative because v runs the other way: ignoring the inset, v0 = 0.25 and v1 =
    // 0.5 start at 0.75 and end at 0.5.
    const float scale[3] = {u1 - u0, -(v1 - v0), 1};
    GrTransScale(GrTransTexture, scale);
    GrModelSetTexTransform(h->quad, 0);
}

}  // namespace

// Picks the cell's shape from the model's proportions. Radius 20 with height 200 gives 32 by 64,
// radius 100 with height 20 gives 64 by 32, and radius 50 with height 100 gives 64 by 64.
ImpostorCell ImpostorCellSize(float radius, float top, float bottom) {
    const float height = std::fabs(top - bottom);
    if (!(radius > 45.0f || height > 90.0f)) return {32, 32};
    if (4 * radius < height && radius <= 2 * height) return {32, 64};
    if (radius > 2 * height) return {64, 32};
    return {64, 64};
}

// Numbers the eight 45-degree sectors of a horizontal direction. Equal magnitudes fall to the y
// branch, and a zero y counts as negative: (1, 0) is 4 and (0, 1) is 2.
uint32_t ImpostorSector(float x, float y) {
    if (std::fabs(x) > std::fabs(y)) {
        if (y > 0) return x >= 0 ? 3 : 0;
        return x >= 0 ? 4 : 7;
    }
    if (y > 0) return x >= 0 ? 2 : 1;
    return x >= 0 ? 5 : 6;
}

Vec3 ImpostorViewDirection(uint32_t view) {
    ED_ASSERT(view < 8);
    return {kImpDirections[view][0], kImpDirections[view][1], 0};
}

bool ImpostorsAvailable() { return ImpM().pagesExist; }

uint32_t ImpostorCreate(ModelGeomData* geom, ModelAnimData* anim, const Vec3* position, float fx, float fy, float fz,
                        const Vec3* up, uint32_t viewCount, uint32_t variant) {
    ED_ASSERT(geom && anim && position && up && viewCount == 8);
    ImpManager& m = ImpM();
    uint32_t index = m.freeHandles;
    if (index) {
        m.freeHandles = m.handles[index].nextFree;
    } else {
        index = uint32_t(m.handles.size());
        m.handles.emplace_back();
    }
    ImpHandleRec& h = m.handles[index];
    h = ImpHandleRec{};
    h.live = true, h.index = index, h.viewCount = viewCount;
    h.position = *position;
    ImpSetTilts(&h, fx, fy, *up);
    // The image has to be attached before ImpBuildQuad, which reads it through the handle.
    h.image = ImpAttach(geom, anim, *position, fx, fy, variant);
    (void)fz;
    ImpBuildQuad(&h);
    return index;
}

// Handle 0 is accepted and ignored. The image reference is given back before the record is
// cleared, because the record holds its index.
void ImpostorDestroy(uint32_t handle) {
    if (!handle) return;
    ImpHandleRec& h = ImpHandleAt(handle);
    ImpReleaseImage(h.image);
    HandleCloseSafe(h.quad);
    ImpManager& m = ImpM();
    h = ImpHandleRec{};
    h.nextFree = m.freeHandles;
    m.freeHandles = handle;
}

void ImpostorMoved(uint32_t handle, const Vec3* position, float fx, float fy, float fz, const Vec3* up) {
    ImpHandleRec& h = ImpHandleAt(handle);
    h.position = *position;
    ImpImage& img = ImpImageAt(h.image);
    const Vec3 f = ImpHorizontal(fx, fy);
    if (ImpostorSector(f.x, f.y) != img.sector) {
        ModelGeomData* g = img.geom;
        ModelAnimData* a = img.anim;
        const uint32_t variant = img.variant;
        const uint32_t old = h.image;
        // The new image is attached while the old one still holds its reference, so the old slot
        // cannot be handed out again here. Model and animation stay the same, so the quad's size
        // still fits and only its material has to change.
        h.image = ImpAttach(g, a, *position, fx, fy, variant);
        // The old picture's cells may go with it: the quad shows the placeholder until
        // the next frame picks a view of the new one.
        if (h.quad && ImpM().placeholder) {
            GrModelSetMaterial(h.quad, 0, ImpM().placeholder);
            h.material = ImpM().placeholder;
        }
        ImpReleaseImage(old);
    }
    (void)fz;
    ImpSetTilts(&h, fx, fy, *up);
}

// Decides whether the quad is drawn this frame, and moves the fade on the way. The limit is
// compared with a squared distance, so it must be squared too. The counted flag is only ever set
// to true here; the caller has to clear it beforehand.
bool ImpostorUse(uint32_t handle, const Vec3* camera, float limit, int32_t clock, uint32_t flags, bool* counted) {
    ImpHandleRec& h = ImpHandleAt(handle);
    ImpImage& img = ImpImageAt(h.image);
    const Vec3 d = Vec3Sub(h.position, *camera);
    const float distSq = Vec3Dot(d, d);
    const Vec3 dir = ImpHorizontal(d.x, d.y);
    ImpView* view = &img.views[ImpostorSector(dir.x, dir.y)];
    // A far model counts as far only if its view has a cell or could get one; otherwise the fade
    // runs back towards the full model.
    const bool far = distSq >= limit && (ImpCanFit(view->cell) || view->allocated);
    // A priority of -1 marks a handle not yet used. It starts at the matching end of the fade, so
    // a model first seen far away does not fade in.
    if (h.priority == -1) h.priority = far ? ImpostorFadeTicks : 0, h.clock = clock;
    if (!(flags & ImpostorUseKeep)) {
        // Unsigned subtraction gives the right step even when the clock wraps. The sum is made in
        // 64 bits so it cannot overflow before the clamp: priority 100 and step 30 give 70 when
        // near.
        const int32_t step = int32_t(uint32_t(clock) - uint32_t(h.clock));
        const int64_t p = int64_t(h.priority) + (far ? step : -int64_t(step));
        h.priority = int32_t(std::clamp<int64_t>(p, 0, ImpostorFadeTicks));
        h.clock = clock;
    }
    if ((flags & ImpostorUseAlone) && distSq < limit) return false;
    // Uses are counted per clock value and start again at 0 when it changes. A near model whose
    // fade has ended is not counted.
    if (!(flags & ImpostorUseKeep) && !(!far && h.priority == 0)) {
        if (view->frameKey != clock) view->frameKey = clock, view->uses = 0;
        ++view->uses;
    }
    *counted = true;
    if (!view->allocated && !ImpCanFit(view->cell)) return false;
    if (!h.quad) ImpBuildQuad(&h);
    // The view is rendered only when its cell has just been allocated; later frames reuse the
    // picture.
    if (!view->allocated && ImpAllocateCell(view)) ImpRenderView(&img, uint32_t(view - img.views));
    if (!view->material) return false;
    ImpShowView(&h, view);
    return true;
}

int32_t ImpostorGetPriority(uint32_t handle) { return ImpHandleAt(handle).priority; }
HGrModel ImpostorGetModel(uint32_t handle) { return ImpHandleAt(handle).quad; }
HGrModel ImpostorQuadModel(uint32_t handle) { return ImpHandleAt(handle).quad; }
uint32_t ImpostorImageOf(uint32_t handle) { return ImpHandleAt(handle).image; }

// Builds the quad's world transform from the handle's position, the caller's rotation, the blended
// tilt and an optional scale. The fourth column of the given rows is replaced, so any translation
// in it is ignored.
void ImpostorSetTransform(uint32_t handle, const float rows[3][4], const float direction[2], const float* scale) {
    ImpHandleRec& h = ImpHandleAt(handle);
    GrTransLoadIdentity(GrTransWorld);
    float r[3][4];
    std::memcpy(r, rows, sizeof r);
    r[0][3] = h.position.x, r[1][3] = h.position.y, r[2][3] = h.position.z;
    GrTransMultiply(GrTransWorld, r[0], r[1], r[2]);
    ImpTilt first = h.tilts[0];
    const ImpTilt second = h.tilts[1];
    if (direction[1] > 0) first.y = -first.y;
    // Negating both halves of a half-angle pair leaves the rotation unchanged, so the sign is
    // chosen to bring the two tilts close before blending.
    if (first.y * second.y + first.w * second.w < 0) first.y = -first.y, first.w = -first.w;
    // The squared y component is the weight: direction (1, 0) uses the second tilt, (0, 1) the
    // first, and (0.6, 0.8) takes 0.64 of the first.
    const float t = direction[1] * direction[1];
    const ImpTilt q = ImpNormalTilt(second.y + t * (first.y - second.y), second.w + t * (first.w - second.w));
    // Double-angle formulas turn the half-angle pair into a full rotation: (0.6, 0.8) gives cosine
    // 0.28 and sine 0.96.
    const float c = 1 - 2 * q.y * q.y, sn = 2 * q.w * q.y;
    const float row0[4] = {c, 0, sn, 0}, row1[4] = {0, 1, 0, 0}, row2[4] = {-sn, 0, c, 0};
    GrTransMultiply(GrTransWorld, row0, row1, row2);
    if (scale && *scale != 1.0f) GrTransScaleUniform(GrTransWorld, *scale);
    GrModelSetTransform(h.quad, 0);

}

// Divides the opacity between quad and model; the factor is 1/150000. With opacity 255 and
// priority 75000 the quad gets 127 and the model the remaining 128. Returns true once the fade is
// complete.
bool ImpostorFade(uint32_t handle, uint8_t* modelAlpha, float opacity) {
    ImpHandleRec& h = ImpHandleAt(handle);
    const float product = opacity * float(h.priority) * 0.0000066666666f;
    const uint32_t a = uint32_t(std::clamp(product, 0.0f, 255.0f));
    *modelAlpha = uint8_t(std::clamp(opacity - float(a), 0.0f, 255.0f));
    if (a != h.alpha) {
        const uint32_t colour = (a << 24) | 0xFFFFFFu;
        GrModelSetColor(h.quad, 0, &colour);
        h.alpha = a;
    }
    return h.priority >= ImpostorFadeTicks;
}

ImpostorStats ImpostorGetStats() {
    ImpManager& m = ImpM();
    ImpostorStats s{};
    s.pages = uint32_t(m.pagesWithRoom.size() + m.fullPages.size());
    s.fullPages = uint32_t(m.fullPages.size());
    s.cells = m.cells;
    // Counting starts behind the filler slot, and freed images are skipped by their zero reference
    // count.
    for (size_t i = 1; i < m.images.size(); ++i) s.images += m.images[i] && m.images[i]->refs ? 1 : 0;
    for (size_t i = 1; i < m.handles.size(); ++i) s.handles += m.handles[i].live ? 1 : 0;
    return s;
}

bool ImpostorViewHasCell(uint32_t image, uint32_t view) { return ImpImageAt(image).views[view].allocated; }

uint32_t ImpostorViewUses(uint32_t image, uint32_t view, int32_t clock) {
    const ImpView& v = ImpImageAt(image).views[view];
    // A count left from another clock value reads as 0, since ImpostorUse resets it only when the
    // view is next used.
    return v.frameKey == clock ? v.uses : 0;
}

void ImpostorViewRect(uint32_t image, uint32_t view, float rect[4]) {
    const ImpView& v = ImpImageAt(image).views[view];
    for (int k = 0; k < 4; ++k) rect[k] = v.rect[k];
}
