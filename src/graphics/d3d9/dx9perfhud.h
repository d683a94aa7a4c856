// The performance overlay of a device: one of the engine's performance graphs drawn
// over the finished frame as a sweeping multi-line plot with a grid and value labels,
// a legend and a panel of toggles flipped with Alt + key; Tab picks the next graph.
// Text is rasterised once per view through the drawn windows' font into textures.
// Game thread only.
#pragma once
#include <cstdint>
#include <vector>

struct Dx9Device;
struct DdiPerfGraphCmd;
class CD3d9Texture;

struct Dx9LineVertex {
    float x, y, z, rhw;
    uint32_t colour;
};
struct Dx9TextVertex {
    float x, y, z, rhw;
    uint32_t colour;
    float u, v;
};

// Text textures: 128 texels wide, 16 rows a line, height a power of two.
constexpr uint32_t Dx9PerfTextWidth = 128, Dx9PerfLineHeight = 16;
uint32_t Dx9PerfTextHeight(uint32_t lines);

struct Dx9PerfText {
    CD3d9Texture* texture = nullptr;
    uint32_t height = 0;
    std::vector<Dx9TextVertex> quads;
};

struct Dx9PerfView {
    uint32_t id = 0;
    uint32_t cursor = 0;
    uint32_t width = 0, height = 0;  // of the back buffer at the last layout
    bool relayout = false;
    float left = 0, bottom = 0, right = 0, top = 0;
    std::vector<uint32_t> colours;
    float min = 0, max = 0;
    uint32_t toggles = 0, bits = 0;
    std::vector<std::vector<Dx9LineVertex>> strips;
    std::vector<Dx9LineVertex> lines;
    Dx9PerfText header, names, toggleNames, labels;
    bool labelsMade = false;
};

struct Dx9PerfHud {
    bool visible = true;
    uint32_t current = 0;
    std::vector<Dx9PerfView*> views;  // by graph id; 0 always empty
};

// The later table's entries.
uint32_t Dx9PerfHudShow(Dx9Device* dev, bool on);
bool Dx9PerfHudShown(Dx9Device* dev);
uint32_t Dx9PerfHudSample(Dx9Device* dev, const DdiPerfGraphCmd* cmd);
void Dx9PerfHudDraw(Dx9Device* dev);
void Dx9PerfHudRelease(Dx9Device* dev, uint32_t graphId);
// Tab (shift: backwards) or an Alt + character.
void Dx9PerfHudKey(Dx9Device* dev, uint32_t character, bool shift);
void Dx9PerfHudDestroy(Dx9Device* dev);
// Lays the view out for a back buffer of width x height (tests and the draw).
void Dx9PerfHudLayout(Dx9Device* dev, Dx9PerfView* view, uint32_t width, uint32_t height);
// The label format of a value range: "%0.2f" or "%0.0f".
const char* Dx9PerfLabelFormat(float min, float max);
