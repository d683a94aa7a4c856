/*
 * Turns a decoded text holding bracketed grammar tags into the text to display. Apply cuts it into
 * tokens, finds a table row for each tag, then lets a FixupWriter walk the tokens from left to
 * right, copying plain ones and acting on tags. Tags learn what follows by scanning forward over
 * the tokens; what came before is kept in members that Pass updates after each token. Resolve must
 * run before the walk, because the scans read a tag's row without a null check. Tokens are offsets
 * into the input, which must stay unchanged until the walk ends.
 */
#include "text/strings/textfixup.h"

#include <initializer_list>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/str.h"
#include "text/text/text_internal.h"
#include "text/strings/textfixup_internal.h"

namespace {

using namespace FixupTag;

// The join and run words of the decoded text: never shown, and they part tokens.
constexpr bool IsRunWord(char16_t c) { return c >= TERM_INTERMEDIATE && c <= CONCAT_LITERAL; }

// Grows the last token by one character if the type is the same, else starts a new one. With fresh
// set a new token starts in any case, so [a][b] gives two tag tokens instead of one.
void AddToken(TArray<TextFixupToken>& tokens, uint32_t i, TextTokenType type, bool fresh) {
    if (!fresh && !tokens.Empty() && tokens.Last()->type == type) {
        tokens.Last()->end = i + 1;
        return;
    }
    tokens.Add(TextFixupToken{i, i + 1, type, nullptr});
}

// The open tag and markup states are tested first, so a run word or backslash inside them has no
// special meaning. A tag that is never closed runs to the end of the text.
void Tokenise(const char16_t* text, TArray<TextFixupToken>& tokens) {
    bool inTag = false, inMarkup = false, escape = false;
    for (uint32_t i = 0; text[i]; ++i) {
        const char16_t c = text[i];
        TextTokenType type;
        bool fresh = false;
        if (inTag) {
            type = TextTokenType::Tag;
            inTag = c != u']';
        } else if (inMarkup) {
            type = TextTokenType::Markup;
            inMarkup = c != u'>';
        } else if (IsRunWord(c)) {
            type = TextTokenType::Gap;
            escape = false;
        } else if (escape) {
            // An escaped character is a gap even if it is a bracket or a letter, so it opens no
            // tag. The backslash is a gap too, which puts the pair in one token, where Copy can
            // drop the backslash.
            type = TextTokenType::Gap;
            escape = false;
        } else if (c == u'\\') {
            type = TextTokenType::Gap;
            escape = true;
        } else if (c == u'[') {
            type = TextTokenType::Tag;
            inTag = fresh = true;
        } else if (c == u'<') {
            type = TextTokenType::Markup;
            // Not fresh: neighbouring markup may share a token, since it is copied without being
            // interpreted.
            inMarkup = true;
        } else {
            type = TextIsWordChar(c) ? TextTokenType::Word : TextTokenType::Gap;
        }
        AddToken(tokens, i, type, fresh);
    }
}

// The hash a tag is looked up by: its name between the brackets, or up to its first
// quotation mark when the name ends with one.
uint32_t TagHash(const char16_t* text, const TextFixupToken& tok) {
    const char16_t* name = text + tok.first + 1;
    uint32_t length = tok.end - tok.first - 1;
    // The closing bracket is missing when the text ends inside the tag.
    if (length && name[length - 1] == u']') --length;
    if (length >= 2 && name[length - 1] == u'"') {
        // The mark known to end the name bounds this loop. The name x"one" is hashed as x", so one
        // table row serves tags with different quoted words.
        uint32_t quote = 0;
        while (name[quote] != u'"') ++quote;
        length = quote + 1;
    }
    return length ? StrHashI(name, length) : 0;
}

// Position is part of the lookup, so one name can have different rows right after a word and
// standing alone. A tag that is found leaves position unchanged: a second tag behind a word still
// counts as attached.
void Resolve(const char16_t* text, TArray<TextFixupToken>& tokens, TextLanguage language) {
    uint32_t position = FixupStandalone;
    for (TextFixupToken& tok : tokens) {
        if (tok.type != TextTokenType::Tag) {
            position = tok.type == TextTokenType::Word ? FixupAttached : FixupStandalone;
            continue;
        }
        const uint32_t hash = TagHash(text, tok);
        tok.row = ConstFindFixupException(hash, language, position);
        if (!tok.row && language != 0) tok.row = ConstFindFixupException(hash, 0, position);
        if (tok.row) continue;
        char16_t shown[16];
        StrCopy(shown, text + tok.first, std::min<uint32_t>(tok.end - tok.first + 1, 16));
        LogPrintfA(2, "Invalid text fixup %S hash %u language %u position %u", shown, hash, language, position);
        LogPrintfA(2, "in text string \"%S\"", text);
        // As a gap the tag is copied to the output, and every token still typed Tag after this
        // loop has a row.
        tok.type = TextTokenType::Gap;
        position = FixupStandalone;
    }
}

}  // namespace

