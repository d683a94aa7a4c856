/*
 * Builds web addresses from a fixed table and the current language, hands them to the browser, and
 * maps the user's locale to the program's language and country numbers. OsUrlGet and
 * OsUrlBuildSearch both go through OsUrlBuild, which picks a format by the row's kind. The open
 * functions all end in OpenUtf8, the one place that checks the scheme and calls the launcher. The
 * locale queries parse the name again on each call and pass the ids to small mapping functions.
 * The only shared state is two atomics, the language and the replacement launcher.
 */
#include "platform/os/osurl.h"

#include <atomic>
#include <cstring>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "base/core/str.h"
#include "platform/os/osstr.h"
#include "platform/os/osurl_internal.h"

namespace {

// Our configuration: the hosts of the product's, the maker's and the publisher's sites.
#define VL_SITE "https://www.velmora.example"
#define VL_WIKI "https://wiki.velmora.example"
#define VL_STORE "https://store.velmora.example"
#define VL_ACCOUNT "https://account.corvaine.example"
#define VL_MAKER "https://www.corvaine.example"
#define VL_PUBLISHER "https://secure.tolvyn.example"

// The kind decides what a row's text means: an id for the news kinds, a page name for kSupport, a
// whole address for kFixed. kWiki and kPasswordHelp rows do not use it.
enum UrlKind : uint8_t { kNews = 0, kFixed = 1, kSupport = 2, kWiki = 3, kPasswordHelp = 4, kNewsParam = 5 };

// The position in kRows is the row number callers pass, so rows must keep their places. Text is
// null where the kind does not use it, and in row 0, which OsUrlBuild rejects.
struct UrlRow {
    UrlKind kind;
    const char* text;
};

// Kinds, page names, paths and article ids are fixed; hosts are the configuration above.
constexpr UrlRow kRows[OsUrlRows] = {
    {kFixed, nullptr},
    {kSupport, "3d-init-failure"},
    {kSupport, "unsupported-hardware"},
    {kSupport, "fan-site-listing"},
    {kSupport, "game-home"},
    {kSupport, "game-manuals"},
    {kSupport, "graphics-driver-failure"},
    {kSupport, "hardware-failure"},
    {kSupport, "networknews"},
    {kSupport, "new-player-faq"},
    {kFixed, VL_ACCOUNT},  // 10
    {kFixed, VL_ACCOUNT "/ResetPassword"},
    {kFixed, VL_ACCOUNT "/Account/ChangePassword/"},
    {kSupport, "blocked-region"},
    {kSupport, "gold-buying"},
    {kSupport, "log-in-security"},
    {kSupport, "open-proxy"},
    {kSupport, "support"},
    {kPasswordHelp, nullptr},
    {kSupport, "update-notes"},
    {kWiki, nullptr},  // 20
    {kNews, "2"},
    {kNews, "4"},
    {kNews, "5"},
    {kNews, "1"},
    {kNews, "3"},
    {kFixed, VL_SITE "/support/account_create-chs.html"},
    {kFixed, VL_SITE "/support/account_create-jpn.html"},
    {kFixed, VL_SITE "/support/account_create-kr.html"},
    {kFixed, VL_STORE},
    {kFixed, VL_SITE "/support/account_create-cht.html"},  // 30
    {kFixed, VL_SITE "/support/account_edit-chs.html"},
    {kFixed, VL_SITE "/support/account_edit-jpn.html"},
    {kFixed, VL_PUBLISHER "/cgi-bin/accountManagement.pl"},
    {kFixed, VL_SITE "/support/account_edit-tolvyn.html"},
    {kFixed, VL_SITE "/support/account_edit-cht.html"},
    {kFixed, VL_SITE "/support/account_edit_password-cht.html"},
    {kFixed, VL_PUBLISHER "/login"},
    {kFixed, VL_MAKER},
    {kNewsParam, "6"},
    {kNewsParam, "11"},  // 40
    {kNewsParam, "12"},
    {kNewsParam, "13"},
    {kNewsParam, "14"},
    {kNewsParam, "15"},
    {kNewsParam, "16"},
    {kNewsParam, "17"},
    {kNewsParam, "18"},
    {kFixed, VL_STORE},
    {kNewsParam, "20"},
    {kNewsParam, "21"},  // 50
    {kNewsParam, "23"},
};

// Indexed by the interface language, 0 to 10. The cases in PasswordHelp and the results of
// OsLanguageFromLangId use the same numbers, so the order must not change.
constexpr const char* kLanguageCodes[11] = {"en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru"};

// Password help by language: French, German, Italian, Spanish and Japanese have
// their own page; every other language shares one.
const char* PasswordHelp(int32_t language) {
    switch (language) {
    case 2: return VL_ACCOUNT "/PasswordHelp/fr";
    case 3: return VL_ACCOUNT "/PasswordHelp/de";
    case 4: return VL_ACCOUNT "/PasswordHelp/it";
    case 5: return VL_ACCOUNT "/PasswordHelp/es";
    case 8: return VL_ACCOUNT "/PasswordHelp/jpn";
    default: return VL_ACCOUNT "/PasswordHelp";
    }
}

std::atomic<int32_t> g_language{0};
std::atomic<OsUrlLauncher> g_launcher{nullptr};

// Explicit ASCII ranges keep the result independent of the C locale; bytes from 0x80 up are not
// letters and get escaped.
bool IsUrlLetter(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool OpenUtf8(const char* address) {
    // Only web addresses reach the browser launcher: a file path or another scheme
    // handed to the desktop's opener could start programs.
    if (StrCmpINA(address, "http://", 7) != 0 && StrCmpINA(address, "https://", 8) != 0) {
        LogPrintfA(2, "OsUrlOpen: refused an address that is not http or https");
        return false;
    }
    // Loaded once, so the null test and the call see the same pointer even if the launcher is
    // replaced meanwhile.
    const OsUrlLauncher launcher = g_launcher.load();
    return launcher ? launcher(address) : OsUrlLaunchBrowser(address);
}

}  // namespace

// Out-of-range values become 0 before they are stored, so the range assertion in OsUrlLanguageCode
// holds for any stored language.
void OsUrlSetLanguage(int32_t language) { g_language = (language < 0 || language > 10) ? 0 : language; }
int32_t OsUrlGetLanguage() { return g_language; }

const char* OsUrlLanguageCode(int32_t language) {
    ED_ASSERT(language >= 0 && language <= 10);
    return kLanguageCodes[language];
}

void OsUrlBuild(uint32_t row, const char* parameter, uint32_t size, char* out) {
    ED_ASSERT(row >= 1 && row < OsUrlRows);
    ED_ASSERT(parameter != nullptr && out != nullptr && size != 0);
    const UrlRow& r = kRows[row];
    // Read once, so the code and the suffix test below agree even if the language changes during
    // the call.
    const int32_t language = g_language;
    const char* code = OsUrlLanguageCode(language);
    switch (r.kind) {
    case kNews:
    case kNewsParam:
        ED_ASSERT_MSG(r.kind != kNews || !*parameter, "URL row takes no parameter");
        // The parameter follows the language code directly and is not encoded here, so the caller
        // must supply its own separator and escaping. Row 21 in language 3 ends in
        // "?id=2&lang=de".
        StrPrintfA(out, size, VL_SITE "/herald/default.php?id=%s&lang=%s%s", r.text, code, parameter);
        break;
    case kFixed:
        ED_ASSERT_MSG(!*parameter, "URL row takes no parameter");
        StrPrintfA(out, size, "%s", r.text);
        break;
    case kSupport:
        ED_ASSERT_MSG(!*parameter, "URL row takes no parameter");
        // Language 0 has no suffix: row 17 ends in "support.html" for English and
        // "support-fr.html" for French.
        StrPrintfA(out, size, VL_SITE "/support/%s%s%s.html", r.text, language ? "-" : "", language ? code : "");
        break;
    case kWiki:
        // The parameter is placed unescaped after the slash, so it may be a page name or the
        // "?search=" query that OsUrlBuildSearch makes.
        StrPrintfA(out, size, VL_WIKI "/wiki/%s", *parameter ? parameter : "Main_Page");
        break;
    case kPasswordHelp:
        ED_ASSERT_MSG(!*parameter, "URL row takes no parameter");
        StrPrintfA(out, size, "%s", PasswordHelp(language));
        break;
    }
}

void OsUrlGet(uint32_t row, uint32_t size, char* out) { OsUrlBuild(row, "", size, out); }

uint32_t OsUrlEncode(char* out, const char* text, uint32_t size) {
    ED_ASSERT(out != nullptr && text != nullptr);
    ED_ASSERT(size != 0);
    uint32_t n = 0;
    // Read as unsigned, so a byte from 0x80 up gives a high digit of 8 to 15 and not a negative
    // value.
    for (auto* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        char piece[3];
        uint32_t length = 1;
        if (IsUrlLetter(*p)) {
            piece[0] = char(*p);
        } else if (*p == ' ') {
            piece[0] = '+';
        } else {
            piece[0] = '%';
            piece[1] = HexDigit(*p >> 4);
            piece[2] = HexDigit(*p);
            length = 3;
        }
        // Stops at the first piece that does not fit, so the output is a prefix of the full
        // encoding with no broken escape. With size 4, "a%" gives "a": the escape would need 1 + 3
        // + 1 = 5 bytes.
        if (n + length + 1 > size) break;
        memcpy(out + n, piece, length);
        n += length;
    }
    out[n] = 0;
    return n;
}

// The query becomes UTF-8 first because escaping works on bytes: "a é" is 61 20 C3 A9 and gives
// "?search=a+%C3%A9".
void OsUrlBuildSearch(const char16_t* query, uint32_t size, char* out) {
    ED_ASSERT(query != nullptr && *query);
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Size(query), false);
    const uint32_t length = StrToUtf8(utf8.Data(), query, utf8.Count());
    TArray<char> encoded;
    // Room for three characters per byte and the terminator, so OsUrlEncode never cuts here; a
    // length of 4 takes 13.
    encoded.SetCount(OsUrlEncodedSize(length), false);
    OsUrlEncode(encoded.Data(), utf8.Data(), encoded.Count());
    char parameter[256];
    StrPrintfA(parameter, sizeof(parameter), "?search=%s", encoded.Data());
    OsUrlBuild(OsUrlRowWiki, parameter, size, out);
}

