/*
 * Draws performance graphs over the frame and keeps their samples. Dx9PerfHudSample builds a
 * graph's view on its first sample and writes each value straight into the line-strip vertices
 * that Dx9PerfHudDraw submits. Those strips get their length in Dx9PerfHudLayout, which runs from
 * the draw, so samples arriving before a view is first drawn are dropped. All state hangs off
 * dev->perfHud, which exists from the first Dx9PerfHudShow(dev, true) until Dx9PerfHudDestroy.
 * Views are indexed by graph id, and index 0 stays empty to mean that no graph is selected.
 */
#include "graphics/d3d9/dx9perfhud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/core/edassert.h"
#include "graphics/cmd/ddicmd.h"
#include "graphics/d3d9/dx9dev.h"
#include "graphics/d3d9/dx9fvf.h"
#include "graphics/d3d9/dx9state.h"
#include "platform/drawwin/drawwin.h"

namespace {

constexpr uint32_t kIdPerfGraph = 7;
// Each format must describe the vertex struct drawn with it: position and colour for
// Dx9LineVertex, and a texture coordinate pair as well for Dx9TextVertex.
constexpr uint32_t kLineFvf = 0x44, kTextFvf = 0x144;
// Lines take the vertex colour alone; text is the texture times the vertex colour.
constexpr uint32_t kLineStage[] = {0x3E,         D3dTopSelectArg2, D3dTaTexture,
                                   D3dTaDiffuse, D3dTopSelectArg2, D3dTaTexture};
constexpr uint32_t kTextStage[] = {0x3E, D3dTopModulate, D3dTaTexture, D3dTaDiffuse, D3dTopModulate, D3dTaTexture};
constexpr uint32_t kWhite = 0xFFFFFFFF, kGrey = 0xFF7F7F7F, kDimmed = 0xFFC0C0C0;
constexpr uint32_t kPanel = 192;
// Toggle states are kept as one bit each in the 32-bit view->bits.
constexpr uint32_t kMaxToggles = 32;

Dx9PerfHud* Hud(Dx9Device* dev) { return dev->perfHud; }

void Line(std::vector<Dx9LineVertex>* out, float x0, float y0, float x1, float y1, uint32_t colour) {
    out->push_back({x0, y0, 0, 1, colour});
    out->push_back({x1, y1, 0, 1, colour});
}

// Screen y grows downwards, so bottom is the larger of the two y values. The four sides go in as
// separate segments because the lines are drawn as a list, not a strip.
void Outline(std::vector<Dx9LineVertex>* out, float x0, float bottom, float x1, float top, uint32_t colour) {
    Line(out, x0, top, x0, bottom, colour);
    Line(out, x0, bottom, x1, bottom, colour);
    Line(out, x1, bottom, x1, top, colour);
    Line(out, x1, top, x0, top, colour);
}

// A tick of two strokes: down from the middle of the left side to a point a third of the way
// across, then up to the top right. In a box from 0 to 16 it runs (1, 8), (5.33, 14), (15, 1).
void Check(std::vector<Dx9LineVertex>* out, float x0, float bottom, float x1, float top) {
    const float third = x0 + (x1 - x0) / 3;
    Line(out, x0 + 1, (bottom + top) / 2, third, bottom - 2, kWhite);
    Line(out, third, bottom - 2, x1 - 1, top + 1, kWhite);
}

// Shows one line of a text texture that stacks its lines downwards. The line's v range is its
// index times the share of the texture height one line takes; a height of 0, before MakeText has
// run, gives an empty range instead of a division by zero.
void Quad(Dx9PerfText* text, float x, float y, uint32_t line, uint32_t colour) {
    const float h = text->height ? static_cast<float>(Dx9PerfLineHeight) / static_cast<float>(text->height) : 0;
    const float v0 = static_cast<float>(line) * h, v1 = v0 + h;
    const float x1 = x + Dx9PerfTextWidth, y1 = y + Dx9PerfLineHeight;
    const Dx9TextVertex a{x, y, 0, 1, colour, 0, v0}, b{x1, y, 0, 1, colour, 1, v0}, c{x, y1, 0, 1, colour, 0, v1},
        d{x1, y1, 0, 1, colour, 1, v1};
    // Two triangles sharing the edge from b to c, six vertices in all, as a triangle list has no
    // indices.
    for (const Dx9TextVertex& v : {a, b, c, c, b, d}) text->quads.push_back(v);
}

// White texels whose alpha is the text's coverage; none when creation fails.
void MakeText(Dx9Device* dev, Dx9PerfText* text, const std::vector<std::u16string>& lines) {
    text->height = Dx9PerfTextHeight(static_cast<uint32_t>(lines.size()));
    // A managed texture survives a device reset, so the text need not be made again after one.
    if (dev->device->CreateTexture(Dx9PerfTextWidth, text->height, 1, 0, D3dFmtA8R8G8B8, D3dPoolManaged,
                                   &text->texture) != D3dOk) {
        text->texture = nullptr;
        return;
    }
    std::vector<const char16_t*> pointers;
    for (const std::u16string& l : lines) pointers.push_back(l.c_str());
    std::vector<uint8_t> coverage(size_t{Dx9PerfTextWidth} * text->height);
    OsDrawTextCoverage(pointers.data(), static_cast<uint32_t>(pointers.size()), Dx9PerfLineHeight, coverage.data(),
                       Dx9PerfTextWidth, static_cast<int32_t>(text->height));
    D3dLockedRect locked{};
    if (text->texture->LockRect(0, &locked, nullptr, 0) != D3dOk) return;
    for (uint32_t y = 0; y < text->height; ++y) {
        // Rows are stepped by the locked pitch, which may be wider than the texture's own row,
        // while the coverage buffer is packed tightly.
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(locked.bits) + size_t{y} * locked.pitch);
        for (uint32_t x = 0; x < Dx9PerfTextWidth; ++x)
            row[x] = uint32_t{coverage[size_t{y} * Dx9PerfTextWidth + x]} << 24 | 0xFFFFFF;
    }
    text->texture->UnlockRect(0);
}

