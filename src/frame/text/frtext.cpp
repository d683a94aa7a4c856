#include "frame/text/frtext.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "base/core/edassert.h"
#include "base/geom/math.h"
#include "frame/api/frame_internal.h"
#include "frame/font/frfont.h"
#include "frame/rect/frrect.h"
#include "graphics/font/grfont.h"
#include "graphics/font/grfontatlas.h"
#include "text/strings/textdecode.h"

namespace {

// Characters that may not start a line, sorted.
constexpr char16_t kNoStart[71] = {
    0x0021, 0x0022, 0x0025, 0x0027, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D,
    0x00B0, 0x00B7, 0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2025, 0x2026, 0x2027, 0x2032, 0x2033,
    0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x301E, 0x3041, 0x3043, 0x3045,
    0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30FB, 0x30FC, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E,
    0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF64, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0,
};
// Characters that may not end a line, sorted.
constexpr char16_t kNoEnd[23] = {
    0x0028, 0x005B, 0x005C, 0x007B, 0x00A5, 0x2018, 0x2019, 0x201C, 0x2035, 0x3008, 0x300A, 0x300C,
    0x300E, 0x3010, 0x3014, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6,
};
static_assert(std::is_sorted(std::begin(kNoStart), std::end(kNoStart)));
static_assert(std::is_sorted(std::begin(kNoEnd), std::end(kNoEnd)));

bool Wide(char16_t c) {
    return (c >= 0x3000 && c <= 0x9FAF) || (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFDC);
}

// A huge clip: layers clip through their viewports, not through the text.
constexpr FntRectF kNoClip{-1e30f, -1e30f, 1e30f, 1e30f};

// Halves to even; the engine's rounding covers about +-2^21, areas may reach further.
float RoundEven(float v) {
    return v >= -2097151.0f && v <= 2097151.0f ? float(FloatToIntRound(v)) : std::nearbyint(v);
}
float Snap(float v, float pixel) { return RoundEven(v / pixel) * pixel; }

struct Line {
    uint32_t start, drawn, next;
    float width;
};

// Line breaks of one layout: a few inline, more on the heap.
class SmallLines {
public:
    uint32_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    const Line& operator[](uint32_t i) const { return i < kInline ? inline_[i] : more_[i - kInline]; }
    void push_back(const Line& l) {
        if (count_ < kInline) inline_[count_] = l;
        else more_.push_back(l);
        ++count_;
    }

private:
    static constexpr uint32_t kInline = 8;
    Line inline_[kInline];
    std::vector<Line> more_;
    uint32_t count_ = 0;
};

float Measure(HGrFont font, const char16_t* text, uint32_t count, float h, uint32_t flags) {
    if (count == 0) return 0;
    uint32_t n = 0;
    float w = 0;
    GrFontMeasure(font, text, count, h, 1e30f, flags, &n, &w);
    return w;
}

void Layout(FrameId frame, const char16_t* text, int32_t budget, const float area[4], uint32_t layoutFlags,
            int32_t style, uint32_t effectFlags, uint32_t colour, const FrTextOutput* out, TArray<HGrModel>* models,
            HGrModel reuse = nullptr) {
    ED_ASSERT(text && area);
    ED_ASSERT_MSG(out || models, "FrameLayoutText: no outputs");
    if (style == -1) style = FrameFromId(frame)->fontStyle;
    uint32_t fontId, styleFlags, styleColour, value;
    FrTextGetStyle(style, &fontId, &styleFlags, &styleColour);
    // Lent: nothing below flushes fonts.
    HGrFont font;
    float H;
    FrFontPeek(fontId, &font, &H, &value);
    ED_ASSERT(H > 0);
    const uint32_t effects = FrTextCombineEffects(effectFlags | styleFlags | value);
    if ((colour >> 24) == 0) colour = styleColour;
    ED_ASSERT_MSG((colour >> 24) != 0, "FrameLayoutText: transparent colour");
    const uint32_t oflags = out ? out->flags : 0;
    float* flow = (oflags & FrTextOutFlow) ? out->flow : nullptr;
    const float pixel = FrGetPixelSize();

    float x0 = area[0], y0 = area[1], x1 = area[2], y1 = area[3];
    if (flow) y1 = std::max(y1 + flow[1], y0);
    const bool inverted = x0 > x1 || y0 > y1;
    const float W = inverted ? 0 : x1 - x0, A = inverted ? 0 : y1 - y0;
    uint32_t maxLines;
    if (layoutFlags & FrTextSingleLine) maxLines = 1;
    else if (A > 4194303.0f) maxLines = 1000;
    else maxLines = static_cast<uint32_t>(std::max(1.0f, RoundEven((A + 2) / (H + 2))));

    // Characters available: up to the budget or the terminator.
    uint32_t length = 0;
    const uint32_t limit = budget < 0 ? 0xFFFFFFFFu : uint32_t(budget);
    while (length < limit && text[length]) ++length;

    // Most texts are a line or a few: their breaks stay on the stack.
    SmallLines lines;
    uint32_t pos = 0;
    // Lines are measured only up to the next line feed, so a text of many short lines is
    // laid out in time linear in its length; the feed found is kept for the lines before it.
    const bool single = (layoutFlags & FrTextSingleLine) != 0;
    uint32_t feed = 0;
    while (lines.size() < maxLines && pos < length) {
        const float indent = (lines.empty() && flow) ? flow[0] : 0;
        uint32_t fit = 0;
        float width = 0;
        const float room = std::max(W - indent, 0.0f);
        if (!single && feed < pos) feed = pos;
        if (!single && feed == pos)
            while (feed < length && text[feed] != 10) ++feed;
        const uint32_t measured = single ? length - pos : feed - pos;
        if (models) GrFontMeasureLine(font, text + pos, measured, H, room, effects, &fit, &width);
        else GrFontMeasure(font, text + pos, measured, H, room, effects, &fit, &width);
        // A line never ends between the two halves of a pair.
        if (fit && pos + fit < length && FrTextIsHighSurrogate(text[pos + fit - 1]) &&
            FrTextIsLowSurrogate(text[pos + fit])) {
            --fit;
            width = Measure(font, text + pos, fit, H, effects);
        }
        Line line{pos, fit, pos + fit, width};
        if (!(layoutFlags & FrTextSingleLine)) {
            uint32_t end = pos + fit;
            for (uint32_t i = pos; i < end; ++i)
                if (text[i] == 10) {
                    end = i;
                    break;
                }
            line = {pos, end - pos, end, 0};
            bool shortened = end != pos + fit;
            if (end < length) {
                uint32_t b = end;
                while (b > pos && !FrTextCanBreak(text[b - 1], text[b], false)) --b;
                if (b == pos && !(pos == 0 ? FrTextCanBreak(0, text[0], true) : text[pos] <= 32)) b = pos - 1;
                if (b + 1 != pos) {  // a break at b
                    uint32_t e = b;
                    while (e > pos && text[e - 1] <= 32) --e;
                    line = {pos, e - pos, b < length && text[b] <= 32 ? b + 1 : b, 0};
                    shortened = true;
                } else if (indent > 0) {
                    line = {pos, 0, pos, 0};  // the text continues on the next line
                    shortened = true;
                } else if (fit == 0) {
                    // Not one character fits: take one anyway, or the text would never move on.
                    const uint32_t one = FrTextCharAfter(text, length, pos) - pos;
                    line = {pos, one, pos + one, 0};
                    shortened = true;
                }
            }
            line.width = shortened ? Measure(font, text + pos, line.drawn, H, effects) : width;
        }
        lines.push_back(line);
        pos = line.next;
    }
    if (oflags & FrTextOutConsumed) *out->consumed = pos;

    const uint32_t n = static_cast<uint32_t>(lines.size());
    float y;
    if (layoutFlags & FrTextBottom) y = y0 + float(n - 1) * (H + 2);
    else if (layoutFlags & FrTextMiddle) y = ((H + 2) * float(n) - 2 + y1 + y0) / 2 - H;
    else y = y1 - H;
    if (y > y1) y = y1;

    float extent[4] = {x1, y1, x0, y0};
    if (oflags & FrTextOutLines) out->lines->reserve(out->lines->size() + n);
    for (uint32_t i = 0; i < n; ++i) {
        const Line& l = lines[i];
        float x;
        if (layoutFlags & FrTextRight) x = x1 - l.width;
        else if (layoutFlags & FrTextCentre) x = (x0 + x1) / 2 - l.width / 2;
        else x = x0;
        if (flow) {
            if (i == 0) x += (layoutFlags & FrTextCentre) ? flow[0] / 2 : flow[0];
            else flow[1] -= H + 2 * pixel;
        }
        const float rx = Snap(x, pixel), ry = Snap(y, pixel);
        const float r[4] = {rx, ry, rx + l.width, ry + H};
        extent[0] = std::min(extent[0], r[0]);
        extent[1] = std::min(extent[1], r[1]);
        extent[2] = std::max(extent[2], r[2]);
        extent[3] = std::max(extent[3], r[3]);
        if (flow) flow[0] = x + l.width - x0;
        if (oflags & FrTextOutLines)
            out->lines->push_back({text + l.start, l.drawn, l.next - l.start, {r[0], r[1], r[2], r[3]}});
        if (models && l.drawn) {
            const FntVec3 at{rx, ry, 0};
            if (reuse && GrFontRefillAtlasModel(reuse, font, text + l.start, l.drawn, H, &at, &kNoClip, colour, effects)) {
                models->Add(reuse);
                reuse = nullptr;
            } else {
                models->Add(GrFontBuildAtlasModel(font, text + l.start, l.drawn, H, &at, &kNoClip, colour, effects));
            }
        }
        y -= H + 2 * pixel;
    }
    if (oflags & FrTextOutExtent) std::copy(extent, extent + 4, out->extent);
    if (reuse) HandleClose(reuse);
}

// Pending decodes by (frame, cookie), kept sorted. A request's user value is its key
// itself, so nothing has to stay in place while it waits, and a decode answered at once
// only adds and takes back one key.
using FrTextPendingKey = uint64_t;
FrTextPendingKey PendingKey(FrameId frame, uint32_t cookie) {
    return static_cast<FrTextPendingKey>(frame) << 32 | cookie;
}
void* PendingUser(FrTextPendingKey key) { return reinterpret_cast<void*>(static_cast<uintptr_t>(key)); }
// Outside a function, as are the held answers below: every frame made and released
// looks at both, and a first-use guard stood in front of each look.
std::vector<FrTextPendingKey> gPending;
std::vector<FrTextPendingKey>& Pending() { return gPending; }
std::vector<FrTextPendingKey>::iterator FindPending(FrTextPendingKey key) {
    auto& pending = Pending();
    const auto it = std::lower_bound(pending.begin(), pending.end(), key);
    return it != pending.end() && *it == key ? it : pending.end();
}

// Answers that came at once while their frame's chain was still attaching (a string
// already in the cache): no handler could take them then, so they wait for the end of
// the frame's creation.
struct HeldDecode {
    FrameId frame;
    uint32_t cookie;
    std::u16string text;
};
std::vector<HeldDecode> gHeld;
std::vector<HeldDecode>& Held() { return gHeld; }
void DropHeld(FrameId frame, uint32_t cookie) {
    auto& held = Held();
    held.erase(std::remove_if(held.begin(), held.end(),
                              [&](const HeldDecode& h) { return h.frame == frame && h.cookie == cookie; }),
               held.end());
}

void OnDecoded(void* user, const char16_t* text) {
    const auto key = static_cast<FrTextPendingKey>(reinterpret_cast<uintptr_t>(user));
    // Most answers come at once, for the key put last.
    auto& pending = Pending();
    if (pending.back() == key)
        pending.pop_back();
    else
        pending.erase(FindPending(key));
    const auto frame = static_cast<FrameId>(key >> 32);
    FrameTextDecoded msg{static_cast<uint32_t>(key), text};
    if (!FrameIsValid(frame)) return;
    if (!(FrameFromId(frame)->state & FrameStateCreated)) {
        Held().push_back(HeldDecode{frame, msg.cookie, text ? text : u""});
        return;
    }
    FrameHandlerSend(frame, FrameMsgTextDecoded, &msg, nullptr);
}

void Cancel(FrTextPendingKey key) { TextDecodeCancel(&OnDecoded, PendingUser(key)); }

}  // namespace

