// Impostor pages and cells: allocation in texture sheets, rendering a view into its
// cell, the periodic rebalancing when the pages are full, and the device reset.
#include <algorithm>
#include <vector>

#include "base/core/edassert.h"
#include "graphics/build/grbuild.h"
#include "graphics/debug/grdebug.h"
#include "graphics/device/grdev.h"
#include "graphics/material/grmaterial.h"
#include "graphics/model/grmodel.h"
#include "graphics/render/grrender.h"
#include "graphics/state/grdevstate.h"
#include "graphics/texture/grtexsheet.h"
#include "graphics/xform/grtrans.h"
#include "model/impostor/mdlimpostor_internal.h"
#include "model/instance/mdlinstance.h"
#include "model/seq/mdlseq.h"
#include "model/update/mdlclock.h"
#include "model/update/mdlupdate.h"

namespace mdlimp {

namespace {

// Gives views of models their cells in shared texture pages, draws the pictures into them and
// moves cells to busier views when space runs out. ImpAllocateCell reserves the space and
// ImpRenderView then fills it, so the two go in that order. ImpostorTick drives the upkeep: a
// changed reset count redraws the held cells, and a passed period ranks the views by use. The
// state sits in the one manager behind ImpM, whose cell count and page lists have to follow
// allocations and releases.
constexpr ImpostorCell kImpSmall{32, 32};
constexpr uint32_t kImpSequence = 0x8985FC36;
constexpr uint32_t kImpCreateFlags = 0x36, kImpVariantFlag = 0x40;
constexpr uint32_t kImpOverlayEffect = 2;
constexpr uint32_t kImpTargetDepth = 0x1;  // the target gets a depth surface

uint32_t ImpDeviceCaps() { return GrDevExists() ? GrDevGetCap(nullptr, 19) : 0; }

bool ImpSheetFits(Handle page, const ImpostorCell& cell) {
    const ImgSize size{cell.width, cell.height};
    return GrTextureSheetCanFit(page, &size) != 0;
}

void ImpClosePages() {
    ImpManager& m = ImpM();
    for (Handle p : m.pagesWithRoom) HandleClose(p);
    for (Handle p : m.fullPages) HandleClose(p);
    m.pagesWithRoom.clear();
    m.fullPages.clear();
}

}  // namespace

Handle ImpWhiteMaterial() {
    const ArgbColor white = 0xFFFFFFFF;
    Handle t = GrBuildSolidTexture(&white);
    const uint32_t ops[1] = {0}, stageFlags[1] = {0x12};
    Handle mat = GrMaterialCreate(1, &t, ops, stageFlags, nullptr, nullptr, 0, 0);
    HandleClose(t);
    return mat;
}

// Asks just the pages listed as having room. A full page that has since lost a cell counts again
// once ImpUpdatePageLists has moved it back.
bool ImpCanFit(const ImpostorCell& cell) {
    for (Handle p : ImpM().pagesWithRoom)
        if (ImpSheetFits(p, cell)) return true;
    return false;
}

// A page has room while a 32 by 32 cell fits, so a listed page can still refuse a larger cell.
// Both lists are sorted anew, since a released cell lets a full page return.
void ImpUpdatePageLists() {
    ImpManager& m = ImpM();
    std::vector<Handle> room, full;
    for (Handle p : m.pagesWithRoom) (ImpSheetFits(p, kImpSmall) ? room : full).push_back(p);
    for (Handle p : m.fullPages) (ImpSheetFits(p, kImpSmall) ? room : full).push_back(p);
    m.pagesWithRoom.swap(room);
    m.fullPages.swap(full);
}

// Reserves space only; picture and material come from ImpRenderView. On false the view is
// unchanged, which can happen with pages still listed if the cell is larger than their gaps.
bool ImpAllocateCell(ImpView* view) {
    ED_ASSERT_MSG(!view->allocated, "Impostor: the view has a cell");
    ImpManager& m = ImpM();
    for (Handle page : m.pagesWithRoom) {
        const ImgSize size{view->cell.width, view->cell.height};
        ImgRect r{};
        if (Handle t = GrTextureSheetAlloc(page, &size, &r)) {
            view->texture = t;
            view->allocated = true;
            // For example, a cell with left 32, top 0, right 64 and bottom 32 gets u from 0.125 to
            // 0.25 and v from 0.875 to 1.
            const float k = 1.0f / ImpostorPageSize;
            // Measured upward, as viewports are: v0 is the cell's bottom edge.
            view->rect[0] = float(r.left) * k, view->rect[1] = 1.0f - float(r.bottom) * k;
            view->rect[2] = float(r.right) * k, view->rect[3] = 1.0f - float(r.top) * k;
            ++m.cells;
            // This cell may have used up the last room, so the next periodic update has to look.
            m.rebalance = true;
            // This replaces the list being walked, so the loop must not go on after it.
            ImpUpdatePageLists();
            return true;
        }
    }
    return false;
}

// The page lists are not refreshed here: call ImpUpdatePageLists before allocating again, or a
// page listed as full is not tried.
void ImpFreeCell(ImpImage* image, uint32_t k) {
    ImpManager& m = ImpM();
    ImpView& view = image->views[k];
    ED_ASSERT_MSG(view.allocated && m.placeholder, "Impostor: no cell to free");
    // Every live quad of the image goes to the placeholder, whichever view it shows, before the
    // material is closed below.
    for (ImpHandleRec& h : m.handles)
        if (h.live && h.image == image->index && h.quad && h.material != m.placeholder) {
            GrModelSetMaterial(h.quad, 0, m.placeholder);
            h.material = m.placeholder;
        }
    HandleCloseSafe(view.material);
    HandleCloseSafe(view.texture);
    view.material = view.texture = nullptr;
    view.allocated = false;
    view.uses = 0;
    --m.cells;
}

// Needs a view that holds a cell but no material. A temporary instance is posed and drawn into the
// cell, then closed. Transforms, fog and debug mode are restored, but the render target ends as
// null and the viewport as the whole area, whatever the caller had set.
void ImpRenderView(ImpImage* img, uint32_t k) {
    ImpView& view = img->views[k];
    ED_ASSERT_MSG(!view.material, "Impostor: the view has a material");
    const uint32_t caps = ImpDeviceCaps();
    HModel temp = ModelCreate(img->geom->name.c_str(), &img->position,
                              kImpCreateFlags | (img->variant ? kImpVariantFlag : 0));
    const Vec3 up{0, 0, -1};
    ModelSetPosition(temp, &img->position, &img->facing, &up);
    ModelPlaySequence(temp, kImpSequence, 2);

    GrTransPush(GrTransProjection);
    GrTransPush(GrTransView);
    GrTransLoadIdentity(GrTransProjection);
    // The engine's frustum takes its window at the far depth, where depth reaches 1: the
    // window at the near depth is carried out there so that the whole model lies before.
    // It is widened by the cell's inset, so that the part of the cell the quad shows holds
    // the window exactly and the picture keeps the model's size.
    const float out = img->farDepth / img->nearDepth;
    const float inset = ImpostorCellInset * float(ImpostorPageSize);
    // The inset is 0.006 x 256 = 1.536 pixels. In a cell 32 pixels wide the inner 28.928 must hold
    // the window, so each side grows by 1.536 / 28.928, about 5.3% of the window's width.
    const float gx = (img->window[2] - img->window[0]) * inset / (float(view.cell.width) - 2 * inset);
    const float gy = (img->window[3] - img->window[1]) * inset / (float(view.cell.height) - 2 * inset);
    const float window[4] = {(img->window[0] - gx) * out, (img->window[1] - gy) * out, (img->window[2] + gx) * out,
                             (img->window[3] + gy) * out};
    GrTransFrustum(GrTransProjection, window, img->farDepth);
    GrTransLoadIdentity(GrTransView);
    // Up is negative z, so subtracting 76 aims above the model's position.
    const Vec3 target{img->position.x, img->position.y, img->position.z - 76.0f};
    GrTransLookAt(GrTransView, &view.eye, &target, &up);

    TArray<HGrModel> models;
    ModelUpdate(temp, &models, 0.0f, 0);
    ED_ASSERT_MSG(models.Count() > 0, "Impostor: the model drew nothing");
    GrModelCaptureViewMany(models.Count(), models.Data());
    GrDevSetRenderTarget(nullptr, view.texture, kImpTargetDepth);
    GrDevPushFogState(nullptr);
    const uint32_t noFog = 0;
    GrDevSetFog(nullptr, &noFog, 0, 0);
    GrDevSetHaze(nullptr, 0, 0);
    const uint32_t debugMode = GrDevGetDebugMode(nullptr);
    // Debug mode 1 stays in force for the picture; another mode is replaced by 0 and put back
    // after the passes.
    if (debugMode != 1) GrDevSetDebugMode(nullptr, 0);
    // The page also holds other cells, so the viewport is narrowed to this one before the clear
    // and the passes.
    GrDevSetViewport(nullptr, view.rect);
    const uint32_t clear = 0;
    GrDevClear(nullptr, 3, &clear);
    auto pass = [&] {
        GrDevRenderModels(nullptr, models.Count(), models.Data(), 0);
        GrDevFlush(nullptr);
    };
    // With the capability, the overlay effect is drawn over a plain pass, or alone when the image
    // has noPlainMaterials. Without it there is one pass and no effect. The effect needs no
    // removal, as it goes with the temporary instance.
    if (caps & ImpostorCapSecondPass) {
        if (img->noPlainMaterials) {
            ModelAddEffect(temp, kImpOverlayEffect);
            pass();
        } else {
            pass();
            ModelAddEffect(temp, kImpOverlayEffect);
            pass();
        }
    } else {
        pass();
    }
    GrDevSetDebugMode(nullptr, debugMode);
    GrDevSetRenderTarget(nullptr, nullptr, kImpTargetDepth);
    const float whole[4] = {0, 0, 1, 1};
    GrDevSetViewport(nullptr, whole);
    GrDevPopFogState(nullptr);

    GrTransPop(GrTransView, 1);
    GrTransPop(GrTransProjection, 1);
    HandleClose(temp);
    view.material = ImpCellMaterial(view.texture, caps & ImpostorCapSecondPass);
}

// A page has space for 64 cells of 32 by 32, so the 14 pages hold at most 896 of them. The texture
// handles serve the preload alone; the page handles stay with the manager until ImpClosePages.
void ImpCreatePages() {
    ImpManager& m = ImpM();
    const ImgSize size{ImpostorPageSize, ImpostorPageSize};
    std::vector<Handle> textures;
    for (uint32_t i = 0; i < ImpostorPageCount; ++i) {
        Handle page = GrTextureSheetCreate(&size);
        m.pagesWithRoom.push_back(page);
        textures.push_back(GrTextureSheetGetTexture(page));
    }
    GrDevPreloadTextures(nullptr, uint32_t(textures.size()), textures.data());
    for (Handle t : textures) HandleClose(t);
}

// Drops the graphics objects but keeps the image and handle records, so their indices remain
// usable. With pagesExist false, ImpostorStart may run again and a device reset redraws nothing.
void ImpReleaseAll() {
    ImpManager& m = ImpM();
    for (size_t i = 1; i < m.images.size(); ++i) {
        ImpImage* img = m.images[i].get();
        if (!img) continue;
        for (ImpView& v : img->views) {
            HandleCloseSafe(v.material);
            HandleCloseSafe(v.texture);
            v.material = v.texture = nullptr;
            v.allocated = false;
            v.uses = 0;
        }
    }
    for (ImpHandleRec& h : m.handles) {
        HandleCloseSafe(h.quad);
        h.quad = nullptr;
        h.material = nullptr;
    }
    ImpClosePages();
    HandleCloseSafe(m.placeholder);
    m.placeholder = nullptr;
    m.cells = 0;
    m.rebalance = false;
    m.pagesExist = false;
    m.lastPeriodic = 0;
}

// Redraws in place: a view keeps its cell, texture and rectangle and gets a new picture and
// material. If the device no longer supports pages, everything is released instead.
void ImpReRenderAll() {
    ImpManager& m = ImpM();
    if (!(ImpDeviceCaps() & ImpostorCapPages)) {
        ImpReleaseAll();
        return;
    }
    if (m.pagesWithRoom.empty() && m.fullPages.empty() && m.pagesExist) ImpCreatePages();
    for (size_t i = 1; i < m.images.size(); ++i) {
        ImpImage* img = m.images[i].get();
        if (!img || !img->refs) continue;
        for (uint32_t k = 0; k < 8; ++k) {
            ImpView& v = img->views[k];
            if (!v.allocated) continue;
            // Quads must leave the old material before it is closed, and ImpRenderView requires
            // the view's material to be null.
            for (ImpHandleRec& h : m.handles)
                if (h.live && h.material == v.material && h.quad) {
                    GrModelSetMaterial(h.quad, 0, m.placeholder);
                    h.material = m.placeholder;
                }
            HandleCloseSafe(v.material);
            v.material = nullptr;
            ImpRenderView(img, k);
        }
    }
}

// The clock must be the one under which the latest frame counted its uses; with a later one every
// view would rank as unused.
void ImpPeriodicUpdate(int32_t clock) {
    ImpManager& m = ImpM();
    if (!m.rebalance) return;
    ImpUpdatePageLists();
    if (ImpCanFit(kImpSmall)) {
        m.rebalance = false;
        return;
    }
    struct Entry {
        uint32_t count, image, view;
    };
    std::vector<Entry> ranked;
    for (size_t i = 1; i < m.images.size(); ++i) {
        ImpImage* img = m.images[i].get();
        if (!img) continue;
        ED_ASSERT_MSG(!img->refs || img->viewCount == 8, "Impostor: an image without 8 views");
        for (uint32_t k = 0; k < 8; ++k) {
            const ImpView& v = img->views[k];
            ranked.push_back({img->refs && v.frameKey == clock ? v.uses : 0, uint32_t(i), k});
        }
    }
    // Among equal counts the views holding cells rank last, so that unused views give
    // their cells up first.
    auto holds = [&m](const Entry& e) { return m.images[e.image]->views[e.view].allocated; };
    std::stable_sort(ranked.begin(), ranked.end(), [&holds](const Entry& a, const Entry& b) {
        return a.count != b.count ? a.count > b.count : !holds(a) && holds(b);
    });
    // Taken before any cell is freed: the first n ranks are the views to serve, and only ranks
    // beyond them lose cells.
    const uint32_t n = m.cells;
    // Views nobody used in the latest frame give their cells up first.
    bool usedBelow = false;
    // With n = 2 and counts 5 (no cell), 3 (cell), 0 (no cell), 0 (cell), the last view loses its
    // cell and nothing used lies below. The view with 5 uses is not given the cell here.
    for (uint32_t low = uint32_t(ranked.size()); low > n; --low) {
        const Entry& e = ranked[low - 1];
        if (e.count != 0) {
            usedBelow = true;
            break;
        }
        ImpImage& img = *m.images[e.image];
        if (img.views[e.view].allocated) ImpFreeCell(&img, e.view);
    }
    ImpUpdatePageLists();
    if (!usedBelow) {
        m.rebalance = false;
        return;
    }
    uint32_t victim = uint32_t(ranked.size());
    for (uint32_t top = 0; top + 1 < n && top < ranked.size(); ++top) {
        const Entry& e = ranked[top];
        ImpImage& img = *m.images[e.image];
        if (!img.refs || img.views[e.view].allocated) continue;
        ImpView& view = img.views[e.view];
        bool placed = ImpAllocateCell(&view);
        // A large cell may cost several small ones, so cells are freed from the lowest rank upward
        // until it fits. The search stops at rank n, so a view never loses its cell to one used
        // less.
        while (!placed) {
            while (victim > n && !(m.images[ranked[victim - 1].image]->views[ranked[victim - 1].view].allocated))
                --victim;
            if (victim <= n) break;
            const Entry& v = ranked[--victim];
            ImpFreeCell(m.images[v.image].get(), v.view);
            ImpUpdatePageLists();
            placed = ImpAllocateCell(&view);
        }
        if (!placed) break;
        ImpRenderView(&img, e.view);
        ImpUpdatePageLists();
    }
    // The allocations above raised the flag again; clearing it makes the next ranking wait for
    // another new cell.
    m.rebalance = false;
}

}  // namespace mdlimp

