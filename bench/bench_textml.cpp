// Markup text: measuring a 20,000-character markup text (colours, links, indents, bold
// runs) through the markup control, in shown characters per second, beside the frame
// engine's plain text layout of the same shown characters.
#include <benchmark/benchmark.h>

#include <string>

#include "frame/api/frapi.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/font/frfont.h"
#include "frame/rect/frrect.h"
#include "frame/text/frtext.h"

namespace {

// Counts markup characters with their tags, so the shown text comes out shorter; the limit is
// tested only between groups of words, so the markup can end a little past it.
constexpr size_t kChars = 20000;

// Words of 2 to 9 letters with a tag every few words; the shown text is kept beside it.
void MakeTexts(std::u16string* markup, std::u16string* shown) {
    // Paired by index with kClose: entry 1 opens with <a=5> and must close with </a>, so a change
    // to one table needs the same change in the other.
    static const char16_t* const kOpen[] = {u"<c=@Warning>", u"<a=5>", u"<indent>", u"<b>", u"<c=#40C0FF>"};
    static const char16_t* const kClose[] = {u"</c>", u"</a>", u"</indent>", u"</b>", u"</c>"};
    // A fixed start makes both texts identical on every run; the unsigned arithmetic wraps by
    // definition.
    uint32_t seed = 7;
    while (markup->size() < kChars) {
        seed = seed * 1103515245u + 12345u;
        // Values 5 to 7 match no tag, leaving those groups of words plain.
        const uint32_t tag = (seed >> 20) % 8;
        if (tag < 5) markup->append(kOpen[tag]);
        const uint32_t words = 1 + (seed >> 12) % 4;
        for (uint32_t w = 0; w < words; ++w) {
            seed = seed * 1103515245u + 12345u;
            const uint32_t letters = 2 + (seed >> 16) % 8;
            for (uint32_t i = 0; i < letters; ++i) {
                // Each letter reads the same seed one bit further along; at 9 letters the last
                // shift is 16, well inside the 32 bits.
                const char16_t c = char16_t(u'a' + (seed >> (i + 8)) % 26);
                markup->push_back(c);
                shown->push_back(c);
            }
            markup->push_back(u' ');
            shown->push_back(u' ');
        }
        if (tag < 5) markup->append(kClose[tag]);
    }
}

struct Texts {
    std::u16string markup, shown;
    Texts() { MakeTexts(&markup, &shown); }
};
const Texts& TheTexts() {
    // Built on the first call and kept until exit, so the pointer handed to the frame stays valid
    // throughout.
    static const Texts texts;
    return texts;
}

// The library may call this repeatedly while settling the iteration count, so each call creates
// and destroys its own root.
void BM_TextMlMeasure20000(benchmark::State& state) {
    FrRootCreate();
    FrSetScreenSize(1024, 768);
    const FrameId f = FrameCreate(0, 0, 1, &CtlTextMlProc, nullptr, nullptr);
    FrameTextDecoded decoded{0, TheTexts().markup.c_str()};
    FrameHandlerSend(f, FrameMsgTextDecoded, &decoded, nullptr);
    for (auto _ : state) {
        float size[2];
        FrameMeasure(size, f, 300, 0);
        benchmark::DoNotOptimize(size);
    }
    FrRootDestroy();
    FrFontFlush();
    FrRecycleIds();
    // Counts shown characters, not markup, so the rate compares directly with the plain text
    // benchmark.
    state.SetItemsProcessed(state.iterations() * int64_t(TheTexts().shown.size()));
}
BENCHMARK(BM_TextMlMeasure20000)->Unit(benchmark::kMillisecond);

void BM_PlainTextMeasure20000(benchmark::State& state) {
    FrRootCreate();
    FrSetScreenSize(1024, 768);
    const FrameId f = FrameCreate(0, 0, 1, nullptr, nullptr, nullptr);
    // Uses the same 300 that the markup benchmark passes to FrameMeasure.
    const float area[4] = {0, 0, 300, 4000000};
    for (auto _ : state) {
        float size[2];
        FrameMeasureText(size, f, TheTexts().shown.c_str(), -1, area, 0, -1, 0, nullptr);
        benchmark::DoNotOptimize(size);
    }
    FrRootDestroy();
    FrFontFlush();
    FrRecycleIds();
    state.SetItemsProcessed(state.iterations() * int64_t(TheTexts().shown.size()));
}
BENCHMARK(BM_PlainTextMeasure20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