// ---- scans ----

bool FixupWriter::IsProperty(uint32_t u, uint32_t hash) const {
    // The type is tested first because other tokens have no row. The kind matters too: N is a
    // property here but also the hash of a German ending.
    const TextFixupToken& tok = tokens_[u];
    return tok.type == TextTokenType::Tag && tok.row->kind == FixupKindProperty && tok.row->hash == hash;
}

bool FixupWriter::IsPropertyIn(uint32_t u, std::initializer_list<uint32_t> hashes) const {
    for (uint32_t h : hashes) {
        if (IsProperty(u, h)) return true;
    }
    return false;
}

// These tags bound a forward scan, so the properties of a later noun do not reach an earlier
// article.
bool FixupWriter::Stops(uint32_t u) const {
    const TextFixupToken& tok = tokens_[u];
    return tok.type == TextTokenType::Tag &&
           (tok.row->kind == FixupKindArticle || tok.row->kind == FixupKindBarrier);
}

// The scan starts behind t, so an article asking about its noun is not stopped by its own tag.
bool FixupWriter::HasAhead(uint32_t t, uint32_t propertyHash) const {
    for (uint32_t u = t + 1; u < tokens_.Count() && !Stops(u); ++u) {
        if (IsProperty(u, propertyHash)) return true;
    }
    return false;
}

// The first gender property decides, and a plural one counts for its gender alone: Pf gives F.
// Without any the answer is N.
FixupGender FixupWriter::GenderAhead(uint32_t t) const {
    for (uint32_t u = t + 1; u < tokens_.Count() && !Stops(u); ++u) {
        if (IsPropertyIn(u, {M, Pm})) return FixupGender::M;
        if (IsPropertyIn(u, {F, Pf})) return FixupGender::F;
        if (IsPropertyIn(u, {N, Pn})) return FixupGender::N;
    }
    return FixupGender::N;
}

namespace {
enum class Number : uint8_t { Unknown, Singular, Plural };
}

// Gender and number are settled separately, each by the first tag that gives it, and joined at the
// end. F followed by P gives Pf; M followed by Pf gives Pm, because the later tag adds only the
// number.
FixupGender FixupWriter::GenderNumberAhead(uint32_t t) const {
    FixupGender gender = FixupGender::N;
    bool genderFound = false;
    Number number = Number::Unknown;
    bool wordSeen = false;  // a word not starting with a digit
    auto setGender = [&](FixupGender g, bool plural) {
        if (!genderFound) gender = g, genderFound = true;
        if (plural && number == Number::Unknown) number = Number::Plural;
    };
    for (uint32_t u = t + 1; u < tokens_.Count() && !Stops(u); ++u) {
        const TextFixupToken& tok = tokens_[u];
        if (tok.type == TextTokenType::Word) {
            const char16_t c = text_[tok.first];
            // A count such as 12 leaves wordSeen false, so a Plur behind it makes the phrase
            // plural. Behind a word that starts with a letter, Plur is ignored.
            if (c < u'0' || c > u'9') wordSeen = true;
        }
        if (IsProperty(u, M)) setGender(FixupGender::M, false);
        else if (IsProperty(u, F)) setGender(FixupGender::F, false);
        else if (IsProperty(u, N)) setGender(FixupGender::N, false);
        else if (IsProperty(u, Pm)) setGender(FixupGender::M, true);
        else if (IsProperty(u, Pf)) setGender(FixupGender::F, true);
        else if (IsProperty(u, Pn)) setGender(FixupGender::N, true);
        else if (number != Number::Unknown) continue;
        else if (IsProperty(u, P)) number = Number::Plural;
        else if (IsProperty(u, Sing)) number = Number::Singular;
        else if (IsProperty(u, Plur) && !wordSeen) number = Number::Plural;
    }
    if (number != Number::Plural) return gender;
    switch (gender) {
        case FixupGender::M: return FixupGender::Pm;
        case FixupGender::F: return FixupGender::Pf;
        default: return FixupGender::Pn;
    }
}

