// Writing a profile back as text. Values that would not read back as they are get
// quotes; pieces that do not fit the reader's line buffer refuse the whole save.
#include "base/diag/log.h"
#include "base/data/profile.h"
#include "base/data/profile_internal.h"
#include "base/core/str.h"

namespace {

constexpr char16_t kMark = 0xFEFF;
constexpr uint32_t kMaxPiece = ProfilePieceChars - 1;  // the terminator takes one
constexpr uint32_t kQuotes = 2;

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Unquoted, the reader would split the value at ',' or a line end, trim blanks at its
// ends and take a ';' after a blank as a comment.
bool NeedsQuotes(const char16_t* value, uint32_t length) {
    if (!length) return false;
    if (IsWhite(value[0]) || IsWhite(value[length - 1])) return true;
    for (uint32_t i = 0; i < length; ++i) {
        const char16_t c = value[i];
        if (c == u',' || c == u'\n' || (c == u';' && i > 0 && IsWhite(value[i - 1]))) return true;
    }
    return false;
}

void Append(TArray<char16_t>* out, const char16_t* text, uint32_t length) {
    if (length) MemCopy(out->AddSpace(length), text, size_t{length} * sizeof(char16_t));
}

void Append(TArray<char16_t>* out, const char16_t* text) { Append(out, text, StrLen(text)); }

// The reader takes a line's first character as a key's only when it is no blank, '['
// or ';', and ends the name at the first '=' or line end; a name it would read as
// something else cannot be saved.
bool KeyNameWritable(const char16_t* name, uint32_t length) {
    if (!length || IsWhite(name[0]) || name[0] == u'[' || name[0] == u';' || IsWhite(name[length - 1])) return false;
    for (uint32_t i = 0; i < length; ++i)
        if (name[i] == u'=' || name[i] == u'\r' || name[i] == u'\n') return false;
    return true;
}

bool SectionNameWritable(const char16_t* name, uint32_t length) {
    for (uint32_t i = 0; i < length; ++i)
        if (name[i] == u']' || name[i] == u'\r' || name[i] == u'\n') return false;
    return true;
}

}  // namespace

bool ProfileValueWritable(const char16_t* value) {
    uint32_t length = 0;
    for (; value[length]; ++length) {
        // No quoting keeps these: quotes are never stored and CR is dropped even inside them.
        if (value[length] == u'"' || value[length] == u'\r') return false;
    }
    return length + 1 + kQuotes <= kMaxPiece;
}

bool ProfileWrite(Profile* profile, TArray<char16_t>* out) {
    TArray<char16_t> text;
    text.Add(kMark);
    for (const ProfSection& section : profile->sections) {
        const uint32_t nameLength = StrLen(section.name);
        if (nameLength + 4 > kMaxPiece) {
            LogPrintfA(2, "Profile: The section [%S] is too long to save", section.name);
            return false;
        }
        if (!SectionNameWritable(section.name, nameLength)) {
            LogPrintfA(2, "Profile: The section [%S] cannot be saved under its name; left out", section.name);
            continue;
        }
        text.Add(u'[');
        Append(&text, section.name, nameLength);
        Append(&text, u"]\r\n");
        for (const ProfKey& key : section.keys) {
            const uint32_t keyLength = StrLen(key.name);
            if (!KeyNameWritable(key.name, keyLength)) {
                LogPrintfA(2, "Profile: The entry [%S]:%S cannot be saved under its name; left out", section.name,
                           key.name);
                continue;
            }
            bool fits = keyLength + 1 <= kMaxPiece;
            if (fits) {
                Append(&text, key.name, keyLength);
                text.Add(u'=');
            }
            for (uint32_t i = 0; fits && i < key.values.Count(); ++i) {
                const char16_t* value = key.values[i] ? key.values[i] : u"";
                const uint32_t length = StrLen(value);
                const bool quote = NeedsQuotes(value, length);
                fits = (i > 0) + length + (quote ? kQuotes : 0) <= kMaxPiece;
                if (i > 0) text.Add(u',');
                if (quote) text.Add(u'"');
                Append(&text, value, length);
                if (quote) text.Add(u'"');
            }
            // The reader keeps an empty value only when a ',' ends it, so an empty last
            // value gets one of its own.
            if (fits && key.values.Count()) {
                const char16_t* last = key.values[key.values.Count() - 1];
                if (!last || !last[0]) text.Add(u',');
            }
            if (!fits) {
                LogPrintfA(2, "Profile: The entry [%S]:%S is too long to save", section.name, key.name);
                return false;
            }
            Append(&text, u"\r\n");
        }
        Append(&text, u"\r\n");
    }
    Append(out, text.Data(), text.Count());
    return true;
}
