// The numbers behind the game's progress bar looks: the ease curve of flashes, glows
// and colour glides, the strip fill (filled look, leading edge, empty look at any bar
// width), the run of rate arrows, the meter's spring and the stat bar's cell choice.
// Pure functions; any thread.
#pragma once
#include <cstdint>

// S(t, T): 1 for T <= 0, else clamp(3b^2 - 2b^3, 0, 1) with b = 1 - t / T.
float UiEase(float timeLeft, float total);

// A strip texture: its uv rectangle, width in pixels and the edge columns a..b.
struct UiStrip {
    float u0, v0, u1, v1;
    float width;
    float edgeStart, edgeEnd;
};
// One quad of a fill: x0..x1 with u0..u1 (equal u for a stretched column).
struct UiStripQuad {
    float x0, x1, u0, u1;
};
// Where the edge starts for a fraction f of a bar x0..x1.
float UiStripEdge(const UiStrip& strip, float fraction, float x0, float x1);
// The 1 to 3 quads of the fill; their count.
uint32_t UiStripFill(const UiStrip& strip, float fraction, float x0, float x1, UiStripQuad out[3]);
// The kind strips of the strip and stat bars (256 x 16, edge 180..186) and the colour
// bar's strips (16 x 16, edge 6..5).
inline constexpr UiStrip UiStripKind{0, 0, 1, 1, 256, 180, 186};
inline constexpr UiStrip UiStripColour{0, 0, 1, 1, 16, 6, 5};

// Rate arrows: left edges of the run (cell 0 points left for negative counts, cell 1
// right); an arrow that would leave the bar ends the run. Returns how many fit.
uint32_t UiRateArrowLefts(float x0, float x1, int32_t count, float arrowWidth, float gap, float out[], uint32_t max);

// The meter's highlight spring (smoothing time 0.5) one step on.
struct UiSpring {
    float value, target, speed;
};
void UiSpringStep(UiSpring* s, float dt, float smoothing = 0.5f);

// Channel by channel from + S(timeLeft, total) x (to - from), rounded.
uint32_t UiGlideColour(uint32_t from, uint32_t to, float timeLeft, float total);

// The stat bar's cell for a kind 0..9 and team colour 0..8 (8 none); 18 is none.
inline constexpr uint32_t UiStatCellNone = 18;
uint32_t UiStatCell(uint32_t kind, uint32_t team);

// Strip bar glow level for the time since the glow started; false once it is over.
bool UiGlowLevel(float time, float* level);
