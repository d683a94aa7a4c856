// Profile files: the parser's rules on hand-written texts, the typed getters and
// their log lines, the exact saved text, quoting that makes every value read back,
// loading and saving through the file seam, enumerators, and a seeded fuzz loop.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "base/data/profile.h"
#include "base/file/memfiles.h"
#include "support/fatal.h"

namespace {

using Values = std::vector<std::u16string>;

// One captured log line. The defaulted comparison lets a test check a whole capture, levels and
// order included, in a single EXPECT_EQ.
struct Line {
    int32_t level;
    std::u16string text;
    bool operator==(const Line&) const = default;
};

// Holds a log capture open for the lifetime of the object, so a test that opens one in an inner
// scope ends the capture with that scope.
class LogLines {
public:
    LogLines() : reader_(LogCaptureOpen(0)) {}
    ~LogLines() { LogCaptureClose(reader_); }
    // Drains the reader and copies each text into its own string. Lines taken once are gone, so a
    // second Take returns just what was logged in between.
    std::vector<Line> Take() {
        std::vector<Line> lines;
        int32_t level;
        while (const char16_t* text = LogCaptureNext(reader_, &level)) lines.push_back({level, text});
        return lines;
    }

private:
    LogReader* reader_;
};

// Owns one profile per test. A test may close it and store a new handle in the same member, but
// must leave a live handle there because the destructor closes it.
class ProfileTest : public ::testing::Test {
protected:
    ProfileTest() : profile(ProfileCreate()) {}
    ~ProfileTest() override { HandleClose(profile); }

    // Puts the U+FEFF mark in front, since text without it is rejected. Parsing adds to what the
    // profile already holds; it does not clear it.
    void Parse(const std::u16string& body) {
        const std::u16string text = u"\xFEFF" + body;
        ProfileParseText(profile, text.data(), uint32_t(text.size()));
    }
    // Every stored value of a key, absent ones as "<none>", up to the first missing index run.
    Values Get(const char16_t* section, const char16_t* key) {
        Values values;
        // Asks for indexes 0 to 7 only, so a key with more than eight values would come back cut
        // short.
        for (uint32_t i = 0; i < 8; ++i) values.push_back(ProfileGetString(profile, section, key, u"<none>", i));
        while (!values.empty() && values.back() == u"<none>") values.pop_back();
        return values;
    }
    std::u16string Saved() {
        TArray<char16_t> out;
        EXPECT_TRUE(ProfileWriteText(profile, &out));
        return std::u16string(out.begin(), out.end());
    }

    HProfile profile;
};

struct ParseCase {
    const char16_t* text;
    const char16_t* section;
    const char16_t* key;
    Values values;
};

TEST_F(ProfileTest, ParserFollowsTheCommentQuoteAndEmptyValueRules) {
    const ParseCase cases[] = {
        {u"[Sec]\r\nk = 1 , 2 ;x\r\n", u"Sec", u"k", {u"1", u"2"}},
        {u"[Sec]\nk=a;b", u"SEC", u"K", {u"a;b"}},
        {u"k=\"a, b\"", u"", u"k", {u"a, b"}},
        {u"a=1,,2", u"", u"a", {u"1", u"<none>", u"2"}},  // '' at 1 reads as absent
        {u"a=1,", u"", u"a", {u"1"}},
        {u"[S] k=v", u"S", u"k", {u"v"}},                 // text after ']' is a new entry
        {u"[S]\n  key name \t= x y \t\n", u"S", u"key name", {u"x y"}},
        {u"k=\"line\none\"\r\n", u"", u"k", {u"line\none"}},  // quoted values span lines
        {u"k=\"a\r\nb\"", u"", u"k", {u"a\nb"}},             // CR is never stored
        {u"k=\" ;x \" ;y", u"", u"k", {u" ;x "}},
        {u"k=a\r\nk=,b", u"", u"k", {u"<none>", u"b"}},     // index 0 set to '' by the comma
        {u"k=1\t;c\n,2", u"", u"k", {u"1"}},
        {u"[ Odd Name ]\nk=1", u" Odd Name ", u"k", {u"1"}},
        {u"[Unclosed\nk=1", u"Unclosed", u"k", {u"1"}},
        {u"k=\"open", u"", u"k", {u"open"}},
    };
    // The cases reuse section and key names, and parsing merges into existing entries, so each
    // case needs a fresh profile.
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(&c - cases);
        HandleClose(profile);
        profile = ProfileCreate();
        Parse(c.text);
        EXPECT_EQ(Get(c.section, c.key), c.values);
    }
}

