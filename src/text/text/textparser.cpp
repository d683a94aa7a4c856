/*
 * Walks encoded texts with a cursor that helpers share by reference, so each one leaves it just
 * past what it read and the next continues there. A public function registers its input in the
 * thread's parse context, builds a strict reader and hands it to a walker at depth 0. The text
 * walkers repeat one order: closing word, join and literal run, then a reference with its
 * parameters, recursing into segment parameters. Lookahead helpers take the reader by value, so
 * the same parameters can be read again afterwards. Output is appended to the caller's arrays;
 * input words are not changed.
 */
#include "text/text/textparser.h"

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/str.h"
#include "text/text/text_internal.h"

namespace {

// StrHashI of the five characters after a tag's opening '%', closing '%' included:
// "num1%" .. "num6%" answer slots 1 to 6, "str1%" .. "str3%" slots 7 to 9.
constexpr uint32_t kTagHashes[9] = {
    1479139477, 2090467940, 0xA8306315, 2102788450, 615087783, 0xA9970028,
    0x91B35395, 0xEE949334, 288511587,
};
constexpr uint32_t kTagChars = 5;

// Table position gives the slot: "num4%" matches index 3 and answers 4, the same number as
// TextParamNum4. 0 means an unknown tag, which Expand drops.
uint32_t TagSlot(const char16_t* afterPercent) {
    const uint32_t hash = StrHashI(afterPercent, kTagChars);
    for (uint32_t i = 0; i < 9; ++i) {
        if (kTagHashes[i] == hash) return i + 1;
    }
    return 0;
}

// The slot a parameter answers: nested texts stand in for the literal slots.
uint32_t SlotOf(char16_t marker) {
    // Marker 266 is code 10 and answers slot 7, just like literal marker 263 with code 7. Codes 13
    // to 15 keep their number, which lies above the nine tag slots, so no tag selects them.
    const uint32_t code = marker - WORD_VALUE_BASE;
    return IsParamSegment(marker) ? code - 3 : code;
}

void Add(TArray<char16_t>& out, const char16_t* words, const char16_t* end) {
    const uint32_t n = static_cast<uint32_t>(end - words);
    if (n) MemCopy(out.AddSpace(n), words, n * sizeof(char16_t));
}

void AddAscii(TArray<char16_t>& out, const char* s) {
    for (; *s; ++s) out.Add(static_cast<char16_t>(*s));
}

// Walkers are strict: a fault ends the process after the dump, so results of the
// reader's calls need no checks here.
TextReader Strict(const char16_t* begin, const char16_t* end) { return TextReader{begin, end, true}; }

// At a closing word (0 or 1) of a text: checks its place, consumes it and answers
// true; otherwise false.
bool TakeClose(TextReader& r) {
    r.Need();
    const char16_t w = *r.data;
    if (w == TERM_END) {
        // A 0 ends the whole text and must be its last word. A 1 ends a nested text, so at least
        // one word of the outer text has to follow it.
        if (r.data + 1 != r.term) r.Fail("data + 1 == term");
    } else if (w == TERM_INTERMEDIATE) {
        if (!(r.data + 1 < r.term)) r.Fail("data + 1 < term");
    } else {
        return false;
    }
    ++r.data;
    return true;
}

// At a parameter marker, or at the word that ends the parameters.
bool AtParam(TextReader& r) {
    r.Need();
    // Words 0 to 3 close the text or start its next piece. They stay unread here because the
    // caller's main loop handles them.
    if (*r.data <= CONCAT_LITERAL) return false;
    if (!IsParam(*r.data)) r.Fail("IsParam(data)");
    return true;
}

void EnterNested(TextReader& r, uint32_t depth) {
    // depth belongs to the text holding the marker, so the test is on the level about to be
    // entered: 30 passes, 31 is a fault. Call this with the cursor on the marker, which is then
    // stepped over.
    if (depth + 1 >= TEXT_MAX_NESTING) r.Fail("depth < TEXT_MAX_NESTING");
    ++r.data;
}

void LeaveNested(TextReader& r) {
    // The nested walker has just consumed its closing word. TakeClose also accepts a 0 at the very
    // end of the input, so this is where a nested text closed by the wrong word is caught.
    if (r.data[-1] != TERM_INTERMEDIATE) r.Fail("data < term");
}

// Copies characters of a literal through its closing 1 (which is not copied).
void CopyLiteral(TextReader& r, TArray<char16_t>& out) {
    const char16_t* start = r.data;
    r.SkipLiteral();
    Add(out, start, r.data - 1);
}

// Past a join word (2) and a literal run that follows it or stands alone; true when
// a literal run was passed, false at a reference.
bool SkipJoinAndLiteral(TextReader& r) {
    // Callers have already run TakeClose or tested for the closing words, so a word is present. On
    // false the join word is consumed and the cursor stands on the reference's id.
    if (*r.data == CONCAT_STRING) {
        ++r.data;
        r.Need();
    }
    if (*r.data != CONCAT_LITERAL) return false;
    ++r.data;
    r.SkipLiteral();
    return true;
}

// The same, copying what it passes.
bool CopyJoinAndLiteral(TextReader& r, TArray<char16_t>& out) {
    const char16_t* start = r.data;
    const bool literal = SkipJoinAndLiteral(r);
    // The range is copied on both results, so a join word in front of a reference reaches the
    // output even when the reference itself is then replaced.
    Add(out, start, r.data);
    return literal;
}

// True when the nested text at r holds a reference at its top level; r is a copy.
bool NestedHoldsReference(TextReader r) {
    // The top level is enough: only references carry parameters, so a deeper reference cannot
    // exist without one here.
    for (;;) {
        r.Need();
        const char16_t w = *r.data;
        if (w == TERM_END || w == TERM_INTERMEDIATE) return false;
        if (!SkipJoinAndLiteral(r)) return true;
    }
}

// Works on a copy because Expand still has to read these parameters when the answer is false.
bool ParamsHoldReference(TextReader r, uint32_t depth) {
    while (AtParam(r)) {
        if (!IsParamSegment(*r.data)) {
            r.SkipParam();
            continue;
        }
        EnterNested(r, depth);
        if (NestedHoldsReference(r)) return true;
        // NestedHoldsReference moved only its own copy, so the nested text still has to be passed
        // here.
        r.SkipText(depth + 1);
        LeaveNested(r);
    }
    return false;
}

void FormatValue(uint32_t value, TArray<char16_t>& out) {
    uint32_t digits = 1;
    uint32_t divisor = 1;
    // The limit of ten digits is the length of the largest 32-bit value and keeps divisor at
    // 1000000000 or below, where it cannot overflow. Value 0 keeps one digit.
    while (digits < 10 && value / divisor >= 10) {
        ++digits;
        divisor *= 10;
    }
    for (uint32_t left = digits; left > 0; --left, divisor /= 10) {
        const uint32_t digit = value / divisor % 10;
        ED_ASSERT_MSG(digit < 10, "digit < 10");
        out.Add(static_cast<char16_t>(u'0' + digit));
        // left - 1 digits are still to come, so a separator goes in whenever that is a nonzero
        // multiple of three. 1234567 becomes 1[sep]234[sep]567[plur].
        if (left - 1 > 0 && (left - 1) % 3 == 0) AddAscii(out, "[sep]");
    }
    AddAscii(out, value != 1 ? "[plur]" : "[sing]");
}

void FormatNumberAt(TextReader& r, TArray<char16_t>& out) {
    uint32_t value = 0;
    r.ReadNumber32(&value);
    if (!(r.data <= r.term)) r.Fail("data <= term");
    FormatValue(value, out);
}

// A literal parameter for a markup reader: "<quote=N>" and its N shown characters. The
// literal is read as the fix-ups read it (a backslash shows the next character) and
// written again with every '\\', '[', ']' and '<' escaped, so the fix-ups show each
// character as it is and N stays its shown length: names other players chose stay text.
template <class F>
void ForEachShown(const char16_t* begin, const char16_t* end, F f) {
    bool escaped = false;
    for (const char16_t* p = begin; p != end; ++p) {
        // The escaped flag lets the second of two backslashes through as a character. A lone
        // backslash at the end shows nothing and is not counted.
        if (!escaped && *p == u'\\') {
            escaped = true;
            continue;
        }
        escaped = false;
        f(*p);
    }
}

void CopyLiteralQuoted(TextReader& r, TArray<char16_t>& out) {
    const char16_t* start = r.data;
    r.SkipLiteral();
    const char16_t* end = r.data - 1;
    uint32_t shown = 0;
    // The count is written ahead of the characters, so the literal is walked twice. The input a\[b
    // shows three characters and becomes <quote=3>a\[b: the added backslash is not part of N. An
    // empty literal writes no header at all.
    ForEachShown(start, end, [&](char16_t) { ++shown; });
    if (!shown) return;
    // The longest header is 18 characters with a ten-digit count, plus the terminator.
    char head[24];
    StrPrintfA(head, sizeof head, "<quote=%u>", static_cast<unsigned>(shown));
    AddAscii(out, head);
    ForEachShown(start, end, [&](char16_t c) {
        if (c == u'\\' || c == u'[' || c == u']' || c == u'<') out.Add(u'\\');
        out.Add(c);
    });
}

// Emits the first parameter answering the slot; nothing when none does.
void EmitSlot(TextReader r, uint32_t slot, uint32_t depth, bool quote, TArray<char16_t>& out) {
    // The reader is a copy, so every tag searches from the first parameter again. Tags may
    // therefore come in any order or repeat, and the walk can stop at the first match without
    // passing the rest.
    while (AtParam(r)) {
        const char16_t marker = *r.data;
        if (SlotOf(marker) != slot) {
            if (IsParamSegment(marker)) {
                EnterNested(r, depth);
                r.SkipText(depth + 1);
                LeaveNested(r);
            } else {
                r.SkipParam();
            }
            continue;
        }
        ++r.data;
        if (IsParamLiteral(marker)) {
            if (quote) {
                CopyLiteralQuoted(r, out);
            } else {
                CopyLiteral(r, out);
            }
        } else if (IsParamSegment(marker)) {
            // By now a nested parameter holds only literal runs.
            for (;;) {
                r.Need();
                // The closing 1 may stay unread, as this copy of the reader is dropped on return.
                // Join words are passed over without being copied, since the output already sits
                // inside one literal run.
                if (*r.data == TERM_INTERMEDIATE) break;
                if (*r.data == CONCAT_STRING) {
                    ++r.data;
                    r.Need();
                }
                // A reference here is fatal. ReplaceText rules it out with ParamsHoldReference
                // before it calls Expand; users of TextExpandTemplate must pass parameters that
                // are already resolved.
                if (*r.data != CONCAT_LITERAL) r.Fail("*data == CONCAT_LITERAL");
                ++r.data;
                CopyLiteral(r, out);
            }
        } else {
            FormatNumberAt(r, out);
        }
        return;
    }
}

// Starts at the first parameter and leaves the reader after the last one. Only bare characters are
// written, so a caller building an encoded text must add the 3 before and the 1 after.
void Expand(TextReader& r, const char16_t* templ, uint32_t depth, bool quote, TArray<char16_t>& out) {
    ED_ASSERT_MSG(templ, "null template");
    const char16_t* p = templ;
    while (*p) {
        if (*p != u'%') {
            // Template characters land inside literal runs; control characters there
            // would break the text, so a damaged string file cannot corrupt it.
            out.Add(*p < STRING_CHAR_FIRST ? u' ' : *p);
            ++p;
            continue;
        }
        if (p[1] == u'%') {
            out.Add(u'%');
            p += 2;
            continue;
        }
        const uint32_t slot = TagSlot(p + 1);
        const char16_t* close = p + 1;
        while (*close && *close != u'%') ++close;
        // A '%' without a partner ends the expansion and drops the rest of the template. The break
        // still reaches SkipParams, so the reader ends in the right place.
        if (!*close) break;
        p = close + 1;
        if (slot) EmitSlot(r, slot, depth, quote, out);
    }
    // EmitSlot moved only copies, so the parameters are passed once here, whether or not the
    // template used them.
    r.SkipParams(depth);
}

// ---- collecting ready references ----

// Walks one text; answers whether it holds a reference.
bool CollectText(TextReader& r, TArray<uint32_t>& ids, uint32_t depth) {
    bool holds = false;
    while (!TakeClose(r)) {
        if (SkipJoinAndLiteral(r)) continue;
        holds = true;
        TextStringId id;
        uint64_t key;
        bool hasKey;
        r.ReadStringRef(&id, &key, &hasKey);
        bool ready = true;
        while (AtParam(r)) {
            if (!IsParamSegment(*r.data)) {
                r.SkipParam();
                continue;
            }
            EnterNested(r, depth);
            // The call must run even when ready is already false, because it also collects nested
            // ids and moves the reader. For A holding B, B is added and A is not; ReplaceText
            // reports A once B is replaced.
            if (CollectText(r, ids, depth + 1)) ready = false;
            LeaveNested(r);
        }
        if (ready) ids.Add(id);
    }
    return holds;
}

void CollectAll(TextReader& r, TArray<uint32_t>& ids, uint32_t depth) {
    while (!TakeClose(r)) {
        if (SkipJoinAndLiteral(r)) continue;
        TextStringId id;
        uint64_t key;
        bool hasKey;
        r.ReadStringRef(&id, &key, &hasKey);
        // The holder's id goes in before those of its nested references, and repeated ids are
        // kept.
        ids.Add(id);
        while (AtParam(r)) {
            if (!IsParamSegment(*r.data)) {
                r.SkipParam();
                continue;
            }
            EnterNested(r, depth);
            CollectAll(r, ids, depth + 1);
            LeaveNested(r);
        }
    }
}

// ---- finding a key ----

void FindKeyText(TextReader& r, TextStringId id, uint64_t* key, uint32_t depth) {
    while (!TakeClose(r)) {
        if (SkipJoinAndLiteral(r)) continue;
        TextStringId refId;
        uint64_t refKey;
        bool hasKey;
        r.ReadStringRef(&refId, &refKey, &hasKey);
        // Without the hasKey test a later reference with no key would overwrite a found key with
        // 0. Nested references are visited after their holder, so a nested match wins over it.
        if (refId == id && hasKey) *key = refKey;
        while (AtParam(r)) {
            if (!IsParamSegment(*r.data)) {
                r.SkipParam();
                continue;
            }
            EnterNested(r, depth);
            FindKeyText(r, id, key, depth + 1);
            LeaveNested(r);
        }
    }
}

// ---- replacing resolved references ----

struct ReplaceResult {
    // Read as a pair by the level above: held before and none left after means that this nested
    // text was resolved in this pass.
    bool inputHeldReference = false;
    bool outputHoldsReference = false;
};

struct ReplaceJob {
    TextStringId id;
    const char16_t* templ;
    TArray<char16_t>& out;
    TArray<uint32_t>& ids;
    bool quote;
};

ReplaceResult ReplaceText(TextReader& r, ReplaceJob& job, uint32_t depth) {
    ReplaceResult result;
    for (;;) {
        const char16_t* start = r.data;
        if (TakeClose(r)) {
            // TakeClose has moved past the word, so it is copied from start; it may be 0 or 1,
            // depending on the level.
            job.out.Add(*start);
            return result;
        }
        if (CopyJoinAndLiteral(r, job.out)) continue;
        result.inputHeldReference = true;
        const char16_t* refStart = r.data;
        TextStringId id;
        uint64_t key;
        bool hasKey;
        r.ReadStringRef(&id, &key, &hasKey);
        // A matching reference with unresolved nested texts is kept for a later pass. The test
        // must come before anything is written for this reference, as output is only appended.
        if (id == job.id && !ParamsHoldReference(r, depth)) {
            job.out.Add(CONCAT_LITERAL);
            Expand(r, job.templ, depth, job.quote, job.out);
            job.out.Add(TERM_INTERMEDIATE);
            continue;
        }
        // Kept references, including one to the id that is not ready yet, have their
        // nested parameters resolved in place.
        result.outputHoldsReference = true;
        Add(job.out, refStart, r.data);
        bool nestedHeld = false, nestedHolds = false;
        while (AtParam(r)) {
            const char16_t* paramStart = r.data;
            if (!IsParamSegment(*r.data)) {
                r.SkipParam();
                Add(job.out, paramStart, r.data);
                continue;
            }
            job.out.Add(*r.data);
            EnterNested(r, depth);
            const ReplaceResult nested = ReplaceText(r, job, depth + 1);
            LeaveNested(r);
            nestedHeld |= nested.inputHeldReference;
            nestedHolds |= nested.outputHoldsReference;
        }
        // Tells newly ready references from those that were ready before. With A holding B and C,
        // replacing B leaves nestedHolds set by C, so A is added only in the pass that replaces C.
        // A reference with no nested references is skipped, since it never waited.
        if (nestedHeld && !nestedHolds) job.ids.Add(id);
    }
}

// ---- parameter rewrite ----

struct SubstituteJob {
    // Both ends are inclusive. low maps to the first segment or literal code, low + 1 to the
    // second, low + 2 to the third.
    uint32_t low;
    uint32_t high;
    TextSubstituteFn callback;
    TArray<char16_t>& out;
};

void SubstituteParam(TextReader& r, SubstituteJob& job) {
    const uint32_t code = *r.data++ - WORD_VALUE_BASE;
    uint32_t value = 0;
    r.ReadNumber32(&value);
    const char16_t* result;
    {
        // The callback may encode texts of its own on this thread.
        TextParseSuspend suspend;
        result = job.callback(value);
    }
    if (result) {
        // With low 13, code 14 becomes 11, TextParamSeg2. The null case below gives 8,
        // TextParamStr2, which answers the same slot, so a template's tag works either way.
        job.out.Add(static_cast<char16_t>(WORD_VALUE_BASE + TextParamSeg1 + (code - job.low)));
        // TextEnd points past the 0, so the 0 is left out and the 1 added below closes the result
        // as a nested text. After a null result that same 1 closes an empty literal.
        Add(job.out, result, TextEnd(result) - 1);
    } else {
        job.out.Add(static_cast<char16_t>(WORD_VALUE_BASE + TextParamStr1 + (code - job.low)));
    }
    job.out.Add(TERM_INTERMEDIATE);
}

void SubstituteText(TextReader& r, SubstituteJob& job, uint32_t depth) {
    for (;;) {
        const char16_t* start = r.data;
        if (TakeClose(r)) {
            job.out.Add(*start);
            return;
        }
        if (CopyJoinAndLiteral(r, job.out)) continue;
        const char16_t* refStart = r.data;
        TextStringId id;
        uint64_t key;
        bool hasKey;
        r.ReadStringRef(&id, &key, &hasKey);
        Add(job.out, refStart, r.data);
        while (AtParam(r)) {
            const char16_t* paramStart = r.data;
            const char16_t marker = *r.data;
            const uint32_t code = marker - WORD_VALUE_BASE;
            if (IsParamSegment(marker)) {
                job.out.Add(marker);
                EnterNested(r, depth);
                SubstituteText(r, job, depth + 1);
                LeaveNested(r);
            } else if (IsParamNumeric(marker) && code >= job.low && code <= job.high) {
                SubstituteParam(r, job);
            } else {
                // SkipParam passes marker and contents together, so the copy from paramStart keeps
                // the whole parameter unchanged.
                r.SkipParam();
                Add(job.out, paramStart, r.data);
            }
        }
    }
}

void DumpWords(const char16_t* begin, const char16_t* end) {
    char line[8 * 5 + 1];
    uint32_t used = 0;
    for (const char16_t* p = begin; p < end; ++p) {
        used += StrPrintfA(line + used, sizeof line - used, "%04x ", static_cast<unsigned>(*p));
        // Each word takes five characters, so a line is full at eight words; the second test
        // flushes a shorter last line. Ten words give lines of eight and two.
        if (used == 8 * 5 || p + 1 == end) {
            LogPrintfA(2, "%s", line);
            used = 0;
        }
    }
}

}  // namespace

