// The command-line parser: a table of command lines with the values and reports they
// give, positional rows, response files through the file seam in each encoding and
// in loops, misuse, and a seeded fuzz loop of switch fragments.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/data/cmdline.h"
#include "base/data/cmdline_internal.h"
#include "base/data/profile.h"
#include "base/file/memfiles.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

// The ids start at 1 and follow the order of the rows in kOptions, because ValueOf looks a row up
// as id - 1. A new option has to be added at the same place in both.
enum : uint32_t { kWindowed = 1, kSound, kPort, kFps, kImage, kEmail, kSndAsio, kSndWinmm, kDx8, kPortalDll,
                  kOffset, kScale, kExact };

// Several names overlap on purpose: port begins portaldll, and sndasio and sndwinmm share a stem,
// so the cases can show how a switch without a separator is split.
const CmdOption kOptions[] = {
    {CmdTypeBool, u"windowed", kWindowed},
    {CmdTypeBool | CmdFlagDefaultTrue, u"sound", kSound},
    {CmdTypeUInt, u"port", kPort},
    {CmdTypeUInt, u"fps", kFps},
    {CmdTypeString, u"image", kImage},
    {CmdTypeString, u"email", kEmail},
    {CmdTypeBool, u"sndasio", kSndAsio},
    {CmdTypeBool, u"sndwinmm", kSndWinmm},
    {CmdTypeBool, u"dx8", kDx8},
    {CmdTypeString, u"portaldll", kPortalDll},
    {CmdTypeInt, u"offset", kOffset},
    {CmdTypeFloat, u"scale", kScale},
    {CmdTypeBool | CmdFlagCaseSensitive, u"Exact", kExact},
};
constexpr uint32_t kRows = sizeof kOptions / sizeof kOptions[0];

using Reports = std::vector<std::u16string>;

// Gets each report through the user pointer, which has to be a Reports list whenever this callback
// is passed and a report can occur. Messages are appended, so a list used for several parses keeps
// the earlier ones until it is cleared.
void Collect(const char16_t* message, uint32_t code, const char16_t* argument, const char16_t* value, void* user) {
    auto* reports = static_cast<Reports*>(user);
    reports->push_back(message);
    // The message is built from the argument and value the callback gets.
    if (code == CmdErrorValue) {
        EXPECT_EQ(reports->back(), u"Argument " + std::u16string(argument) + u" invalid value: " + value);
    }
}

// Turns any option's value into text so that one table can hold all types. The mask keeps the type
// byte and drops the other flag bits, and booleans take the default branch as 0 or 1. Floats print
// with six decimals, hence 1.500000 for 1.5, and the signed cast lets -5 come back as -5.
std::u16string ValueOf(HCmdParser parser, uint32_t id) {
    const CmdOption& row = kOptions[id - 1];
    switch (row.flags & 0xFF00) {
        case CmdTypeString: return CmdParserGetString(parser, id);
        case CmdTypeFloat: {
            const std::string s = std::to_string(CmdParserGetFloat(parser, id));
            return std::u16string(s.begin(), s.end());
        }
        case CmdTypeInt: {
            const std::string s = std::to_string(int32_t(CmdParserGetNumber(parser, id)));
            return std::u16string(s.begin(), s.end());
        }
        default: {
            const std::string s = std::to_string(CmdParserGetNumber(parser, id));
            return std::u16string(s.begin(), s.end());
        }
    }
}

struct Case {
    const char16_t* line;
    int result;
    // Only the ids listed are checked, whereas the reports must match completely and in order.
    std::vector<std::pair<uint32_t, std::u16string>> values;
    Reports reports;
};

