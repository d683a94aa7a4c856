// Fonts and one-line text of the drawn windows: where a line is cut, how it is placed.
#include <atomic>
#include <cstdlib>

#include "base/core/edassert.h"
#include "base/core/str.h"
#include "platform/drawwin/drawwin_internal.h"
#include "platform/os/osstr.h"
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

// One line of ANSI text as UTF-16, one unit per byte of the single-byte code page.
class WideLine {
public:
    WideLine(const char* text, uint32_t bytes) {
        char narrow[kMax + 1];
        count_ = bytes < kMax ? bytes : kMax;
        for (uint32_t i = 0; i < count_; ++i) narrow[i] = text[i];
        narrow[count_] = 0;
        // A zero byte cannot occur inside the line; the count stays the byte count.
        const uint32_t made = OsCodePageToWide(units_, narrow, kMax + 1, OsCodePageAnsi);
        if (made < count_) count_ = made;
    }
    const char16_t* Units() const { return units_; }
    uint32_t Count() const { return count_; }

private:
    static constexpr uint32_t kMax = 1024;
    char16_t units_[kMax + 1];
    uint32_t count_;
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
                while (cut > 1 && text[cut] != ' ') --cut;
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
        const char* p = text + cut;
        while (*p == ' ') ++p;
        if (*p == '\n') ++p;
        *next = p;
    }
    return width;
}
