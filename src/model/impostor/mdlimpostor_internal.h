// The impostor manager's records, shared by the handle code and the page code.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "base/containers/hash.h"
#include "model/impostor/mdlimpostor.h"

namespace mdlimp {

struct ImpView {
    Vec3 eye{};
    int32_t frameKey = 0;
    uint32_t uses = 0;
    ImpostorCell cell{32, 32};
    Handle material = nullptr;
    Handle texture = nullptr;  // the cell's render target
    bool allocated = false;
    float rect[4] = {};  // u0, v0, u1, v1
};

struct ImpImage {
    ModelGeomData* geom = nullptr;
    ModelAnimData* anim = nullptr;
    uint32_t sector = 0, variant = 0;
    bool noPlainMaterials = false;
    uint32_t refs = 0, index = 0, viewCount = 8;
    Vec3 position{}, facing{};
    float window[4] = {};
    float nearDepth = 1.0f;
    float farDepth = 2.0f;  // beyond the farthest corner: the depth range of the render
    ImpView views[8];
    uint32_t nextFree = 0;
    THashLink<ImpImage> link;
};

struct ImpTilt {
    float y, w;
};

struct ImpHandleRec {
    Handle quad = nullptr;
    Handle material = nullptr;
    uint32_t viewCount = 8;
    uint32_t alpha = 0xFFFFFFFF;
    uint32_t image = 0;
    Vec3 position{};
    int32_t clock = -1;
    int32_t priority = -1;
    ImpTilt tilts[2] = {};
    uint32_t index = 0, nextFree = 0;
    bool live = false;
};

struct ImpManager {
    ImpManager();
    std::vector<ImpHandleRec> handles;
    std::vector<std::unique_ptr<ImpImage>> images;
    uint32_t freeHandles = 0, freeImages = 0;
    THash<ImpImage> hash;
    std::vector<Handle> pagesWithRoom, fullPages;
    bool pagesExist = false;
    bool rebalance = false;
    uint32_t cells = 0;
    Handle placeholder = nullptr;
    Handle white = nullptr;  // the quads' material while no page exists
    uint32_t resetCount = 0;
    int32_t lastPeriodic = 0;
};

ImpManager& ImpM();
ImpHandleRec& ImpHandleAt(uint32_t index);
ImpImage& ImpImageAt(uint32_t index);

// Pages and cells (mdlimprender).
bool ImpCanFit(const ImpostorCell& cell);
bool ImpAllocateCell(ImpView* view);
void ImpFreeCell(ImpImage* image, uint32_t view);
void ImpUpdatePageLists();
void ImpRenderView(ImpImage* image, uint32_t view);
void ImpPeriodicUpdate(int32_t clock);
void ImpReRenderAll();
void ImpCreatePages();
void ImpReleaseAll();
Handle ImpWhiteMaterial();
// The built-in material image of a cell, and a cell's material: from the image when
// the device runs its programs (and accepts it), else the one-stage form.
const std::vector<uint8_t>& ImpMaterialImage();
Handle ImpCellMaterial(Handle texture, bool programs);

}  // namespace mdlimp
