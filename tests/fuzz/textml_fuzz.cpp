// Target for the markup language: the input, read as UTF-16 words, is a decoded text
// (server and file texts reach the markup control decoded) laid out by the markup
// engine with a fixed-width text callback and an image callback, in a narrow and a wide
// area. Faults are logged; nothing may reach a fatal check.
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/api/frapi.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/font/frfont.h"
#include "frame/rect/frrect.h"
#include "fuzz/fuzzinput.h"

namespace {

void FuzzMlText(const CtlTextMlStyle&, const float rect[4], float pen[2], float extent[4], uint32_t* count,
                const char16_t*, void*) {
    const float room = rect[2] - rect[0] - pen[0];
    const uint32_t fit = room > 0 ? uint32_t(room / 7) : 0;
    if (*count > fit) *count = fit;
    extent[0] = rect[0] + pen[0];
    extent[1] = rect[3] + pen[1] - 10;
    extent[2] = extent[0] + 7 * float(*count);
    extent[3] = rect[3] + pen[1];
    pen[0] += 7 * float(*count);
}

void FuzzMlImage(const CtlTextMlStyle&, HGrMaterial, const float*, const float*, const float*, const float*,
                 const float*, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    FuzzQuietLog quiet;
    FrRootCreate();
    FrSetScreenSize(1000, 1000);
    std::vector<char16_t> text(size / 2 + 1, 0);
    std::memcpy(text.data(), data, size / 2 * 2);
    for (float width : {40.0f, 600.0f}) {
        const float bounds[4] = {0, 0, width, 400};
        float extent[4];
        CtlTextMl::Markup(CtlTextMlDefaultStyle, bounds, 10, extent, text.data(), nullptr, 0, &FuzzMlImage,
                          &FuzzMlText, nullptr);
    }
    FrRootDestroy();
    FrRecycleIds();
    FrFontReset();
    return 0;
}