// The empty parameter that OsUrlGet passes is accepted by every kind, so each row from 1 to 51 can
// be opened this way.
bool OsUrlOpenIndex(uint32_t row) {
    char address[256];
    OsUrlGet(row, sizeof(address), address);
    return OpenUtf8(address);
}

bool OsUrlOpen(const char* address) {
    ED_ASSERT(address != nullptr && *address);
    TArray<char16_t> wide;
    // The ANSI code page here is 1252, which gives one UTF-16 unit per byte, so the byte length
    // plus a terminator is enough.
    wide.SetCount(StrLenA(address) + 1, false);
    OsToWide(wide.Data(), address, wide.Count());
    return OsUrlOpenW(wide.Data());
}

// The scheme is checked after this conversion, on the same UTF-8 text that the launcher receives.
bool OsUrlOpenW(const char16_t* address) {
    ED_ASSERT(address != nullptr && *address);
    TArray<char> utf8;
    utf8.SetCount(StrUtf8Size(address), false);
    StrToUtf8(utf8.Data(), address, utf8.Count());
    return OpenUtf8(utf8.Data());
}

void OsUrlSetLauncherForTest(OsUrlLauncher launcher) { g_launcher = launcher; }

// These numbers are not the interface languages of kLanguageCodes: Japanese is 5 here and 8 there.
// The two must not be mixed.
int32_t OsCodePageLanguage(uint32_t codePage) {
    switch (codePage) {
    case 932: return 5;
    case 936: return 4;
    case 949: return 2;
    case 950: return 3;
    case 1250: return 6;
    case 1251: return 7;
    case 1252: return 1;
    default: return 0;
    }
}

