// Fonts and one-line text of the drawn windows: where a line is cut, how it is placed.
#include <atomic>
#include <cstdlib>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "platform/drawwin/drawwin_internal.h"
#include "platform/os/osurl.h"

namespace {

std::atomic<int32_t> g_codePageLanguage{-1};
std::atomic<int32_t> g_userLanguage{-1};

int32_t CodePageLanguage() {
    const int32_t v = g_codePageLanguage.load();
    return v >= 0 ? v : OsGetCodePageLanguage();
}
int32_t UserLanguage() {
    const int32_t v = g_userLanguage.load();
    return v >= 0 ? v : OsGetUserLanguage();
}

// Settings whose text has no blanks between words: a line breaks between any two
// characters.
bool EastAsian() {
    const int32_t cp = CodePageLanguage(), user = UserLanguage();
    return (cp == 5 && user == 8) || (cp == 2 && user == 1) || (cp == 3 && user == 6) ||
           (cp == 4 && user == 7);
}

// One character of UTF-8 at p (bytes left > 0): its code point and length. A byte that
// starts no well-formed sequence stands for itself (Latin-1), as the string layer reads it.
uint32_t Utf8Char(const unsigned char* p, uint32_t left, uint32_t* length) {
    const uint32_t follow = p[0] < 0xC2 ? 0 : p[0] < 0xE0 ? 1 : p[0] < 0xF0 ? 2 : p[0] < 0xF5 ? 3 : 0;
    uint32_t cp = follow == 0 ? p[0] : follow == 1 ? p[0] & 0x1F : follow == 2 ? p[0] & 0x0F : p[0] & 0x07;
    bool whole = follow < left;
    for (uint32_t i = 1; whole && i <= follow; ++i) {
        whole = (p[i] & 0xC0) == 0x80;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not characters.
    const uint32_t least[4] = {0, 0x80, 0x800, 0x10000};
    if (follow && (!whole || cp < least[follow] || (cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF)) {
        *length = 1;
        return p[0];
    }
    *length = follow + 1;
    return cp;
}

// One line of the program's narrow text (UTF-8) as UTF-16, with the byte where each
// unit starts, so that cuts made in units land between whole characters of the text.
class WideLine {
public:
    WideLine(const char* text, uint32_t bytes) {
        const auto* p = reinterpret_cast<const unsigned char*>(text);
        uint32_t at = 0;
        while (at < bytes && count_ + 2 <= kMax) {
            uint32_t length = 0;
            uint32_t cp = Utf8Char(p + at, bytes - at, &length);
            if (cp > 0xFFFF) {
                cp -= 0x10000;
                Add(char16_t(0xD800 + (cp >> 10)), at);
                cp = 0xDC00 + (cp & 0x3FF);
            }
            Add(char16_t(cp), at);
            at += length;
        }
        starts_[count_] = at;
        units_[count_] = 0;
    }
    const char16_t* Units() const { return units_; }
    uint32_t Count() const { return count_; }
    // The byte offset where unit i starts (the line's length in bytes at Count()).
    uint32_t ByteOf(uint32_t unit) const { return starts_[unit]; }

private:
    void Add(char16_t unit, uint32_t start) {
        starts_[count_] = start;
        units_[count_++] = unit;
    }
    static constexpr uint32_t kMax = 1024;
    char16_t units_[kMax + 1];
    uint32_t starts_[kMax + 1];
    uint32_t count_ = 0;
};

const OsWindowFont& FontOf(const OsWindowRec& row, uint32_t font) {
    ED_ASSERT_MSG(row.fonts && font < row.fonts->Count(), "No such window font");
    return (*row.fonts)[font];
}

OsDrawTarget Target(OsWindowRec& row) {
    return {row.bitmap ? row.bitmap->Data() : nullptr, row.width, row.height};
}

}  // namespace

void OsWindowSetLanguages(int32_t codePageLanguage, int32_t userLanguage) {
    g_codePageLanguage.store(codePageLanguage);
    g_userLanguage.store(userLanguage);
}

void OsWindowGetLanguages(int32_t* codePageLanguage, int32_t* userLanguage) {
    *codePageLanguage = CodePageLanguage();
    *userLanguage = UserLanguage();
}

bool OsWindowBreaksAnywhere() { return EastAsian(); }

uint32_t OsWindowAddFont(COsWindow* owner, int32_t height, bool bold, bool underline) {
    OsWindowRec& row = OsWindowRow(owner);
    const uintptr_t font = OsDrawOpsGet().createFont(height, bold, underline);
    row.fonts->Add(OsWindowFont{font, height < 0 ? -height : height});
    return row.fonts->Count() - 1;
}

int32_t OsWindowFontHeight(const COsWindow* owner, uint32_t font) {
    return FontOf(OsWindowRow(owner), font).height;
}

uint32_t OsWindowTextSizeClass(const COsWindow* owner, uint32_t font) {
    const int32_t height = OsWindowFontHeight(owner, font);
    if (CodePageLanguage() == 0 || UserLanguage() == 0) return 0;
    return height <= 11 ? 1 : height <= 17 ? 2 : 3;
}

int32_t OsWindowTextWidth(const COsWindow* owner, uint32_t font, const char* text) {
    const OsWindowRec& row = OsWindowRow(owner);
    const OsWindowFont& f = FontOf(row, font);
    if (!row.painting || !text) return 0;
    const WideLine line(text, StrLenA(text));
    const int32_t width = OsDrawOpsGet().measure(f.font, line.Units(), line.Count(), 0, nullptr);
    return width < row.width ? width : row.width;
}

int32_t OsWindowDrawText(COsWindow* owner, uint32_t font, const uint8_t colour[3], const OsRect& rect,
                         uint32_t flags, const char* text, const char** next) {
    OsWindowRec& row = OsWindowRow(owner);
    const OsWindowFont& f = FontOf(row, font);
    ED_ASSERT_MSG(text && colour, "No text to draw");
    if (next) *next = text;
    if (!row.painting) return 0;
    const OsDrawOps& ops = OsDrawOpsGet();

    uint32_t length = 0;
    while (text[length] && text[length] != '\n') ++length;
    const WideLine line(text, length);
    uint32_t cut = line.Count();
    if (flags & OsTextWrap) {
        uint32_t fit = cut;
        ops.measure(f.font, line.Units(), line.Count(), rect.right - rect.left, &fit);
        if (fit < cut) {
            // At least the first character goes on the line, or the next line never starts.
            cut = fit ? fit : 1;
            if (!EastAsian())
                while (cut > 1 && line.Units()[cut] != u' ') --cut;
        }
    }
    const int32_t width = ops.measure(f.font, line.Units(), cut, 0, nullptr);

    int32_t x = rect.left;
    if (flags & OsTextRight) x = rect.right - width;
    else if (flags & OsTextCenter) x = rect.left + (rect.right - rect.left - width) / 2;
    int32_t y = rect.top;
    if (flags & OsTextBottom) {
        y = rect.bottom - f.height;
    } else if (flags & OsTextVCenter) {
        if (f.height <= rect.bottom - rect.top) y = rect.top + (rect.bottom - rect.top - f.height) / 2;
    }
    const OsRect whole = {0, 0, row.width, row.height};
    ops.drawText(f.font, Target(row), x, y, (flags & OsTextWrap) ? whole : rect, line.Units(), cut, colour);

    if (next) {
        const char* p = text + line.ByteOf(cut);
        while (*p == ' ') ++p;
        if (*p == '\n') ++p;
        *next = p;
    }
    return width;
}