// The reset to an empty Dx9PerfText clears the texture pointer along with the quads, so a second
// call releases nothing.
void FreeText(Dx9PerfText* text) {
    if (text->texture) text->texture->Release();
    *text = Dx9PerfText{};
}

void FreeView(Dx9PerfView* view) {
    for (Dx9PerfText* t : {&view->header, &view->names, &view->toggleNames, &view->labels}) FreeText(t);
    delete view;
}

// Widens byte by byte, which is right for ASCII only; the number labels it is used for contain
// nothing else.
std::u16string Wide(const char* text) {
    std::u16string out;
    for (const char* c = text; *c; ++c) out += static_cast<char16_t>(*c);
    return out;
}

// From the current index, the next (or previous) graph with a view; unchanged when
// the walk comes back to where it started.
void Select(Dx9PerfHud* hud, bool backwards) {
    const auto n = static_cast<uint32_t>(hud->views.size());
    if (!n) return;
    uint32_t i = hud->current % n;
    for (uint32_t step = 0; step < n; ++step) {
        // Adding n before subtracting keeps the unsigned index from wrapping below 0. With 4 slots
        // and views in 1 and 3, going backwards from 1 visits 0, finds it empty, and stops at 3.
        i = backwards ? (i + n - 1) % n : (i + 1) % n;
        if (i == hud->current % n) return;
        if (hud->views[i]) {
            hud->current = i;
            return;
        }
    }
}

Dx9PerfView* Current(Dx9PerfHud* hud) {
    return hud->current < hud->views.size() ? hud->views[hud->current] : nullptr;
}

