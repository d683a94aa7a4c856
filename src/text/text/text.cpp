/*
 * Builds encoded texts word by word and checks them before handing them out. An append joins on to
 * any text already in the array, writes the reference number, then the parameters, and closes the
 * text with 0, so the array is either empty or a closed text between calls. The pooled forms write
 * into a buffer from TextTakeBuffer, while the array forms do the same work in the caller's array.
 * Malformed texts from the program stop it in the strict walk; TextIsEncoded, TextFromOutside and
 * TextSubstitute first test their input leniently and answer with a fallback.
 */
#include "text/text/text.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "text/strings/textcache_internal.h"
#include "text/text/text_internal.h"
#include "text/text/textparser.h"

namespace {

// AddSpace raises the count by the full TEXT_NUMBER_WORDS_MAX, so Truncate must take back the
// unused part. A number of one word gives back TEXT_NUMBER_WORDS_MAX - 1 words; without this,
// stray words would follow the number.
void AppendNumber(TArray<char16_t>& a, uint64_t value) {
    // Encoded in place: room for the longest number, given back past the words used.
    const uint32_t n = TextEncodeNumber(value, a.AddSpace(TEXT_NUMBER_WORDS_MAX));
    a.Truncate(a.Count() - (TEXT_NUMBER_WORDS_MAX - n));
}

void AppendWords(TArray<char16_t>& a, const char16_t* words, uint32_t n) {
    if (n) MemCopy(a.AddSpace(n), words, n * sizeof(char16_t));
}

// Step 1 of every append: a text in the array is joined by a concatenation word.
void BeginElement(TArray<char16_t>& a) {
    // An empty array needs no join. Otherwise the closing 0 is replaced by CONCAT_STRING, so the
    // words "A 0" become "A CONCAT_STRING" and the next reference follows directly.
    if (a.Empty()) return;
    ED_ASSERT_MSG(*a.Last() == TERM_END, "text array must end with 0");
    a.Pop();
    a.Add(CONCAT_STRING);
}

// Step 5: close the text; a dangling join or an empty element is a caller error.
void FinishText(TArray<char16_t>& a) {
    ED_ASSERT_MSG(!a.Empty(), "empty text");
    const char16_t last = *a.Last();
    // TERM_INTERMEDIATE is allowed as the last word, because a literal or nested parameter ends
    // with it.
    ED_ASSERT_MSG(last != TERM_END && last != CONCAT_STRING && last != CONCAT_LITERAL, "unfinished text");
    a.Add(TERM_END);
}

// Literal parameters escape the bracket and escape characters. Control characters
// below STRING_CHAR_FIRST would end the literal early or break the text (names and
// chat from outside can hold them), so they become blanks.
void AppendLiteral(TArray<char16_t>& a, const char16_t* text) {
    ED_ASSERT_MSG(text, "null literal parameter");
    for (; *text; ++text) {
        char16_t c = *text;
        // The escape goes in front of the character, so a[b] is stored as a\[b\], six words for
        // four characters, before the terminator.
        if (c == '[' || c == '\\' || c == ']') a.Add(u'\\');
        if (c < STRING_CHAR_FIRST) c = u' ';
        a.Add(c);
    }
    // A literal inside a text closes with TERM_INTERMEDIATE, since a 0 here would end the whole
    // text.
    a.Add(TERM_INTERMEDIATE);
}

void AppendNested(TArray<char16_t>& a, const char16_t* text) {
    ED_ASSERT_MSG(text, "null nested parameter");
    const char16_t* end = TextEnd(text);
    // The closing 0 is left out and replaced by TERM_INTERMEDIATE. An empty nested text copies
    // nothing and leaves the terminator alone, which SkipText accepts. The nested words are not
    // checked here; the strict walk over the finished text does that.
    AppendWords(a, text, static_cast<uint32_t>(end - 1 - text));
    a.Add(TERM_INTERMEDIATE);
}

// Reads the list in (code, value) pairs and writes a marker word followed by the value in the form
// that its code calls for. The list ends at TextParamEnd or at its count, whichever comes first,
// and an empty list adds nothing. A value of the wrong kind is fatal.
void AppendArgs(TArray<char16_t>& a, TextArgList args) {
    for (uint32_t i = 0; i < args.count;) {
        const TextArg& code = args.items[i++];
        ED_ASSERT_MSG(!code.isText, "parameter code expected");
        if (code.number == TextParamEnd) return;
        ED_ASSERT_MSG(i < args.count, "parameter value missing");
        const TextArg& value = args.items[i++];
        a.Add(static_cast<char16_t>(WORD_VALUE_BASE + code.number));
        if (IsParamLiteral(WORD_VALUE_BASE + code.number)) {
            ED_ASSERT_MSG(value.isText, "literal parameter needs text");
            AppendLiteral(a, value.text);
        } else if (IsParamSegment(WORD_VALUE_BASE + code.number)) {
            ED_ASSERT_MSG(value.isText, "nested parameter needs a text");
            AppendNested(a, value.text);
        } else {
            ED_ASSERT_MSG(!value.isText, "numeric parameter needs a number");
            // TextArg holds numbers as 32 bits, so a negative argument arrives wrapped: -1 is
            // written as 4294967295.
            AppendNumber(a, value.number);
        }
    }
}

// An enciphered string may be shown only through a reference with a key, and EncodeRef writes
// none. Such an id is logged and replaced by string 0, so the caller still gets a valid text.
TextStringId CheckSecurity(const TextContext& c, TextStringId id) {
    if (!TextIsSecureId(c, id)) return id;
    LogPrintfA(2, "Text: Encoding encrypted string (%u). Check this string's security field.", id);
    return 0;
}

// Expects an array that is empty or holds a closed text, and leaves a closed text behind.
void EncodeRef(TArray<char16_t>& a, TextStringId id, TextArgList args, const TextContext& c) {
    BeginElement(a);
    AppendNumber(a, CheckSecurity(c, id));
    AppendArgs(a, args);
    FinishText(a);
}

// A reference with numbers for all its parameters is valid as built: only the check
// that no parse is open is left of the walk.
void ValidateEncodedRef(const TArray<char16_t>& a, TextArgList args, TextContext& c) {
    for (uint32_t i = 0; i < args.count; i += 2) {
        const TextArg& code = args.items[i];
        if (!code.isText && code.number == TextParamEnd) break;
        // A literal or nested parameter carries words from the caller, so one such code is enough
        // to require the full walk.
        if (code.isText || !IsParamNumeric(WORD_VALUE_BASE + code.number)) return TextValidateStrict(a);
    }
    // Built for its constructor's assertion that no parse is active; the destructor clears the
    // registration again at once.
    TextParseScope scope(c.parser, a.Data(), a.Data() + a.Count());
}

void ValidateNonEmpty(const char16_t* text) {
    ED_ASSERT_MSG(text, "null text");
    if (*text != TERM_END) TextValidateStrict(text, TextEnd(text));
}

// Copies the closing 0 as well, because BeginElement looks for it when the next element is joined.
void CopyText(TArray<char16_t>& a, const char16_t* text) {
    AppendWords(a, text, static_cast<uint32_t>(TextEnd(text) - text));
}

void ConcatInto(TArray<char16_t>& a, const char16_t* b) {
    ED_ASSERT_MSG(b && *b != TERM_END, "empty text");
    const char16_t* end = TextEnd(b);
    // The second text is checked before the array is touched, and its end is kept to size the copy
    // below, which leaves out the closing 0 that FinishText adds back.
    TextValidateStrict(b, end);
    BeginElement(a);
    AppendWords(a, b, static_cast<uint32_t>(end - 1 - b));
    FinishText(a);
}

}  // namespace

