// The marker scene the game window shows until the game view exists: the sample
// scene's lit, textured box standing for the character at its map position on a
// ground plane, seen from behind and above, and one line of text in the built-in
// font at the window's top left. Drawn through post-processing. Game thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "graphics/font/grfont.h"
#include "graphics/render/grsample.h"

struct GrMarkerScene {
    GrSampleScene box;
    HGrMaterial groundMaterial = nullptr;
    HGrModel ground = nullptr;
    HGrFont font = nullptr;
    HGrModel label = nullptr;
    std::u16string text;
    std::vector<HGrModel> models;  // the frame's list
    // False while the game's own figure stands at (x, y): the box would hide it.
    bool boxShown = true;
};

// Held exactly by a solid texture (5-6-5 bits).
constexpr ArgbColor GrMarkerGroundColour = 0xFF395D29;
// World units of the box's edge and of the ground's half width.
constexpr float GrMarkerSize = 48, GrMarkerGroundHalf = 3000;

// False when a piece could not be made (what was made is closed again).
bool GrMarkerSceneCreate(GrMarkerScene* scene);
void GrMarkerSceneDestroy(GrMarkerScene* scene);
// One frame without its present, the box (when shown) at (x, y) of the map on a window of
// width x height pixels; the text model is rebuilt only when the text changes.
// `under`: models drawn first in the same pass, their views already captured.
void GrMarkerSceneDraw(GrMarkerScene* scene, float x, float y, const char16_t* text, uint32_t width,
                       uint32_t height, const std::vector<HGrModel>* under = nullptr);
// Appends the text's model to the frame's list, drawn on screen from the top left of a
// window of width x height pixels; rebuilt only when the text changes.
void GrMarkerSceneAddLabel(GrMarkerScene* scene, const char16_t* text, uint32_t width, uint32_t height);
