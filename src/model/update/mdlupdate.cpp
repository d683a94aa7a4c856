/*
 * Takes an instance through one time step and collects what is to be drawn. ModelUpdate lets the
 * impostor stage decide whether the real model is processed, settles the detail level, then either
 * appends the models as they stand or runs AnimateAndDraw, which recurses through UpdateChildren.
 * The dirty flag steers this: it is cleared before the sequence advance of a drawing update, set
 * again by whatever still needs work, and handed up from child to parent. The world transform must
 * be on the graphics transform stack before AnimateAndDraw runs with a list. Without a list only
 * sounds and the sequence advance, so nothing is posed and the children are not visited.
 */
#include "model/update/mdlupdate.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "graphics/model/grmodel.h"
#include "graphics/xform/grtrans.h"
#include "model/anim/mdltrack.h"
#include "model/build/mdlbuild.h"
#include "model/build/mdlfxobj.h"
#include "model/impostor/mdlimpostor.h"
#include "model/link/mdllink.h"
#include "model/pose/mdlpose.h"
#include "model/seq/mdlseq.h"
#include "model/seq/mdlseqevents.h"
#include "model/update/mdlclock.h"

namespace {

// With none of these flags set, ModelUpdate skips animation and appends the instance as it stands.
constexpr uint32_t kNeedsWork = ModelFlagDirty | ModelFlagImpostor | ModelFlagEmitting | ModelFlagColours |
                                ModelFlagColourTracks | ModelFlagConstTracks;
// These bits remember what was last applied, so DetailStage touches the graphics parts only on a
// change.
constexpr uint32_t kStateEmittersHidden = 0x40, kStateGeosetsHidden = 0x80;
constexpr uint32_t kMaterialSequenceTime = 0x4;

CModelInstance* Get(HModel model) {
    CModelInstance* m = ModelFromHandle(model);
    ED_ASSERT_MSG(m, "HModel: no instance");
    return m;
}

void Append(TArray<HGrModel>* list, HGrModel model) {
    if (model) list->Add(model);
}

// Opacity 0 drops the main model from the list, but not the debug model.
void AppendOwn(const CModelInstance* m, TArray<HGrModel>* list) {
    if (m->opacity != 0) Append(list, m->mainModel);
    Append(list, m->debugModel);
}

// A static instance: its models and those of the children in visible slots.
void AppendStatic(const CModelInstance* m, TArray<HGrModel>* list) {
    AppendOwn(m, list);
    if (!(m->flags & ModelFlagValid) || !m->childCount) return;
    for (const ModelLinkSlot& slot : m->links)
        if (slot.visible)
            for (const CModelInstance* child : slot.children) AppendStatic(child, list);
}

// Levels are the bits 1, 2 and 4 and pick level sets 0, 1 and 2. An empty set leaves the current
// geosets in place, yet the level is still recorded so the next call returns early.
void SetLevel(CModelInstance* m, uint32_t level) {
    if ((m->stateFlags & ModelStateLevels) == level) return;
    const uint32_t set = level == 1 ? 0 : level == 2 ? 1 : 2;
    auto& geosets = m->geom->levelSets[set];
    if (m->mainModel && !geosets.empty()) GrModelSetGeosets(m->mainModel, uint32_t(geosets.size()), geosets.data());
    m->stateFlags = (m->stateFlags & ~ModelStateLevels) | level;
    m->flags |= ModelFlagDirty;
}

void EnableGeosets(CModelInstance* m, uint32_t enabled) {
    if (!m->mainModel) return;
    for (uint32_t i = 0; i < m->geom->geosets.size(); ++i) GrModelSetPartEnabled(m->mainModel, i, enabled);
}

// Applies detail level and hiding before animation. AnimateAndDraw later reads the hidden-emitter
// bit written here, so the stage has to come first.
void DetailStage(CModelInstance* m, uint32_t updateFlags) {
    if (!(m->flags & ModelFlagValid)) return;
    if (!(updateFlags & ModelUpdateKeepDetail)) {
        const ModelView* view = ModelViewTop();
        const float dx = m->position.x - view->eye.x, dy = m->position.y - view->eye.y,
                    dz = m->position.z - view->eye.z;
        // Bound record 0 is used whichever sequence plays, so the level depends on distance alone
        // and does not flicker with the animation.
        const ModelBoundTriple& b = m->anim->bounds[0];
        uint32_t level = ModelDetailLevel(dx * dx + dy * dy + dz * dz, b.radius, b.top - b.bottom);
        if (ModelFullDetailForced() || (m->flags & ModelFlagFullDetail)) level = 1;
        SetLevel(m, level);
    }
    // Stopped emitters also hide the geosets, so an instance that is running out shows just its
    // remaining particles.
    const uint32_t effective = updateFlags | ((m->flags & ModelFlagEmittersStopped) ? ModelUpdateHideGeosets : 0);
    const bool hideEmitters = effective & ModelUpdateHideEmitters;
    if (hideEmitters != bool(m->stateFlags & kStateEmittersHidden) && m->mainModel) {
        // Cloud parts are numbered directly after the geosets: with 3 geosets the first cloud is
        // part 3.
        const uint32_t first = uint32_t(m->geom->geosets.size());
        for (uint32_t i = 0; i < m->fx.clouds.size(); ++i) GrModelSetPartEnabled(m->mainModel, first + i, !hideEmitters);
    }
    if (hideEmitters)
        m->stateFlags |= kStateEmittersHidden;
    else
        m->stateFlags &= ~kStateEmittersHidden;
    if (effective & ModelUpdateHideGeosets) {
        if (!(m->stateFlags & kStateGeosetsHidden)) EnableGeosets(m, 0);
        m->stateFlags |= kStateGeosetsHidden;
    } else if (m->stateFlags & kStateGeosetsHidden) {
        EnableGeosets(m, 1);
        m->stateFlags &= ~kStateGeosetsHidden;
    }
}

// The colour track a resolved 1-based position names (0: none).
const uint8_t* ColourTrack(const ModelAnimData* a, uint32_t position) {
    return position && position <= a->colorTracks.size() ? a->colorTracks[position - 1] : nullptr;
}

// ModelFlagColours asks once for every part to be coloured; ModelFlagColourTracks brings the call
// back each time for the parts with a track. The request is used up even if the main model is
// absent or keeps its own set.
void PartColours(CModelInstance* m) {
    if (!(m->flags & (ModelFlagColours | ModelFlagColourTracks))) return;
    const bool changed = m->flags & ModelFlagColours;
    m->flags &= ~ModelFlagColours;
    if ((m->flags & ModelFlagKeepMainSet) || !m->mainModel) return;
    const uint32_t base = ModelBaseColour(m);
    const ModelGeomData* g = m->geom;
    // Parts run geosets, clouds, cloths, lightnings. With 3 geosets, 2 clouds and 1 cloth, clouds
    // are parts 3 and 4, the cloth is 5 and lightning starts at 6.
    const uint32_t curves = uint32_t(g->geosets.size()), curvesEnd = curves + uint32_t(m->fx.clouds.size());
    const uint32_t lightningFirst = curvesEnd + uint32_t(m->fx.cloths.size());
    for (uint32_t i = 0, n = ModelPartCount(m); i < n; ++i) {
        const uint32_t number = ModelPartMaterial(m, i);
        const size_t plain = g->plainMaterials.size();
        uint32_t position = 0, flags = 0;
        // Material numbers count the plain materials first, then the file's: with 4 plain ones,
        // number 5 is file material 1. A number past both keeps position 0 and so has no track.
        if (number < plain) {
            position = g->plainMaterials[number].colorPos, flags = g->plainMaterials[number].flags;
        } else if (number - plain < g->fileMaterials.size()) {
            position = g->fileMaterials[number - plain].colorPos, flags = g->fileMaterials[number - plain].flags;
        }
        // Emitters and lightning whose material hands its track over as keys colour
        // themselves.
        const bool keyed = (flags & 0x1) && ((i >= curves && i < curvesEnd) ||
                                             (i >= lightningFirst && i < lightningFirst + m->fx.lightnings.size()));
        const uint8_t* track = keyed ? nullptr : ColourTrack(m->anim, position);
        if (track) {
            const uint32_t c = ModelSampleColour(m, track, flags & kMaterialSequenceTime);
            // A tracked part is written on every pass, since its colour moves with time; the
            // others get the base colour only when a change was requested.
            GrModelSetColor(m->mainModel, i, &c);
        } else if (changed) {
            GrModelSetColor(m->mainModel, i, &base);
        }
    }
}

// Switches everything a visibility track controls. The record is a count followed by pairs of kind
// and index, 8 bytes each, so pair 1 has its kind at byte 12 and its index at byte 16. A link slot
// only has its visible bit changed here; UpdateChildren acts on it.
void RunActions(CModelInstance* m, uint32_t track, bool on) {
    if (track >= m->geom->visGroups.size()) return;
    const uint8_t* g = m->geom->visGroups[track];
    const uint32_t count = ModelReadU32(g);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t kind = ModelReadU32(g + 4 + 8 * k), index = ModelReadU32(g + 8 + 8 * k);
        if ((kind == 0 || kind == 5) && m->mainModel && index < m->geom->geosets.size()) {
            GrModelSetPartEnabled(m->mainModel, index, on);
            if (m->debugModel && (m->flags & 0x400)) GrModelSetPartEnabled(m->debugModel, index, on);
        } else if (kind == 3 && index < m->links.size()) {
            m->links[index].visible = on;
        } else {
            ModelFxSetVisible(m, kind, index, on);
        }
    }
}

