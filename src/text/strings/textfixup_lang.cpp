// The per-language rules of the fix-up tags: articles, endings and particles.
#include "base/core/str.h"
#include "text/strings/textfixup_internal.h"

namespace {

using namespace FixupTag;
using G = FixupGender;

// Columns: masculine, feminine, plural masculine, plural feminine, other.
struct Forms {
    const char16_t* m;
    const char16_t* f;
    const char16_t* pm;
    const char16_t* pf;
    const char16_t* other;

    // N and Pn share the last column, which repeats the masculine singular in the tables below.
    const char16_t* For(G g) const {
        switch (g) {
            case G::M: return m;
            case G::F: return f;
            case G::Pm: return pm;
            case G::Pf: return pf;
            default: return other;
        }
    }
};

// Masculine, feminine, neuter.
struct Genders {
    const char16_t* m;
    const char16_t* f;
    const char16_t* n;

    // Expects the result of GenderAhead, which is M, F or N; a plural value would get the neuter
    // form.
    const char16_t* For(G g) const { return g == G::M ? m : g == G::F ? f : n; }
};

// Knows lower-case letters only, so callers lower the character first. 0, which NextWord gives for
// a missing second character, is no vowel.
bool IsVowel(char16_t c) {
    switch (c) {
        case u'a': case u'e': case u'i': case u'o': case u'u':
        case u'à': case u'ä': case u'è': case u'ë': case u'ì': case u'ï': case u'ò': case u'ö':
        case u'ù': case u'ü':
            return true;
        default:
            return false;
    }
}

bool IsOneOf(char16_t c, const char16_t* set) {
    for (; *set; ++set) {
        if (*set == c) return true;
    }
    return false;
}

// Written when the nearest number tag behind is plural; a Sing, article or barrier since then
// means no ending.
void WriteEnding(FixupWriter& w, uint32_t t, const char16_t* ending) {
    if (w.PluralBehind()) w.Write(ending);
}

// ---- English ----
void English(FixupWriter& w, uint32_t t, uint32_t hash) {
    switch (hash) {
        case An: {
            // Without an article the space that would part it from the noun has to go as well,
            // which NoArticle does.
            if (w.HasAhead(t, Proper) || w.HasAhead(t, U)) return w.NoArticle(t);
            char16_t c0, c1;
            // c0 is unset when there is no next word, so this case must leave before the test
            // below.
            if (!w.NextWord(t, &c0, &c1)) return w.Write(u"a(n)");
            // The 8 is in the set because it is read as eight: an 8, but a 7.
            return w.Write(IsOneOf(c0, u"aeiou8") ? u"an" : u"a");
        }
        case The:
            if (w.HasAhead(t, Proper) || w.HasAhead(t, U)) return w.NoArticle(t);
            return w.Write(u"the");
        case S: return WriteEnding(w, t, u"s");
        default: return;
    }
}

// ---- French ----
void FrenchDefinite(FixupWriter& w, uint32_t t) {
    // The plural comes first because les is never shortened, and the vowel test comes before
    // gender because l' serves both. WriteArticle then drops the space, so l' and amulette become
    // l'amulette.
    if (w.PluralAhead(t)) return w.Write(u"les");
    char16_t c0, c1;
    if (w.NextWord(t, &c0, &c1) && IsOneOf(c0, u"aeiouy")) return w.WriteArticle(t, u"l'");
    w.Write(Genders{u"le", u"la", u"le(la)"}.For(w.GenderAhead(t)));
}

void French(FixupWriter& w, uint32_t t, uint32_t hash) {
    switch (hash) {
        case Un:
            if (w.HasAhead(t, U)) return w.NoArticle(t);
            // Before a Proper name the indefinite article turns definite, with the same plural and
            // vowel rules.
            if (w.HasAhead(t, Proper)) return FrenchDefinite(w, t);
            if (w.PluralAhead(t)) return w.Write(u"des");
            return w.Write(Genders{u"un", u"une", u"un(e)"}.For(w.GenderAhead(t)));
        case Le:
            if (w.HasAhead(t, U)) return w.NoArticle(t);
            return FrenchDefinite(w, t);
        case S: return WriteEnding(w, t, u"s");
        case X: return WriteEnding(w, t, u"x");
        case Al:
            // -al makes its plural in -aux (cheval, chevaux).
            if (w.PluralBehind() && w.LastIs(u'l')) {
                // Only the l is taken back: cheval becomes cheva, then chevaux.
                w.Unwrite();
                w.Write(u"ux");
            }
            return;
        default: return;
    }
}

// ---- German ----
struct GermanArticle {
    uint32_t hash;
    uint32_t definite;  // the definite article an indefinite one becomes before a name
    // Null marks an indefinite article, which has no plural; German branches on this.
    const char16_t* plural;
    Genders forms;
};

constexpr GermanArticle kGerman[] = {
    {Der, Der, u"die", {u"der", u"die", u"das"}},
    {Den, Den, u"die", {u"den", u"die", u"das"}},
    {Dem, Dem, u"den", {u"dem", u"der", u"dem"}},
    {Des, Des, u"der", {u"des", u"der", u"des"}},
    {Ein, Der, nullptr, {u"ein", u"eine", u"ein"}},
    {Einen, Den, nullptr, {u"einen", u"eine", u"ein"}},
    {Einem, Dem, nullptr, {u"einem", u"einer", u"einem"}},
    {Eines, Des, nullptr, {u"eines", u"einer", u"eines"}},
};

// Null for a hash that is no German article, such as a property, for which German then writes
// nothing.
const GermanArticle* FindGerman(uint32_t hash) {
    for (const GermanArticle& a : kGerman) {
        if (a.hash == hash) return &a;
    }
    return nullptr;
}

// Takes the whole row because the hash alone is not enough: N is an ending only when the row's
// kind says so.
void German(FixupWriter& w, uint32_t t, const FixupRow& row) {
    if (row.kind == FixupKindEnding) {
        switch (row.hash) {
            case E: return WriteEnding(w, t, u"e");
            case En: return WriteEnding(w, t, u"en");
            case Er: return WriteEnding(w, t, u"er");
            case N: return WriteEnding(w, t, u"n");
            case S: return WriteEnding(w, t, u"s");
            default: return;
        }
    }
    const GermanArticle* a = FindGerman(row.hash);
    if (!a) return;
    if (w.HasAhead(t, U)) return w.NoArticle(t);
    if (!a->plural) {
        if (w.HasAhead(t, Proper)) {
            // Never null, since each definite article named in the table has its own row. Einen
            // before a feminine Proper name thus moves to the Den row and gives die, or its plural
            // form if the name is plural.
            a = FindGerman(a->definite);
        } else if (w.PluralAhead(t)) {
            return w.NoArticle(t);
        } else {
            return w.Write(a->forms.For(w.GenderAhead(t)));
        }
    }
    if (w.PluralAhead(t)) return w.Write(a->plural);
    w.Write(a->forms.For(w.GenderAhead(t)));
}

// ---- Italian ----
// 1: a vowel, h or y; 2: i before a vowel, s before a consonant, z, x, gn, pn, ps;
// 3: no next word; 0: anything else.
int ItalianClass(FixupWriter& w, uint32_t t) {
    char16_t c0, c1;
    if (!w.NextWord(t, &c0, &c1)) return 3;
    // Has to precede the general vowel test, which would put i in class 1.
    if (IsOneOf(c0, u"iìï") && IsVowel(c1)) return 2;
    if (IsVowel(c0) || c0 == u'h' || c0 == u'y') return 1;
    // c1 is 0 for a one-letter word, which is not taken as s before a consonant. Scudo falls in
    // class 2 and gets uno or lo.
    if (c0 == u's' && c1 && !IsVowel(c1)) return 2;
    if (c0 == u'z' || c0 == u'x') return 2;
    if ((c0 == u'g' && c1 == u'n') || (c0 == u'p' && (c1 == u'n' || c1 == u's'))) return 2;
    return 0;
}

// Indexed by ItalianClass 0 to 2, as is the table below; class 3 has no row.
constexpr Forms kItalianUn[3] = {
    {u"un", u"una", u"dei", u"delle", u"un"},
    {u"un", u"un'", u"degli", u"delle", u"un"},
    {u"uno", u"una", u"degli", u"delle", u"uno"},
};
constexpr Forms kItalianIl[3] = {
    {u"il", u"la", u"i", u"le", u"il"},
    {u"l'", u"l'", u"gli", u"le", u"l'"},
    {u"lo", u"la", u"gli", u"le", u"lo"},
};

void Italian(FixupWriter& w, uint32_t t, uint32_t hash) {
    switch (hash) {
        case Un:
        case Il: {
            if (w.HasAhead(t, U)) return w.NoArticle(t);
            const bool definite = hash == Il || w.HasAhead(t, Proper);
            const int cls = ItalianClass(w, t);
            // Must come before the lookup, which has three rows. Nothing is written, and a
            // following space stays.
            if (cls == 3) return;
            const Forms& forms = (definite ? kItalianIl : kItalianUn)[cls];
            // For a feminine singular of class 1, un' ends in an apostrophe, so the space goes:
            // un'arma.
            return w.WriteArticle(t, forms.For(w.GenderNumberAhead(t)));
        }
        case E:
        case A:
        case I:
        case Hi:
        case Drop: {
            // These endings replace the last vowel already written instead of adding to it: spada
            // with E gives spade, arco with Hi gives archi, and Drop only removes it. A word that
            // ends in no vowel is left alone.
            if (!w.PluralBehind() || !IsVowel(CharToLowerLatin1(w.Last()))) return;
            w.Unwrite();
            return w.Write(hash == E ? u"e" : hash == A ? u"a" : hash == I ? u"i" : hash == Hi ? u"hi" : u"");
        }
        default: return;
    }
}

// ---- Spanish ----
void Spanish(FixupWriter& w, uint32_t t, uint32_t hash) {
    static constexpr Forms kUn = {u"un", u"una", u"unos", u"unas", u"un"};
    static constexpr Forms kEl = {u"el", u"la", u"los", u"las", u"el"};
    switch (hash) {
        case Un:
        case El: {
            if (w.HasAhead(t, U)) return w.NoArticle(t);
            // An indefinite article before a Proper name becomes definite. Gender and number are
            // read together because each pair has its own column: feminine plural gives las or
            // unas.
            const bool definite = hash == El || w.HasAhead(t, Proper);
            return w.Write((definite ? kEl : kUn).For(w.GenderNumberAhead(t)));
        }
        case S: return WriteEnding(w, t, u"s");
        case Es: return WriteEnding(w, t, u"es");
        default: return;
    }
}

// ---- Korean ----
enum class Final : uint8_t { Consonant, Vowel, Unknown };

Final FinalSound(char16_t c) {
    // Hangul syllables come in blocks of 28 that differ only in the final consonant, the first
    // having none. 0xAC00 leaves 0 and ends in a vowel; 0xAC01 leaves 1 and ends in a consonant.
    if (c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 ? Final::Consonant : Final::Vowel;
    // Digits go by their Korean reading: 1 is il and ends in a consonant, 2 is i and ends in a
    // vowel.
    if (c >= u'0' && c <= u'9') return IsOneOf(c, u"013678") ? Final::Consonant : Final::Vowel;
    return Final::Unknown;
}

// The forms stand in the order of the Final values, because Korean uses the value as the index.
struct Particle {
    uint32_t hash;
    const char16_t* forms[3];  // after a consonant, after a vowel, unknown
};

constexpr Particle kParticles[] = {
    {KoSubject, {u"이", u"가", u"이(가)"}},
    {KoTopic, {u"은", u"는", u"은(는)"}},
    {KoObject, {u"을", u"를", u"을(를)"}},
    {KoAndWith, {u"과", u"와", u"과(와)"}},
    {KoDirection, {u"으로", u"로", u"(으)로"}},
};

// The sound comes from the last word even if a quotation mark or markup stands between. With no
// word yet the character is 0, which is Unknown and gives the form showing both choices.
void Korean(FixupWriter& w, uint32_t t, uint32_t hash) {
    for (const Particle& p : kParticles) {
        if (p.hash == hash) return w.Write(p.forms[uint32_t(FinalSound(w.PreviousWordEnd()))]);
    }
}

}  // namespace

// Goes by the row's language, not the text's: a tag that Resolve found through its fallback to
// language 0 follows the English rule in a text of another language.
void FixupLanguageRule(FixupWriter& w, uint32_t t, const FixupRow& row) {
    switch (row.language) {
        case 0: return English(w, t, row.hash);
        case 1: return Korean(w, t, row.hash);
        case 2: return French(w, t, row.hash);
        case 3: return German(w, t, row);
        case 4: return Italian(w, t, row.hash);
        case 5: return Spanish(w, t, row.hash);
        default: return;
    }
}