// A bad value is reported but the parse still returns 1; an unknown switch, stray word or
// unreadable file returns 0 and stops there, so in "stray -windowed" the switch stays 0. An
// unknown switch gives two reports, the second quoting the whole token. The longest name wins:
// -portaldllx is portaldll with the value x, not port. A number option takes the next token even
// if it starts with a dash, so "-port -windowed" loses the switch. In -sndasiowinmm the second
// name borrows the stem snd from the first.
const Case kCases[] = {
    {u"", 1, {{kWindowed, u"0"}, {kSound, u"1"}, {kPort, u"0"}, {kImage, u""}}, {}},
    {u"-windowed", 1, {{kWindowed, u"1"}}, {}},
    {u"/windowed", 1, {{kWindowed, u"1"}}, {}},
    {u"-windowed+", 1, {{kWindowed, u"1"}}, {}},
    {u"-windowed-", 1, {{kWindowed, u"0"}}, {}},
    {u"-windowed=-", 1, {{kWindowed, u"0"}}, {}},
    {u"-WINDOWED", 1, {{kWindowed, u"1"}}, {}},
    {u"-sound", 1, {{kSound, u"0"}}, {}},
    {u"-sound+", 1, {{kSound, u"1"}}, {}},
    {u"-windowed=yes", 1, {{kWindowed, u"0"}}, {u"Argument windowed invalid value: yes"}},
    {u"-port=6112", 1, {{kPort, u"6112"}}, {}},
    {u"-port:6112", 1, {{kPort, u"6112"}}, {}},
    {u"-port6112", 1, {{kPort, u"6112"}}, {}},
    {u"-port 6112", 1, {{kPort, u"6112"}}, {}},
    {u"  -port\t\r\n6112  ", 1, {{kPort, u"6112"}}, {}},
    {u"-port=0x10", 1, {{kPort, u"16"}}, {}},
    {u"-port=12ab", 1, {{kPort, u"12"}}, {u"Argument port invalid value: 12ab"}},
    {u"-port -windowed", 1, {{kPort, u"0"}, {kWindowed, u"0"}}, {u"Argument port invalid value: -windowed"}},
    {u"-port", 1, {{kPort, u"0"}}, {}},
    {u"-fps60 -offset=-5 -scale=1.5", 1, {{kFps, u"60"}, {kOffset, u"-5"}, {kScale, u"1.500000"}}, {}},
    {u"-offset -0x10", 1, {{kOffset, u"-16"}}, {}},
    {u"-image=C:/a-b", 1, {{kImage, u"C:/a-b"}}, {}},
    {u"-image C:/a-b", 1, {{kImage, u"C:/a-b"}}, {}},
    {u"\"-email=a b\"", 1, {{kEmail, u"a b"}}, {}},
    {u"-portaldll=x.dll", 1, {{kPortalDll, u"x.dll"}, {kPort, u"0"}}, {}},
    {u"-portaldllx", 1, {{kPortalDll, u"x"}, {kPort, u"0"}}, {}},
    {u"-sndasiowinmm", 1, {{kSndAsio, u"1"}, {kSndWinmm, u"1"}}, {}},
    {u"-dx8windowed", 1, {{kDx8, u"1"}, {kWindowed, u"1"}}, {}},
    {u"-dx8-windowed+sound", 1, {{kDx8, u"0"}, {kWindowed, u"1"}, {kSound, u"0"}}, {}},
    {u"-nosuch", 0, {}, {u"Invalid argument: nosuch", u"Too many arguments: -nosuch"}},
    {u"-windowedsnd", 0, {{kWindowed, u"1"}}, {u"Invalid argument: snd", u"Too many arguments: -windowedsnd"}},
    {u"-Exact", 1, {{kExact, u"1"}}, {}},
    {u"-exact", 0, {{kExact, u"0"}}, {u"Invalid argument: exact", u"Too many arguments: -exact"}},
    {u"stray -windowed", 0, {{kWindowed, u"0"}}, {u"Too many arguments: stray"}},
    {u"@missing.txt -windowed", 0, {{kWindowed, u"0"}}, {u"Invalid file: missing.txt"}},
};

TEST(CmdParser, CommandLinesGiveTheirValuesAndReports) {
    for (const Case& c : kCases) {
        // The rows have no names, so a failure is traced by the row's index.
        SCOPED_TRACE(&c - kCases);
        // Values outlive a parse, so each row needs a parser of its own to start from the
        // defaults.
        HCmdParser parser = CmdParserCreate(kOptions, kRows);
        Reports reports;
        EXPECT_EQ(CmdParserParse(parser, nullptr, Collect, c.line, &reports), c.result);
        EXPECT_EQ(reports, c.reports);
        for (const auto& [id, value] : c.values) EXPECT_EQ(ValueOf(parser, id), value) << "id " << id;
        HandleClose(parser);
    }
}

