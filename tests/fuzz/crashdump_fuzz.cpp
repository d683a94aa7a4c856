// libFuzzer target for crash dumps as the dump reader takes them: every view the
// parser accepts lies inside the bytes (an exact-size heap copy).
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/core/edassert.h"
#include "base/diag/edminidump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    std::memcpy(exact.get(), data, size);
    static auto* view = new EdDumpView();
    const char* error = nullptr;
    if (!EdDumpParse(exact.get(), size, view, &error)) return 0;
    const uint8_t* end = exact.get() + size;
    for (uint32_t i = 0; i < view->threadCount && i < EdDumpViewThreads; ++i) {
        const EdDumpThreadView& t = view->threads[i];
        ED_ASSERT_MSG(t.frameCount <= EdDumpMaxFrames, "frame count");
        ED_ASSERT_MSG(!t.stackBytes || (t.stack >= exact.get() && t.stack + t.stackBytes <= end), "stack outside");
    }
    if (view->modules) {
        const auto* modules = reinterpret_cast<const uint8_t*>(view->modules);
        ED_ASSERT_MSG(modules >= exact.get() && modules + view->modulesBytes <= end, "modules outside");
    }
    return 0;
}
