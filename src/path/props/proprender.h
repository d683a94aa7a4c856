// The props' render and shadow passes: each listed prop's model advances at most once
// per view update (by a rate factor that keeps like animations out of step), its
// graphics models go to the caller's draw lists, and props between the camera and its
// target fade out and back (map/zones/znfade.h). Display modes tint the props' models
// by their flags for developers. Game thread only.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "path/props/props.h"

namespace IProps {
struct Prop;
}

// What the display modes ask of the models: the debug shade (0 or 2) and tint (0, 1,
// 2, 3, 9, 10) of an instance; the models' own (model/debug/mdldebugtint) unless a
// table is installed. Members left null change nothing on screen.
struct PrDisplayOps {
    void (*debugShade)(HModel model, uint32_t mode);
    void (*debugTint)(HModel model, uint32_t code);
};
void PrSetDisplayOps(const PrDisplayOps* ops);  // null: the models' own

// Run by PrRender. Both need a draw list; the second list takes the runs of props
// with PropFlagPostProc.
void PrRenderPass(PropsComponent* props, uint32_t viewStamp, float dt, TArray<HGrModel>* drawList,
                  TArray<HGrModel>* secondList);
void PrShadowPass(PropsComponent* props, uint32_t viewStamp, float dt, TArray<HGrModel>* drawList);

namespace Props {
// One frame of a listed prop's occlusion fade, after its model update.
void UpdateOpacity(PropsComponent* props, IProps::Prop* prop, float dt);
}  // namespace Props

// The tint of a display mode (0..6) for a prop's model; previous mode 6 when the
// model is new.
void PrApplyDisplayMode(IProps::Prop* prop, uint32_t mode, uint32_t previous);
// The developer action: the next of the seven modes, applied to every built model.
void PrStepDisplayMode(PropsComponent* props);
// The tint code of a mode for a prop's flags.
uint32_t PrDisplayTint(uint32_t mode, uint32_t flags);
