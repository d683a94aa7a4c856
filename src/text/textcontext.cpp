/*
 * Holds one parser record per thread, which the scopes fill on construction and clear on
 * destruction. A template scope touches only the template fields, so it can end before its parse
 * does.
 */
#include "base/edassert.h"
#include "text/text_internal.h"

namespace {
// Placeholder until the context lives in its property slot.
thread_local TextParserState t_parser;
}

TextParserState& TextGetParserState() { return t_parser; }

TextParseScope::TextParseScope(const char16_t* begin, const char16_t* end) {
    TextParserState& s = TextGetParserState();
    // A non-null begin marks a running parse.
    ED_ASSERT_MSG(!s.begin, "!parser.begin");
    s.begin = begin;
    s.end = end;
}

TextParseScope::~TextParseScope() { TextGetParserState() = TextParserState{}; }

TextTemplateScope::TextTemplateScope(TextStringId id, const char16_t* chars) {
    TextParserState& s = TextGetParserState();
    s.templateId = id;
    s.templateChars = chars;
}

TextTemplateScope::~TextTemplateScope() {
    TextParserState& s = TextGetParserState();
    s.templateId = 0;
    s.templateChars = nullptr;
}

TextParseSuspend::TextParseSuspend() : saved_(TextGetParserState()) {
    // Clearing the record lets a parse scope opened during the callback pass its assertion.
    TextGetParserState() = TextParserState{};
}

TextParseSuspend::~TextParseSuspend() { TextGetParserState() = saved_; }

void TextParserDump() {}
