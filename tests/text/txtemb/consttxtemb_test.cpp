// Embedded texts: the column a system shows, the English texts as given and the
// authored languages, every one in UTF-8.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/fatal.h"
#include "text/text/text_support.h"
#include "text/txtemb/consttxtemb.h"

namespace {

// Covers the embedded texts from the choice of a column to the text returned. The code page
// language and the user's language select a column, and a row and column select a UTF-8 string,
// with column 0 holding English. The tests take the choice and the table separately, and the last
// one joins them through the locale and the current text language. Checks over the whole table
// guard encoding and placeholders, so a changed translation is covered without a case of its own.
TEST(ConstTxtEmb, ColumnChoice) {
    struct Case {
        int32_t codePageLanguage;
        uint32_t user, column;
    };
    // A user language gets its own column only when the code page language is the one that goes
    // with it; other pairs fall back to 0. Languages 2 to 5 share code page language 1, so {1, 4}
    // gives 4 while {2, 2} gives 0.
    const Case cases[] = {
        {2, 1, 1},   {1, 1, 0},   // a Korean user on a Western code page reads English
        {1, 2, 2},   {1, 3, 3},   {1, 4, 4},  {1, 5, 5},  {1, 0, 0},  {1, 6, 0},  {1, 9, 0},
        {2, 2, 0},   {3, 6, 6},   {3, 7, 0},  {4, 7, 7},  {4, 6, 0},  {5, 8, 8},  {6, 9, 9},
        {7, 10, 10}, {7, 9, 0},   {0, 2, 0},  {0, 1, 0},  {8, 8, 0},  {-1, 3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ConstEmbeddedTextColumn(c.codePageLanguage, c.user), c.column) << c.codePageLanguage << "/" << c.user;
    }
}

TEST(ConstTxtEmb, EnglishAsGiven) {
    const std::pair<uint32_t, const char*> rows[] = {
        {0, "Velmora is currently installed at this location:"},
        {3, "> Run Velmora from its current location"},
        {8, "Unable To Connect\n\nVelmora is unable to connect to the Corvaine network. Please verify that your "
            "Internet connection is working, or try again in a few minutes."},
        {10, "Unable To Open Archive File\n\nVelmora is unable to access its archive file %S. Please verify that this "
             "file is accessible and writeable, and that no other program is currently using it."},
        {13, "OK"}, {33, "OK"}, {55, "OK"}, {27, "Velmora"}, {52, "Velmora"},
        {17, "Downloading %u.%uMB (%uKB/sec)"},
        {35, "C:\\Program Files"},
        {40, "The location you've chosen to install Velmora is on a disk that doesn't have enough free space.\n"
             "    Required:  %u MB\n    Available: %u MB\n\nPlease choose an alternate location or free additional "
             "disk space to proceed with installation."},
        {50, "Cancel send:%u"},
        {51, "Sho&w details >>"},
        // The apostrophe given as byte 0x92 of code page 1252, decoded.
        {57, "Velmora has detected that your System\u2019s Video Card is an unsupported hardware device. Please be "
             "certain that your Video Card meets the minimum system requirements to play Velmora as intended."},
        {60, "Unable to revert to previous video settings. Please verify that you have installed DirectX 8 and an "
             "updated video driver.\n\nClick the URL below to open a web page with more information."},
    };
    for (const auto& [row, text] : rows) EXPECT_STREQ(ConstGetEmbeddedTextIn(row, 0), text) << row;
    EXPECT_EQ(ConstEmbeddedTextCodePage(0), 1252u);
    // Rows end at 60 and columns at 10, so 61 and 11 are the first values refused.
    EXPECT_FATAL(ConstGetEmbeddedTextIn(61, 0), "");
    EXPECT_FATAL(ConstGetEmbeddedTextIn(0, 11), "");
}

TEST(ConstTxtEmb, AuthoredLanguagesInUtf8) {
    const struct {
        uint32_t row, column;
        const char* text;
    } cases[] = {
        {53, 2, "Oui"},  {21, 2, "Échec du téléchargement !"}, {54, 3, "Nein"}, {53, 4, "Sì"},
        {56, 5, "¿Quieres continuar?"}, {53, 9, "Tak"}, {34, 10, "Отмена"},
        {32, 9, "Błąd: nie można utworzyć folderu."}, {53, 1, "예"}, {53, 6, "是"}, {53, 7, "是"},
        {53, 8, "はい"},
    };
    for (const auto& c : cases) EXPECT_STREQ(ConstGetEmbeddedTextIn(c.row, c.column), c.text) << c.row << "/" << c.column;
    // The code page each column needs the system to have.
    const uint32_t codePages[] = {1252, 949, 1252, 1252, 1252, 1252, 950, 936, 932, 1250, 1251};
    // The expected list is indexed by column, so a new column needs its code page added there too.
    // Columns 6 and 7 are both Chinese but need different code pages, 950 and 936.
    for (uint32_t column = 0; column < ConstEmbeddedTextColumns; ++column)
        EXPECT_EQ(ConstEmbeddedTextCodePage(column), codePages[column]) << column;
    // Every text is well-formed UTF-8.
    for (uint32_t row = 0; row < ConstEmbeddedTextCount; ++row) {
        for (uint32_t column = 0; column < ConstEmbeddedTextColumns; ++column) {
            // Read as unsigned bytes, because where char is signed a byte of 0x80 or more would be
            // negative and pass for ASCII in the test below.
            const auto* p = reinterpret_cast<const unsigned char*>(ConstGetEmbeddedTextIn(row, column));
            while (*p) {
                // The lead byte tells how many bytes follow. For example, 0xC3 masked with 0xE0 is
                // 0xC0, so one byte follows; a stray continuation byte such as 0x89 matches no
                // pattern and gives -1.
                const int follow = *p < 0x80 ? 0 : (*p & 0xE0) == 0xC0 ? 1 : (*p & 0xF0) == 0xE0 ? 2 : (*p & 0xF8) == 0xF0 ? 3 : -1;
                ASSERT_GE(follow, 0) << row << "/" << column;
                ++p;
                // The terminating zero is not a continuation byte, so a sequence cut short fails
                // here before the pointer can run past the end of the text.
                for (int i = 0; i < follow; ++i, ++p) ASSERT_EQ(*p & 0xC0, 0x80) << row << "/" << column;
            }
        }
    }
    // Every authored text keeps the English text's printf placeholders, in order.
    auto placeholders = [](const char* s) {
        std::string p;
        // Keeps the character after each percent sign, so "Downloading %u.%uMB (%uKB/sec)" yields
        // "uuu". The order matters because printf matches its arguments by position and reads them
        // by type.
        for (; *s; ++s) {
            if (*s == '%') p += *++s;
        }
        return p;
    };
    for (uint32_t row = 0; row < ConstEmbeddedTextCount; ++row) {
        const std::string english = placeholders(ConstGetEmbeddedTextIn(row, 0));
        for (uint32_t column = 1; column < ConstEmbeddedTextColumns; ++column) {
            EXPECT_EQ(placeholders(ConstGetEmbeddedTextIn(row, column)), english) << row << "/" << column;
        }
    }
}

class ConstTxtEmbSystem : public texttest::TextTest {
protected:
    void TearDown() override {
        // The environment belongs to the whole process, so a locale left set would carry over into
        // tests that run later.
        unsetenv("LC_ALL");
        TextTest::TearDown();
    }
};

// Runs the column choice through its real inputs: LC_ALL stands for the system's code page and
// TextSetLanguage for the user. Row 54 is the word "No", which tells the three languages used
// apart.
TEST_F(ConstTxtEmbSystem, FollowsTheLocaleAndTheTextLanguage) {
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    TextSetLanguage(2);
    EXPECT_STREQ(ConstGetEmbeddedText(54), "Non");
    TextSetLanguage(1);  // Korean on a Western code page
    EXPECT_STREQ(ConstGetEmbeddedText(54), "No");
    // The text language stays at 1 while only the variable changes, so the next call must look at
    // the locale again and not reuse an earlier answer.
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    EXPECT_STREQ(ConstGetEmbeddedText(54), "아니요");
    TextSetLanguage(2);  // French on a Korean code page
    EXPECT_STREQ(ConstGetEmbeddedText(54), "No");
}

}  // namespace