TEST_F(ProfileTest, CommentsEmptyValuesAndKeysWithoutValues) {
    // The first ';' opens a line and makes it a comment. The second follows ']', where a new entry
    // begins, and becomes part of a key name. "bare" has no '=' and "q" has only a blank and a
    // comment after it, yet both still exist as keys.
    Parse(u";comment k=1\n[A];not a comment\nk=\"\"\nbare\nq= ;c\n");
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, u"a");
    std::vector<std::u16string> names;
    while (const char16_t* name = ProfileKeyEnumNext(keys)) names.push_back(name);
    HandleClose(keys);
    EXPECT_EQ(names, (std::vector<std::u16string>{u";not a comment", u"k", u"bare", u"q"}));
    EXPECT_EQ(Get(u"A", u"k"), Values{});  // two quotes store nothing: the default comes back
    EXPECT_EQ(Get(u"", u"k"), Values{});
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    // Section A is the only one listed, so the leading comment line created no unnamed section.
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(sections)), u"A");
    EXPECT_EQ(ProfileSectionEnumNext(sections), nullptr);
    HandleClose(sections);
}

TEST_F(ProfileTest, TextWithoutTheMarkIsRejected) {
    LogLines log;
    const std::u16string text = u"[A]\nk=1";
    ProfileParseText(profile, text.data(), uint32_t(text.size()));
    ProfileParseText(profile, nullptr, 0);
    EXPECT_EQ(log.Take(), (std::vector<Line>{{2, u"Profile: Invalid unicode file"}, {2, u"Profile: Invalid unicode file"}}));
    EXPECT_EQ(Get(u"A", u"k"), Values{});
}

// Expected results for one stored text. The integer getters honour base prefixes and the float
// getter does not treat a leading zero as octal: "010" is 8 as an integer and 10 as a float.
struct NumberCase {
    const char16_t* value;
    int32_t asInt;
    uint32_t asUInt;
    float asFloat;
    int32_t level;  // the log line's level, -1 for none
};

