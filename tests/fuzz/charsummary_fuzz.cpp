// libFuzzer target for the character summary a server sends: decoded from an
// exact-size copy; a record that decodes is encoded again and must decode to the
// same words.
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/core/edassert.h"
#include "fuzz/fuzzinput.h"
#include "text/chardata/charsummary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    FuzzQuietLog quiet;
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size ? size : 1]);
    std::memcpy(exact.get(), data, size);
    uint32_t words[CharSummaryWords];
    bool converted = false;
    if (!CharSummaryDecode(uint32_t(size), exact.get(), words, &converted)) return 0;
    TArray<uint8_t> out;
    CharSummaryEncode(words, &out);
    uint32_t again[CharSummaryWords];
    ED_ASSERT_MSG(CharSummaryDecode(out.Count(), out.Data(), again, nullptr) == 1, "an encoded summary is refused");
    ED_ASSERT_MSG(std::memcmp(words, again, sizeof words) == 0, "an encoded summary reads back differently");
    return 0;
}