// The array holds just this one reference, which is why the shortened check of ValidateEncodedRef
// is enough here; the append forms walk the whole text.
const char16_t* TextEncodeStringArgsV(TextStringId id, TextArgList args) {
    TArray<char16_t>* a = TextTakeBuffer();
    TextContext& c = *TextGetContext();
    EncodeRef(*a, id, args, c);
    ValidateEncodedRef(*a, args, c);
    return a->Data();
}

const char16_t* TextEncodeRefArgsV(const char16_t* text, TextArgList args) {
    ED_ASSERT_MSG(text && IsDigitWord(*text), "text must start with a string reference");
    // The reference's words (id and key) are copied as they are.
    TextReader r{text, TextEnd(text), true};
    TextStringId id;
    uint64_t key;
    bool hasKey;
    {
        // The strict reader dumps the registered text on a fault, so the text must be registered
        // while the reference is read. The scope has to close before TextValidateStrict opens its
        // own, since nested scopes are fatal.
        TextParseScope scope(r.data, r.term);
        r.ReadStringRef(&id, &key, &hasKey);
    }
    TArray<char16_t>* a = TextTakeBuffer();
    const TextContext& c = *TextGetContext();
    // A reference that brings its key may name an enciphered string. Without the key it is treated
    // as in EncodeRef and becomes string 0.
    if (!hasKey && TextIsSecureId(c, id)) {
        AppendNumber(*a, CheckSecurity(c, id));
    } else {
        // The reader stopped right after the reference, so whatever followed it in the source,
        // such as old parameters, is dropped and replaced by args.
        AppendWords(*a, text, static_cast<uint32_t>(r.data - text));
    }
    AppendArgs(*a, args);
    FinishText(*a);
    TextValidateStrict(*a);
    return a->Data();
}

