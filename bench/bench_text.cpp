// Decoding a text whose strings are cached (the request collects the reference,
// finds the string, expands the template with a number and a name, runs the
// English fix-ups and calls back, all inside the request) beside building the same
// sentence with std::u16string; and the fix-ups alone over a long text of tags
// beside a plain copy of it. Same run, same thread.
#include <benchmark/benchmark.h>

#include <string>

#include "base/time/exetime.h"
#include "base/file/fileid.h"
#include "base/time/prop.h"
#include "text/text/text_internal.h"
#include "text/strings/textcache.h"
#include "text/strings/textdecode.h"
#include "text/strings/textfixup.h"
#include "text/strings/textwriter.h"

namespace {

constexpr char16_t kTemplate[] = u"[the] [proper]%str1% has %num1% sword[s].";

// A text context of its own with string 0 of language 0 cached.
struct Context {
    Context() {
        set = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set);
        FileIdToName(1, name);
        const char16_t* names[] = {name};
        TextSetStringFileHandler([](uint32_t) {}, 16);
        TextSetLanguageFiles(0, 1, names);
        TArray<uint8_t> block;
        TextWriteString(&block, kTemplate, uint32_t(std::char_traits<char16_t>::length(kTemplate)));
        for (int i = 1; i < 16; ++i) TextWriteString(&block, u"", 0);
        TextCacheAcceptFile(TextGetContext()->cache, 0, 0, block.Data(), block.Count());
    }
    ~Context() {
        ExeSetThreadProps(nullptr);
        PropThreadDestroy(set);
    }
    PropSet* set;
    char16_t name[3];
};

void Count(void* user, const char16_t* text) { *static_cast<size_t*>(user) += text[0]; }

void BM_DecodeCachedText(benchmark::State& state) {
    Context context;
    TArray<char16_t> text;
    TextEncodeStringArgsTo(&text, 0, TextParamStr1, u"Bob", TextParamNum1, 1234567);
    size_t sink = 0;
    for (auto _ : state) {
        TextDecodeRequest(text.Data(), &Count, &sink);
        TextReleaseBuffers();
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_DecodeCachedText);

// Reference: the same sentence from its parts with the standard library.
void BM_StdStringSentence(benchmark::State& state) {
    const std::u16string name = u"Bob";
    size_t sink = 0;
    for (auto _ : state) {
        uint32_t value = 1234567;
        std::u16string digits;
        for (int n = 0; value || n == 0; ++n, value /= 10) {
            if (n && n % 3 == 0) digits.insert(digits.begin(), u',');
            digits.insert(digits.begin(), char16_t(u'0' + value % 10));
        }
        const std::u16string sentence = name + u" has " + digits + u" swords.";
        sink += sentence[0];
    }
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_StdStringSentence);

std::u16string LongText() {
    std::u16string text = u"\x03";
    for (int i = 0; i < 100; ++i) text += u"[an] apple, 3[plur] sword[s] and [the] [proper]Bob; ";
    return text + u"\x01";
}

void BM_FixupLongText(benchmark::State& state) {
    Context context;
    const std::u16string text = LongText();
    TArray<char16_t> out;
    for (auto _ : state) {
        TextFixup::Apply(text.c_str(), 0, 0, &out);
        benchmark::DoNotOptimize(out.Data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(BM_FixupLongText);

// Reference: copying the same characters.
void BM_CopyLongText(benchmark::State& state) {
    const std::u16string text = LongText();
    std::u16string out;
    for (auto _ : state) {
        out.assign(text);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size() * 2));
}
BENCHMARK(BM_CopyLongText);

}  // namespace
BENCHMARK_MAIN();
