// The per-thread text context and the parser's diagnostic state. Only the text
// folder includes this.
#pragma once
#include <cstdint>

#include "text/textformat.h"

// What the strict parser dumps when it finds a fault: the text being parsed and,
// while a template is being expanded, the template.
struct TextParserState {
    const char16_t* begin = nullptr;
    const char16_t* end = nullptr;
    TextStringId templateId = 0;
    const char16_t* templateChars = nullptr;
};

TextParserState& TextGetParserState();

// Registers a text for the parser dump for the life of one top-level parse.
// Parses never nest on one thread, so a scope inside another is fatal.
class TextParseScope {
public:
    TextParseScope(const char16_t* begin, const char16_t* end);
    ~TextParseScope();
    TextParseScope(const TextParseScope&) = delete;
    TextParseScope& operator=(const TextParseScope&) = delete;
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

void TextParserDump();