TEST_F(ProfileTest, TypedGettersConvertAndLogBadNumbers) {
    const NumberCase cases[] = {
        {u"12", 12, 12, 12.0f, -1},
        {u"0x1F", 31, 31, 31.0f, -1},
        {u"010", 8, 8, 10.0f, -1},
        {u"-3", -3, 0xFFFFFFFD, -3.0f, -1},
        {u"2.5 \t", 2, 2, 2.5f, 1},  // the integers stop at '.'
        {u"12abc", 12, 12, 12.0f, 1},
        {u"abc", 7, 7, 7.0f, 2},
    };
    for (const NumberCase& c : cases) {
        SCOPED_TRACE(&c - cases);
        // Stored under N and v but read below as n and V, so every case also checks that lookup
        // ignores case.
        ProfileSetString(profile, u"N", u"v", c.value, 0);
        LogLines log;
        EXPECT_EQ(ProfileGetInt(profile, u"n", u"V", 7, 0), c.asInt);
        // A negative number wraps modulo 2^32: -3 becomes 4294967296 - 3 = 0xFFFFFFFD.
        EXPECT_EQ(ProfileGetUInt(profile, u"n", u"V", 7, 0), c.asUInt);
        EXPECT_EQ(ProfileGetFloat(profile, u"n", u"V", 7.0f, 0), c.asFloat);
        const std::vector<Line> lines = log.Take();
        if (c.level < 0) {
            EXPECT_TRUE(lines.empty()) << lines.size();
        } else {
            // Only the first line is compared, and it comes from the integer getter, which runs
            // first. The number of lines varies: "2.5 \t" is a complete float followed by blanks,
            // but stops both integer getters at the '.'. The assertion also guards the index
            // below.
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines[0].level, c.level);
        }
    }
    LogLines log;
    ProfileSetString(profile, u"N", u"v", u"12abc", 0);
    EXPECT_EQ(ProfileGetInt(profile, u"N", u"v", 0, 0), 12);
    ProfileSetString(profile, u"N", u"v", u"abc", 0);
    EXPECT_EQ(ProfileGetUInt(profile, u"N", u"v", 5, 0), 5u);
    EXPECT_EQ(ProfileGetFloat(profile, u"N", u"v", 1.5f, 0), 1.5f);
    EXPECT_EQ(log.Take(), (std::vector<Line>{
                              {1, u"The profile string [N]:v:'12abc' contains trailing non-whitespace characters."},
                              {2, u"The profile string [N]:v:'abc' is not a valid unsigned integer."},
                              {2, u"The profile string [N]:v:'abc' is not a valid float."},
                          }));
    // Missing sections, keys and indexes give the default silently.
    EXPECT_EQ(ProfileGetInt(profile, u"X", u"v", -9, 0), -9);
    // The key exists but has no value at index 3, which gives the default just as a missing key
    // does.
    EXPECT_EQ(ProfileGetInt(profile, u"N", u"v", -9, 3), -9);
    EXPECT_EQ(std::u16string(ProfileGetString(profile, u"N", u"w", u"d", 0)), u"d");
    EXPECT_TRUE(log.Take().empty());
}

TEST_F(ProfileTest, SavingWritesTheMarkSectionsKeysAndValues) {
    ProfileSetString(profile, u"S", u"k", u"x", 0);
    ProfileSetString(profile, u"S", u"k", u"y", 1);
    // The mark comes first, then the section line, one line per key with its values joined by
    // commas, and a blank line that closes the section.
    EXPECT_EQ(Saved(), u"\xFEFF[S]\r\nk=x,y\r\n\r\n");
    ProfileSetString(profile, u"T", u"a", u"3", 2);  // 0 and 1 unset: written empty
    ProfileSetUInt(profile, u"T", u"b", 4000000000u, 0);
    // Finds the existing section S and key k, replaces only index 0, and leaves the names as first
    // spelled, so the save still says [S] and k and keeps y at index 1.
    ProfileSetString(profile, u"s", u"K", u"z", 0);  // same section and key, other case
    EXPECT_EQ(Saved(), u"\xFEFF[S]\r\nk=z,y\r\n\r\n[T]\r\na=,,3\r\nb=4000000000\r\n\r\n");
}

TEST_F(ProfileTest, ValuesThatWouldNotReadBackAreQuoted) {
    // A comma, a blank at either end, a line feed, or a ';' after a blank would change how the
    // text is read, so these values need quotes. In "a;b" and ";c" no blank comes before the ';',
    // so it is ordinary text and the value is written bare.
    const Values values = {u"a,b", u" lead", u"trail\t", u"x ;y", u"two\nlines", u"a;b", u";c", u"", u"plain text"};
    for (uint32_t i = 0; i < values.size(); ++i) ProfileSetString(profile, u"Q", u"k", values[i].c_str(), i);
    const std::u16string saved = Saved();
    EXPECT_EQ(saved, u"\xFEFF[Q]\r\nk=\"a,b\",\" lead\",\"trail\t\",\"x ;y\",\"two\nlines\",a;b,;c,,plain text\r\n\r\n");
    HProfile reread = ProfileCreate();
    ProfileParseText(reread, saved.data(), uint32_t(saved.size()));
    for (uint32_t i = 0; i < values.size(); ++i) {
        // The default is the empty string, so the empty value at index 7 compares equal although
        // it cannot be told from an unset one.
        EXPECT_EQ(std::u16string(ProfileGetString(reread, u"Q", u"k", u"", i)), values[i]);
    }
    HandleClose(reread);
}

