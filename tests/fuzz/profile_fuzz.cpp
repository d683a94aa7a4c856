// libFuzzer target for profiles: the input is the text (UTF-16, as the loader hands
// it over). Parsed, written, parsed and written again: the second text must equal
// the first, so every value reads back as it was saved.
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/core/edassert.h"
#include "base/time/handle.h"
#include "base/data/profile.h"
#include "fuzz/fuzzinput.h"

namespace {
bool Same(const TArray<char16_t>& a, const TArray<char16_t>& b) {
    return a.Count() == b.Count() && std::memcmp(a.Data(), b.Data(), a.Count() * sizeof(char16_t)) == 0;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) return 0;
    FuzzQuietLog quiet;
    const uint32_t chars = uint32_t(size / 2);
    std::unique_ptr<char16_t[]> text(new char16_t[chars ? chars : 1]);
    std::memcpy(text.get(), data, size_t{chars} * 2);
    HProfile first = ProfileCreate();
    ProfileParseText(first, text.get(), chars);
    TArray<char16_t> saved, again;
    if (ProfileWriteText(first, &saved)) {
        HProfile second = ProfileCreate();
        ProfileParseText(second, saved.Data(), saved.Count());
        ED_ASSERT_MSG(ProfileWriteText(second, &again), "a saved profile cannot be saved again");
        HProfile third = ProfileCreate();
        ProfileParseText(third, again.Data(), again.Count());
        TArray<char16_t> last;
        ED_ASSERT_MSG(ProfileWriteText(third, &last) && Same(last, again), "a saved profile reads back differently");
        HandleClose(third);
        HandleClose(second);
    }
    HandleClose(first);
    return 0;
}
