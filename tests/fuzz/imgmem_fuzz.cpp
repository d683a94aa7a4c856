// libFuzzer target for the image core's size checks: a format, a size and a level
// count as a file would give them. What ImgMemFits accepts is allocated (small ones
// only, to keep the run fast) and must have the layout it promises; nothing it is
// asked about may reach a fatal check.
#include <cstdint>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "fuzz/fuzzinput.h"
#include "image/format/imgfmt.h"
#include "image/mem/imgmem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const ImgFormat format = ImgFormat(in.U8() % ImgFormatCount);
    ImgSize imageSize;
    imageSize.width = in.U32();
    imageSize.height = in.U32();
    const uint32_t levels = in.U8() % 20;
    const bool cube = in.U8() & 1;
    const bool palette = ImgFmtFlags(format) & ImgFormatFlagPalettized;
    if (cube && !palette) {
        if (!ImgMemCubeFits(format, &imageSize, levels)) return 0;
        if (ImgMemBytes(format, &imageSize, levels, false) > (1u << 22)) return 0;
        ImgImage** faces = ImgMemAllocCube(format, &imageSize, levels);
        ED_ASSERT_MSG(ImgMemCubeIsValid(faces, format, &imageSize, levels), "cube layout");
        MemFree(faces);
        return 0;
    }
    if (!ImgMemFits(format, &imageSize, levels, palette)) return 0;
    if (ImgMemBytes(format, &imageSize, levels, palette) > (1u << 22)) return 0;
    ImgPalette* held = nullptr;
    ImgImage* image = ImgMemAlloc(format, &imageSize, levels, palette ? &held : nullptr);
    ED_ASSERT_MSG(ImgMemIsValid(image, format, &imageSize, levels, palette), "image layout");
    MemFree(image);
    return 0;
}