// The first tag that settles the number ends the scan, so Sing hides a plural tag further on. No
// such tag means singular.
bool FixupWriter::PluralAhead(uint32_t t) const {
    bool wordSeen = false;
    for (uint32_t u = t + 1; u < tokens_.Count() && !Stops(u); ++u) {
        const TextFixupToken& tok = tokens_[u];
        if (tok.type == TextTokenType::Word) {
            const char16_t c = text_[tok.first];
            if (c < u'0' || c > u'9') wordSeen = true;
        }
        if (IsPropertyIn(u, {Pn, Pf, P, Pm})) return true;
        if (IsProperty(u, Sing)) return false;
        if (IsProperty(u, Plur) && !wordSeen) return true;
    }
    return false;
}

// On false, c0 and c1 are not written, so callers must test the result before reading them.
bool FixupWriter::NextWord(uint32_t t, char16_t* c0, char16_t* c1) const {
    for (uint32_t u = t + 1; u < tokens_.Count() && !Stops(u); ++u) {
        const TextFixupToken& tok = tokens_[u];
        if (tok.type != TextTokenType::Word) continue;
        *c0 = CharToLowerLatin1(text_[tok.first]);
        *c1 = tok.end - tok.first > 1 ? CharToLowerLatin1(text_[tok.first + 1]) : 0;
        return true;
    }
    return false;
}

// Moves the backward scans' answers past token t.
void FixupWriter::Pass(uint32_t t) {
    // Run calls this after the token is written, so a tag sees the state left by earlier tokens
    // and not its own effect.
    const TextFixupToken& tok = tokens_[t];
    if (tok.type == TextTokenType::Word) {
        // Read from the input, not the output: an ending added by a tag does not change it, and it
        // lasts across gaps, tags and markup.
        previousWordEnd_ = text_[tok.end - 1];
    } else if (tok.type == TextTokenType::Gap) {
        noSepBefore_ = false;
    } else if (tok.type == TextTokenType::Tag) {
        if (IsPropertyIn(t, {Pn, Pf, Plur, P, Pm})) {
            pluralBehind_ = true;
        } else if (IsProperty(t, Sing) || Stops(t)) {
            // An article or barrier starts a new phrase, whose endings must not follow the
            // previous phrase's plural.
            pluralBehind_ = false;
        }
        if (IsProperty(t, NoSep)) {
            noSepBefore_ = true;
        } else if (tok.row->kind == FixupKindBarrier) {
            noSepBefore_ = false;
        }
    }
}

// A form-forcing tag anywhere in the text overrides the context's flag; the first
// one found decides.
bool FixupWriter::EffectiveFemale() const {
    for (const TextFixupToken& tok : tokens_) {
        if (tok.type != TextTokenType::Tag) continue;
        if (tok.row->hash == ForceFeminine) return true;
        if (tok.row->hash == ForcePlain) return false;
    }
    return female_;
}

// ---- output ----

void FixupWriter::Write(const char16_t* s) {
    while (*s) out_.Add(*s++);
}

void FixupWriter::WriteArticle(uint32_t t, const char16_t* s) {
    Write(s);
    if (LastIs(u'\'')) DropSpaceAfter(t);
}