// Asks the engine for the graph's description and makes its text textures. Returns null without
// the callback or when the graph has no series; the slot then stays empty and the next sample asks
// again.
Dx9PerfView* MakeView(Dx9Device* dev, uint32_t id) {
    const DdiCallbacks& cb = Dx9Callbacks();
    if (!cb.DdiGetPerfGraphInfo) return nullptr;
    const char16_t* title = nullptr;
    uint32_t series = 0, toggles = 0, bits = 0;
    char16_t* const* names = nullptr;
    char16_t* const* toggleNames = nullptr;
    const uint32_t* colours = nullptr;
    float range[2] = {0, 0};
    cb.DdiGetPerfGraphInfo(id, &title, &series, &names, &colours, range, &toggles, &toggleNames, &bits);
    if (!series) return nullptr;
    ED_ASSERT(toggles <= kMaxToggles);
    auto* view = new Dx9PerfView;
    view->id = id;
    view->colours.assign(colours, colours + series);
    view->min = range[0];
    view->max = range[1];
    view->toggles = toggles;
    view->bits = bits;
    std::vector<std::u16string> lines;
    for (uint32_t i = 0; i < series; ++i) lines.emplace_back(names && names[i] ? names[i] : u"");
    MakeText(dev, &view->names, lines);
    if (toggles) {
        lines.clear();
        for (uint32_t i = 0; i < toggles; ++i) lines.emplace_back(toggleNames && toggleNames[i] ? toggleNames[i] : u"");
        MakeText(dev, &view->toggleNames, lines);
    }
    // Dx9PerfHudLayout picks these by position: 0 is the title, 1 the legend caption, 2 the toggle
    // caption.
    MakeText(dev, &view->header, {title ? title : u"", u"Legend", u"Toggles"});
    // One strip per series, still without vertices; their number depends on the back buffer width,
    // which only the layout knows.
    view->strips.resize(series);
    if (cb.DdiMarkResident) cb.DdiMarkResident(dev->index, kIdPerfGraph, id);
    return view;
}

// The count is in primitives, not vertices; the stride comes from the vertex type, so the format
// set before the call must match V.
template <class V>
void DrawUp(Dx9Device* dev, D3dPrimitiveType type, uint32_t count, const std::vector<V>& v) {
    if (count) dev->device->DrawPrimitiveUP(type, count, v.data(), sizeof(V));
}

void DrawText(Dx9Device* dev, const Dx9PerfText& text) {
    if (text.quads.empty()) return;
    dev->device->SetTexture(0, text.texture);
    DrawUp(dev, D3dPtTriangleList, static_cast<uint32_t>(text.quads.size() / 3), text.quads);
}

}  // namespace

// The smallest power of two that holds the given lines, so 160 pixels of text take a height of
// 256. No lines still give 1, a valid texture size.
uint32_t Dx9PerfTextHeight(uint32_t lines) {
    uint32_t h = 1;
    while (h < Dx9PerfLineHeight * lines) h <<= 1;
    return h;
}

const char* Dx9PerfLabelFormat(float min, float max) {
    // Labels stand at tenths of the range, so they are whole numbers when the range is a multiple
    // of 10: 0 to 100 prints 10, 20 and so on, while 0 to 25 needs decimals for 2.50.
    return std::fmod(max - min, 10.0f) >= 0.01f ? "%0.2f" : "%0.0f";
}

// Hiding only clears the flag: the views stay and go on taking samples, so the history is there
// when the overlay is shown again.
uint32_t Dx9PerfHudShow(Dx9Device* dev, bool on) {
    if (!dev->perfHud) {
        if (!on) return DdiOk;
        dev->perfHud = new Dx9PerfHud;
    }
    dev->perfHud->visible = on;
    return DdiOk;
}

bool Dx9PerfHudShown(Dx9Device* dev) { return dev->perfHud && dev->perfHud->visible; }

