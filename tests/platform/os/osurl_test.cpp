/*
 * Checks how web addresses are built from numbered rows, encoded and opened, and how language and
 * country numbers are derived from code pages, Windows language ids and the locale. The chosen
 * language and the launcher are process-wide state, so a fixture resets both after each address
 * test. Opening goes to a capturing function instead of a browser. The locale tests set
 * environment variables before each question, so they rely on the answer being worked out afresh
 * on every call.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/os/osurl.h"
#include "platform/os/osurl_internal.h"
#include "support/fatal.h"

namespace {

std::string Build(uint32_t row, const char* parameter = "") {
    char out[256];
    OsUrlBuild(row, parameter, sizeof(out), out);
    return out;
}

// The length test must come first, because the subtraction would wrap around when the tail is
// longer than the text.
bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class OsUrl : public ::testing::Test {
protected:
    // Without this reset a test that ends in German, or with the capturing launcher set, would
    // change the outcome of the next one.
    void TearDown() override {
        OsUrlSetLanguage(0);
        OsUrlSetLauncherForTest(nullptr);
    }
};

TEST_F(OsUrl, LanguagesAndCodes) {
    const char* codes[] = {"en", "kr", "fr", "de", "it", "es", "cht", "chs", "jpn", "pl", "ru"};
    for (int i = 0; i < 11; ++i) EXPECT_STREQ(OsUrlLanguageCode(i), codes[i]);
    OsUrlSetLanguage(3);
    EXPECT_EQ(OsUrlGetLanguage(), 3);
    // A number past the last language falls back to 0; it does not leave German in place.
    OsUrlSetLanguage(11);
    EXPECT_EQ(OsUrlGetLanguage(), 0);
    OsUrlSetLanguage(-1);
    EXPECT_EQ(OsUrlGetLanguage(), 0);
    // The lookup is stricter than the setter: numbers outside 0 to 10 are fatal here.
    EXPECT_FATAL(OsUrlLanguageCode(-1), nullptr);
    EXPECT_FATAL(OsUrlLanguageCode(11), nullptr);
}

TEST_F(OsUrl, RowsBuildByKind) {
    EXPECT_TRUE(EndsWith(Build(17), "/support/support.html"));
    OsUrlSetLanguage(3);
    // A page row puts the language code before the extension, and language 0 adds nothing.
    EXPECT_TRUE(EndsWith(Build(17), "/support/support-de.html"));
    EXPECT_TRUE(EndsWith(Build(21), "/herald/default.php?id=2&lang=de"));
    // The parameter is appended as it stands, so the caller supplies the leading ampersand.
    EXPECT_TRUE(EndsWith(Build(51, "&x=1"), "/herald/default.php?id=23&lang=de&x=1"));
    EXPECT_TRUE(EndsWith(Build(20), "/wiki/Main_Page"));
    // With a parameter the wiki row drops Main_Page and puts the query directly after the folder.
    EXPECT_TRUE(EndsWith(Build(20, "?search=a+b"), "/wiki/?search=a+b"));
    EXPECT_TRUE(EndsWith(Build(11), "/ResetPassword"));
    // This suffix stays cht although German is set, so the row ignores the language.
    EXPECT_TRUE(EndsWith(Build(36), "/support/account_edit_password-cht.html"));
    EXPECT_TRUE(EndsWith(Build(33), "/cgi-bin/accountManagement.pl"));
    // Password help: German has its own page, Korean shares the default one.
    const std::string german = Build(18);
    OsUrlSetLanguage(1);
    EXPECT_NE(Build(18), german);
    OsUrlSetLanguage(0);
    EXPECT_EQ(Build(18), [] { OsUrlSetLanguage(1); return Build(18); }());
    // Finding the prefix at position 0 means that the address starts with it.
    for (uint32_t row = 1; row <= 51; ++row) EXPECT_EQ(Build(row).rfind("https://", 0), 0u) << row;

    char small[10];
    OsUrlBuild(17, "", sizeof(small), small);
    // Ten bytes hold nine characters and the terminator, so the address is cut without an error.
    EXPECT_STREQ(small, "https://w");
    char out[64];
    EXPECT_FATAL(OsUrlBuild(0, "", 64, out), nullptr);
    EXPECT_FATAL(OsUrlBuild(52, "", 64, out), nullptr);
    // Whether a parameter is allowed depends on the row: 20 and 51 take one, 17 and 21 do not.
    EXPECT_FATAL(OsUrlBuild(17, "x", 64, out), "URL row takes no parameter");
    EXPECT_FATAL(OsUrlBuild(21, "x", 64, out), "URL row takes no parameter");
    EXPECT_FATAL(OsUrlBuild(17, "", 0, out), nullptr);
    EXPECT_FATAL(OsUrlBuild(17, nullptr, 64, out), nullptr);
}

TEST_F(OsUrl, Encoding) {
    // The size counts the terminator. An escape is written whole or left out: "ab&" would need 2 +
    // 3 + 1 = 6 bytes, so with 5 only "ab" remains.
    const struct {
        const char* text;
        uint32_t size;
        const char* want;
    } cases[] = {
        {"aZ09_", 16, "aZ09_"},
        {"a b&c", 16, "a+b%26c"},
        {"\xE9", 16, "%E9"},
        {"&", 3, ""},  // %26 needs four bytes with the terminator
        {"&", 4, "%26"},
        {"ab&", 5, "ab"},
        {"", 1, ""},
    };
    for (const auto& c : cases) {
        char out[16];
        EXPECT_EQ(OsUrlEncode(out, c.text, c.size), strlen(c.want));
        EXPECT_STREQ(out, c.want);
    }
    char out[4];
    EXPECT_FATAL(OsUrlEncode(out, "a", 0), nullptr);
    // The worst case turns each byte into three: 5 * 3 plus the terminator is 16.
    EXPECT_EQ(OsUrlEncodedSize(5), 16u);
}

TEST_F(OsUrl, SearchTheWiki) {
    char out[256];
    OsUrlBuildSearch(u"a b&c", sizeof(out), out);
    EXPECT_TRUE(EndsWith(out, "/wiki/?search=a+b%26c"));
    // The text becomes UTF-8 before it is encoded, so one character gives the two escapes %C3%A9.
    OsUrlBuildSearch(u"\u00E9", sizeof(out), out);
    EXPECT_TRUE(EndsWith(out, "/wiki/?search=%C3%A9"));
    EXPECT_FATAL(OsUrlBuildSearch(u"", sizeof(out), out), nullptr);
}

// The launcher is a plain function pointer without a context argument, so what it receives is kept
// in a global list.
std::vector<std::string> g_opened;
bool Capture(const char* address) {
    g_opened.push_back(address);
    return true;
}

TEST_F(OsUrl, OnlyWebAddressesAreOpened) {
    g_opened.clear();
    OsUrlSetLauncherForTest(&Capture);
    EXPECT_TRUE(OsUrlOpenIndex(4));
    // The scheme is matched without regard to case and passed on as written.
    EXPECT_TRUE(OsUrlOpen("HTTP://example.test/\xE9"));  // ANSI e acute goes out as UTF-8
    EXPECT_TRUE(OsUrlOpenW(u"https://example.test/\u20AC"));
    EXPECT_FALSE(OsUrlOpen("file:///etc/passwd"));
    EXPECT_FALSE(OsUrlOpen("/usr/bin/xterm"));
    EXPECT_FALSE(OsUrlOpenW(u"--help"));
    // Only the three web addresses arrived, so the refused ones were stopped before the launcher
    // was called.
    ASSERT_EQ(g_opened.size(), 3u);
    EXPECT_TRUE(EndsWith(g_opened[0], "/support/game-home.html"));
    EXPECT_EQ(g_opened[1], "HTTP://example.test/\xC3\xA9");
    EXPECT_EQ(g_opened[2], "https://example.test/\xE2\x82\xAC");
    EXPECT_FATAL(OsUrlOpen(""), nullptr);
}

TEST(OsLocale, CodePagesLanguagesAndCountries) {
    // These numbers are a separate set from the language numbers below: Korean is 2 here and 1
    // there. Zero stands for a code page without a language, such as 437.
    const std::pair<uint32_t, int32_t> pages[] = {{932, 5}, {936, 4}, {949, 2}, {950, 3}, {1250, 6},
                                                  {1251, 7}, {1252, 1}, {437, 0}};
    for (const auto& p : pages) EXPECT_EQ(OsCodePageLanguage(p.first), p.second);
    setenv("LC_ALL", "C", 1);
    EXPECT_EQ(OsGetCodePageLanguage(), 1);

    // The results index the same order as the address codes, so 6 is cht and 7 is chs. For Chinese
    // the sublanguage decides: 2 and 4 give 7, while 1, 3 and 5 give 6.
    const struct {
        uint32_t primary, sub;
        int32_t language;
    } ids[] = {{18, 1, 1}, {12, 1, 2}, {7, 1, 3}, {16, 1, 4}, {10, 3, 5}, {3, 1, 5}, {45, 1, 5}, {86, 1, 5},
               {17, 1, 8}, {21, 1, 9}, {25, 1, 10}, {4, 2, 7}, {4, 4, 7}, {4, 1, 6}, {4, 3, 6}, {4, 5, 6},
               {4, 6, 0}, {9, 1, 0}};
    for (const auto& c : ids) EXPECT_EQ(OsLanguageFromLangId(c.primary, c.sub), c.language) << c.primary;
    EXPECT_EQ(OsCountryGroup(1), 0);
    EXPECT_EQ(OsCountryGroup(2), 0);
    EXPECT_EQ(OsCountryGroup(82), 1);
    EXPECT_EQ(OsCountryGroup(44), -1);

    // A country of -1 means no group, either because the locale names no country, as in "de", or
    // because the country has none.
    const struct {
        const char* locale;
        int32_t language, country;
    } locales[] = {{"ko_KR.UTF-8", 1, 1}, {"zh_TW.UTF-8", 6, -1}, {"zh_CN", 7, -1}, {"en_US.UTF-8", 0, 0},
                   {"fr_CA", 2, 0},       {"C", 0, -1},           {"", 0, -1},     {"de", 3, -1}};
    for (const auto& l : locales) {
        setenv("LC_ALL", l.locale, 1);
        EXPECT_EQ(OsGetUserLanguage(), l.language) << l.locale;
        EXPECT_EQ(OsGetUserCountry(), l.country) << l.locale;
    }
    unsetenv("LC_ALL");
}

// The code-page language follows the locale as the system's code page for it would.
TEST(OsLocale, CodePageLanguageFromTheLocale) {
    // The encoding after the dot does not count: ko_KR.UTF-8 still gives Korean. Chinese is split
    // by region, with TW and HK giving 3 and CN and SG giving 4, and locales without an entry of
    // their own, such as sv_SE, get 1.
    const struct {
        const char* locale;
        int32_t codePageLanguage;
    } locales[] = {{"ko_KR.UTF-8", 2}, {"zh_TW.UTF-8", 3}, {"zh_HK", 3},   {"zh_CN.GB18030", 4}, {"zh_SG", 4},
                   {"ja_JP.UTF-8", 5}, {"pl_PL", 6},       {"ru_RU", 7},   {"fr_FR.UTF-8", 1},   {"de", 1},
                   {"en_US", 1},       {"C", 1},           {"", 1},        {"sv_SE", 1}};
    for (const auto& l : locales) {
        setenv("LC_ALL", l.locale, 1);
        EXPECT_EQ(OsGetCodePageLanguage(), l.codePageLanguage) << l.locale;
    }
    unsetenv("LC_ALL");
    // With LC_ALL gone, LC_MESSAGES decides the language.
    setenv("LC_MESSAGES", "ja_JP", 1);
    EXPECT_EQ(OsGetCodePageLanguage(), 5);
    unsetenv("LC_MESSAGES");
}

}  // namespace