void FixupWriter::DropSpaceAfter(uint32_t t) {
    // Just one space is dropped, and only from a gap directly behind the tag. Copy skips the noted
    // token's first character unseen, so it must be known to be a space.
    if (t + 1 < tokens_.Count() && tokens_[t + 1].type == TextTokenType::Gap &&
        text_[tokens_[t + 1].first] == u' ') {
        dropSpaceToken_ = t + 1;
    }
}

// Works on the output, so it also removes endings that earlier tags joined to the word.
void FixupWriter::RemoveTrailingWord() {
    while (!out_.Empty() && TextIsWordChar(*out_.Last())) out_.Pop();
}

// The characters between the tag's first quotation mark and its last.
void FixupWriter::WriteQuoted(uint32_t t) {
    const TextFixupToken& tok = tokens_[t];
    // For [x"es"] open stops at 2 and close at 6, one past the last mark, so the loop copies
    // characters 3 and 4. With one mark or none it copies nothing.
    uint32_t open = tok.first, close = tok.end;
    while (open < tok.end && text_[open] != u'"') ++open;
    while (close > open + 1 && text_[close - 1] != u'"') --close;
    for (uint32_t i = open + 1; i + 1 < close; ++i) out_.Add(text_[i]);
}

void FixupWriter::Copy(uint32_t t) {
    const TextFixupToken& tok = tokens_[t];
    uint32_t i = tok.first;
    if (t == dropSpaceToken_) ++i;
    // A backslash in markup is copied like any other character.
    const bool escapes = tok.type == TextTokenType::Gap;
    bool escaped = false;
    for (; i < tok.end; ++i) {
        const char16_t c = text_[i];
        if (IsRunWord(c)) {
            // A run word is never escaped: a backslash that ends a literal escapes nothing.
            escaped = false;
            continue;
        }
        if (escaped) {
            escaped = false;
        } else if (escapes && c == u'\\') {
            escaped = true;
            continue;
        }
        ED_ASSERT_MSG(c >= STRING_CHAR_FIRST, "control character in fixup text");
        out_.Add(c);
    }
}

void FixupWriter::ApplyTag(uint32_t t) {
    const FixupRow& row = *tokens_[t].row;
    switch (row.hash) {
        case LBracket: out_.Add(u'['); break;
        case RBracket: out_.Add(u']'); break;
        case Sep:
            // Between 1 and 000 this gives 1.000 in languages 2 to 5 and 1,000 in the others.
            if (!noSepBefore_) out_.Add(language_ >= 2 && language_ <= 5 ? u'.' : u',');
            break;
        case FeminineForm:
            // The plain word is already in the output, so it is taken back first: Actor and a tag
            // quoting Actress leave Actress.
            if (female_) {
                RemoveTrailingWord();
                WriteQuoted(t);
            }
            break;
        case PluralForm:
        case PlForm:
            if (pluralBehind_) {
                RemoveTrailingWord();
                WriteQuoted(t);
            }
            break;
        default: break;
    }
    if (row.language != FixupLanguageAny) FixupLanguageRule(*this, t, row);
}

void FixupWriter::Run() {
    // Settled before the walk, because the forcing tag may stand behind a FeminineForm tag that
    // depends on it.
    female_ = EffectiveFemale();
    for (uint32_t t = 0; t < tokens_.Count(); ++t) {
        if (tokens_[t].type == TextTokenType::Tag) {
            ApplyTag(t);
        } else {
            Copy(t);
        }
        Pass(t);
    }
    out_.Add(0);
}

// The token array belongs to the context, so calls on one context must not overlap. out is emptied
// before the writer reads text, so text must not lie in out; the decoder passes its two separate
// buffers.
void TextFixup::Apply(const char16_t* text, TextLanguage language, uint32_t female, TArray<char16_t>* out) {
    ED_ASSERT_MSG(text && out, "null fixup text");
    TArray<TextFixupToken>& tokens = TextGetContext()->fixupTokens;
    tokens.Truncate(0);
    Tokenise(text, tokens);
    Resolve(text, tokens, language);
    out->Truncate(0);
    FixupWriter(text, tokens, language, female != 0, *out).Run();
    tokens.Truncate(0);
}
