/*
 * Stores font definitions and text styles and turns a font id into a graphics font on first use.
 * FrFontGet and FrFontPeek go through Resolve, which takes the set for the current language and
 * size step from SetFor, builds the font and caches it by id in the one shared Fonts object. Style
 * lookups pass through StyleAt first to get their font id. A new language or step flushes the
 * cache, and the epoch moves on with each definition or flush so that callers can tell their
 * laid-out text is out of date.
 */
#include "frame/font/frfont.h"

#include <string>
#include <vector>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "frame/api/frame_internal.h"
#include "frame/rect/frrect.h"
#include "graphics/font/grfont.h"

namespace {

// Names and ranges are held as start indexes, not pointers, because the shared vectors may move as
// later definitions are appended.
struct FontDef {
    uint32_t value = 0;
    uint32_t width = 0;
    uint32_t height = 0;  // 0: not defined
    uint32_t faceCount = 0;
    uint32_t firstName = 0;
    uint32_t firstRange = 0;
};
using DefSet = std::vector<FontDef>;

// Each filled cache slot owns one reference to its font, even where two ids share a font, so a
// flush can close slot by slot.
struct Resolved {
    HGrFont font = nullptr;
    uint32_t value = 0;
    uint32_t lineHeight = 0;
};

struct Style {
    uint32_t fontId = 0;
    uint32_t flags = 0;
    uint32_t colour = 0;  // alpha 0: undefined
    std::u16string name;
};

struct Fonts {
    std::vector<std::vector<DefSet>> table;  // language, size step, font id
    std::vector<char16_t> names;             // 0-terminated face names
    std::vector<FrFontRange> ranges;
    std::vector<Resolved> cache;
    std::vector<Style> styles;
    uint32_t language = 0;
    int32_t step = 0;
    uint32_t epoch = 1;
};

Fonts& FontState() {
    static Fonts f;
    return f;
}

// A language without steps falls back to language 0, and the step is clamped: with three steps, 5
// gives 2 and -1 gives 0. A step that FrFontDefine skipped over comes back as an empty set, so
// callers test for that as well as for null.
const DefSet* SetFor(uint32_t language, int32_t step) {
    auto& t = FontState().table;
    if (t.empty()) return nullptr;
    if (language >= t.size() || t[language].empty()) language = 0;
    if (t[language].empty()) return nullptr;
    const int32_t last = static_cast<int32_t>(t[language].size()) - 1;
    const int32_t s = step < 0 ? 0 : (step > last ? last : step);
    return &t[language][s];
}

// Lowers the index to a defined style: with styles 0, 1 and 4 defined, 3 gives 1 and 9 gives 4.
// With no styles at all the answer is opaque white in font 0. The reference points into the style
// list, so it holds only until a style is added.
const Style& StyleAt(int32_t index) {
    static const Style kDefault{0, 0, 0xFFFFFFFFu, {}};
    auto& s = FontState().styles;
    if (s.empty()) return kDefault;
    ED_ASSERT(index >= 0);
    int32_t i = index >= static_cast<int32_t>(s.size()) ? static_cast<int32_t>(s.size()) - 1 : index;
    while (i > 0 && (s[i].colour >> 24) == 0) --i;
    ED_ASSERT_MSG((s[i].colour >> 24) != 0, "FrText: no defined style");
    return s[i];
}

// Makes sure slot f of the cache holds a font. An undefined id is lowered to the nearest defined
// id n, the font is built in slot n, and slot f gets a second reference: if 5 and 6 both lower to
// 2, the three slots share one font.
void Resolve(uint32_t f) {
    auto& g = FontState();
    if (g.cache.size() <= f) g.cache.resize(f + 1);
    if (g.cache[f].font) return;
    const DefSet* set = SetFor(g.language, g.step);
    uint32_t n = 0;
    if (!set || set->empty()) {
        if (!g.cache[0].font) g.cache[0] = {GrFontCreateDefault(), 0, FrFontDefaultLineHeight};
    } else {
        n = f < set->size() ? f : static_cast<uint32_t>(set->size()) - 1;
        while (n > 0 && (*set)[n].height == 0) --n;
        const FontDef& d = (*set)[n];
        ED_ASSERT_MSG(d.height != 0, "FrFont: no font defined");
        if (g.cache.size() <= n) g.cache.resize(n + 1);
        if (!g.cache[n].font) {
            Resolved r;
            r.value = d.value;
            if (d.faceCount) {
                const char16_t* name = g.names.data() + d.firstName;
                const FrFontRange& head = g.ranges[d.firstRange];
                const bool builtin = !name[0] && head.first == FrFontBuiltinFirst && head.last == FrFontBuiltinLast;
                if (builtin) {
                    r.font = GrFontCreateDefault();
                } else {
                    const ImgSize cell{d.width, d.height};
                    r.font = GrFontCreate(true, &cell);
                }
                ED_ASSERT(r.font != nullptr);
                // The names lie end to end, each closed by a 0, so the pointer steps past one name
                // per face. An empty name adds no range, which is how the first face of a built-in
                // font is passed over. The stored last code is included but the call takes one
                // past it: 33 to 126 is passed as 33 and 127.
                for (uint32_t i = 0; i < d.faceCount; ++i) {
                    const FrFontRange& range = g.ranges[d.firstRange + i];
                    if (name[0]) GrFontAddRange(r.font, range.first, range.last + 1, name);
                    name += StrLen(name) + 1;
                }
                r.lineHeight = builtin ? d.height : GrFontGetSize(r.font).height;
            } else {
                r.font = GrFontCreateDefault();
                r.lineHeight = d.height;
            }
            g.cache[n] = r;
        }
    }
    if (n != f) g.cache[f] = {HandleDuplicate(g.cache[n].font), g.cache[n].value, g.cache[n].lineHeight};
}

}  // namespace