// The animation data the current sequence comes from: a merged animation file's own
// tracks go with its sequences.
const ModelAnimData* SequenceFileOf(const CModelInstance* m) {
    const ModelAnimData* a = m->anim;
    if (m->current.index >= a->sequences.size()) return a;
    const uint32_t file = a->sequences[m->current.index].fileIndex;
    // fileIndex is 1-based and 0 means the instance's own file: 2 selects animFiles[1]. An index
    // out of range or an empty entry falls back to the own file.
    return file && file <= a->animFiles.size() && a->animFiles[file - 1] ? a->animFiles[file - 1] : a;
}

// Bit i of visibility says that track i currently differs from its default, not that its value is
// 1. Actions run only when that bit flips. The bits are 32 wide, which is why later tracks are
// ignored.
void VisibilityTracks(CModelInstance* m) {
    const auto& tracks = SequenceFileOf(m)->visTracks;
    for (uint32_t i = 0; i < tracks.size() && i < 32; ++i) {
        const uint8_t* t = tracks[i];
        const uint32_t group = ModelReadU32(t), keys = ModelReadU32(t + 4), def = ModelReadU32(t + 8);
        const uint32_t bit = 1u << i;
        // The group is itself a bit of the same mask, so a track counts only while that bit is
        // set. Flipping an earlier track is therefore seen by later ones in this same pass.
        const bool groupOn = m->visibility & (1u << (group & 31));
        uint32_t state = def;
        if (groupOn && keys) {
            const uint8_t* times = t + 12;
            // Before the first key the state is 0, whatever the default. With default 1, a first
            // key at 500 and time 200, state 0 differs from 1, so the bit is set and the actions
            // run with on.
            state = int32_t(ModelReadU32(times)) > m->current.time ? 0 : ModelKeyLast(times, keys, m->current.time) & 1;
        }
        if (groupOn && state != def && !(m->visibility & bit)) {
            m->visibility |= bit;
            RunActions(m, i, true);
        } else if ((m->visibility & bit) && (state == def || !groupOn)) {
            m->visibility &= ~bit;
            RunActions(m, i, false);
        }
    }
}