TEST(CmdParser, ValuesPersistBetweenParsesAndStringsAreReplaced) {
    HCmdParser parser = CmdParserCreate(kOptions, kRows);
    EXPECT_EQ(CmdParserParse(parser, nullptr, nullptr, u"-image=one -port=1", nullptr), 1);
    // The parse fails at -nosuch, but what came before it has already been stored: image becomes
    // two, and port keeps the 1 from the first parse.
    EXPECT_EQ(CmdParserParse(parser, nullptr, nullptr, u"-image=two -nosuch", nullptr), 0);  // no callback: silent
    EXPECT_EQ(std::u16string(CmdParserGetString(parser, kImage)), u"two");
    EXPECT_EQ(CmdParserGetNumber(parser, kPort), 1u);
    HandleClose(parser);
}

enum : uint32_t { kOptCount = 20, kInput = 21, kOutput = 1000 };
// The optional row stands first on purpose: the required rows are still filled before it, in table
// order. "in out 7" gives in to kInput, out to kOutput and 7 to kOptCount.
const CmdOption kPositional[] = {
    {CmdKindOptional | CmdTypeUInt, nullptr, kOptCount},
    {CmdKindRequired | CmdTypeString, nullptr, kInput},
    {CmdTypeBool, u"v", 5},
    {CmdKindRequired | CmdTypeString, nullptr, kOutput},  // found by a scan: above the index
};

// Returning 1 accepts an argument that no row has room for. It receives the same user pointer as
// the report callback, here a counter.
int AcceptAll(const char16_t*, void* user) {
    ++*static_cast<int*>(user);
    return 1;
}

TEST(CmdParser, PositionalRowsFillRequiredFirstThenOptional) {
    HCmdParser parser = CmdParserCreate(kPositional, 4);
    Reports reports;
    EXPECT_EQ(CmdParserParse(parser, nullptr, Collect, u"-v", &reports), 0);
    EXPECT_EQ(reports, Reports{u"Too few arguments"});
    reports.clear();
    EXPECT_EQ(CmdParserParse(parser, nullptr, Collect, u"in out 7", &reports), 1);
    EXPECT_EQ(std::u16string(CmdParserGetString(parser, kInput)), u"in");
    EXPECT_EQ(std::u16string(CmdParserGetString(parser, kOutput)), u"out");
    EXPECT_EQ(CmdParserGetNumber(parser, kOptCount), 7u);
    // Positional filling starts over with each parse, so a, b and 1 replace the earlier values and
    // only the fourth word is left over.
    EXPECT_EQ(CmdParserParse(parser, nullptr, Collect, u"a b 1 extra", &reports), 0);
    EXPECT_EQ(reports, Reports{u"Too many arguments: extra"});
    int taken = 0;
    EXPECT_EQ(CmdParserParse(parser, AcceptAll, Collect, u"a b 1 extra more", &taken), 1);
    EXPECT_EQ(taken, 2);
    // Ids may have gaps: 6 lies between the ids in use and 999 just below kOutput, and both must
    // be refused rather than matched to a neighbour.
    EXPECT_FATAL(CmdParserGetFlag(parser, 6), "no option has this id");
    EXPECT_FATAL(CmdParserGetFlag(parser, 999), "no option has this id");
    HandleClose(parser);
}