// Loaded text can hold what the writer cannot say again: empty last values and names
// the reader would take as something else. A save reads back as it was written.
TEST_F(ProfileTest, EverySaveReadsBackToTheSameText) {
    // The text with the empty key name holds a NUL, so its length of 9 is given explicitly;
    // without it the string would end at the NUL and lose "=x".
    const std::u16string texts[] = {
        u"[S]\r\nk=,,\r\n",           // three empty values, the last ended by the line
        u"[S]\r\nk=a,\r\n",           // an empty last value
        u"[S]\r\nk=a,b,,\r\n",
        std::u16string(u"[]\r\n\0=x\r\n", 9),  // a key whose name is empty
        u"[S]\r\nk=\r\n;c\r\n",
    };
    for (const std::u16string& body : texts) {
        Parse(body);
        LogLines log;
        const std::u16string first = Saved();
        HProfile again = ProfileCreate();
        ProfileParseText(again, first.data(), uint32_t(first.size()));
        TArray<char16_t> second;
        EXPECT_TRUE(ProfileWriteText(again, &second));
        // Compares the first save with a save of its reread form, not with the input. The input
        // may hold names that a save leaves out or spacing that it does not repeat.
        EXPECT_EQ(std::u16string(second.Data(), second.Count()), first);
        HandleClose(again);
        HandleClose(profile);
        profile = ProfileCreate();
    }
    Parse(u"[S]\r\nk=,,\r\n");
    EXPECT_EQ(Saved(), u"\xFEFF[S]\r\nk=,,\r\n\r\n");  // before, the second empty value was lost
}

TEST_F(ProfileTest, ValuesThatCannotBeWrittenAreRefused) {
    LogLines log;
    EXPECT_EQ(ProfileSetString(profile, u"S", u"k", u"say \"hi\"", 0), 0);
    EXPECT_EQ(ProfileSetString(profile, u"S", u"k", u"cr\r", 1), 0);
    // The greatest length ProfileSetString accepts. One more character is refused even for a plain
    // value that needs no quotes.
    const std::u16string longest(ProfilePieceChars - 4, u'v');
    EXPECT_EQ(ProfileSetString(profile, u"S", u"k", (longest + u"v").c_str(), 2), 0);
    EXPECT_EQ(log.Take().size(), 3u);
    EXPECT_EQ(ProfileSetString(profile, u"S", u"k", longest.c_str(), 0), 1);
    // Swapping the first character for a blank keeps the length at the limit but forces quotes, so
    // the longest piece the writer has to produce is covered too.
    EXPECT_EQ(ProfileSetString(profile, u"S", u"k", (u" " + longest.substr(1)).c_str(), 1), 1);  // quoted and ','
    // In order: the mark (1), "[S]" with its line end (5), "k=" (2), the two values, two quotes
    // and a comma (3), the line end (2) and the blank line (2). The refused values add nothing.
    EXPECT_EQ(Saved().size(), 1 + 5 + 2 + 2 * longest.size() + 3 + 2 + 2);
}

TEST_F(ProfileTest, AnOverLongLoadedValueRefusesTheSaveAndLeavesTheFile) {
    MemFiles files;
    files.Put(u"old.ini", MemFiles::Utf16Le(u"[A]\r\nk=1\r\n"));
    // Parsing accepts a value of a length that ProfileSetString would refuse, so the length has to
    // be checked again when saving.
    Parse(u"[A]\nk=" + std::u16string(ProfilePieceChars, u'x'));
    LogLines log;
    EXPECT_EQ(ProfileSave(profile, u"old.ini"), 0);
    EXPECT_EQ(log.Take(), (std::vector<Line>{{2, u"Profile: The entry [A]:k is too long to save"}}));
    EXPECT_EQ(*files.Get(u"old.ini"), MemFiles::Utf16Le(u"[A]\r\nk=1\r\n"));
    // The entry is rejected before any file is opened, which is why the old contents survive.
    EXPECT_EQ(files.opens, 0);
}

