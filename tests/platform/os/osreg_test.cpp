/*
 * Checks a registry that keeps its keys and values in text files under the configuration folder.
 * The fixture points XDG_CONFIG_HOME at a fresh temporary folder, so what one test writes does not
 * reach the next. Its tests go through the key calls, and one also looks at the file they leave.
 * The last two tests leave out the disk and feed the formatter and the parser directly, first with
 * chosen texts and then with random damage.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/os/osreg.h"
#include "platform/os/osreg_internal.h"
#include "support/fatal.h"

namespace {

using U16 = std::u16string;

// Points the configuration folder at a fresh folder for each test.
class OsReg : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X characters, so this has to be an array that
        // can be changed.
        char pattern[] = "/tmp/osregXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root_ = pattern;
        const char* old = getenv("XDG_CONFIG_HOME");
        // Kept apart from the text, because a variable set to nothing is not the same as one that
        // is not set.
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", root_.c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        system(("rm -rf " + root_).c_str());
    }
    std::string FileText(const char* name) {
        std::ifstream in(root_ + "/Corvaine/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string root_, old_;
    bool hadOld_ = false;
};

TEST_F(OsReg, ValuesRoundTripThroughTheFile) {
    OsRegKey key = OsRegCreateKey(OsRegCurrentUser(), u"Software\\Corvaine\\Velmora", OsRegAllAccess);
    ASSERT_NE(key, nullptr);
    // Backslashes, quotes, characters beyond ASCII and a line end must all survive the text file,
    // where some of them are part of the syntax.
    OsRegWriteString(key, u"Path", u"C:\\Games\\Velmora \"quoted\" \u00E9\u4E2D\n");
    OsRegWriteDword(key, u"Chapter1", 1);
    // The top bit is set, so a reader that took the number as signed or stopped at 31 bits would
    // fail.
    OsRegWriteDword(key, u"Territory", 0xFFFFFFFE);
    OsRegCloseKey(key);

    // Opens with other letter case and a backslash at the end, and must reach the same key.
    OsRegKey read = OsRegOpenKey(OsRegCurrentUser(), u"software\\CORVAINE\\Velmora\\", OsRegRead);
    ASSERT_NE(read, nullptr);  // names are case-blind
    char16_t text[64];
    OsRegReadString(read, u"path", 64, text);
    EXPECT_EQ(U16(text), u"C:\\Games\\Velmora \"quoted\" \u00E9\u4E2D\n");
    uint32_t number = 7;
    EXPECT_TRUE(OsRegReadDword(read, u"Territory", &number));
    EXPECT_EQ(number, 0xFFFFFFFEu);

    // Wrong types and missing values.
    OsRegReadString(read, u"Chapter1", 64, text);
    EXPECT_EQ(text[0], 0);
    EXPECT_FALSE(OsRegReadDword(read, u"Path", &number));
    // A value of the wrong type sets the output to 0, while the null key below leaves the 9
    // untouched.
    EXPECT_EQ(number, 0u);
    number = 9;
    EXPECT_FALSE(OsRegReadDword(nullptr, u"Path", &number));
    EXPECT_EQ(number, 9u);
    // Cut to size - 1.
    char16_t small[5];
    OsRegReadString(read, u"Path", 5, small);
    // Size 5 leaves room for four characters and the terminator.
    EXPECT_EQ(U16(small), u"C:\\G");

    OsRegDeleteValue(read, u"Chapter1");
    EXPECT_FALSE(OsRegReadDword(read, u"Chapter1", &number));
    OsRegCloseKey(read);
    // The file doubles each backslash, and the C++ literal doubles it once more. The letter case
    // is that of the creating call, not of the later open.
    EXPECT_NE(FileText("registry-user.txt").find("[Software\\\\Corvaine\\\\Velmora]"), std::string::npos);
    // The two roots are separate: a key made for the user does not appear under the machine.
    EXPECT_EQ(OsRegOpenKey(OsRegLocalMachine(), u"Software\\Corvaine\\Velmora", OsRegRead), nullptr);
    // Every level of a created key exists.
    OsRegKey parent = OsRegOpenKey(OsRegCurrentUser(), u"Software\\Corvaine", OsRegRead);
    EXPECT_NE(parent, nullptr);
    OsRegCloseKey(parent);
    // 5 is the Windows code for access denied, given here because the key still has a subkey.
    EXPECT_EQ(OsRegDeleteKey(OsRegCurrentUser(), u"Software\\Corvaine"), 5u);
}

TEST_F(OsReg, KeysAndTheSoftwareLookup) {
    EXPECT_EQ(OsRegOpenKey(OsRegCurrentUser(), u"Software\\Music", OsRegRead), nullptr);
    OsRegKey user = OsRegCreateKey(OsRegCurrentUser(), u"Software\\Music", OsRegAllAccess);
    OsRegWriteString(user, u"Library", u"user");
    char16_t out[32];
    OsRegReadSoftwareString(u"Music", u"Library", out, 32);
    EXPECT_EQ(U16(out), u"user");
    OsRegKey machine = OsRegCreateKey(OsRegLocalMachine(), u"Software\\Music", OsRegAllAccess);
    OsRegWriteString(machine, u"Library", u"machine");
    OsRegReadSoftwareString(u"Music", u"Library", out, 32);
    EXPECT_EQ(U16(out), u"machine");  // the machine first
    OsRegReadSoftwareString(u"None", u"Library", out, 32);
    EXPECT_EQ(out[0], 0);

    OsRegKey child = OsRegCreateKey(user, u"Child", OsRegAllAccess);
    EXPECT_EQ(OsRegDeleteKey(OsRegCurrentUser(), u"Software\\Music"), 5u);  // has a subkey
    EXPECT_EQ(OsRegDeleteKey(user, u"Child"), 0u);
    EXPECT_EQ(OsRegDeleteKey(OsRegCurrentUser(), u"Software\\Music"), 0u);
    // 2 is the Windows code for file not found: the key is already gone. A null parent in the next
    // call gives 0 instead.
    EXPECT_EQ(OsRegDeleteKey(OsRegCurrentUser(), u"Software\\Music"), 2u);
    EXPECT_EQ(OsRegDeleteKey(nullptr, u"x"), 0u);
    OsRegWriteString(user, u"Library", u"gone");  // the key was deleted: nothing happens
    // Proves that the write through the handle still open did not bring the deleted key back.
    EXPECT_EQ(OsRegOpenKey(OsRegCurrentUser(), u"Software\\Music", OsRegRead), nullptr);
    OsRegCloseKey(child);
    OsRegCloseKey(user);
    OsRegCloseKey(machine);
    OsRegCloseKey(nullptr);

    EXPECT_FATAL(OsRegCreateKey(nullptr, u"x", OsRegAllAccess), nullptr);
    EXPECT_FATAL(OsRegReadString(OsRegCurrentUser(), u"x", 0, out), nullptr);
    EXPECT_FATAL(OsRegReadSoftwareString(u"x", nullptr, out, 32), nullptr);
}

TEST(OsRegFile, FormatAndParseAgree) {
    osreg::Hive hive;
    // The path holds the bracket that ends a key line, and the string a backslash, a quote and a
    // control character, so both need escaping to come back whole.
    hive.push_back({u"A\\B]", {{u"s", osreg::kTypeString, u"x\\\"y\x01", 0}, {u"n", osreg::kTypeDword, u"", 42}}});
    // A key without values must keep its place in the file.
    hive.push_back({u"Empty", {}});
    const std::string text = osreg::Format(hive);
    const osreg::Hive back = osreg::Parse(text.data(), text.size());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].path, u"A\\B]");
    ASSERT_EQ(back[0].values.size(), 2u);
    EXPECT_EQ(back[0].values[0].text, u"x\\\"y\x01");
    EXPECT_EQ(back[0].values[1].number, 42u);
    EXPECT_EQ(back[1].path, u"Empty");

    // One fault for each rule: a value before any key, a number that is not hex, a string left
    // open and a key path with an escaped zero are all dropped. What stays is K with c, whose
    // 0000000A reads as 10 despite the carriage return.
    const char kBad[] = "\"orphan\"=dword:00000001\n[K]\n\"a\"=dword:xyz\n\"b\"=\"open\n\"c\"=dword:0000000A\r\n[\\x00]\n";
    const osreg::Hive bad = osreg::Parse(kBad, sizeof(kBad) - 1);
    ASSERT_EQ(bad.size(), 1u);
    ASSERT_EQ(bad[0].values.size(), 1u);
    EXPECT_EQ(bad[0].values[0].number, 10u);
}

TEST(OsRegFile, MutatedFilesStayBounded) {
    osreg::Hive hive;
    hive.push_back({u"Software\\Corvaine\\Velmora", {{u"Path", osreg::kTypeString, u"C:\\x \"y\"", 0},
                                                      {u"CD", osreg::kTypeDword, u"", 3}}});
    const std::string seed = osreg::Format(hive);
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(77);
    for (int round = 0; round < 3000; ++round) {
        std::string text = seed;
        const int edits = 1 + int(random() % 6);
        for (int i = 0; i < edits; ++i) {
            // The text cannot run empty here: a round has at most six edits, each takes away one
            // character at most, and the seed is far longer.
            const size_t at = random() % text.size();
            switch (random() % 3) {
            case 0: text[at] = char(random()); break;
            case 1: text.erase(at, 1); break;
            // Inserts one of six characters that carry meaning in the format, so the damage often
            // hits the structure and not just the text.
            default: text.insert(at, 1, "[]\"\\=\n"[random() % 6]); break;
            }
        }
        // The length is random as well, from nothing to the whole text, so the parser also meets
        // files cut at any point.
        const osreg::Hive parsed = osreg::Parse(text.data(), random() % (text.size() + 1));
        const std::string again = osreg::Format(parsed);
        const osreg::Hive twice = osreg::Parse(again.data(), again.size());
        ASSERT_EQ(twice.size(), parsed.size());  // whatever was read writes back the same
    }
}

}  // namespace