const char16_t* TextAppendStringArgsV(const char16_t* text, TextStringId id, TextArgList args) {
    ValidateNonEmpty(text);
    TArray<char16_t>* a = TextTakeBuffer();
    CopyText(*a, text);
    EncodeRef(*a, id, args, *TextGetContext());
    TextValidateStrict(*a);
    return a->Data();
}

const char16_t* TextConcat(const char16_t* a, const char16_t* b) {
    ValidateNonEmpty(a);
    TArray<char16_t>* out = TextTakeBuffer();
    CopyText(*out, a);
    ConcatInto(*out, b);
    TextValidateStrict(*out);
    return out->Data();
}

const char16_t* TextEncodeStringArgsToV(TArray<char16_t>* array, TextStringId id, TextArgList args) {
    ED_ASSERT_MSG(array, "null text array");
    // Emptying the array first keeps EncodeRef from joining the new reference to the old contents.
    // Text arguments must therefore not point into this array, whose words are overwritten.
    array->Truncate(0);
    TextContext& c = *TextGetContext();
    EncodeRef(*array, id, args, c);
    ValidateEncodedRef(*array, args, c);
    return array->Data();
}

const char16_t* TextAppendStringArgsToV(TArray<char16_t>* array, TextStringId id, TextArgList args) {
    ED_ASSERT_MSG(array, "null text array");
    if (!array->Empty()) TextValidateStrict(*array);
    EncodeRef(*array, id, args, *TextGetContext());
    TextValidateStrict(*array);
    return array->Data();
}

const char16_t* TextConcatTo(TArray<char16_t>* array, const char16_t* b) {
    ED_ASSERT_MSG(array, "null text array");
    if (!array->Empty()) TextValidateStrict(*array);
    ConcatInto(*array, b);
    TextValidateStrict(*array);
    return array->Data();
}

int TextIsEncoded(const char16_t* text) {
    if (!text || !IsDigitWord(*text)) return 0;
    const char16_t* end = TextEnd(text);
    // The walk must consume everything up to the first 0. A text that closes early with
    // TERM_INTERMEDIATE also passes the walk, but returns a pointer before end and is refused by
    // this comparison.
    return TextParseValidate(text, end, false) == end ? 1 : 0;
}

const char16_t* TextFromOutside(const char16_t* text, const char* operation) {
    ED_ASSERT(operation);
    if (!TextIsEncoded(text)) {
        LogPrintfA(2, "%s: malformed text from outside refused", operation);
        return u"";
    }
    // Valid by now, so the strict walk cannot fail. A decode asks the string files
    // for every id, so each must be one of theirs.
    TextContext* c = TextGetContext();
    TArray<uint32_t> ids;
    // Must come after the validity test, because a malformed text would be fatal in this walk.
    TextCollectAll(text, TextEnd(text), &ids);
    for (uint32_t id : ids) {
        // One unknown id refuses the whole text; nothing is cut out of it.
        if (!TextCacheHasString(c->cache, c->language, id)) {
            LogPrintfA(2, "%s: text from outside names string %u, which no string file holds", operation, id);
            return u"";
        }
    }
    // The caller gets its own pointer back, not a pooled copy, so the text lives as long as the
    // caller's storage.
    return text;
}

const char16_t* TextSubstitute(const char16_t* text, uint32_t lowCode, uint32_t highCode,
                               TextSubstituteFn callback) {
    ED_ASSERT_MSG(callback, "null callback");
    // Testing lowCode <= highCode first keeps the unsigned subtraction from wrapping. Codes 1 to 3
    // pass with a difference of 2, while 1 to 4 fail.
    ED_ASSERT_MSG(lowCode >= 1 && lowCode <= highCode && highCode - lowCode < 3, "code range");
    TArray<char16_t>* out = TextTakeBuffer();
    if (!TextIsEncoded(text)) {
        // Server text that is not an encoded text is dropped, never walked.
        LogPrintfA(2, "TextSubstitute: invalid encoded text");
    } else {
        TextSubstituteParams(text, TextEnd(text), lowCode, highCode, callback, out);
        // The callback's texts become part of the result, so it is walked again, leniently, and a
        // bad one leads to the fallback instead of stopping the program.
        if (TextParseValidate(out->Data(), out->Data() + out->Count(), false) == out->Data() + out->Count()) {
            return out->Data();
        }
        LogPrintfA(2, "TextSubstitute: invalid result");
    }
    // Drops a rejected result; otherwise EncodeRef would try to join string 0 to it.
    out->Truncate(0);
    EncodeRef(*out, 0, TextArgList{nullptr, 0}, *TextGetContext());
    return out->Data();
}
