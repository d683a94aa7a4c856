/*
 * Finds or creates the calling thread's text context through its property slot, and manages what
 * lives there. Word buffers circulate between two lists: taking one moves it from spare to used,
 * and the release at the end of a frame moves them all back and trims the surplus. The parse
 * scopes register the text being walked in the context's parser state, where the strict parser's
 * dump finds it. Since that state has room for one parse, a caller's callback runs with it
 * suspended.
 */
#include <mutex>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "base/core/mem.h"
#include "base/time/prop.h"
#include "text/text/text_internal.h"
#include "text/text/textparser.h"

namespace {

TextContext* CreateContext() {
    // Raw block plus placement new, so the context must be ended as in DestroyContext, by an
    // explicit destructor call and MemFree, not by delete.
    void* block = MEM_ALLOC(sizeof(TextContext), MemFlagZeroFill);
    return new (block) TextContext();
}

void DestroyContext(void* value) {
    auto* context = static_cast<TextContext*>(value);
    // Buffers are freed with the context; its lists unlink them first.
    auto freeAll = [](TList<TextBuffer>& list) {
        // Ends because the buffer's destructor takes its link off the list, so First() moves on
        // each time.
        while (TextBuffer* b = list.First()) {
            b->~TextBuffer();
            MemFree(b);
        }
    };
    freeAll(context->used);
    freeAll(context->spare);
    context->~TextContext();
    MemFree(context);
}

void* SlotCreator() { return CreateContext(); }

// Registered before the program's entry routine, as every slot is.
[[maybe_unused]] const bool g_registered = [] {
    PropSetCreateFn(PropSlotText, &SlotCreator);
    PropSetDestroyFn(PropSlotText, &DestroyContext);
    return true;
}();

std::once_flag g_processContextOnce;

}  // namespace

// Both lists thread through the same link member, so a buffer can be in one of them at a time.
TextContext::TextContext() : used(&TextBuffer::link), spare(&TextBuffer::link) {}

TextContext* TextGetContext() {
    // The usual path: the context already exists and nothing is created.
    if (auto* context = static_cast<TextContext*>(PropGet(PropSlotText))) return context;
    PropSet* set = ExeGetThreadProps();
    ED_ASSERT_MSG(set != PropSetNone, "thread without a property set");
    if (set) {
        // A set made without creators gets its context on first use.
        PropSetValue(PropSlotText, CreateContext());
    } else {
        // The process-wide set runs no creators and may be reached from several
        // threads: its context is made once, by whichever gets here first.
        std::call_once(g_processContextOnce, [] { PropSetValue(PropSlotText, CreateContext()); });
    }
    return static_cast<TextContext*>(PropGet(PropSlotText));
}

TextParserState& TextGetParserState() { return TextGetContext()->parser; }

// Reuses a spare buffer before allocating. The counts are kept by hand beside the lists, so each
// move between lists must adjust them too.
TArray<char16_t>* TextTakeBuffer() {
    TextContext* c = TextGetContext();
    TextBuffer* b = c->spare.First();
    if (!b) {
        b = new (MEM_ALLOC(sizeof(TextBuffer), 0)) TextBuffer();
    } else {
        ED_ASSERT_MSG(c->spareCount > 0, "spareCount > 0");
        --c->spareCount;
    }
    c->used.LinkTail(b);
    ++c->usedCount;
    // A spare buffer still holds the words of its earlier use, and the encoders would join on to
    // them.
    b->words.Truncate(0);
    return &b->words;
}

// Texts handed out before this call must not be used after it: their buffers may be refilled by
// the next encode or freed here. With 10 spare and 9 used there are 19 spares after the move, and
// 3 are freed to get back to 16.
void TextReleaseBuffers() {
    TextContext* c = TextGetContext();
    ListMoveRange(&c->spare, &c->used, nullptr, nullptr, ListLinkBefore, nullptr);
    c->spareCount += c->usedCount;
    c->usedCount = 0;
    while (c->spareCount > TextContext::kSpareLimit) {
        TextBuffer* b = c->spare.Last();
        b->~TextBuffer();
        MemFree(b);
        --c->spareCount;
    }
}

uint32_t TextDebugBufferCounts(uint32_t* spare) {
    TextContext* c = TextGetContext();
    if (spare) *spare = c->spareCount;
    return c->usedCount;
}

bool TextIsSecureId(const TextContext& c, TextStringId id) {
    // One bit per id, lowest bit first: id 35 is bit 3 of word 1. The count test keeps the read
    // inside the caller's array, and without bits no id counts as enciphered.
    return c.securityBits && id < c.securityCount && (c.securityBits[id / 32] >> (id % 32) & 1);
}

TextLanguage TextGetLanguage() { return TextGetContext()->language; }
void TextSetLanguage(TextLanguage language) { TextGetContext()->language = language; }
uint32_t TextGetFemale() { return TextGetContext()->female; }

void TextSetFemale(uint32_t flag) {
    ED_ASSERT_MSG(flag <= 1, "female flag is 0 or 1");
    TextGetContext()->female = flag;
}

void TextSetSecurityBits(uint32_t count, const uint32_t* bits) {
    TextContext* c = TextGetContext();
    // A count can be set, repeated or cleared to 0, but changing from one nonzero count to another
    // needs a clear in between.
    ED_ASSERT_MSG(!c->securityCount || !count || c->securityCount == count, "security bit count changed");
    ED_ASSERT_MSG(bits || !count, "null security bits");
    c->securityCount = count;
    c->securityBits = bits;
}

void TextValidateStrict(const char16_t* begin, const char16_t* end) {
    if (TextParseValidate(begin, end, true) == end) return;
    // The text closed before its end: words follow its closing word.
    TextParseScope scope(begin, end);
    // The walk's own scope has ended by now, so the text is registered again for the dump to show.
    TextParserDump();
    EdAssert("data + 1 == term", ED_FILE, __LINE__);
}

TextParseScope::TextParseScope(const char16_t* begin, const char16_t* end)
    : TextParseScope(TextGetParserState(), begin, end) {}

TextParseScope::TextParseScope(TextParserState& state, const char16_t* begin, const char16_t* end) : state_(state) {
    // Tested before anything is written, so the outer parse is still registered when this fails.
    ED_ASSERT_MSG(!state.active, "!parser.active");
    state.begin = begin;
    state.end = end;
    state.active = true;
}

TextTemplateScope::TextTemplateScope(TextStringId id, const char16_t* chars) {
    TextParserState& s = TextGetParserState();
    s.templateId = id;
    s.templateChars = chars;
}

// Clears the template fields and leaves the surrounding parse registered; an earlier template is
// not restored.
TextTemplateScope::~TextTemplateScope() {
    TextParserState& s = TextGetParserState();
    s.templateId = 0;
    s.templateChars = nullptr;
}

// The copy is taken before the body clears the state, so the callback can open a scope of its own
// without meeting the active flag.
TextParseSuspend::TextParseSuspend() : saved_(TextGetParserState()) {
    TextGetParserState() = TextParserState{};
}

// Puts the whole saved state back, so scopes opened during the callback must have closed by now.
TextParseSuspend::~TextParseSuspend() { TextGetParserState() = saved_; }
