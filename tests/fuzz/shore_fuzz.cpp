// Shore chunks from outside: imported, then the view window placed and moved so that
// every chain's strips are built and animated, and the models collected. No input may
// reach a fatal check or a sanitizer report.
#include <cstddef>
#include <cstdint>

#include "path/shore/shore.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > (1u << 16)) return 0;
    const MapRect rect{-3 * 3072.0f, -2 * 3072.0f, 4 * 3072.0f, 3 * 3072.0f};
    // Two archive file-id names (three characters each with the terminator) and the end.
    static const char16_t deps[] = {0x101, 0x102, 0, 0x101, 0x103, 0, 0};
    ShoreComponent* shore = ShrImport(rect, uint32_t(size), data, deps);
    if (!shore) return 0;
    TArray<void*> models;
    const Vec3 eyes[] = {{0, 0, -100}, {20000, -20000, 0}, {-9000, 9000, 5}, {100, 3100, 0}};
    for (const Vec3& eye : eyes) {
        ShrUpdateView(shore, eye, 0.25f, -3);
        ShrSetLight(shore, {0, 0.5f, 0.7f}, 0xFFFFFFFF, 1, 0xFF404040, 1);
        ShrCollectModels(shore, &models);
    }
    ShrDestroy(shore);
    return 0;
}
