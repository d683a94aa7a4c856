/*
 * Holds the number encoding and the reader that walks an encoded text without expanding it.
 * SkipText goes through the joined elements, SkipParams through the parameters of one reference,
 * and a nested parameter leads back into SkipText one level deeper. The reader's data pointer is
 * the shared position, and each step tests it against term before reading. A fault ends in Fail,
 * which is fatal for a strict reader and returns false up the chain for a lenient one.
 */
#include "text/text/textformat.h"

#include "base/core/edassert.h"
#include "text/text/text_internal.h"
#include "text/text/textparser.h"

// Writes the value in base WORD_VALUE_RANGE, highest digit first, with WORD_BIT_MORE on every word
// but the last. WORD_VALUE_RANGE + 2 thus gives two words: digit 1 with the bit, then digit 2
// without it. The do loop makes 0 one word instead of none.
uint32_t TextEncodeNumber(uint64_t value, char16_t out[TEXT_NUMBER_WORDS_MAX]) {
    char16_t digits[TEXT_NUMBER_WORDS_MAX];
    uint32_t count = 0;
    do {
        digits[count++] = static_cast<char16_t>(WORD_VALUE_BASE + value % WORD_VALUE_RANGE);
        value /= WORD_VALUE_RANGE;
    } while (value);
    for (uint32_t i = 0; i < count; ++i) {
        char16_t w = digits[count - 1 - i];
        out[i] = i + 1 < count ? static_cast<char16_t>(w | WORD_BIT_MORE) : w;
    }
    return count;
}

// Returns the position after the closing 0, so the length without it is end - 1 - text. The text
// must not be null.
const char16_t* TextEnd(const char16_t* text) {
    while (*text) ++text;
    return text + 1;
}

// Returns false in lenient mode so that callers can write "return Fail(...)" in one step.
bool TextReader::Fail(const char* message) {
    if (strict) {
        TextParserDump();
        EdAssert(message, ED_FILE, __LINE__);
    }
    return false;
}

bool TextReader::Need() {
    return data < term || Fail("data < term");
}

namespace {
// Both widths share one reader; the arithmetic wraps in the value's own width.
template <class T>
bool ReadNumber(TextReader& r, T* out) {
    T value = 0;
    if (!r.Need()) return false;
    if (!IsDigitWord(*r.data)) return r.Fail("(*data & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    for (;;) {
        const uint32_t w = *r.data++;
        const T digit = (w & ~WORD_BIT_MORE) - WORD_VALUE_BASE;
        if (!(w & WORD_BIT_MORE)) {
            *out = value + digit;
            return true;
        }
        // Undoes TextEncodeNumber: digits 1 and 2 give (0 + 1) * WORD_VALUE_RANGE + 2. A number
        // too large for T wraps and is not refused.
        value = (value + digit) * WORD_VALUE_RANGE;
        // The last word promised another one, so a text that stops here is cut off.
        if (!r.Need()) return false;
        if (!IsDigitWord(*r.data)) return r.Fail("(value & ~WORD_BIT_MORE) >= WORD_VALUE_BASE");
    }
}
}  // namespace

bool TextReader::ReadNumber32(uint32_t* value) { return ReadNumber(*this, value); }
bool TextReader::ReadNumber64(uint64_t* value) { return ReadNumber(*this, value); }

// A key and a parameter marker may both follow the id. Markers are written without WORD_BIT_MORE,
// so a word with that bit must begin a key; without one the key is reported as 0.
bool TextReader::ReadStringRef(TextStringId* id, uint64_t* key, bool* hasKey) {
    if (!ReadNumber32(id)) return false;
    *key = 0;
    *hasKey = data < term && (*data & WORD_BIT_MORE);
    return !*hasKey || ReadNumber64(key);
}

bool TextReader::SkipLiteral() {
    for (;;) {
        if (!Need()) return false;
        const char16_t w = *data++;
        if (w == TERM_INTERMEDIATE) return true;
        if (w < STRING_CHAR_FIRST) {
            // Steps back so that data stays on the offending word.
            --data;
            return Fail("(*data == TERM_INTERMEDIATE) || (*data >= STRING_CHAR_FIRST)");
        }
    }
}

bool TextReader::SkipParam() {
    if (!Need()) return false;
    if (!IsParam(*data)) return Fail("IsParam(data)");
    // Nested parameters need the depth count, so SkipParams handles them itself.
    if (IsParamSegment(*data)) return Fail("!IsParamSegment(data)");
    const char16_t marker = *data++;
    if (IsParamLiteral(marker)) return SkipLiteral();
    uint32_t value;
    return ReadNumber32(&value);
}

bool TextReader::SkipParams(uint32_t depth) {
    for (;;) {
        if (!Need()) return false;
        const char16_t w = *data;
        // Closing and joining words end the parameter list. They are left unread for SkipText,
        // which decides what they mean.
        if (w <= CONCAT_LITERAL) return true;
        if (!IsParam(w)) return Fail("IsParam(data)");
        if (!IsParamSegment(w)) {
            if (!SkipParam()) return false;
            continue;
        }
        // Bounds the recursion for texts from outside: the outer text is depth 0, and the deepest
        // one allowed is TEXT_MAX_NESTING - 1.
        if (depth + 1 >= TEXT_MAX_NESTING) return Fail("depth < TEXT_MAX_NESTING");
        ++data;
        const char16_t* nestedStart = data;
        if (!SkipText(depth + 1)) return false;
        // A nested text closes with 1; a 0 there ends the outer text too early.
        if (data[-1] != TERM_INTERMEDIATE) {
            data = nestedStart;
            return Fail("data < term");
        }
    }
}

// Leaves data just past the closing word, which SkipParams and TextParseValidate's callers use to
// tell how the text ended. A lone 0 passes as an empty text.
bool TextReader::SkipText(uint32_t depth) {
    for (;;) {
        if (!Need()) return false;
        const char16_t w = *data;
        if (w == TERM_END) {
            if (data + 1 != term) return Fail("data + 1 == term");
            ++data;
            return true;
        }
        if (w == TERM_INTERMEDIATE) {
            // This word closes a nested text, so the outer text must still have at least its own
            // closing word to come.
            if (!(data + 1 < term)) return Fail("data + 1 < term");
            ++data;
            return true;
        }
        if (w == CONCAT_LITERAL) {
            ++data;
            if (!SkipLiteral()) return false;
            continue;
        }
        if (w == CONCAT_STRING) {
            // A joined element is a reference, or the literal run that replaced one.
            ++data;
            if (!Need()) return false;
            // The literal word is not consumed here; the next pass of the loop takes it in the
            // CONCAT_LITERAL branch.
            if (*data == CONCAT_LITERAL) continue;
        }
        TextStringId id;
        uint64_t key;
        bool hasKey;
        if (!ReadStringRef(&id, &key, &hasKey) || !SkipParams(depth)) return false;
    }
}

// Returns the position after the text's closing word, or null on a lenient fault. Callers must
// compare it with end, since a non-null result alone does not prove that the whole range was used.
const char16_t* TextParseValidate(const char16_t* begin, const char16_t* end, bool strict) {
    TextParseScope scope(begin, end);
    TextReader r{begin, end, strict};
    return r.SkipText(0) ? r.data : nullptr;
}