uint32_t Dx9PerfHudSample(Dx9Device* dev, const DdiPerfGraphCmd* cmd) {
    Dx9PerfHud* hud = Hud(dev);
    if (!hud || !dev->device) return DdiOk;
    const uint32_t id = cmd->graphId;
    if (hud->views.size() <= id) hud->views.resize(size_t{id} + 1, nullptr);
    if (!id) return DdiOk;
    if (!hud->views[id]) {
        hud->views[id] = MakeView(dev, id);
        if (!hud->views[id]) return DdiOk;
    }
    Dx9PerfView* view = hud->views[id];
    const float* values = DdiPtrGet<const float>(cmd->values);
    // The strips are empty until the first layout, and there is no vertex to write to before that.
    if (!values || view->strips.empty() || view->strips[0].empty()) return DdiOk;
    const auto length = static_cast<uint32_t>(view->strips[0].size());
    if (view->cursor >= length) return DdiOk;
    for (size_t i = 0; i < view->strips.size(); ++i) {
        float d;
        // An empty range puts a value at or above it at the top, one below at the bottom.
        if (view->max == view->min)
            d = values[i] >= view->min ? 1.0f : 0.0f;
        else
            d = std::clamp((values[i] - view->min) / (view->max - view->min), 0.0f, 1.0f);
        // std::clamp passes a NaN through because its comparisons are all false; here it is drawn
        // at the bottom.
        if (!(d == d)) d = 0;  // not a number
        // Screen y grows downwards, hence 1 - d. With top 200 and bottom 800, a value a quarter up
        // the range lands at 200 + 0.75 * 600 = 650.
        view->strips[i][view->cursor].y = view->top + (1 - d) * (view->bottom - view->top);
    }
    // The x positions are fixed, so the plot does not scroll: the cursor sweeps right and, after
    // the last vertex, starts overwriting the oldest samples at the left.
    view->cursor = (view->cursor + 1) % length;
    return DdiOk;
}