TEST_F(ProfileTest, LoadedFilesMergeInLoadOrderOnFirstAccess) {
    MemFiles files;
    files.Put(u"a.ini", MemFiles::Utf16Le(u"[A]\r\nk=1,2,3\r\nonly=a\r\n"));
    files.Put(u"b.ini", MemFiles::Utf16Be(u"[a]\r\nK=x,,y\r\n"));
    files.Put(u"ansi.ini", MemFiles::Ansi("[A]\r\nk=ansi\r\n"));
    EXPECT_EQ(ProfileLoad(profile, u"a.ini"), 1);
    EXPECT_EQ(ProfileLoad(profile, u"b.ini"), 1);
    EXPECT_EQ(ProfileLoad(profile, u"missing.ini"), 0);
    LogLines log;
    // Loading succeeds because the contents are not looked at yet. The bad mark is reported by the
    // first Get below.
    EXPECT_EQ(ProfileLoad(profile, u"ansi.ini"), 1);
    EXPECT_EQ(files.liveHandles, 3);  // queued, not yet parsed
    // The later file wins index by index, including its empty value: "x,,y" over "1,2,3" clears
    // the 2 as well. A key that only a.ini has is kept.
    EXPECT_EQ(Get(u"A", u"k"), (Values{u"x", u"<none>", u"y"}));
    EXPECT_EQ(Get(u"A", u"only"), Values{u"a"});
    // One access parsed the whole queue and closed all three files, the rejected one included.
    EXPECT_EQ(files.liveHandles, 0);
    EXPECT_EQ(log.Take(), (std::vector<Line>{{2, u"Profile: Invalid unicode file"}}));

    EXPECT_EQ(ProfileSave(profile, u"out.ini"), 1);
    // The merged result keeps the spelling of the file loaded first, [A] and k, and is written
    // little-endian although one source was big-endian.
    EXPECT_EQ(*files.Get(u"out.ini"), MemFiles::Utf16Le(u"[A]\r\nk=x,,y\r\nonly=a\r\n\r\n"));
}

TEST_F(ProfileTest, ClosingAProfileClosesFilesNeverParsed) {
    MemFiles files;
    files.Put(u"a.ini", MemFiles::Utf16Le(u"[A]"));
    HProfile other = ProfileCreate();
    ProfileLoad(other, u"a.ini");
    HandleClose(other);
    EXPECT_EQ(files.liveHandles, 0);
}

// No MemFiles exists in this test, so there is nothing to open the file through and the save
// returns 0.
TEST_F(ProfileTest, SavingWithoutAFileLayerFails) { EXPECT_EQ(ProfileSave(profile, u"x.ini"), 0); }

TEST_F(ProfileTest, EnumeratorsHoldTheProfileAndReachSectionsAddedLater) {
    ProfileSetString(profile, u"One", u"k", u"1", 0);
    HProfSectionEnum sections = ProfileSectionEnumCreate(profile);
    HProfKeyEnum keys = ProfileKeyEnumCreate(profile, u"one");
    // An enumerator over a missing section is still a valid handle that must be closed; it just
    // yields nothing.
    HProfKeyEnum none = ProfileKeyEnumCreate(profile, u"nothing");
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(sections)), u"One");
    EXPECT_EQ(ProfileSectionEnumNext(sections), nullptr);
    ProfileSetString(profile, u"Two", u"k", u"2", 0);
    ProfileSetString(profile, u"One", u"j", u"2", 0);
    HandleClose(profile);  // the enumerators keep it alive
    profile = ProfileCreate();
    // Reaching the end is not final: the enumerator returned null above and now goes on to the
    // section added since, without repeating One.
    EXPECT_EQ(std::u16string(ProfileSectionEnumNext(sections)), u"Two");
    EXPECT_EQ(std::u16string(ProfileKeyEnumNext(keys)), u"k");
    EXPECT_EQ(std::u16string(ProfileKeyEnumNext(keys)), u"j");
    EXPECT_EQ(ProfileKeyEnumNext(keys), nullptr);
    EXPECT_EQ(ProfileKeyEnumNext(none), nullptr);
    EXPECT_FATAL(ProfileKeyEnumNext(sections), "not a profile enumerator of this kind");
    HandleClose(sections);
    HandleClose(keys);
    HandleClose(none);
    EXPECT_FATAL(ProfileGetInt(profile, nullptr, u"k", 0, 0), nullptr);
}

