// Embedded texts: the column a system shows, the English texts as given and the
// authored languages in their code pages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/fatal.h"
#include "text/text/text_support.h"
#include "text/txtemb/consttxtemb.h"

namespace {

TEST(ConstTxtEmb, ColumnChoice) {
    struct Case {
        int32_t codePageLanguage;
        uint32_t user, column;
    };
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
        {57, "Velmora has detected that your System\x92s Video Card is an unsupported hardware device. Please be "
             "certain that your Video Card meets the minimum system requirements to play Velmora as intended."},
        {60, "Unable to revert to previous video settings. Please verify that you have installed DirectX 8 and an "
             "updated video driver.\n\nClick the URL below to open a web page with more information."},
    };
    for (const auto& [row, text] : rows) {
        uint32_t codePage = 0;
        EXPECT_STREQ(ConstGetEmbeddedTextIn(row, 0, &codePage), text) << row;
        EXPECT_EQ(codePage, 1252u);
    }
    EXPECT_FATAL(ConstGetEmbeddedTextIn(61, 0), "");
    EXPECT_FATAL(ConstGetEmbeddedTextIn(0, 11), "");
}

TEST(ConstTxtEmb, AuthoredLanguagesInTheirCodePages) {
    uint32_t codePage = 0;
    EXPECT_STREQ(ConstGetEmbeddedTextIn(53, 2, &codePage), "Oui");
    EXPECT_EQ(codePage, 1252u);
    EXPECT_STREQ(ConstGetEmbeddedTextIn(21, 2), "\xC9" "chec du t\xE9l\xE9" "chargement !");
    EXPECT_STREQ(ConstGetEmbeddedTextIn(54, 3), "Nein");
    EXPECT_STREQ(ConstGetEmbeddedTextIn(53, 4), "S\xEC");
    EXPECT_STREQ(ConstGetEmbeddedTextIn(56, 5), "\xBFQuieres continuar?");
    EXPECT_STREQ(ConstGetEmbeddedTextIn(53, 9, &codePage), "Tak");
    EXPECT_EQ(codePage, 1250u);
    EXPECT_STREQ(ConstGetEmbeddedTextIn(34, 10, &codePage), "\xCE\xF2\xEC\xE5\xED\xE0");  // Cyrillic in 1251
    EXPECT_EQ(codePage, 1251u);
    EXPECT_STREQ(ConstGetEmbeddedTextIn(32, 9), "B\xB3\xB9" "d: nie mo\xBF" "na utworzy\xE6 folderu.");
    const struct {
        uint32_t column, codePage;
        const char* yes;
    } cjk[] = {{1, 949, "\xBF\xB9"}, {6, 950, "\xACO"}, {7, 936, "\xCA\xC7"}, {8, 932, "\x82\xCD\x82\xA2"}};
    for (const auto& c : cjk) {
        EXPECT_STREQ(ConstGetEmbeddedTextIn(53, c.column, &codePage), c.yes) << c.column;
        EXPECT_EQ(codePage, c.codePage) << c.column;
    }
    // Every authored text keeps the English text's printf placeholders, in order.
    auto placeholders = [](const char* s) {
        std::string p;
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
        unsetenv("LC_ALL");
        TextTest::TearDown();
    }
};

TEST_F(ConstTxtEmbSystem, FollowsTheLocaleAndTheTextLanguage) {
    setenv("LC_ALL", "fr_FR.UTF-8", 1);
    TextSetLanguage(2);
    EXPECT_STREQ(ConstGetEmbeddedText(54), "Non");
    TextSetLanguage(1);  // Korean on a Western code page
    EXPECT_STREQ(ConstGetEmbeddedText(54), "No");
    setenv("LC_ALL", "ko_KR.UTF-8", 1);
    uint32_t codePage = 0;
    EXPECT_STREQ(ConstGetEmbeddedText(54, &codePage), "\xBE\xC6\xB4\xCF\xBF\xE4");
    EXPECT_EQ(codePage, 949u);
    TextSetLanguage(2);  // French on a Korean code page
    EXPECT_STREQ(ConstGetEmbeddedText(54, &codePage), "No");
    EXPECT_EQ(codePage, 1252u);
}

}  // namespace