// Declared ahead because it and UpdateChildren call each other.
uint32_t AnimateAndDraw(CModelInstance* m, TArray<HGrModel>* list, int32_t n, uint32_t updateFlags);

// Updates the linked children that have a main model and are not placed at the link. The index
// moves on only when a child stays, because unlinking refills the same place.
void UpdateChildren(CModelInstance* m, TArray<HGrModel>* list, int32_t n, uint32_t updateFlags) {
    for (uint32_t s = 0; s < m->links.size(); ++s) {
        ModelLinkSlot& slot = m->links[s];
        for (size_t c = 0; c < slot.children.size();) {
            CModelInstance* child = slot.children[c];
            // A hidden slot still updates children that ask for it by instance flag or file flag
            // 0x4.
            const bool shown = slot.visible || (child->flags & ModelFlagUpdateHidden) || (child->anim->fileFlags & 0x4);
            if (!shown || (child->flags & ModelFlagPlacedAtLink) || !child->mainModel) {
                ++c;
                continue;
            }
            // A copy per child: a flag added here reaches this child and its descendants, not its
            // siblings.
            uint32_t flags = updateFlags;
            if ((updateFlags & ModelUpdateHideEmitters) && (child->anim->fileFlags & 0xF2)) flags |= ModelUpdateNotSelf;
            // Stays on the stack while the child is processed and is popped before the one-shot
            // check, so both ways out of the loop body leave the stack balanced.
            GrModelPushTransform(child->mainModel, 0);
            if (child->scale != 1.0f) GrTransScaleUniform(GrTransWorld, child->scale);
            // The child takes the parent's position, so its detail level is measured from there
            // and not from the link.
            child->position = m->position;
            // Flag 0x40 keeps only the parent's position, dropping rotation and scale; 0x80 uses
            // the parent's instance transform in place of the link's. The inner push and pop
            // confine this to the one call, and 0x40 wins if both are set.
            if (child->anim->fileFlags & 0x40) {
                GrTransPush(GrTransWorld);
                GrTransLoadIdentity(GrTransWorld);
                GrTransTranslate(GrTransWorld, &m->position);
                GrModelSetTransform(child->mainModel, 0);
                GrTransPop(GrTransWorld, 1);
            } else if (child->anim->fileFlags & 0x80) {
                GrTransPush(GrTransWorld);
                ModelLoadInstanceTransform(m, false);
                GrModelSetTransform(child->mainModel, 0);
                GrTransPop(GrTransWorld, 1);
            }
            DetailStage(child, flags);
            const uint32_t before = list ? list->Count() : 0;
            const uint32_t result = AnimateAndDraw(child, list, n, flags);
            GrTransPop(GrTransWorld, 1);
            // A one-shot comes back without the dirty flag once its advance left it clear and no
            // particle time remains, which is the signal to unlink it.
            if ((child->flags & ModelFlagOneShot) && !(result & ModelFlagDirty)) {
                ED_ASSERT_MSG(!list || list->Count() == before, "ModelUpdate: a finished child drew itself");
                ModelUnlink(m, slot.id, child);
                continue;  // the last child took this place
            }
            // Any of the child's top six flag bits keeps the parent dirty; otherwise the parent's
            // early exit would stop the next update from reaching the child.
            if (result & 0xFC000000) m->flags |= ModelFlagDirty;
            ++c;
        }
    }
}

