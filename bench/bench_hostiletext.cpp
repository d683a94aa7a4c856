// Hostile texts of 1 MB, each beside the plain layout of 1 MB of words (the reference;
// each should stay within a few times it and under 100 ms): markup made of bad tags,
// each logged with its context; text of very many short lines; a form file of very many
// small sections.
#include <benchmark/benchmark.h>

#include <string>

#include "base/data/profile.h"
#include "base/time/handle.h"
#include "frame/api/frapi.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/font/frfont.h"
#include "frame/form/frform.h"
#include "frame/rect/frrect.h"
#include "frame/text/frtext.h"

namespace {

constexpr size_t kUnits = 512 * 1024;   // 1 MB of UTF-16

// Appends whole pieces until kUnits is reached, so the result may overshoot by less than one
// piece, which the reserve covers. With the three-unit "ab\n" that is 174,763 pieces and 524,289
// units. The piece must not be empty, or the loop never ends.
std::u16string Repeat(const std::u16string& piece) {
    std::u16string s;
    s.reserve(kUnits + piece.size());
    while (s.size() < kUnits) s += piece;
    return s;
}

const std::u16string& Words() {
    static const std::u16string s = Repeat(u"lorem ipsum dolor sit amet consectetur ");
    return s;
}

void MeasurePlain(benchmark::State& state, const std::u16string& text) {
    FrRootCreate();
    FrSetScreenSize(1024, 768);
    const FrameId f = FrameCreate(0, 0, 1, nullptr, nullptr, nullptr);
    // The 300 width forces wrapping, while the height leaves almost 23 units for each of the
    // 174,763 lines of the short-line text.
    const float area[4] = {0, 0, 300, 4000000};
    for (auto _ : state) {
        float size[2];
        FrameMeasureText(size, f, text.c_str(), -1, area, 0, -1, 0, nullptr);
        benchmark::DoNotOptimize(size);
    }
    FrRootDestroy();
    FrFontFlush();
    FrRecycleIds();
    state.SetBytesProcessed(state.iterations() * int64_t(text.size() * 2));
}

void BM_PlainLayoutWords1MB(benchmark::State& state) { MeasurePlain(state, Words()); }
BENCHMARK(BM_PlainLayoutWords1MB)->Unit(benchmark::kMillisecond);

void BM_HostileLayoutShortLines1MB(benchmark::State& state) {
    static const std::u16string lines = Repeat(u"ab\n");
    MeasurePlain(state, lines);
}
BENCHMARK(BM_HostileLayoutShortLines1MB)->Unit(benchmark::kMillisecond);

void BM_HostileMarkupBadTags1MB(benchmark::State& state) {
    // Each piece holds two tags, and "<qq " has no closing bracket of its own, so it runs straight
    // into the next piece's "<img". At 26 units a piece, this makes 20,165 repeats.
    static const std::u16string markup = Repeat(u"<img size=(8 8) zz=1>x<qq ");
    FrRootCreate();
    FrSetScreenSize(1024, 768);
    const FrameId f = FrameCreate(0, 0, 1, &CtlTextMlProc, nullptr, nullptr);
    FrameTextDecoded decoded{0, markup.c_str()};
    // The text is handed over once, outside the timed loop. The static string outlives the frame,
    // so the pointer in decoded stays valid throughout.
    FrameHandlerSend(f, FrameMsgTextDecoded, &decoded, nullptr);
    for (auto _ : state) {
        float size[2];
        FrameMeasure(size, f, 300, 0);
        benchmark::DoNotOptimize(size);
    }
    FrRootDestroy();
    FrFontFlush();
    FrRecycleIds();
    state.SetBytesProcessed(state.iterations() * int64_t(markup.size() * 2));
}
BENCHMARK(BM_HostileMarkupBadTags1MB)->Unit(benchmark::kMillisecond);

void BM_HostileFormSections1MB(benchmark::State& state) {
    std::u16string file = u"\xFEFF";
    // Four letters spell i in base 26, lowest digit first: 27 gives "[FormBbaa]". Names would
    // repeat only after 456,976 sections, and at 42 units each, 12,484 fill the file, so every
    // section is distinct.
    for (uint32_t i = 0; file.size() < kUnits; ++i)
        file += u"[Form" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26 % 26)) +
                std::u16string(1, char16_t(u'a' + i / 676 % 26)) + std::u16string(1, char16_t(u'a' + i / 17576 % 26)) +
                u"]\nDefSize=100,50\nOk=1,2,30,20,LB\n";
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, file.c_str(), uint32_t(file.size()));
    for (auto _ : state) {
        // Clearing first makes each pass load into an empty form store; the clearing is timed too,
        // but the parsing above is not.
        FrFormClear();
        FrFormLoadProfile(profile);
    }
    FrFormClear();
    HandleClose(profile);
    state.SetBytesProcessed(state.iterations() * int64_t(file.size() * 2));
}
BENCHMARK(BM_HostileFormSections1MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