const char16_t* TextCollectReady(const char16_t* begin, const char16_t* end, TArray<uint32_t>* ids) {
    ED_ASSERT_MSG(ids, "null id array");
    TextParseScope scope(begin, end);
    TextReader r = Strict(begin, end);
    CollectText(r, *ids, 0);
    return r.data;
}

const char16_t* TextCollectAll(const char16_t* begin, const char16_t* end, TArray<uint32_t>* ids) {
    ED_ASSERT_MSG(ids, "null id array");
    TextParseScope scope(begin, end);
    TextReader r = Strict(begin, end);
    CollectAll(r, *ids, 0);
    return r.data;
}

void TextFindKey(const char16_t* begin, const char16_t* end, TextStringId id, uint64_t* key) {
    ED_ASSERT_MSG(key, "null key");
    TextParseScope scope(begin, end);
    TextReader r = Strict(begin, end);
    FindKeyText(r, id, key, 0);
}

const char16_t* TextExpandTemplate(const char16_t* params, const char16_t* end, const char16_t* templ,
                                   TArray<char16_t>* out) {
    ED_ASSERT_MSG(out, "null output");
    TextParseScope scope(params, end);
    // Declared after the parse scope and so destroyed before it. Id 0 stands in the dump because
    // no reference id is known here.
    TextTemplateScope templScope(0, templ);
    TextReader r = Strict(params, end);
    Expand(r, templ, 0, false, *out);
    return r.data;
}

