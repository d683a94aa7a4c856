// Screen post-processing's frame: the scene models drawn into a full-size target, a
// quarter-size glow (downsample and four blurs), a composite into the back buffer
// (additive, screen, saturation, tint or the rippling grid), motion blur over the
// previous frame, then the overlay models. On a device that does not qualify only
// the models are drawn, with a brightening quad for bloom. Default device; game
// thread only. The effects' parameters are in ppmanager.h.
#pragma once
#include <cstdint>
#include <vector>

#include "graphics/model/grmodel.h"
#include "graphics/postproc/ppmanager.h"
#include "graphics/texture/grtex.h"

// Enabled on a device with capabilities 0x80000 and 0x4000, without 0x200, and 32 MB
// of video memory: targets 1, 2 and 3 made, the constants registered.
void PostProcInitialize();
void PostProcShutdown();
bool PostProcIsEnabled();
// models may gain the brightening quad on the plain path. clearColourToo: the colour
// is cleared as well as the depth.
void PostProcRender(std::vector<HGrModel>* models, const std::vector<HGrModel>* overlay, uint32_t clearColourToo,
                    const ArgbColor* colour);
// Slot 0..4's texture (none for 0); slot 3 holds the frame's full-size scene.
HGrTexture PostProcGetTarget(uint32_t slot);