// Rebuilds everything that depends on the back buffer size or the toggle bits. The width must be
// greater than kPanel, or the unsigned subtractions below wrap; Dx9PerfHudDraw checks this first.
void Dx9PerfHudLayout(Dx9Device* dev, Dx9PerfView* view, uint32_t width, uint32_t height) {
    const bool resized = width != view->width || height != view->height;
    view->width = width;
    view->height = height;
    view->relayout = false;
    // The plot takes 60 percent of the height, centred: a height of 1000 gives 600, from 200 to
    // 800. The product is formed in 64 bits so that it cannot overflow.
    const auto f = static_cast<uint32_t>(uint64_t{height} * 60 / 100);
    const uint32_t top = (height - f) / 2;
    view->left = 4;
    view->right = static_cast<float>(width - kPanel + 4);
    view->top = static_cast<float>(top);
    view->bottom = static_cast<float>(top + f);
    // Only a new size clears the history. A relayout after a toggle key keeps the strips and the
    // cursor, so the curves go on unbroken.
    if (resized) {
        // One vertex every two pixels: a width of 1024 gives 416 of them, from x = 4 to x = 834,
        // just inside the right edge at 836.
        const uint32_t count = (width - kPanel) / 2;
        for (size_t i = 0; i < view->strips.size(); ++i) {
            view->strips[i].assign(count, {});
            for (uint32_t k = 0; k < count; ++k)
                view->strips[i][k] = {4.0f + 2.0f * static_cast<float>(k), view->bottom, 0, 1, view->colours[i]};
        }
        view->cursor = 0;
    }
    view->lines.clear();
    Outline(&view->lines, view->left, view->bottom, view->right, view->top, kWhite);
    for (int i = 1; i <= 9; ++i) {
        const float y = view->top + static_cast<float>(i) * (view->bottom - view->top) / 10;
        Line(&view->lines, view->left + 1, y, view->right, y, kGrey);
    }
    // The label texts depend only on min and max, which are fixed when the view is made, so one
    // texture serves every later size.
    if (!view->labelsMade) {
        view->labelsMade = true;
        std::vector<std::u16string> labels;
        const char* format = Dx9PerfLabelFormat(view->min, view->max);
        for (int j = 0; j < 10; ++j) {
            char text[17];
            snprintf(text, sizeof text, format,
                     double(view->min + (view->max - view->min) * static_cast<float>(j + 1) * 0.1f));
            labels.push_back(Wide(text));
        }
        MakeText(dev, &view->labels, labels);
    }
    view->labels.quads.clear();
    // The texture holds the labels from low to high while the screen runs from top to bottom,
    // hence 9 - a: the top line gets text 9, the maximum. The lowest label stands a tenth above
    // the bottom edge, which has none.
    for (uint32_t a = 0; a < 10; ++a)
        Quad(&view->labels, std::floor(view->right) + 1,
             std::floor(view->top + static_cast<float>(a) * 0.1f * (view->bottom - view->top)) - 8, 9 - a, kWhite);
    const auto n = static_cast<uint32_t>(view->strips.size());
    // The legend box is 120 pixels wide and ends 4 pixels from the right edge of the back buffer,
    // with 16 pixels of height for each series.
    const float x0 = static_cast<float>(width) - 124, x1 = x0 + 120, y0 = view->top;
    const float legendBottom = y0 + 16.0f * static_cast<float>(n);
    Outline(&view->lines, x0, legendBottom, x1, y0, kWhite);
    view->names.quads.clear();
    for (uint32_t i = 0; i < n; ++i)
        Quad(&view->names, std::floor(x0) + 2, std::floor(y0) + 16.0f * static_cast<float>(i), i, view->colours[i]);
    // Cleared before the early return below, so that a graph without toggles keeps no quads from
    // an earlier layout.
    view->toggleNames.quads.clear();
    view->header.quads.clear();
    Quad(&view->header, std::floor(view->left) + 1, std::floor(view->top) - 16, 0, kWhite);
    Quad(&view->header, std::floor(x0) + 1, std::floor(y0) - 16, 1, kWhite);
    if (!view->toggles) return;
    // The 20 pixels below the legend leave room for the toggle caption, which is placed 16 pixels
    // above this box.
    const float t0 = legendBottom + 20;
    Outline(&view->lines, x0, t0 + 20.0f * static_cast<float>(view->toggles), x1, t0, kWhite);
    for (uint32_t i = 0; i < view->toggles; ++i) {
        const float c = std::floor(t0) + 2 + 20.0f * static_cast<float>(i);
        const float bx = std::floor(x0) + 2;
        Outline(&view->lines, bx, c + 16, bx + 16, c, kWhite);
        const bool on = (view->bits >> i) & 1;
        if (on) Check(&view->lines, bx, c + 16, bx + 16, c);
        Quad(&view->toggleNames, std::floor(x0) + 20, c, i, on ? kWhite : kDimmed);
    }
    Quad(&view->header, std::floor(x0) + 1, std::floor(t0) - 16, 2, kWhite);
}