const char16_t* TextFormatNumber(const char16_t* pos, const char16_t* end, TArray<char16_t>* out) {
    ED_ASSERT_MSG(out, "null output");
    TextParseScope scope(pos, end);
    // pos is the first digit word of the number, not the parameter marker before it.
    TextReader r = Strict(pos, end);
    FormatNumberAt(r, *out);
    return r.data;
}

const char16_t* TextReplaceResolved(const char16_t* begin, const char16_t* end, TextStringId id,
                                    const char16_t* templ, TArray<char16_t>* out, TArray<uint32_t>* ids,
                                    bool quoteLiterals) {
    ED_ASSERT_MSG(out && ids, "null output");
    TextParseScope scope(begin, end);
    TextTemplateScope templScope(id, templ);
    TextReader r = Strict(begin, end);
    ReplaceJob job{id, templ, *out, *ids, quoteLiterals};
    ReplaceText(r, job, 0);
    return r.data;
}

const char16_t* TextSubstituteParams(const char16_t* begin, const char16_t* end, uint32_t lowCode,
                                     uint32_t highCode, TextSubstituteFn callback, TArray<char16_t>* out) {
    ED_ASSERT_MSG(out && callback, "null output");
    // There are three segment and three literal codes, so a wider range would map past the third
    // into codes of another kind.
    ED_ASSERT_MSG(lowCode <= highCode && highCode - lowCode < 3, "code range");
    TextParseScope scope(begin, end);
    TextReader r = Strict(begin, end);
    SubstituteJob job{lowCode, highCode, callback, *out};
    SubstituteText(r, job, 0);
    return r.data;
}

void TextParserDump() {
    const TextParserState& s = TextGetParserState();
    LogPrintfA(2, "Text parser data string:");
    // Without an active parse begin is null and no words are printed.
    if (s.begin && s.end > s.begin) DumpWords(s.begin, s.end);
    LogPrintfA(2, "%s", "");
    if (s.templateChars) {
        LogPrintfA(2, "Text parser substitute string %u:", s.templateId);
        const char16_t* end = s.templateChars;
        while (*end) ++end;
        DumpWords(s.templateChars, end);
    }
}
