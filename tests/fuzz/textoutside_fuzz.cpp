// libFuzzer target for encoded texts from servers and files: the words go through
// the one entry for outside text, and what it lets in must survive every operation
// that takes an encoded text (join, nest, substitute) and still validate after.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "fuzz/fuzzcontext.h"
#include "fuzz/fuzzinput.h"
#include "text/text/text.h"

namespace {
const char16_t* NameOf(uint32_t value) { return value % 3 ? TextEncodeStringArgs(value % 1000, TextParamNum1, value) : nullptr; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) return 0;
    FuzzQuietLog quiet;
    FuzzThreadContext context;
    // Outside text arrives 0-terminated; an odd byte is dropped.
    std::vector<char16_t> words(size / 2 + 1, 0);
    std::memcpy(words.data(), data, size / 2 * 2);
    const char16_t* text = TextFromOutside(words.data(), "fuzz");
    if (!*text) return 0;
    ED_ASSERT_MSG(TextIsEncoded(text), "outside text let in does not validate");
    const char16_t* joined = TextConcat(text, text);
    ED_ASSERT_MSG(TextIsEncoded(joined), "joined outside texts do not validate");
    const char16_t* nested = TextEncodeStringArgs(5, TextParamSeg1, text, TextParamStr1, u"x[y]", TextParamNum2, 7u);
    ED_ASSERT_MSG(TextIsEncoded(nested), "outside text nested in a parameter does not validate");
    const char16_t* appended = TextAppendStringArgs(text, 9, TextParamNum1, 1u);
    ED_ASSERT_MSG(TextIsEncoded(appended), "a string appended to outside text does not validate");
    const char16_t* substituted = TextSubstitute(text, TextParamRef1, TextParamRef3, &NameOf);
    ED_ASSERT_MSG(TextIsEncoded(substituted), "a substituted outside text does not validate");
    TextReleaseBuffers();
    return 0;
}