// Returns the instance's flags, from which a parent decides whether to unlink it or stay dirty
// itself.
uint32_t AnimateAndDraw(CModelInstance* m, TArray<HGrModel>* list, int32_t n, uint32_t updateFlags) {
    ModelMoveSounds(m);
    // Nothing to animate: the model only takes the current world transform, so it still follows
    // its parent or instance.
    if (!(m->flags & ModelFlagValid) || !(m->flags & (ModelFlagDirty | ModelFlagAlwaysAnimate))) {
        if (list) {
            if (m->mainModel) GrModelSetTransform(m->mainModel, 0);
            AppendOwn(m, list);
        }
        return m->flags;
    }
    // Cleared before the advance, so that finding it set afterwards means there is more to play.
    // Without a list nothing gets posed, so the flag has to survive until an update that draws.
    if (list) m->flags &= ~ModelFlagDirty;
    const float w = ModelSeqAdvance(m, n);
    // The sequence has ended. Emitters are stopped, and while particles still have time left the
    // flag is set again to keep the instance alive until they are gone.
    if ((m->flags & ModelFlagOneShot) && !(m->flags & ModelFlagDirty)) {
        if (ModelStopEmittersOf(m, true) == 0.0f) return m->flags;
        m->flags |= ModelFlagDirty;
    }
    if (!list) return m->flags;
    // Textures ready at the first check leave the fade bit unset, so the model appears at once. If
    // they were late, the bit is already set when they arrive, and the fade starts from that
    // moment.
    if (!(m->stateFlags & ModelStateTexturesReady)) {
        if (ModelMaterialsReady(m->geom, m->mainSet)) {
            m->stateFlags |= ModelStateTexturesReady;
            m->fadeStart = ModelGetClock();
        } else {
            m->stateFlags |= ModelStateFadePending;
        }
        m->flags |= ModelFlagNoFade;
    }
    if (m->fadeStart != 0 && (m->stateFlags & ModelStateFadePending) && (m->stateFlags & ModelStateTexturesReady)) {
        const int32_t since = ModelClockSince(m->fadeStart, ModelGetClock());
        // A negative difference, as after the clock was set back, ends the fade instead of giving
        // a negative opacity.
        if (since >= ModelFadeTicks || since < 0) {
            m->stateFlags &= ~ModelStateFadePending;
            ModelSetCurrentOpacity(m, m->targetOpacity);
        } else {
            // Linear in time: target 200 after 10000 of 40000 ticks gives 50.
            ModelSetCurrentOpacity(m, uint32_t(int64_t(m->targetOpacity) * since / ModelFadeTicks));
        }
    } else if (m->opacity != m->targetOpacity && (!m->impostor || ImpostorGetPriority(m->impostor) == -1)) {
        ModelSetCurrentOpacity(m, m->targetOpacity);
    }
    // Comes after the opacity is settled, because AppendOwn drops a main model at opacity 0.
    // Nothing is appended here until the textures are ready.
    if (!(updateFlags & ModelUpdateNotSelf) && (m->stateFlags & ModelStateTexturesReady)) AppendOwn(m, list);
    ModelPoseSkeleton(m, w);
    ModelPoseTextures(m, w);
    // Runs after the opacity code, which raises the colour request that this call uses up.
    PartColours(m);
    if (m->flags & ModelFlagConstTracks) ModelPoseConstants(m);
    // Must precede UpdateChildren, which reads the slot visibility these tracks switch.
    VisibilityTracks(m);
    m->flags &= ~ModelFlagEmitting;
    if (ModelFxStep(m, n, updateFlags | ((m->stateFlags & kStateEmittersHidden) ? ModelUpdateHideEmitters : 0)))
        m->flags |= ModelFlagEmitting;
    UpdateChildren(m, list, n, updateFlags);
    return m->flags;
}