void Dx9PerfHudDraw(Dx9Device* dev) {
    Dx9PerfHud* hud = Hud(dev);
    if (!hud || !hud->visible || !dev->device) return;
    // Index 0 never holds a view, so it stands for no selection and the first graph that has one
    // is taken.
    if (!hud->current) Select(hud, false);
    Dx9PerfView* view = Current(hud);
    if (!view) return;
    CD3d9Surface* back = nullptr;
    if (dev->device->GetBackBuffer(&back) != D3dOk || !back) return;
    D3dSurfaceDesc desc{};
    const D3dResult r = back->GetDesc(&desc);
    // GetBackBuffer added a reference, which would block a device reset if kept; only the
    // description is needed, so it goes back at once, whether GetDesc succeeded or not.
    back->Release();
    // The plot needs the panel's 192 pixels and some room of its own.
    if (r != D3dOk || desc.width <= kPanel || !desc.height) return;
    if (desc.width != view->width || desc.height != view->height || view->relayout)
        Dx9PerfHudLayout(dev, view, desc.width, desc.height);
    if (Dx9BeginScene(dev) != DdiOk) return;
    const DxDevVariant* variant = dev->variant;
    if (variant && variant->overlayState) {
        variant->overlayState(dev, false);
    } else {
        Dx9ShaderSetPlainState(dev);
        dev->device->SetVertexShader(nullptr);
        Dx9ApplyTextureStageBlock(dev, 0, 6, kLineStage);
    }
    dev->device->SetTexture(0, nullptr);
    // Through the format shadow, so that the next draw sets its own format again.
    auto format = [dev, variant](uint32_t fvf) {
        if (variant && variant->overlayFormat)
            variant->overlayFormat(dev, fvf);
        else
            Dx9SetVertexFormat(dev, fvf);
    };
    format(kLineFvf);
    DrawUp(dev, D3dPtLineList, static_cast<uint32_t>(view->lines.size() / 2), view->lines);
    // A strip of n vertices draws n - 1 segments, so one with fewer than two has nothing to draw.
    for (const auto& strip : view->strips)
        if (strip.size() > 1) DrawUp(dev, D3dPtLineStrip, static_cast<uint32_t>(strip.size() - 1), strip);
    if (variant && variant->overlayState)
        variant->overlayState(dev, true);
    else
        Dx9ApplyTextureStageBlock(dev, 0, 6, kTextStage);
    format(kTextFvf);
    DrawText(dev, view->labels);
    DrawText(dev, view->header);
    DrawText(dev, view->names);
    if (view->toggles) DrawText(dev, view->toggleNames);
    // Takes the last text texture off stage 0, so that the device holds no reference to a view's
    // texture after the overlay.
    dev->device->SetTexture(0, nullptr);
    Dx9EndScene(dev);
}

void Dx9PerfHudRelease(Dx9Device* dev, uint32_t graphId) {
    Dx9PerfHud* hud = Hud(dev);
    if (!hud || graphId >= hud->views.size() || !hud->views[graphId]) return;
    FreeView(hud->views[graphId]);
    // With the slot empty, a later sample of the same graph builds a fresh view from the engine's
    // current description.
    hud->views[graphId] = nullptr;
    if (hud->current == graphId) {
        Select(hud, false);
        // Select leaves the index unchanged when no other view exists, so it is put back to 0, no
        // selection.
        if (hud->current == graphId) hud->current = 0;
    }
}

// Tab moves to the next graph and Shift+Tab to the previous one. Digits flip toggles 0 to 9 and
// lower-case letters go on from 10, so 'c' flips toggle 12.
void Dx9PerfHudKey(Dx9Device* dev, uint32_t character, bool shift) {
    Dx9PerfHud* hud = Hud(dev);
    if (!hud) return;
    if (character == '\t') return Select(hud, shift);
    Dx9PerfView* view = Current(hud);
    if (!view) return;
    uint32_t toggle;
    if (character >= '0' && character <= '9')
        toggle = character - '0';
    else if (character >= 'a' && character <= 'z')
        toggle = character - 'a' + 10;
    else
        return;
    // 'w' to 'z' would name toggles 32 to 35, which no graph has.
    if (toggle >= kMaxToggles) return;
    view->bits ^= 1u << toggle;
    // The tick marks and the dimmed names are built into the layout's vertices, so the change
    // shows only once the next draw has laid the view out again.
    view->relayout = true;
    if (Dx9Callbacks().DdiSetPerfGraphValue) Dx9Callbacks().DdiSetPerfGraphValue(view->id, view->bits);
}

void Dx9PerfHudDestroy(Dx9Device* dev) {
    Dx9PerfHud* hud = Hud(dev);
    if (!hud) return;
    for (Dx9PerfView* v : hud->views)
        if (v) FreeView(v);
    delete hud;
    // A later Dx9PerfHudShow(dev, true) can then start again with an empty overlay.
    dev->perfHud = nullptr;
}