// Names the reader would take as something else are left out of a save.
bool Savable(const std::u16string& name, bool section) {
    auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    if (section) return name.find_first_of(u"]\r\n") == std::u16string::npos;
    return !name.empty() && !blank(name.front()) && !blank(name.back()) && name.front() != u'[' &&
           name.front() != u';' && name.find_first_of(u"=\r\n") == std::u16string::npos;
}

// Every value of first's savable keys, by index, as second holds it.
void ExpectSameValues(HProfile first, HProfile second) {
    HProfSectionEnum sections = ProfileSectionEnumCreate(first);
    while (const char16_t* section = ProfileSectionEnumNext(sections)) {
        if (!Savable(section, true)) continue;
        HProfKeyEnum keys = ProfileKeyEnumCreate(first, section);
        while (const char16_t* key = ProfileKeyEnumNext(keys)) {
            if (!Savable(key, false)) continue;
            // A fuzz text has at most 79 characters after the mark, so no key can have 90 values
            // and the loop passes the end of each list.
            for (uint32_t i = 0; i < 90; ++i) {
                ASSERT_EQ(std::u16string(ProfileGetString(first, section, key, u"<none>", i)),
                          std::u16string(ProfileGetString(second, section, key, u"<none>", i)));
            }
        }
        HandleClose(keys);
    }
    HandleClose(sections);
}

// Random texts built from the syntax's own characters: parsing stays in bounds, every
// value reads back as it was saved, and a saved text reads back to itself.
TEST(ProfileFuzz, SavedValuesReadBackAsTheyWere) {
    const char16_t alphabet[] = u"[]=,;\"  \t\r\n\nabK1\xFEFF\x00e9";
    // The fixed seed and plain use of % give the same texts on every run, so a failing round
    // number can be repeated.
    std::mt19937 rng(1136);
    LogLines log;
    for (int round = 0; round < 1500; ++round) {
        SCOPED_TRACE(round);
        std::u16string text = u"\xFEFF";
        // Dividing by 2, the size of a char16_t, gives the element count, and the 1 taken off
        // leaves out the terminating NUL.
        for (int i = 0, n = int(rng() % 80); i < n; ++i) text.push_back(alphabet[rng() % (sizeof alphabet / 2 - 1)]);
        // A heap copy of the exact length with no terminator, so a read past the end leaves the
        // allocation, where a memory checker can catch it.
        std::unique_ptr<char16_t[]> exact(new char16_t[text.size()]);
        std::copy(text.begin(), text.end(), exact.get());
        HProfile first = ProfileCreate();
        ProfileParseText(first, exact.get(), uint32_t(text.size()));
        TArray<char16_t> saved;
        ASSERT_TRUE(ProfileWriteText(first, &saved));
        HProfile second = ProfileCreate();
        ProfileParseText(second, saved.Data(), saved.Count());
        ExpectSameValues(first, second);
        TArray<char16_t> again, third;
        ASSERT_TRUE(ProfileWriteText(second, &again));
        HProfile reread = ProfileCreate();
        ProfileParseText(reread, again.Data(), again.Count());
        ASSERT_TRUE(ProfileWriteText(reread, &third));
        // The text is compared from the second save on; the first save is checked by its values
        // alone.
        ASSERT_EQ(std::u16string(third.begin(), third.end()), std::u16string(again.begin(), again.end()));
        HandleClose(first);
        HandleClose(second);
        HandleClose(reread);
        // Discards this round's lines so that they do not pile up over 1500 rounds.
        log.Take();
    }
}

}  // namespace