void FrFontDefine(uint32_t language, uint32_t sizeStep, uint32_t fontId, uint32_t value, const uint32_t size[2],
                  uint32_t faceCount, const char16_t* const* faceNames, const FrFontRange* faceRanges) {
    // Height 0 marks an undefined slot in the table, so a real definition may not have it.
    ED_ASSERT(size && size[1] != 0);
    ED_ASSERT(faceCount == 0 || (faceNames && faceRanges));
    auto& g = FontState();
    if (g.table.size() <= language) g.table.resize(language + 1);
    if (g.table[language].size() <= sizeStep) g.table[language].resize(sizeStep + 1);
    DefSet& set = g.table[language][sizeStep];
    if (set.size() <= fontId) set.resize(fontId + 1);
    FontDef& d = set[fontId];
    ED_ASSERT_MSG(d.height == 0, "FrFontDefine: font defined twice");
    ++g.epoch;
    // The start indexes must be read before the loop below appends to the two vectors.
    d = {value, size[0], size[1], faceCount, static_cast<uint32_t>(g.names.size()),
         static_cast<uint32_t>(g.ranges.size())};
    for (uint32_t i = 0; i < faceCount; ++i) {
        for (const char16_t* c = faceNames[i]; c && *c; ++c) g.names.push_back(*c);
        g.names.push_back(0);
        g.ranges.push_back(faceRanges[i]);
    }
}

void FrTextDefineStyle(uint32_t style, uint32_t fontId, uint32_t effectFlags, uint32_t colour, const char16_t* name) {
    ED_ASSERT_MSG((colour >> 24) != 0, "FrTextDefineStyle: transparent colour");
    ++FontState().epoch;
    auto& s = FontState().styles;
    if (s.size() <= style) s.resize(style + 1);
    s[style] = {fontId, effectFlags, colour, name ? std::u16string(name) : std::u16string()};
}

// When two styles share a name, the lowest index wins.
int32_t FrTextFindStyle(const char16_t* name) {
    ED_ASSERT(name != nullptr);
    auto& s = FontState().styles;
    for (size_t i = 0; i < s.size(); ++i)
        if ((s[i].colour >> 24) && !s[i].name.empty() && StrCmpIN(s[i].name.c_str(), name, StrNoLimit) == 0)
            return static_cast<int32_t>(i);
    return -1;
}

void FrTextGetStyle(int32_t style, uint32_t* fontId, uint32_t* effectFlags, uint32_t* colour) {
    const Style& s = StyleAt(style);
    if (fontId) *fontId = s.fontId;
    if (effectFlags) *effectFlags = s.flags;
    if (colour) *colour = s.colour;
}

void FrFontGet(uint32_t fontId, HGrFont* font, float* lineHeight, uint32_t* value) {
    Resolve(fontId);
    const Resolved& r = FontState().cache[fontId];
    if (font) *font = HandleDuplicate(r.font);
    if (lineHeight) *lineHeight = float(r.lineHeight) * FrGetPixelSize();
    if (value) *value = r.value;
}

// The three outputs are written without a test, so unlike in FrFontGet none may be null.
void FrFontPeek(uint32_t fontId, HGrFont* font, float* lineHeight, uint32_t* value) {
    Resolve(fontId);
    const Resolved& r = FontState().cache[fontId];
    *font = r.font;
    *lineHeight = float(r.lineHeight) * FrGetPixelSize();
    *value = r.value;
}

float FrFontGetHeight(int32_t style) {
    ED_ASSERT(style != -1);
    float h = 0;
    FrFontGet(StyleAt(style).fontId, nullptr, &h, nullptr);
    return h;
}

float FrameGetFontHeight(FrameId frame) { return FrFontGetHeight(FrameFromId(frame)->fontStyle); }

void FrameSetFont(FrameId frame, int32_t style) {
    // Stored before the message goes out, so a handler that asks for the frame's font sees the new
    // style.
    FrameFromId(frame)->fontStyle = style;
    FrameHandlerSend(frame, FrameMsgFontChanged, nullptr, nullptr);
}

int32_t FrameGetFont(FrameId frame) { return FrameFromId(frame)->fontStyle; }

void FrFontSetLanguage(uint32_t language) {
    FontState().language = language;
    FrFontFlush();
}

void FrFontSetSizeStep(int32_t step) {
    FontState().step = step;
    FrFontFlush();
}

// A negative step is itself the scale: -3 gives 0.7, and -9, the lowest allowed, gives 0.1. From
// zero up, font 0's height in the current set is divided by its height in the first set of
// language 0, so 20 against 16 gives 1.25.
float FrFontGetScale() {
    auto& g = FontState();
    if (g.step < 0) {
        ED_ASSERT(g.step >= -9);
        return 1.0f + 0.1f * float(g.step);
    }
    const DefSet* now = SetFor(g.language, g.step);
    const DefSet* base = SetFor(0, 0);
    if (!now || !base || now == base || now->empty() || base->empty()) return 1.0f;
    const float h = float((*base)[0].height);
    return h == 0 ? 1.0f : float((*now)[0].height) / h;
}

uint32_t FrFontEpoch() { return FontState().epoch; }

void FrFontFlush() {
    ++FontState().epoch;
    auto& c = FontState().cache;
    for (Resolved& r : c) HandleCloseSafe(r.font);
    c.clear();
}

void FrFontReset() {
    // The epoch is not set back with the rest, so a value remembered before the reset does not
    // match afterwards.
    FrFontFlush();
    auto& g = FontState();
    g.table.clear();
    g.names.clear();
    g.ranges.clear();
    g.styles.clear();
    g.language = 0;
    g.step = 0;
}
