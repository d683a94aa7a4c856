// The markup's tags, parameters and values, read through keyword tables built once.
#include <cstdarg>
#include <cstring>
#include <iterator>

#include "base/core/str.h"
#include "base/data/tokentable.h"
#include "base/diag/log.h"
#include "frame/ctltextml/ctltextml_internal.h"
#include "frame/font/frfont.h"

namespace {

// Selects the reader in ConvertValue. Unsigned and Colour accept the same notations and differ
// only in the fault they report.
enum class ValueType { Align, Unsigned, Colour, Coordinate };

// Says how a parameter's value is read and where in CtlTextMlParams it is stored. A Coordinate
// fills two floats from the offset on.
struct ParamField {
    ValueType type;
    size_t offset;
};
// Indexed by parameter bit.
const ParamField kParamFields[11] = {
    {ValueType::Align, offsetof(CtlTextMlParams, align)},
    {ValueType::Coordinate, offsetof(CtlTextMlParams, artSize)},
    {ValueType::Unsigned, offsetof(CtlTextMlParams, consumeV)},
    {ValueType::Unsigned, offsetof(CtlTextMlParams, fileId)},
    {ValueType::Colour, offsetof(CtlTextMlParams, color)},
    {ValueType::Coordinate, offsetof(CtlTextMlParams, size)},
    {ValueType::Colour, offsetof(CtlTextMlParams, hoverColor)},
    {ValueType::Unsigned, offsetof(CtlTextMlParams, textFlow)},
    {ValueType::Coordinate, offsetof(CtlTextMlParams, viewPos)},
    {ValueType::Coordinate, offsetof(CtlTextMlParams, viewSize)},
    {ValueType::Unsigned, offsetof(CtlTextMlParams, value)},
};

constexpr int32_t Open(uint32_t n) { return int32_t(CtlTextMlTagOpen | n); }
// The closing bits set the sign bit, so the stored value is negative; MatchTag casts it back to
// the unsigned id.
constexpr int32_t Close(uint32_t n) { return int32_t(CtlTextMlTagClose | n); }

// Some names begin with others, as b, br and brx do, so the choice between them rests on
// TokenTableMatch. The closing bracket is not part of a name because parameters may stand before
// it.
const TokenRow kTags[] = {
    {u"<brx", CtlTextMlTagBrx}, {u"<br", CtlTextMlTagBr}, {u"<img", CtlTextMlTagImg}, {u"<p", CtlTextMlTagP},
    {u"<quote", CtlTextMlTagQuote}, {u"<a", Open(CtlTextMlTagA)}, {u"</a", Close(CtlTextMlTagA)},
    {u"<b", Open(CtlTextMlTagB)}, {u"</b", Close(CtlTextMlTagB)}, {u"<c", Open(CtlTextMlTagC)},
    {u"</c", Close(CtlTextMlTagC)}, {u"<font", Open(CtlTextMlTagFont)}, {u"</font", Close(CtlTextMlTagFont)},
    {u"<indent", Open(CtlTextMlTagIndent)}, {u"</indent", Close(CtlTextMlTagIndent)},
    {u"<li", Open(CtlTextMlTagLi)}, {u"</li", Close(CtlTextMlTagLi)}, {u"<u", Open(CtlTextMlTagU)},
    {u"</u", Close(CtlTextMlTagU)}, {u"<s", Open(CtlTextMlTagS)}, {u"</s", Close(CtlTextMlTagS)},
};
// The equals sign belongs to the name. The bare sign in the last row is the value written straight
// after a tag's name, as in font=2.
const TokenRow kParams[] = {
    {u"halign=", CtlTextMlParamAlign},       {u"artSize=", CtlTextMlParamArtSize},
    {u"consumeV=", CtlTextMlParamConsumeV},  {u"fileId=", CtlTextMlParamFileId},
    {u"color=", CtlTextMlParamColor},        {u"size=", CtlTextMlParamSize},
    {u"hoverColor=", CtlTextMlParamHoverColor}, {u"textFlow=", CtlTextMlParamTextFlow},
    {u"viewPos=", CtlTextMlParamViewPos},    {u"viewSize=", CtlTextMlParamViewSize},
    {u"=", CtlTextMlParamValue},
};
const TokenRow kAligns[] = {
    {u"center", CtlTextMlAlignCenter}, {u"left", CtlTextMlAlignLeft}, {u"right", CtlTextMlAlignRight}};
// Names for the @ notation, as 32-bit colours with alpha in the top byte.
const TokenRow kTextMlColours[] = {
    {u"CinName", int32_t(0xFFFFD373)},      {u"ItemCommon", int32_t(0xFFFFFFFF)},
    {u"ItemEnhance", int32_t(0xFFA0F5F8)},  {u"ItemUncommon", int32_t(0xFFB38AEC)},
    {u"ItemRare", int32_t(0xFFFFD24F)},     {u"ItemUnique", int32_t(0xFF00FF00)},
    {u"ItemUniquePvp", int32_t(0xFFED1C24)}, {u"ItemDull", int32_t(0xFFA0A0A0)},
    {u"ItemBasic", int32_t(0xFFFFFFFF)},    {u"ItemBonus", int32_t(0xFFA0F5F8)},
    {u"ItemAssign", int32_t(0xFF6CC16D)},   {u"ItemCustom", int32_t(0xFFA0A0A0)},
    {u"ItemRestrict", int32_t(0xFFF67D4D)}, {u"ItemSell", int32_t(0xFFFFFF00)},
    {u"Label", int32_t(0xFFFFEAB8)},        {u"Quest", int32_t(0xFF00FF00)},
    {u"SkillDull", int32_t(0xFFA0A0A0)},    {u"Warning", int32_t(0xFFED0002)},
};

struct Tables {
    TokenTable tags, params, aligns, colours;
    Tables() {
        TokenTableBuild(&tags, std::size(kTags), kTags);
        TokenTableBuild(&params, std::size(kParams), kParams);
        TokenTableBuild(&aligns, std::size(kAligns), kAligns);
        TokenTableBuild(&colours, std::size(kTextMlColours), kTextMlColours);
    }
};
// Builds the tables on first use. The language guarantees that a local static is initialised once,
// even if several threads arrive together.
const Tables& T() {
    static const Tables tables;
    return tables;
}

bool IsSpace(char16_t c) { return (c >= 9 && c <= 13) || c == 32; }
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
// Answers -1 for anything else, including the terminator, so loops over hex digits stop at the end
// of the text.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// A name after '@' or '$' up to white space or '>', cut to the buffer.
const char16_t* ReadName(const char16_t* p, char16_t (&name)[80]) {
    // Keeps at most 79 characters, but p still runs to the end of a longer name, so the cut-off
    // part is not read as another parameter.
    uint32_t n = 0;
    for (; *p && !IsSpace(*p) && *p != u'>'; ++p)
        if (n + 1 < std::size(name)) name[n++] = *p;
    name[n] = 0;
    return p;
}

// One unsigned value (also colours); false when none could be read.
bool ConvertParamUnsigned(const char16_t** cursor, uint32_t* value) {
    const char16_t* p = *cursor;
    if (*p == u'#') {
        uint32_t v = 0;
        // Exactly six digits are read and alpha is set to 0xFF, so #32F00d becomes 0xFF32F00D. A
        // seventh digit is left in the text, where ConvertParamSeries meets it as an unknown
        // parameter.
        for (int i = 1; i <= 6; ++i) {
            const int h = HexValue(p[i]);
            if (h < 0) {
                CtlTextMl::Report(
                    "CtlTextMl::ConvertParamUnsigned() ERROR: A non-hex character was found in some text that should "
                    "be a set of six hex digits. Both upper and lower case letters are accepted. Example of a correct "
                    "number: \"#32F00d\". Context: \"%S\".",
                    CtlTextMl::ReportContext(p).text);
                return false;
            }
            v = v << 4 | uint32_t(h);
        }
        *value = 0xFF000000u | v;
        *cursor = p + 7;
        return true;
    }
    // @ looks up a named colour and $ a font style. An unknown name leaves the cursor where it
    // was.
    if (*p == u'@' || *p == u'$') {
        char16_t name[80];
        const char16_t* end = ReadName(p + 1, name);
        if (*p == u'@') {
            if (!CtlTextMl::FindColour(name, value)) return false;
        } else {
            const int32_t style = FrTextFindStyle(name);
            if (style < 0) return false;
            *value = uint32_t(style);
        }
        *cursor = end;
        return true;
    }
    // Checked before decimals, which would read the leading 0 and stop at the x. Up to eight
    // digits are taken as they are: unlike the # form no alpha is added, so 0xFF0000 as a colour
    // has alpha 0.
    if (p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        uint32_t v = 0;
        int n = 0;
        for (p += 2; n < 8 && HexValue(*p) >= 0; ++p, ++n) v = v << 4 | uint32_t(HexValue(*p));
        // A prefix without digits is a fault, not a zero.
        if (n == 0) return false;
        *value = v;
        *cursor = p;
        return true;
    }
    if (!IsDigit(*p)) return false;
    uint32_t v = 0;
    for (; IsDigit(*p); ++p) v = v * 10 + uint32_t(*p - u'0');   // wraps, as the language allows
    // Only a warning: 1,234 yields 1, and the rest stays in the text to be reported as an unknown
    // parameter.
    if (*p == u',' || *p == u'.')
        CtlTextMl::Report(
            "CtlTextMl::ConvertParamUnsigned() WARNING: An unexpected digit separator was found inside of text for an "
            "unsigned integer. If this is because of a numerical substitution being made during text decoding, please "
            "use \"[nosep]\" to remove these digit serperators. Context: \"%S\".",
            CtlTextMl::ReportContext(*cursor).text);
    *value = v;
    *cursor = p;
    return true;
}

// Reads whole numbers without sign or fraction. 1.5 gives 1 and stops at the point, which then
// fails the coordinate's check for a comma or parenthesis.
bool ReadDecimal(const char16_t** p, float* out) {
    if (!IsDigit(**p)) return false;
    uint32_t v = 0;
    for (; IsDigit(**p); ++*p) v = v * 10 + uint32_t(**p - u'0');
    *out = float(v);
    return true;
}

const char16_t* SkipSpace(const char16_t* p) {
    while (IsSpace(*p)) ++p;
    return p;
}

// Reads two numbers in parentheses, with white space allowed around each. The cursor moves only on
// full success, but out may be half written: (200) stores 200 and then fails. The caller's mask
// bit stays clear in that case, so the field is not used.
bool ConvertParamCoordinateFloat(const char16_t** cursor, float out[2]) {
    const char16_t* p = *cursor;
    const char16_t* context = p;
    if (*p != u'(') {
        CtlTextMl::Report(
            "CtlTextMl::ConvertParamCoordinateFloat() ERROR: Coordinates must begin with a left parenthesis. Example: "
            "\"(200, 100)\" Context: \"%S\".",
            CtlTextMl::ReportContext(context).text);
        return false;
    }
    ++p;
    for (uint32_t i = 0; i < 2; ++i) {
        p = SkipSpace(p);
        if (!ReadDecimal(&p, &out[i])) {
            CtlTextMl::Report(
                "CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but only %u dimension(s) "
                "could be parsed out. Context: \"%S\".",
                2u, i, CtlTextMl::ReportContext(context).text);
            return false;
        }
        p = SkipSpace(p);
        if (i == 0) {
            if (*p != u',') {
                CtlTextMl::Report(
                    "CtlTextMl::ConvertParamCoordinateFloat() ERROR: A dimension delimeter was expected, but could not "
                    "be found. Context: \"%S\".",
                    CtlTextMl::ReportContext(context).text);
                return false;
            }
            ++p;
        }
    }
    if (*p != u')') {
        CtlTextMl::Report(
            "CtlTextMl::ConvertParamCoordinateFloat() ERROR: %u dimensions were expected, but the coordinate's end was "
            "not found after %u dimensions were parsed out. Context: \"%S\".",
            2u, 2u, CtlTextMl::ReportContext(context).text);
        return false;
    }
    *cursor = p + 1;
    return true;
}

// Reads one value into field and moves p past it. On failure p stays at the value's start, and the
// report quotes the text from the parameter's name on.
bool ConvertValue(ValueType type, const char16_t** p, void* field, const char16_t* context) {
    switch (type) {
        case ValueType::Align: {
            char16_t name[80];
            const char16_t* end = ReadName(*p, name);
            int32_t value;
            if (!TokenTableFind(&T().aligns, name, &value)) {
                CtlTextMl::Report("CtlTextMl::ConvertParamSeries() ERROR: Unknown alignment name detected. Context: \"%S\".",
                                  CtlTextMl::ReportContext(context).text);
                return false;
            }
            *static_cast<uint32_t*>(field) = uint32_t(value);
            *p = end;
            return true;
        }
        case ValueType::Coordinate:
            if (ConvertParamCoordinateFloat(p, static_cast<float*>(field))) return true;
            // Follows the converter's own, more exact report, so one bad coordinate logs two
            // lines.
            CtlTextMl::Report("CtlTextMl::ConvertParamSeries() ERROR: Invalid coordinate format detected. Context: \"%S\".",
                              CtlTextMl::ReportContext(context).text);
            return false;
        case ValueType::Colour:
            if (ConvertParamUnsigned(p, static_cast<uint32_t*>(field))) return true;
            CtlTextMl::Report("CtlTextMl::ConvertParamSeries() ERROR: Invalid color detected. Context: \"%S\".", CtlTextMl::ReportContext(context).text);
            return false;
        case ValueType::Unsigned:
            if (ConvertParamUnsigned(p, static_cast<uint32_t*>(field))) return true;
            CtlTextMl::Report("CtlTextMl::ConvertParamSeries() ERROR: Invalid unsigned integer detected. Context: \"%S\".",
                              CtlTextMl::ReportContext(context).text);
            return false;
    }
    // Reached only with a type outside the enum, since each case returns.
    return false;
}

// Recovery after a fault: drops the rest of the word and leaves the white space or closing bracket
// to the caller.
const char16_t* SkipToSpaceOrEnd(const char16_t* p) {
    while (*p && !IsSpace(*p) && *p != u'>') ++p;
    return p;
}

}  // namespace

