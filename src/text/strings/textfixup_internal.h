// The fix-up writer shared by the tag walk (textfixup.cpp) and the per-language
// rules (textfixup_lang.cpp). Only the text folder includes this.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "base/containers/array.h"
#include "text/strings/textfixup.h"

enum class FixupGender : uint8_t { M, F, N, Pm, Pf, Pn };

class FixupWriter {
public:
    FixupWriter(const char16_t* text, const TArray<TextFixupToken>& tokens, TextLanguage language,
                bool female, TArray<char16_t>& out)
        : text_(text), tokens_(tokens), language_(language), female_(female), out_(out) {}

    void Run();

    // ---- scans around the tag at index t ----
    // Forward scans stop at an article or barrier tag.
    bool Stops(uint32_t u) const;
    bool HasAhead(uint32_t t, uint32_t propertyHash) const;
    FixupGender GenderAhead(uint32_t t) const;
    FixupGender GenderNumberAhead(uint32_t t) const;
    bool PluralAhead(uint32_t t) const;
    // The backward scans, answered for the tag being written.
    bool PluralBehind() const { return pluralBehind_; }
    // The next word's first two characters lower-cased (0 where absent); false for none.
    bool NextWord(uint32_t t, char16_t* c0, char16_t* c1) const;
    // The last character of the previous word, or 0.
    char16_t PreviousWordEnd() const { return previousWordEnd_; }

    // ---- output ----
    void Write(const char16_t* s);
    // Writes an article; one ending in an apostrophe joins the next word.
    void WriteArticle(uint32_t t, const char16_t* s);
    void NoArticle(uint32_t t) { DropSpaceAfter(t); }
    void DropSpaceAfter(uint32_t t);
    bool LastIs(char16_t c) const { return !out_.Empty() && *out_.Last() == c; }
    char16_t Last() const { return out_.Empty() ? 0 : *out_.Last(); }
    void Unwrite() { out_.Pop(); }

    TextLanguage Language() const { return language_; }

private:
    bool IsProperty(uint32_t u, uint32_t hash) const;
    bool IsPropertyIn(uint32_t u, std::initializer_list<uint32_t> hashes) const;
    void Copy(uint32_t t);
    void ApplyTag(uint32_t t);
    void WriteQuoted(uint32_t t);
    void RemoveTrailingWord();
    void Pass(uint32_t t);
    bool EffectiveFemale() const;

    const char16_t* text_;
    const TArray<TextFixupToken>& tokens_;
    TextLanguage language_;
    bool female_;  // the context's flag, then the one a form-forcing tag sets
    TArray<char16_t>& out_;
    uint32_t dropSpaceToken_ = UINT32_MAX;
    // What the backward scans find before the current token, kept up to date as the
    // tokens are written, so a text of many tags costs linear time.
    bool pluralBehind_ = false;  // the nearest plural, [sing], article or barrier
    bool noSepBefore_ = false;   // a [nosep] since the last gap or barrier
    char16_t previousWordEnd_ = 0;
};

// The rule of the row's language for the tag at t (rows of any language have none).
void FixupLanguageRule(FixupWriter& w, uint32_t t, const FixupRow& row);