uint32_t FrTextCombineEffects(uint32_t flags) {
    static const uint32_t kOrder[4] = {0x1, 0x8, 0x40, 0x10};
    const uint32_t rest = flags & ~0x59u;
    for (uint32_t bit : kOrder)
        if (flags & bit) return rest | bit;
    return rest;
}

uint32_t FrTextCanBreak(char16_t before, char16_t at, bool textStart) {
    if (textStart) return at <= 32;
    if (at > 32 && !Wide(at) && !Wide(before)) return 0;
    if (std::binary_search(std::begin(kNoStart), std::end(kNoStart), at)) return 0;
    if (std::binary_search(std::begin(kNoEnd), std::end(kNoEnd), before)) return 0;
    return 1;
}

void FrameLayoutText(FrameId frame, const char16_t* text, int32_t budget, const float area[4], uint32_t layoutFlags,
                     int32_t style, uint32_t effectFlags, uint32_t colour, const FrTextOutput* out,
                     TArray<HGrModel>* models) {
    ED_ASSERT(frame && text);
    Layout(frame, text, budget, area, layoutFlags, style, effectFlags, colour, out, models);
}

void FrLayoutTextReusing(FrameId frame, const char16_t* text, int32_t budget, const float area[4],
                         uint32_t layoutFlags, int32_t style, uint32_t effectFlags, uint32_t colour,
                         TArray<HGrModel>* models, HGrModel reuse) {
    ED_ASSERT(frame && text && models);
    Layout(frame, text, budget, area, layoutFlags, style, effectFlags, colour, nullptr, models, reuse);
}