// The impostor's turn: false when the impostor alone is drawn (or nothing, without a
// draw list) and the real model is not processed.
bool ImpostorStage(CModelInstance* m, TArray<HGrModel>* list, uint32_t updateFlags) {
    if (!(m->flags & ModelFlagImpostor) || !m->impostor || !ImpostorsAvailable()) return true;
    // With impostors suspended the real model stands in, so an opacity left over from a cross-fade
    // goes back to the target.
    if (ModelImpostorsSuspended()) {
        if (m->opacity != m->targetOpacity) ModelSetCurrentOpacity(m, m->targetOpacity);
        return true;
    }
    const ModelView* view = ModelViewTop();
    const float dx = m->position.x - view->eye.x, dy = m->position.y - view->eye.y;
    const float lengthSq = dx * dx + dy * dy;
    // An eye straight above or below gives the direction (0, 0) instead of a division by zero.
    const float inverse = lengthSq > 0.0f ? 1.0f / std::sqrt(lengthSq) : 0.0f;
    const float direction[2] = {dx * inverse, dy * inverse};
    bool counted = false;
    const bool show = ImpostorUse(m->impostor, &view->eye, m->impostorDistance, ModelGetClock(), updateFlags, &counted);
    if (!show) {
        if (ImpostorGetPriority(m->impostor) == 0 && m->opacity != m->targetOpacity)
            ModelSetCurrentOpacity(m, m->targetOpacity);
        return true;
    }
    // The real model has to be processed until its textures are ready, as AnimateAndDraw is where
    // that is recorded.
    if (!(m->stateFlags & ModelStateTexturesReady) && !ModelMaterialsReady(m->geom, m->mainSet)) return true;
    if (!list) return false;
    Append(list, ImpostorGetModel(m->impostor));
    ImpostorSetTransform(m->impostor, view->spherical, direction, &m->scale);
    if (updateFlags & ModelUpdateImpostorOnly) return false;
    uint8_t alpha = 0;
    // True leaves the impostor alone in the list. Otherwise both are drawn, the real model with
    // the alpha the fade returned.
    if (ImpostorFade(m->impostor, &alpha, float(m->targetOpacity))) return false;
    ModelSetCurrentOpacity(m, alpha);
    return true;
}

}  // namespace