TEST(CmdParser, ResponseFilesInEachEncodingParseInPlace) {
    // The file ends in an option still waiting for its value, and its quotes keep "a b" together
    // in one token while the line break separates two.
    const std::u16string body = u"-windowed\r\n\"-email=a b\" -port";
    const FileBytes encodings[] = {MemFiles::Utf16Le(body), MemFiles::Utf16Be(body),
                                   MemFiles::Ansi("-windowed\r\n\"-email=a b\" -port")};
    for (const FileBytes& bytes : encodings) {
        MemFiles files;
        files.Put(u"args.txt", bytes);
        HCmdParser parser = CmdParserCreate(kOptions, kRows);
        Reports reports;
        // The pending option takes the token after the file's last one.
        EXPECT_EQ(CmdParserParse(parser, nullptr, Collect, u"-fps=30 @args.txt 6112", &reports), 1);
        EXPECT_EQ(reports, Reports{});
        EXPECT_EQ(CmdParserGetFlag(parser, kWindowed), 1u);
        EXPECT_EQ(std::u16string(CmdParserGetString(parser, kEmail)), u"a b");
        EXPECT_EQ(CmdParserGetNumber(parser, kPort), 6112u);
        EXPECT_EQ(CmdParserGetNumber(parser, kFps), 30u);
        HandleClose(parser);
    }
}

TEST(CmdParser, AResponseFileThatNamesItselfIsRefused) {
    MemFiles files;
    // The file names itself in capitals, so the check must ignore case; the report shows the name
    // as the inner mention spells it.
    files.Put(u"self.txt", MemFiles::Utf16Le(u"-windowed @SELF.TXT -dx8"));
    files.Put(u"a.txt", MemFiles::Utf16Le(u"@b.txt"));
    files.Put(u"b.txt", MemFiles::Utf16Le(u"-sound @a.txt"));
    // Each file names the next one, and the chain is longer than the allowed nesting. chain17.txt
    // does exist, so its refusal comes from the depth and not from a missing file.
    for (int i = 1; i <= 20; ++i) {
        const std::string next = "@chain" + std::to_string(i + 1) + ".txt";
        const std::string name = "chain" + std::to_string(i) + ".txt";
        files.Put(std::u16string(name.begin(), name.end()), MemFiles::Ansi(next));
    }
    const std::pair<const char16_t*, Reports> cases[] = {
        {u"@self.txt", {u"Invalid file: SELF.TXT"}},
        {u"@a.txt", {u"Invalid file: a.txt"}},
        {u"@chain1.txt", {u"Invalid file: chain17.txt"}},  // distinct names: the depth ends it
    };
    for (const auto& [line, want] : cases) {
        HCmdParser parser = CmdParserCreate(kOptions, kRows);
        Reports reports;
        EXPECT_EQ(CmdParserParse(parser, nullptr, Collect, line, &reports), 0);
        EXPECT_EQ(reports, want);
        HandleClose(parser);
    }
    // The count runs over all three cases: one open for self.txt, two for a.txt and b.txt, and
    // sixteen for the chain. A refused name must not be opened at all.
    EXPECT_LE(files.opens, 3 + 16);
}

// Sixteen files, each naming the next four times: read on every mention that was
// about 4^15 parses. Each file is now read once per command line, with a line for
// every mention after the first.
TEST(CmdParser, ResponseFilesNamedManyTimesAreReadOnce) {
    MemFiles files;
    for (int i = 1; i <= 16; ++i) {
        // The trailing space keeps the four copies apart as separate tokens.
        const std::string next = i < 16 ? "@fan" + std::to_string(i + 1) + ".txt " : "-windowed ";
        const std::string name = "fan" + std::to_string(i) + ".txt";
        files.Put(std::u16string(name.begin(), name.end()), MemFiles::Ansi(next + next + next + next));
    }
    LogLines log(2);
    HCmdParser parser = CmdParserCreate(kOptions, kRows);
    Reports reports;
    // Naming a file again after it has been read to its end is skipped without a report and the
    // parse succeeds, unlike a file that names itself while it is still being parsed.
    EXPECT_EQ(CmdParserParse(parser, nullptr, Collect, u"@fan1.txt @FAN1.TXT", &reports), 1);
    EXPECT_EQ(reports, Reports{});
    EXPECT_EQ(CmdParserGetFlag(parser, kWindowed), 1u);
    EXPECT_EQ(files.opens, 16);
    // Fifteen files name their successor four times, which leaves three repeats each, and the
    // second mention of fan1.txt on the command line adds one: 46 lines.
    EXPECT_EQ(log.Count("named again; read once only"), 15 * 3 + 1);
    HandleClose(parser);
}

