// The per-thread text context and the parser's diagnostic state. Only the text
// folder includes this.
#pragma once
#include <cstdint>

#include "base/containers/array.h"
#include "base/containers/list.h"
#include "text/text/text.h"
#include "text/strings/textcache_internal.h"
#include "text/strings/textdecode_internal.h"
#include "text/strings/textfixup.h"
#include "text/text/textformat.h"

// What the strict parser dumps when it finds a fault: the text being parsed and,
// while a template is being expanded, the template.
struct TextParserState {
    const char16_t* begin = nullptr;
    const char16_t* end = nullptr;
    TextStringId templateId = 0;
    const char16_t* templateChars = nullptr;
    bool active = false;
};

// One pooled word array.
struct TextBuffer {
    TLink<TextBuffer> link;
    TArray<char16_t> words{128};
};

// The state of the text system for one property set (slot 6): buffers, parser
// state, the string cache, the decoder and the fix-ups' token array.
struct TextContext {
    static constexpr uint32_t kSpareLimit = 16;

    TextContext();

    TList<TextBuffer> used;
    uint32_t usedCount = 0;
    TList<TextBuffer> spare;
    uint32_t spareCount = 0;
    TextParserState parser;
    TextLanguage language = 0;
    uint32_t female = 0;
    uint32_t securityCount = 0;
    const uint32_t* securityBits = nullptr;
    TextCache cache;
    TextDecoder decoder;  // destroyed before the cache, whose entries point at its objects
    TArray<TextFixupToken> fixupTokens{64};
};

// The calling thread's context (the process-wide one for a thread without a set).
TextContext* TextGetContext();
TextParserState& TextGetParserState();
// Buffers in use this frame; *spare gets the spare count.
uint32_t TextDebugBufferCounts(uint32_t* spare);

// A fresh, empty word array from the calling thread's pool, valid until its next
// TextReleaseBuffers.
TArray<char16_t>* TextTakeBuffer();

// True when the id names an enciphered string, which only a keyed reference may show.
bool TextIsSecureId(const TextContext& c, TextStringId id);

// Fatal unless [begin, end) is exactly one valid text.
void TextValidateStrict(const char16_t* begin, const char16_t* end);
inline void TextValidateStrict(const TArray<char16_t>& a) {
    TextValidateStrict(a.Data(), a.Data() + a.Count());
}

// Registers a text for the parser dump for the life of one top-level parse.
// Parses never nest on one thread, so a scope inside another is fatal.
class TextParseScope {
public:
    TextParseScope(const char16_t* begin, const char16_t* end);
    // For a caller that holds its thread's context already.
    TextParseScope(TextParserState& state, const char16_t* begin, const char16_t* end);
    ~TextParseScope() { state_ = TextParserState{}; }
    TextParseScope(const TextParseScope&) = delete;
    TextParseScope& operator=(const TextParseScope&) = delete;

private:
    TextParserState& state_;
};

// Registers the template being expanded inside the current parse.
class TextTemplateScope {
public:
    TextTemplateScope(TextStringId id, const char16_t* chars);
    ~TextTemplateScope();
    TextTemplateScope(const TextTemplateScope&) = delete;
    TextTemplateScope& operator=(const TextTemplateScope&) = delete;
};

// Lifts the current parse for the duration of a caller's callback, which may
// itself encode or validate texts on this thread.
class TextParseSuspend {
public:
    TextParseSuspend();
    ~TextParseSuspend();
    TextParseSuspend(const TextParseSuspend&) = delete;
    TextParseSuspend& operator=(const TextParseSuspend&) = delete;
private:
    TextParserState saved_;
};
