// The standard solid paint procedure that other procedures may name as their base: on a
// paint message it fills the painted rectangle of the asked layer with that layer's fixed
// colour; every other message goes on to its own base. The images go to the content
// layers through one table that tests may replace. Game thread only.
#pragma once
#include <cstdint>

#include "frame/api/frapi.h"
#include "frame/content/frcontent.h"

// Message 1's record is the content layers' `FramePaintMsg`; its `value1` names the layer.

inline constexpr uint32_t FrLayerCount = 10;
// The solid material's flags.
inline constexpr uint32_t FrSolidMaterialFlags = 992;

// Layer colour as ARGB (the table's bytes B, G, R, A).
uint32_t FrSolidPaintColor(uint32_t layer);
uint32_t FrSolidPaintProc(const FrameMsg* msg, void* arg, void* out);

struct FrPaintLayerOps {
    // A solid-colour image over the rectangle, texture coordinates (0, 0) size (1, 1).
    void (*setSolidImage)(FrameId frame, uint32_t layer, const float rect[4], uint32_t argb, uint32_t materialFlags);
};
// A solid rectangle of the given colour into a layer, through the table below; for
// controls' default looks.
void FrPaintSolidRect(FrameId frame, uint32_t layer, const float rect[4], uint32_t argb);
// Null restores the content layers' table. The table must outlive its use.
void FrPaintSetLayerOps(const FrPaintLayerOps* ops);