void FrameMeasureText(float size[2], FrameId frame, const char16_t* text, int32_t budget, const float area[4],
                      uint32_t layoutFlags, int32_t style, uint32_t effectFlags, const FrTextOutput* out) {
    FrTextOutput o = out ? *out : FrTextOutput{};
    float extent[4];
    o.flags |= FrTextOutExtent;
    o.extent = extent;
    // The colour only has to be visible: nothing is drawn.
    Layout(frame, text, budget, area, layoutFlags, style, effectFlags, 0xFFFFFFFFu, &o, nullptr);
    if (out && (out->flags & FrTextOutExtent)) std::copy(extent, extent + 4, out->extent);
    if (extent[0] > extent[2] || extent[1] > extent[3]) {
        size[0] = size[1] = 0;
        return;
    }
    size[0] = extent[2] - extent[0];
    size[1] = extent[3] - extent[1];
}

void FrameDecodeText(FrameId frame, const char16_t* encoded, uint32_t cookie, uint32_t options) {
    ED_ASSERT(encoded != nullptr);
    ED_ASSERT(FrameIsValid(frame));
    FrameFromId(frame)->hooks |= FrHookText;
    const FrTextPendingKey key = PendingKey(frame, cookie);
    auto& pending = Pending();
    // Its place serves the new request too: a cancel calls nothing back.
    auto at = std::lower_bound(pending.begin(), pending.end(), key);
    if (at != pending.end() && *at == key) {
        Cancel(key);
        at = pending.erase(at);
    }
    if (!encoded[0]) {
        // A text refused on its way in shows as nothing.
        FrameTextDecoded msg{cookie, u""};
        FrameHandlerSend(frame, FrameMsgTextDecoded, &msg, nullptr);
        return;
    }
    DropHeld(frame, cookie);
    // The answer may come at once, inside the request.
    pending.insert(at, key);
    TextDecodeRequest(encoded, &OnDecoded, PendingUser(key), options);
}

