// libFuzzer target for string files: the input is one file of a language, taken as
// if just read while a decode of each of its strings waits (with numbers, literal
// text and a nested string as parameters). Every decode must end with a text; the
// language fix-ups also run over the raw bytes read as characters.
#include <cstdint>
#include <cstring>
#include <vector>

#include "base/core/edassert.h"
#include "base/file/fileid.h"
#include "fuzz/fuzzcontext.h"
#include "fuzz/fuzzinput.h"
#include "text/strings/textcache.h"
#include "text/strings/textcache_internal.h"
#include "text/strings/textdecode.h"
#include "text/strings/textfixup.h"
#include "text/text/text_internal.h"
#include "text/text/textformat.h"

namespace {
constexpr uint32_t kPerFile = 8;

struct Decodes {
    uint32_t done = 0;
    static void Take(void* user, const char16_t* text) {
        ED_ASSERT_MSG(text, "a decode ended without a text");
        ++static_cast<Decodes*>(user)->done;
    }
};
void Told(uint32_t) {}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 6 || size > 65536) return 0;
    FuzzQuietLog quiet;
    FuzzThreadContext context;
    FuzzInput in(data, size);
    const TextLanguage language = in.U8() % TextLanguageCount;
    const uint32_t female = in.U8() & 1;
    const uint32_t number = in.U32();
    uint32_t length;
    const uint8_t* bytes = in.Rest(&length);
    std::vector<uint8_t> file(bytes, bytes + length);

    TextSetLanguage(language);
    TextSetFemale(female);
    TextSetStringFileHandler(&Told, kPerFile);
    char16_t name[3];
    FileIdToName(4000, name);
    const char16_t* names[] = {name};
    TextSetLanguageFiles(language, 1, names);

    Decodes decodes;
    for (TextStringId id = 0; id < kPerFile; ++id) {
        const char16_t* text = TextEncodeStringArgs(id, TextParamNum1, number, TextParamStr1, u"a[b]c",
                                                    TextParamSeg1, TextEncodeString((id + 1) % kPerFile));
        TextDecodeRequest(text, &Decodes::Take, &decodes);
    }
    TextCache& cache = TextGetContext()->cache;
    TextCacheAcceptFile(cache, language, 0, file.data(), uint32_t(file.size()));
    // Nested strings found while decoding are served on the following ticks.
    for (int tick = 0; tick < 4 && decodes.done < kPerFile; ++tick) TextCacheTick(cache, 0);
    ED_ASSERT_MSG(decodes.done == kPerFile, "a decode of a read string file never ended");

    std::vector<char16_t> chars(length / 2 + 1, 0);
    std::memcpy(chars.data(), bytes, length / 2 * 2);
    // The fix-ups take decoded literal text, which never holds the low control words.
    for (size_t i = 0; i + 1 < chars.size(); ++i) {
        if (chars[i] < STRING_CHAR_FIRST) chars[i] = u' ';
    }
    TArray<char16_t> shown;
    TextFixup::Apply(chars.data(), language, female, &shown);
    TextReleaseBuffers();
    return 0;
}
