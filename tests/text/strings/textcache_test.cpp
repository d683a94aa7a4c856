// The string cache over string files stored in a test archive: which file a string
// reads, the polling pace, the idle purge, empty strings, damaged files (logged, the
// waiting decodes answered with the empty text) and a mutation loop over file data.
#include <gtest/gtest.h>

#include <random>

#include "text/strings/strfile_fixture.h"
#include "text/text/textgen.h"
#include "support/fatal.h"
#include "base/time/handle_internal.h"
#include "platform/exec/exe_internal.h"

namespace {

using strfile::Bytes;
using texttest::Decoded;
using texttest::Narrow;

class TextCacheTest : public texttest::StringFileTest {
protected:
    bool HasEntry(TextLanguage language, TextStringId id) { return TextCacheHasEntry(Cache(), language, id); }
    bool Logged(const std::string& line) {
        for (const auto& l : texttest::LoggedLines()) {
            if (Narrow(l) == line) return true;
        }
        return false;
    }
};

TEST_F(TextCacheTest, StringOfLanguageTwoReadsItsBlockFile) {
    SetFiles(2, 3, 1024);
    TextSetLanguage(2);
    Decoded got;
    TextDecodeRequest(TextEncodeString(1500), &Decoded::Take, &got);
    EXPECT_TRUE(got.texts.empty());
    EXPECT_FALSE(TextCacheFileListed(Cache(), 2, 0));
    EXPECT_TRUE(TextCacheFileListed(Cache(), 2, 1));
    EXPECT_FALSE(TextCacheFileListed(Cache(), 2, 2));
    EXPECT_EQ(Told(), std::vector<uint32_t>{FileId(2, 1)});

    std::vector<Bytes> records(1024);
    records[1500 - 1024] = strfile::Utf16Text(u"fifteen hundred");
    PutBlock(2, 1, records, 1024);
    ASSERT_TRUE(Pump([&] { return !got.texts.empty(); }));
    EXPECT_EQ(got.texts, std::vector<std::u16string>{u"fifteen hundred"});
    EXPECT_FALSE(TextCacheFileListed(Cache(), 2, 1));
    EXPECT_EQ(Told().size(), 1u);  // told once per file
}

TEST_F(TextCacheTest, MissingFileIsPolledAtItsPace) {
    SetFiles(0, 1, 4);
    Decoded got;
    TextDecodeRequest(TextEncodeString(0), &Decoded::Take, &got);  // polls at once (P = 0)
    struct Step {
        uint32_t elapsed;
        bool polls;
    };
    const Step steps[] = {
        {10, true},    // P = 0
        {10, false},   // 10 -> 20: same 32 ms window
        {20, true},    // 20 -> 40 crosses 32
        {216, true},   // 40 -> 256
        {10, false},   // 256 -> 266: same 32 ms window
        {30, false},   // 266 -> 296: above 256, same 128 ms window
        {90, true},    // 296 -> 386 crosses 384
        {120, false},  // 386 -> 506
        {10, true},    // 506 -> 516 crosses 512
    };
    uint32_t polls = TextCacheFilePolls(Cache(), 0, 0);
    EXPECT_EQ(polls, 1u);
    for (const Step& s : steps) {
        TextUpdate(s.elapsed);
        const uint32_t now = TextCacheFilePolls(Cache(), 0, 0);
        EXPECT_EQ(now - polls, s.polls ? 1u : 0u) << "after " << s.elapsed;
        polls = now;
    }
    TextDecodeCancel(&Decoded::Take, &got);
}

TEST_F(TextCacheTest, IdleStringIsFreedAfterAMinute) {
    SetFiles(0, 1, 4);
    PutBlock(0, 0, {strfile::Utf16Text(u"zero"), strfile::Utf16Text(u"one")}, 4);
    Decoded got;
    TextDecodeRequest(TextEncodeString(1), &Decoded::Take, &got);
    ASSERT_TRUE(Pump([&] { return !got.texts.empty(); }));
    EXPECT_TRUE(HasEntry(0, 1));
    EXPECT_TRUE(HasEntry(0, 0));   // loaded with its block
    TextUpdate(TextCacheIdleMs);   // used 60000 ms ago
    EXPECT_TRUE(HasEntry(0, 1));
    TextUpdate(1);                 // 60001 ms
    EXPECT_FALSE(HasEntry(0, 1));
    EXPECT_FALSE(HasEntry(0, 0));
    EXPECT_EQ(TextCacheEntryCount(Cache()), 0u);
}

TEST_F(TextCacheTest, PurgeFreesAtMost128StringsPerTick) {
    SetFiles(0, 1, 300);
    PutBlock(0, 0, std::vector<Bytes>(300, strfile::Utf16Text(u"x")), 300);
    Decoded got;
    TextDecodeRequest(TextEncodeString(0), &Decoded::Take, &got);
    ASSERT_TRUE(Pump([&] { return !got.texts.empty(); }));
    EXPECT_EQ(TextCacheEntryCount(Cache()), 300u);
    TextUpdate(TextCacheIdleMs + 1);
    EXPECT_EQ(TextCacheEntryCount(Cache()), 172u);
    TextUpdate(0);
    EXPECT_EQ(TextCacheEntryCount(Cache()), 44u);
    TextUpdate(0);
    EXPECT_EQ(TextCacheEntryCount(Cache()), 0u);
}

TEST_F(TextCacheTest, StringStillAwaitedIsNeverFreed) {
    SetFiles(0, 2, 4);
    PutBlock(0, 0, {strfile::Utf16Text(u"zero")}, 4);
    Decoded got, waiting;
    TextDecodeRequest(TextEncodeString(4), &Decoded::Take, &waiting);  // its file is missing
    TextDecodeRequest(TextEncodeString(0), &Decoded::Take, &got);
    ASSERT_TRUE(Pump([&] { return !got.texts.empty(); }));
    TextUpdate(2 * TextCacheIdleMs);
    EXPECT_TRUE(HasEntry(0, 4));
    EXPECT_TRUE(waiting.texts.empty());
    // It is the oldest entry and holds no record, so the purge stops there.
    EXPECT_TRUE(HasEntry(0, 0));
    TextDecodeCancel(&Decoded::Take, &waiting);
}

TEST_F(TextCacheTest, EmptyStringGetsAnEntryOnlyWhenAsked) {
    SetFiles(0, 1, 4);
    PutBlock(0, 0, {strfile::Utf16Text(u"zero"), {}, strfile::Utf16Text(u"two")}, 4);
    Decoded got;
    TextDecodeRequest(TextEncodeString(0), &Decoded::Take, &got);
    ASSERT_TRUE(Pump([&] { return !got.texts.empty(); }));
    EXPECT_FALSE(HasEntry(0, 1));
    EXPECT_FALSE(HasEntry(0, 3));
    // Asked for, the empty string is read again with its block and kept.
    TextDecodeRequest(TextEncodeString(1), &Decoded::Take, &got);
    ASSERT_TRUE(Pump([&] { return got.texts.size() == 2; }));
    EXPECT_EQ(got.texts[1], u"");
    EXPECT_TRUE(HasEntry(0, 1));
}

TEST_F(TextCacheTest, DamagedFileIsRefusedAndItsWaitersGetTheEmptyText) {
    const Bytes zero = strfile::Utf16Text(u"zero");
    const Bytes one = strfile::Utf16Text(u"one");
    auto block = [&](const Bytes& tail) { return zero + one + tail; };
    struct Case {
        const char* what;
        Bytes data;
        uint32_t badString;
    };
    const Case cases[] = {
        {"17 bits per character", block(strfile::Record(0x41, 17, "ab") + zero), 2},
        {"0 bits per character", block(strfile::Record(0x41, 0, "ab") + zero), 2},
        {"length below the header", block(strfile::Header(5, 0, 16) + zero + zero), 2},
        {"length past the data", block(zero + strfile::Header(40, 0, 16) + "xy"), 3},
        {"fewer records than the block", block(""), 2},
        {"header cut short", block(zero + "\x08"), 3},
    };
    SetFiles(0, uint32_t(std::size(cases)), 4);
    for (uint32_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        texttest::LoggedLines().clear();
        Put(FileId(0, i), c.data);
        Decoded good, bad;
        TextDecodeRequest(TextEncodeString(4 * i + 1), &Decoded::Take, &good);
        TextDecodeRequest(TextEncodeString(4 * i + 3), &Decoded::Take, &bad);
        ASSERT_TRUE(Pump([&] { return !bad.texts.empty(); }));
        EXPECT_EQ(bad.texts, std::vector<std::u16string>{u""});
        EXPECT_EQ(good.texts, std::vector<std::u16string>{u"one"});  // read before the fault
        EXPECT_TRUE(Logged("Invalid text string file data at language 0 string " +
                           std::to_string(4 * i + c.badString)));
        EXPECT_FALSE(HasEntry(0, 4 * i + 3));
        // The block is read again by the next request that finds no record: with the
        // stream held loaded here, inside that request's own poll.
        HFile held = FileOpenInArchive(archive_, FileId(0, i), 0, FileFlagRead, nullptr);
        ASSERT_NE(held, nullptr);
        ASSERT_TRUE(Pump([&] { return FileIsReady(held); }, 0));
        texttest::LoggedLines().clear();
        Decoded again;
        TextDecodeRequest(TextEncodeString(4 * i + 3), &Decoded::Take, &again);
        EXPECT_EQ(again.texts, std::vector<std::u16string>{u""});
        EXPECT_TRUE(Logged("Invalid text string file data at language 0 string " +
                           std::to_string(4 * i + c.badString)));
        EXPECT_FALSE(TextCacheFileListed(Cache(), 0, i));
        HandleClose(held);
    }
}

// At shutdown a string file still being read is let go, so the archive can close; a
// string still wanted opens it again at the next update.
TEST_F(TextCacheTest, ClosingFilesLetsGoOfAReadInFlight) {
    SetFiles(0, 1, 4);
    PutBlock(0, 0, {strfile::Utf16Text(u"kept"), {}, {}, {}}, 4);
    uint32_t blocks = 0, before = 0, during = 0, after = 0;
    HandleTableCounts(&blocks, &before);
    ExeHoldWorkersForTest(true);
    Decoded got;
    TextDecodeRequest(TextEncodeString(0), &Decoded::Take, &got);  // opens the file at once
    HandleTableCounts(&blocks, &during);
    TextCloseStringFiles();
    HandleTableCounts(&blocks, &after);
    ExeHoldWorkersForTest(false);
    EXPECT_EQ(during, before + 1) << "the read in flight holds its file";
    EXPECT_EQ(after, before);
    ASSERT_TRUE(Pump([&] { return !got.texts.empty(); }));
    EXPECT_EQ(got.texts, std::vector<std::u16string>{u"kept"});
}

TEST_F(TextCacheTest, SetUpMisuseIsFatal) {
    EXPECT_FATAL(TextSetLanguageFiles(0, 1, nullptr), "strings per file not set");
    SetFiles(0, 1, 4);
    const char16_t* names[] = {u"x"};
    EXPECT_FATAL(TextSetLanguageFiles(0, 1, names), "language files already set");
    EXPECT_FATAL(TextSetLanguageFiles(18, 1, names), "string language out of range");
    EXPECT_FATAL(TextCacheRequest(Cache(), 0, 4, nullptr), "string id outside the string files");
}

// Damaged and hostile file data never crashes the walk or the decoder, and every
// decode that waited for the file ends exactly once.
TEST_F(TextCacheTest, MutatedFilesNeverHangADecode) {
    constexpr uint32_t kPerFile = 8;
    SetFiles(0, 1, kPerFile);
    const std::vector<Bytes> records = {
        strfile::Utf16Text(u"Hello %str1%"),
        strfile::PackedText(u"A BC\n", 0x41, 6),
        strfile::PackedText(u"[an] %num1% sword[s]", 0x60, 7),
        strfile::Enciphered(strfile::Utf16Text(u"secret"), 0x1122334455667788),
        strfile::PackedText(u"\x430\x431 %%", 0x430, 10),
        {},
        strfile::Record(0, 16, "\x41"),
        strfile::Utf16Text(u"[le] %str1%[plur]"),
    };
    const Bytes valid = strfile::Block(records, kPerFile);
    std::mt19937 rng(104);
    for (int round = 0; round < 8000; ++round) {
        Bytes data = valid;
        for (int edits = 1 + rng() % 4; edits > 0 && !data.empty(); --edits) {
            const size_t at = rng() % data.size();
            switch (rng() % 4) {
                case 0: data[at] = char(rng()); break;
                case 1: data[at] ^= char(1 << rng() % 8); break;
                case 2: data.resize(at); break;
                default: data.insert(at, 1, char(rng())); break;
            }
        }
        const TextStringId id = rng() % kPerFile;
        const char16_t* text = rng() % 2 ? TextEncodeStringArgs(id, TextParamStr1, u"x[y]", TextParamNum1, rng())
                                         : TextEncodeString(id);
        Decoded got;
        TextDecodeRequest(text, &Decoded::Take, &got);
        if (got.texts.empty()) {
            TextCacheAcceptFile(Cache(), 0, 0, reinterpret_cast<const uint8_t*>(data.data()),
                                uint32_t(data.size()));
        }
        ASSERT_EQ(got.texts.size(), 1u) << "round " << round;
        for (char16_t c : got.texts[0]) ASSERT_TRUE(c >= 32 || c == u'\n');
        TextReleaseBuffers();
        TextUpdate(TextCacheIdleMs + 1);  // forget the block, so the next round reads again
    }
    texttest::LoggedLines().clear();
}

// Text from a server or a file goes through the one untrusted entry: a mutated text
// either comes back empty with a level-2 line, or survives every operation that takes
// a text, decoding included, without a fatal check.
TEST_F(TextCacheTest, MutatedOutsideTextsAreRefusedOrSurviveEveryOperation) {
    SetFiles(0, 2, 0x4000);
    std::mt19937 rng(55);
    ScopedFatalCatcher catcher;
    int accepted = 0, refused = 0;
    for (int i = 0; i < 4000; ++i) {
        textgen::Words w = textgen::Mutate(textgen::RandomText(rng), rng);
        w.push_back(0);  // messages from outside arrive 0-terminated
        texttest::LoggedLines().clear();
        const char16_t* text = TextFromOutside(w.data(), "OutsideTest");
        if (*text == 0) {
            ++refused;
            ASSERT_EQ(texttest::LoggedLines().size(), 1u);
            EXPECT_EQ(Narrow(texttest::LoggedLines()[0]).rfind("OutsideTest: ", 0), 0u);
            continue;
        }
        ++accepted;
        EXPECT_EQ(text, w.data());
        TextAppendString(text, 5);
        TextConcat(text, text);
        TextEncodeRefArgs(text);
        Decoded got;
        TextDecodeRequest(text, &Decoded::Take, &got);
        TextDecodeCancel(&Decoded::Take, &got);
        if (i % 64 == 0) TextReleaseBuffers();
    }
    EXPECT_GT(accepted, 50);
    EXPECT_GT(refused, 50);
    EXPECT_EQ(*TextFromOutside(nullptr, "OutsideTest"), 0);
}

}  // namespace