int32_t OsLanguageFromLangId(uint32_t primary, uint32_t sub) {
    switch (primary) {
    case 18: return 1;   // Korean
    case 12: return 2;   // French
    case 7: return 3;    // German
    case 16: return 4;   // Italian
    case 10: case 3: case 45: case 86: return 5;  // Spanish, Catalan, Basque, Galician
    case 17: return 8;   // Japanese
    case 21: return 9;   // Polish
    case 25: return 10;  // Russian
    case 4:              // Chinese: simplified for the PRC and Singapore, else traditional
        // In kLanguageCodes 7 is "chs" and 6 is "cht". Chinese with no known sublanguage falls
        // through to 0, although OsLocaleCodePage gives it 950.
        if (sub == 2 || sub == 4) return 7;
        if (sub == 1 || sub == 3 || sub == 5) return 6;
        return 0;
    default: return 0;
    }
}

int32_t OsCountryGroup(uint32_t country) {
    if (country == 1 || country == 2) return 0;
    if (country == 82) return 1;
    // Also the answer for country 0, when the locale names no territory in the table.
    return -1;
}

// Fields that are not recognised stay 0, so a null name, "C" or "POSIX" gives all zeros. Letters
// are matched by exact case.
OsLocaleIds OsParseLocaleName(const char* name) {
    struct Language {
        const char* code;
        uint32_t primary;
    };
    static constexpr Language kLanguages[] = {
        {"ko", 18}, {"fr", 12}, {"de", 7},  {"it", 16}, {"es", 10}, {"ca", 3},  {"eu", 45},
        {"gl", 86}, {"ja", 17}, {"pl", 21}, {"ru", 25}, {"zh", 4},  {"en", 9},
    };
    struct Country {
        const char* code;
        uint32_t country;  // the system's country code, and the Chinese sublanguage
        uint32_t chineseSub;
    };
    static constexpr Country kCountries[] = {
        {"US", 1, 0}, {"CA", 2, 0}, {"KR", 82, 0}, {"TW", 886, 1}, {"CN", 86, 2},
        {"HK", 852, 3}, {"SG", 65, 4}, {"MO", 853, 5}, {"JP", 81, 0}, {"GB", 44, 0},
        {"FR", 33, 0}, {"DE", 49, 0},
    };
    OsLocaleIds ids{};
    if (!name) return ids;
    // The character after the two letters must end the code, so "kok_IN" is not taken for "ko".
    // The tests run left to right and stop at the terminator of a short name.
    for (const Language& l : kLanguages) {
        if (name[0] == l.code[0] && name[1] == l.code[1] && (!name[2] || name[2] == '_' || name[2] == '.' ||
                                                               name[2] == '@')) {
            ids.primary = l.primary;
        }
    }
    // The territory is looked up only after a known language, so an unlisted language leaves the
    // country 0 as well.
    const char* territory = ids.primary ? name + 2 : nullptr;
    if (territory && territory[0] == '_' && territory[1] && territory[2]) {
        for (const Country& c : kCountries) {
            if (territory[1] == c.code[0] && territory[2] == c.code[1]) {
                ids.country = c.country;
                // Only Chinese uses the sublanguage: "zh_TW.UTF-8" gives 4, 1 and 886, while
                // "en_US" gives 9, 0 and 1.
                if (ids.primary == 4) ids.sub = c.chineseSub;
            }
        }
    }
    return ids;
}