TEST(CmdParser, TheProcessCommandLineSkipsTheProgramPath) {
    // A quoted path ends at its closing quote, or at the end of the text if there is none. An
    // unquoted path ends at white space or at a quote, which stays in the rest. White space before
    // the first argument is dropped.
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"\"C:\\Program Files\\x.exe\"  -a", u"-a"},
        {u"x.exe\t -a b", u"-a b"},
        {u"x.exe", u""},
        {u"\"unterminated path", u""},
        {u"x\"y -a", u"\"y -a"},
    };
    for (const auto& [line, rest] : cases) EXPECT_EQ(std::u16string(CmdSkipProgramName(line)), rest);
    const std::u16string own = OsGetCommandLine();
    // This ties the test to the name of the executable: the program has to be started under a path
    // containing base_tests.
    EXPECT_NE(own.find(u"base_tests"), std::u16string::npos);
    HCmdParser parser = CmdParserCreate(kOptions, kRows);
    int extra = 0;
    // A null line makes the parser use the process's own command line. AcceptAll takes whatever
    // arguments the test runner was started with, so they do not fail the parse.
    EXPECT_EQ(CmdParserParse(parser, AcceptAll, nullptr, nullptr, &extra), 1);
    HandleClose(parser);
}

TEST(CmdParser, MisuseIsFatal) {
    const CmdOption namedPositional[] = {{CmdKindRequired | CmdTypeString, u"x", 1}};
    EXPECT_FATAL(CmdParserCreate(namedPositional, 1), "a positional option has no name");
    // The value type sits in the second byte of the flags, and 5 is not one of the known types.
    const CmdOption badType[] = {{5 << 8, u"x", 1}};
    EXPECT_FATAL(CmdParserCreate(badType, 1), "unknown option value type");
    // A live handle of another kind must be recognised by its type and not read as a parser.
    HProfile profile = ProfileCreate();
    EXPECT_FATAL(CmdParserGetFlag(profile, 1), "not an HCmdParser");
    HandleClose(profile);
}

// Fragments of switches, values, quotes and response-file names in random order:
// every parse ends, and reports stay within their formatted size.
TEST(CmdParserFuzz, RandomFragmentsParseToAnEnd) {
    MemFiles files;
    // Both files lead back to r.txt, so random lines also run into the loop check; q.txt adds an
    // unclosed quote that swallows the text after it.
    files.Put(u"r.txt", MemFiles::Utf16Le(u"-port @r.txt"));
    files.Put(u"q.txt", MemFiles::Ansi("-snd\"asio @r.txt /fps="));
    // The pieces join into whole names, such as portal and dll, or into broken ones, such as a
    // number that stops after 0x.
    const char16_t* fragments[] = {u"-", u"/", u"=", u":", u"+", u" ", u"\"", u"\t", u"windowed", u"WIN", u"port",
                                   u"portal", u"dll", u"snd", u"asio", u"winmm", u"dx8", u"6112", u"0x", u"1.5e",
                                   u"@", u"r.txt", u"q.txt", u"x", u"\x1A", u"Exact", u"sound", u"offset"};
    std::mt19937 rng(1125);
    for (int round = 0; round < 3000; ++round) {
        std::u16string line;
        for (int i = 0, n = int(rng() % 16); i < n; ++i) line += fragments[rng() % (sizeof fragments / sizeof *fragments)];
        HCmdParser parser = CmdParserCreate(kOptions, kRows);
        Reports reports;
        const int result = CmdParserParse(parser, nullptr, Collect, line.c_str(), &reports);
        ASSERT_TRUE(result == 0 || result == 1);
        // A report can quote both an argument and its value, hence twice the line's length; the
        // 256 leaves room for the fixed wording and for text that came from the files.
        for (const std::u16string& r : reports) ASSERT_LE(r.size(), line.size() * 2 + 256);
        HandleClose(parser);
    }
}

}  // namespace