uint32_t FrTextPendingDecodes() { return static_cast<uint32_t>(Pending().size()); }

void FrTextFrameReleased(FrameId frame) {
    auto& pending = Pending();
    auto& held = Held();
    // Most frames are released with no text on its way.
    if (pending.empty() && held.empty()) return;
    const auto first = std::lower_bound(pending.begin(), pending.end(), PendingKey(frame, 0));
    auto last = first;
    for (; last != pending.end() && *last >> 32 == frame; ++last) Cancel(*last);
    pending.erase(first, last);
    held.erase(std::remove_if(held.begin(), held.end(), [&](const HeldDecode& h) { return h.frame == frame; }),
               held.end());
}

namespace {
// FrTextFrameCreated when the one answer held for the frame is the last held, as it is
// when the frame made last is the one that asked last: the common case. An empty text (a
// failed decode's) has nothing to take along.
[[gnu::noinline]] void DeliverLastHeld(FrameId frame) {
    auto& held = Held();
    std::u16string text;
    if (!held.back().text.empty()) text.swap(held.back().text);
    const uint32_t cookie = held.back().cookie;
    held.pop_back();
    if (!FrameIsValid(frame)) return;
    FrameTextDecoded msg{cookie, text.c_str()};
    FrameHandlerSend(frame, FrameMsgTextDecoded, &msg, nullptr);
}

// FrTextFrameCreated once the first answer held for the frame is found, at FIRST.
[[gnu::noinline]] void DeliverHeld(FrameId frame, std::vector<HeldDecode>::iterator first) {
    auto& held = Held();
    const auto mineTest = [frame](const HeldDecode& h) { return h.frame == frame; };
    if (std::none_of(first + 1, held.end(), mineTest)) {
        const HeldDecode h = std::move(*first);
        held.erase(first);
        if (!FrameIsValid(frame)) return;
        FrameTextDecoded msg{h.cookie, h.text.c_str()};
        FrameHandlerSend(frame, FrameMsgTextDecoded, &msg, nullptr);
        return;
    }
    std::vector<HeldDecode> mine;
    for (auto it = held.begin(); it != held.end();) {
        if (it->frame == frame) {
            mine.push_back(std::move(*it));
            it = held.erase(it);
        } else {
            ++it;
        }
    }
    for (const HeldDecode& h : mine) {
        if (!FrameIsValid(frame)) return;
        FrameTextDecoded msg{h.cookie, h.text.c_str()};
        FrameHandlerSend(frame, FrameMsgTextDecoded, &msg, nullptr);
    }
}
}  // namespace

void FrTextFrameCreated(FrameId frame) {
    // Most frames decode nothing while they are made, and the others one text. Answers
    // wait here while their frames make children, so the frame made is seldom the one
    // held for: the search stays apart from the delivery, and is a plain loop since the
    // library's is unrolled for long ranges and this one holds one or two.
    auto& held = Held();
    for (auto it = held.begin(); it != held.end(); ++it)
        if (it->frame == frame) return it + 1 == held.end() ? DeliverLastHeld(frame) : DeliverHeld(frame, it);
}