// Looks at the language and, for Chinese, the sublanguage; a charset suffix such as ".UTF-8" plays
// no part. An unknown language gets 1252.
uint32_t OsLocaleCodePage(const OsLocaleIds& ids) {
    switch (ids.primary) {
    case 18: return 949;
    case 17: return 932;
    case 21: return 1250;
    case 25: return 1251;
    case 4: return ids.sub == 2 || ids.sub == 4 ? 936 : 950;
    default: return 1252;
    }
}

// The narrow conversions stay on OsGetAnsiCodePage; which texts the system can show
// follows the user's locale.
int32_t OsGetCodePageLanguage() {
    // "ja_JP.UTF-8" gives primary 17, code page 932 and then 5. Each page OsLocaleCodePage returns
    // has a case in OsCodePageLanguage, so the result is never 0.
    return OsCodePageLanguage(OsLocaleCodePage(OsParseLocaleName(OsUrlLocaleName())));
}

int32_t OsGetUserLanguage() {
    // For "zh_HK" the ids are 4 and 3, which give language 6; a missing locale name gives 0,
    // English.
    const OsLocaleIds ids = OsParseLocaleName(OsUrlLocaleName());
    return OsLanguageFromLangId(ids.primary, ids.sub);
}

// "fr_CA" gives country 2 and so 0; "ko_KR" gives 82 and so 1.
int32_t OsGetUserCountry() { return OsCountryGroup(OsParseLocaleName(OsUrlLocaleName()).country); }
