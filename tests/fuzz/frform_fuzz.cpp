// Target for form files (they come from the data archive): the input, read as UTF-16
// words, is the profile text; its forms are loaded twice (the second load meets every
// name again) and one form is applied to a frame with a child of each control name
// the text may hold. Faults are logged; nothing may reach a fatal check.
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/data/profile.h"
#include "base/time/handle.h"
#include "frame/api/frapi.h"
#include "frame/form/frform.h"
#include "frame/rect/frrect.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    static FuzzQuietLog quiet;
    const uint32_t chars = uint32_t(size / 2);
    std::unique_ptr<char16_t[]> text(new char16_t[chars ? chars : 1]);
    std::memcpy(text.get(), data, size_t{chars} * 2);
    HProfile profile = ProfileCreate();
    ProfileParseText(profile, text.get(), chars);
    FrFormClear();
    FrFormLoadProfile(profile);
    FrFormLoadProfile(profile);
    FrRootCreate();
    FrSetScreenSize(1024, 768);
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    if (const char16_t* section = ProfileSectionEnumNext(sections)) {
        const FrameId parent = FrameCreate(0, 0, 0, nullptr, nullptr, nullptr);
        FrameSetRect(parent, 10, 10, 300, 200);
        HProfKeyEnum keys = ProfileKeyEnumCreate(profile, section);
        for (uint32_t n = 0; n < 64; ++n) {
            const char16_t* key = ProfileKeyEnumNext(keys);
            if (!key) break;
            FrameCreate(parent, 0, n, nullptr, nullptr, key);
        }
        HandleClose(keys);
        FrameGetForm(parent, section);
        FrProcessPositionQueue();
    }
    HandleClose(sections);
    FrRootDestroy();
    FrRecycleIds();
    FrFormClear();
    HandleClose(profile);
    quiet.Drain();
    return 0;
}
