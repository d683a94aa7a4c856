// The effect objects of a model instance: lights, particle clouds (emitters), cloth,
// lightning and streaks built from the geometry's records over the graphics effects,
// placed by the bone pass, stepped each frame and switched by visibility actions.
// Records that would break an effect are found before anything is built
// (ModelFxCheck): the instance then becomes the placeholder with a level-2 line.
// Game thread only.
//
// Record fields the file format names only by position, as this module reads them
// (beyond those the loader already gives: bone indices, material numbers, counts):
//   emitter (88): 0 cloud flags, 12 size-track key (one-float key tracks, 0 none),
//     16 f32 default size (>= 0), 20 force, 32 gravity, 44 drag, 48 lifetime min/max,
//     56 texture animation {columns, rows, first cell, frames} (all 0 when absent),
//     72 f32 frames per second, 76 child probability 0.
//   emitter stage (80), one cloud emitter each: 0 bone (0xFFFFFFFF: the emitter's),
//     4 local position, 16 link location (0xFFFFFFFF: none; its low byte is the
//     sort key), 20 base velocity, 32 inherit, 40 radial, 48 spread, 56 mass
//     ranges, 64 f32 interval, 68 shape range min/max.
//   emitter (88) at 80 its stage count (stages are stored emitter by emitter), at
//     84 its shape (obstacle) count; a shape belongs to the emitter of the stage it
//     names, which combining relies on (the count at 84 is rewritten there).
//   emitter shape (20): a 16-byte obstacle {0 stage number (file order, one of its
//     emitter's stages), 4 shape range min/max, 12 reserved} and at 16 its value;
//     the shape code (its type) comes from the code list after the records.
//     Combining copies the three as obstacle, value and type.
//   cloth: head of the rebuilt record; byte 17 the iteration count (1..31), word 2
//     (offset 13) the f32 weight factor, word 0 (offset 8) the material number.
//   lightning (48): 0 material, 4 lifetime min/max, 12 reshape rate, 16 segments,
//     20 scroll rate, 24 repeat length, 28 half width, 32 jitter, 36 flags.
//   bolt (24): 0 kind, 4 flags (0x2 at effect point 1), 8 link location, 12
//     interval, 16 range min/max. Target (16): 0 kind, 4 flags (0x1 height of
//     effect point 2 only, 0x2 effect point 2), 8 link location, 12 range.
//   streak (16): 0 material, 8 bone (given).
//   segment (84): 0 streak number, 4 flags (low three bits the kind), 8 and 12
//     link locations of the two ends, 16 and 28 their local points, 40 f32
//     duration, 44 interval, 48 texture scale, 52 colour-track key.
#pragma once
#include <cstdint>
#include <vector>

#include "model/instance/mdlinstance.h"

// Visibility action kinds.
constexpr uint32_t ModelVisLight = 1, ModelVisEmitter = 2, ModelVisCloth = 4;

// Null when the geometry's effect records can be built, else why not (a level-2
// line's text).
const char* ModelFxCheck(const ModelGeomData* g, const ModelAnimData* a);
// Creates the objects, appends their parts (geometry handles) and material numbers in
// part order after the geosets'. False (logged, nothing left open) when the graphics
// engine refuses one.
bool ModelFxBuild(CModelInstance* m, std::vector<Handle>* parts, std::vector<uint32_t>* materials);
// After the main model exists: the colour curves and surface sources.
void ModelFxAttach(CModelInstance* m);
// The surface emitters of m emit from every geoset part of source's main model (a
// linked child from its parent's, a free model from its own).
void ModelFxSetSurfaceSource(CModelInstance* m, const CModelInstance* source);
void ModelFxClose(ModelFxObjects* fx);
// Visibility actions of kinds 1, 2 and 4.
void ModelFxSetVisible(CModelInstance* m, uint32_t kind, uint32_t index, bool on);
// The bone pass: places the light of a bone (top of stack 2) and captures the cloud
// emitters bound to a link location.
void ModelFxPlaceLight(CModelInstance* m, uint32_t light);
void ModelFxPlaceLink(CModelInstance* m, uint32_t link);
// The per-frame steps, n ticks; answers whether any emitter is active.
bool ModelFxStep(CModelInstance* m, int32_t n, uint32_t updateFlags);
// Stops the clouds and answers their particles' longest remaining life; without
// stopping, only whether particles remain (1 or 0).
float ModelFxStopEmitters(CModelInstance* m, bool stop);
// A colour track {key, K, times, RGBA} at the sequence time or on the model clock, as
// ARGB with the alpha scaled by the current opacity.
uint32_t ModelSampleColour(const CModelInstance* m, const uint8_t* track, bool sequenceTime);