// Squared distance is scaled by 72 over the larger of diameter and height. Radius 50 and height 80
// give size 100: distance 500 measures 180000, level 1; 1000 measures 720000, level 2; 2000
// measures 2880000, level 4. A model without size gets level 1.
uint32_t ModelDetailLevel(float distanceSq, float radius, float height) {
    const float size = std::max(2.0f * radius, height);
    const float measure = size > 0.0f ? distanceSq * 72.0f / size : 0.0f;
    return measure < 250000.0f ? 1 : measure < 1562500.0f ? 2 : 4;
}

// Materials are applied again only between full and partial opacity: 255 to 254 does it, 200 to
// 100 does not. Flags and children are handled even when the value is unchanged, so a child with a
// different opacity still receives it. An invalid instance also stops the walk to its children.
void ModelSetCurrentOpacity(CModelInstance* m, uint32_t opacity) {
    if (!(m->flags & ModelFlagValid)) return;
    if (opacity != m->opacity) {
        const bool crosses = m->opacity == 255 || opacity == 255;
        m->opacity = opacity;
        if (crosses) ModelApplySetMaterials(m);
    }
    m->flags |= ModelFlagDirty | ModelFlagColours;
    for (ModelLinkSlot& slot : m->links)
        for (CModelInstance* child : slot.children)
            if (child->flags & ModelFlagInheritOpacity) ModelSetCurrentOpacity(child, opacity);
}

// Takes the maximum over the whole subtree, so 0 means no particle time is left anywhere below.
// With stop false the stopped flag is left as it is.
float ModelStopEmittersOf(CModelInstance* m, bool stop) {
    float longest = ModelFxStopEmitters(m, stop);
    if (stop) m->flags |= ModelFlagEmittersStopped;
    for (ModelLinkSlot& slot : m->links)
        for (CModelInstance* child : slot.children) longest = std::max(longest, ModelStopEmittersOf(child, stop));
    return longest;
}

float ModelStopEmitters(HModel model, bool stop) { return ModelStopEmittersOf(Get(model), stop); }

void ModelUpdate(HModel model, TArray<HGrModel>* list, float dt, uint32_t updateFlags) {
    CModelInstance* m = Get(model);
    const int32_t n = ModelTicks(dt);
    // When the impostor alone is shown, the sequence does not advance and the children are not
    // visited.
    if (!ImpostorStage(m, list, updateFlags)) return;
    DetailStage(m, updateFlags);
    if (!(m->flags & kNeedsWork)) {
        if (list) AppendStatic(m, list);
        return;
    }
    if (list) {
        // Leaves the instance transform as the current world transform, which AnimateAndDraw reads
        // again on its early exit.
        ModelLoadInstanceTransform(m, true);
        if (m->mainModel) GrModelSetTransform(m->mainModel, 0);
        if (m->debugModel) GrModelSetTransform(m->debugModel, 0);
    }
    AnimateAndDraw(m, list, n, updateFlags);
}