namespace CtlTextMl {

void Report(const char* format, ...) {
    // The line is cut after its first closing bracket, so a format must not contain one before the
    // quoted context.
    char line[1024];
    va_list args;
    va_start(args, format);
    StrVPrintfA(line, sizeof line, format, args);
    va_end(args);
    // The context ends with the offending tag.
    if (char* close = std::strchr(line, '>')) close[1] = 0;
    // Passed as an argument, not as the format, because the quoted markup may contain percent
    // signs.
    LogPrintfA(2, "%s", line);
}

// Leaves argb untouched when the name is unknown.
bool FindColour(const char16_t* name, uint32_t* argb) {
    int32_t value;
    if (!TokenTableFind(&T().colours, name, &value)) return false;
    *argb = uint32_t(value);
    return true;
}

uint32_t MatchTag(const char16_t* text, const char16_t** after) {
    const char16_t* p = text;
    int32_t value;
    // On a match p has been moved past the name, so parameter reading starts right there, at the
    // equals sign in font=2.
    if (!TokenTableMatch(&T().tags, &p, &value)) {
        *after = text;
        return CtlTextMlTagInvalid;
    }
    *after = p;
    return uint32_t(value);
}

// Reads parameters until the closing bracket or the end of the text. A faulty one is reported and
// skipped while the others still count, so a tag is not lost through one bad value.
const char16_t* ConvertParamSeries(const char16_t* text, CtlTextMlParams* params) {
    const char16_t* p = text;
    for (;;) {
        p = SkipSpace(p);
        if (!*p || *p == u'>') return p;
        const char16_t* context = p;
        int32_t bit;
        if (!TokenTableMatch(&T().params, &p, &bit)) {
            Report("CtlTextMl::ConvertParamSeries() ERROR: Invalid parameter name detected. Context: \"%S\".", CtlTextMl::ReportContext(context).text);
            // p is not at white space, a closing bracket or the end here, so at least one
            // character is dropped and the loop cannot stall.
            p = SkipToSpaceOrEnd(p);
            continue;
        }
        // The first value that could be read wins. One that failed left its bit clear, so a later
        // parameter of the same name may still supply it.
        if (params->Has(uint32_t(bit))) {
            Report("CtlTextMl::ConvertParamSeries() WARNING: Redundant tag parameter found and ignored. Full Context: "
                   "\"%S\".",
                   CtlTextMl::ReportContext(context).text);
            continue;
        }
        const ParamField& f = kParamFields[bit];
        if (ConvertValue(f.type, &p, reinterpret_cast<uint8_t*>(params) + f.offset, context)) {
            // Set only after a complete read, so Has() vouches for the field and the layout falls
            // back to its defaults otherwise.
            params->mask |= 1u << bit;
        } else {
            // Skips one word only. After size=(200 100) fails for want of a comma, 100) is left
            // and gets a report of its own as an unknown parameter.
            p = SkipToSpaceOrEnd(p);
        }
    }
}

}  // namespace CtlTextMl
