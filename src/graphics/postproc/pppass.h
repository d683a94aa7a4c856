// Post-processing's render targets and pass models: five target slots (0 the back
// buffer, 1 and 2 quarter size, 3 and 4 full size) kept at the back buffer's size and
// rebuilt after a reset, the quad and grid geosets, one model per pass slot whose
// material is rebuilt only when its image or textures change, and the ten shader
// constants. Game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/model/grmodel.h"
#include "graphics/postproc/ppimages.h"
#include "graphics/texture/grtex.h"

constexpr uint32_t PostProcSlots = 5;
constexpr uint32_t PostProcGridSide = 40;

// Constant ids in registration order.
enum PostProcConst : uint32_t {
    PostProcConstBloomAmount,
    PostProcConstBlurParams,
    PostProcConstDistortAft,
    PostProcConstMotionBlur,
    PostProcConstLevels,
    PostProcConstSaturation,
    PostProcConstScreenDimsInv,
    PostProcConstTintColor,
    PostProcConstTintColorComp,
    PostProcConstTransferAmount,
    PostProcConstCount,
};
void PostProcRegisterConstants();
void PostProcSetConst(PostProcConst which, float x, float y, float z, float w);

// Targets.
void PostProcRequestTargets(uint32_t bits);
// Yes when the requested targets exist at the back buffer's size and validate.
bool PostProcPrepareTargets();
void PostProcReleaseTargets();
void PostProcClearFailed();
HGrTexture PostProcTargetTexture(uint32_t slot);
void PostProcTargetSize(uint32_t slot, uint32_t* width, uint32_t* height);
// Selects a slot as render target (0 the back buffer), flushing first; nothing when
// it is selected already. Passes select textures without depth.
void PostProcSelect(uint32_t slot, bool depth);
uint32_t PostProcSelected();

// Pass models: made or reused for the slot, bound to the current view.
HGrModel PostProcPassModel(uint32_t slot, PostProcImage image, uint32_t textureCount, const HGrTexture* textures,
                           bool grid);
// Draws the slot's model into the destination slot and flushes.
void PostProcRunPass(uint32_t slot, PostProcImage image, uint32_t textureCount, const HGrTexture* textures,
                     bool grid, uint32_t destination);
void PostProcReleasePasses();
// The image the slot's model was last made with; -1 before the first (checks).
int32_t PostProcPassImageOf(uint32_t slot);
// The quad and the grid geosets of the passes, made on first use.
HGrGeoset PostProcQuadGeoset();
HGrGeoset PostProcGridGeoset();
