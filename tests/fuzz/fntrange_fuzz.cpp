// libFuzzer target for font range data: the input's first byte picks how many codes
// the range may hold, the rest is the data. Accepted data is used as a font uses it:
// sizes, profiles, blits into a band and the coverage histogram; nothing may read
// outside the data or reach a fatal check.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzzinput.h"
#include "image/font/fnthist.h"
#include "image/font/fntrange.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzQuietLog quiet;
    if (size < 2 || size > (1u << 16)) return 0;
    FuzzInput in(data, size);
    const uint32_t codes = in.U8() + 1;
    uint32_t length = 0;
    const uint8_t* bytes = in.Rest(&length);
    const FntData range{bytes, length};
    FntHash table;
    FntHashSetSize(&table, codes + 1);
    if (!FntRangeReadChecked(&table, range, 33, 33 + codes, 0)) return 0;
    static uint8_t band[256 * 64];
    std::memset(band, 0, sizeof(band));
    uint32_t code = 0;
    for (FntHashSlot* s = FntHashNext(&table, nullptr, &code); s; s = FntHashNext(&table, s, &code)) {
        uint32_t w = 0, h = 0;
        FntGlyphSize(&s->glyph, range, &w, &h);
        FntGlyphProfile(&s->glyph, range, 18, 21, code & 0xFF, (code & 1) != 0);
        const FntClip clip{code % 3, code % 5, 128, 64};
        FntGlyphBlit(&s->glyph, range, band + (code % 64), 256, &clip);
    }
    FntHist hist;
    FntHistBuild(&hist, bytes, bytes + length);
    FntHistPercentile(&hist, 1, FntHistPeak(&hist, 0, 255), 50);
    return 0;
}
