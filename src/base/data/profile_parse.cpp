// The profile text parser: one pass, six states, bounded by the given length (the
// text may hold zero characters and need not be terminated).
#include "base/diag/log.h"
#include "base/data/profile_internal.h"

namespace {

constexpr char16_t kMark = 0xFEFF;

// Values covers two states told apart by quoted_: inside quotes ',', ';' and a line feed are plain
// text.
enum class State { Between, Comment, SectionName, KeyName, Values };

bool IsWhite(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

// Characters collect in name_ or value_, and the End methods hand them to the profile once a
// delimiter or the end of the text closes the piece. section_ and key_ carry the current target
// from one step to the next.
class Parser {
public:
    explicit Parser(Profile* profile) : profile_(profile) {}

    void Run(const char16_t* text, uint32_t chars) {
        // A comment may start right after the mark.
        bool afterWhite = true;
        // Index 0 is the mark, which ProfileParse has already checked.
        for (uint32_t i = 1; i < chars; ++i) {
            const char16_t c = text[i];
            // A ';' opens a comment only after whitespace: "a=b;c" stores "b;c", while "a=b ;c"
            // stores "b". Section names and quoted values ignore the flag.
            const bool comment = c == u';' && afterWhite;
            afterWhite = IsWhite(c);
            switch (state_) {
                case State::Between:
                    if (IsWhite(c)) break;
                    if (comment) {
                        state_ = State::Comment;
                    } else if (c == u'[') {
                        name_.Truncate(0);
                        state_ = State::SectionName;
                    } else {
                        name_.Truncate(0);
                        name_.Add(c);
                        trailing_ = 0;
                        state_ = State::KeyName;
                    }
                    break;
                case State::Comment:
                    if (IsLineEnd(c)) state_ = State::Between;
                    break;
                case State::SectionName:
                    // A line end closes the name too, so "[abc" without its bracket still opens
                    // section abc. Blanks inside the brackets stay part of the name.
                    if (c == u']' || IsLineEnd(c)) {
                        EndSection();
                        state_ = State::Between;
                    } else {
                        name_.Add(c);
                    }
                    break;
                case State::KeyName:
                    if (c == u'=') {
                        EndKey();
                        index_ = 0;
                        StartValue();
                        state_ = State::Values;
                    } else if (IsLineEnd(c) || comment) {
                        // A name without '=' still creates its key, but no value is stored for it.
                        EndKey();
                        state_ = comment ? State::Comment : State::Between;
                    } else {
                        name_.Add(c);
                        trailing_ = IsWhite(c) ? trailing_ + 1 : 0;
                    }
                    break;
                case State::Values:
                    ValueChar(c, comment);
                    break;
            }
        }
        // The text may stop without a line end, so the piece still open is finished here; without
        // this the last entry would be lost.
        switch (state_) {
            case State::SectionName: EndSection(); break;
            case State::KeyName: EndKey(); break;
            case State::Values: EndValue(false); break;
            default: break;
        }
    }

private:
    void ValueChar(char16_t c, bool comment) {
        if (quoted_) {
            if (c == u'"') {
                quoted_ = false;
            } else if (c != u'\r') {
                // Clearing trailing_ protects quoted blanks from the trim in EndValue. A quote
                // that is never closed takes in the rest of the text.
                value_.Add(c);
                trailing_ = 0;
            }
            return;
        }
        if (c == u'"') {
            quoted_ = true;
        } else if (c == u',') {
            EndValue(true);
            ++index_;
            StartValue();
        } else if (IsLineEnd(c) || comment) {
            EndValue(false);
            state_ = comment ? State::Comment : State::Between;
        } else if (IsWhite(c)) {
            // Leading blanks are skipped. Later ones are added and counted, because only the next
            // character tells whether they are inside the value: " x y " gives "x y".
            if (value_.Count()) {
                value_.Add(c);
                ++trailing_;
            }
        } else {
            value_.Add(c);
            trailing_ = 0;
        }
    }

    void StartValue() {
        value_.Truncate(0);
        trailing_ = 0;
        quoted_ = false;
    }

    // A value ended by ',' is stored even when empty; one ended by the line is not.
    void EndValue(bool byComma) {
        // "1,,2" stores "1", "" and "2" at indices 0 to 2, while "1," stores index 0 alone, since
        // nothing follows the comma.
        const uint32_t chars = value_.Count() - trailing_;
        if (chars || byComma) Profile::Store(key_, index_, value_.Data(), chars);
    }

    // Leaves the terminator in name_, so the buffer must be emptied before the next name is
    // collected. The pointer is good only until then.
    const char16_t* Name(uint32_t trim) {
        name_.Truncate(name_.Count() - trim);
        name_.Add(0);
        return name_.Data();
    }

    void EndSection() { section_ = profile_->Section(Name(0)); }

    void EndKey() {
        // Keys ahead of the first section header go to the section with the empty name.
        if (!section_) section_ = profile_->Section(u"");
        key_ = Profile::Key(section_, Name(trailing_));
    }

    Profile* profile_;
    State state_ = State::Between;
    ProfSection* section_ = nullptr;
    ProfKey* key_ = nullptr;
    uint32_t index_ = 0;
    TArray<char16_t> name_;
    TArray<char16_t> value_;
    uint32_t trailing_ = 0;  // whitespace at the end of name_ or value_, to trim
    bool quoted_ = false;
};

}  // namespace

void ProfileParse(Profile* profile, const char16_t* text, uint32_t chars) {
    if (!chars || text[0] != kMark) {
        LogPrintfA(2, "Profile: Invalid unicode file");
        return;
    }
    Parser(profile).Run(text, chars);
}