using namespace mdlimp;

// Without page support nothing is created and pagesExist stays false. Storing the current reset
// count keeps the first tick from redrawing for earlier resets.
void ImpostorStart() {
    ImpManager& m = ImpM();
    ED_ASSERT_MSG(!m.pagesExist, "ImpostorStart: the pages exist");
    if (!(ImpDeviceCaps() & ImpostorCapPages)) return;
    ImpCreatePages();
    m.placeholder = ImpWhiteMaterial();
    m.pagesExist = true;
    m.resetCount = GrDevGetResetCount(nullptr);
    m.lastPeriodic = ModelGetClock();
}

void ImpostorStop() { ImpReleaseAll(); }

void ImpostorTick(int32_t clock) {
    ImpManager& m = ImpM();
    if (GrDevExists()) {
        const uint32_t resets = GrDevGetResetCount(nullptr);
        if (resets != m.resetCount) {
            m.resetCount = resets;
            if (m.pagesExist) ImpReRenderAll();
        }
    }
    // The unsigned difference survives a wrap of the clock: from 2147483647 to -2147433648 it
    // gives 50,001, which is just enough to trigger the update.
    if (int32_t(uint32_t(clock) - uint32_t(m.lastPeriodic)) > ImpostorPeriodTicks) {
        m.lastPeriodic = clock;
        ImpPeriodicUpdate(clock);
    }
}
