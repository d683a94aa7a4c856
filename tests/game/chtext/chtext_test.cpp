// Server texts: chunks assembled into lines, names substituted, ignored senders and
// invalid texts dropped with the buffer emptied, the pending dialog, the word lists
// and the speech notices with their speaker.
#include <gtest/gtest.h>

#include <string>

#include "client/notify/uinotify.h"
#include "game/char/chquery.h"
#include "game/chmsg/chneighbours.h"
#include "game/chmsg/topictest.h"
#include "game/chtext/chtext.h"
#include "support/loglines.h"
#include "text/text/text.h"

namespace {

using namespace chtopic;

// Null gets a text of its own, so it is not confused with an empty string, and no string is built
// from a null pointer.
std::u16string Str(const char16_t* t) { return t ? std::u16string(t) : std::u16string(u"<null>"); }

class ChTextTest : public ContextTest {
protected:
    // The speaker lives outside s_, so a new ChCliTextState does not clear it; without this call a
    // flag left by one test would show in the next.
    ChTextTest() : feed_(Ids(), [this](const void* r) { ChCliTextApply(s_, r); }) { ChCliSpeakerClear(); }
    // Withdraws the neighbour ops, so the ignore rule of one test does not filter senders in
    // another.
    ~ChTextTest() override { ChCliSetNeighbourOps(nullptr); }
    // The message numbers the feed passes to ChCliTextApply. The mutation test at the end repeats
    // the list, so a new message belongs in both.
    static std::vector<uint32_t> Ids() {
        return {49,  50,  51,  52,  61,  93,  94,  95,  96,  97,  128, 129, 132, 133, 134, 196, 197,
                198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 213, 214, 216, 217, 225, 226, 250};
    }
    // An encoded line sent as two chunks.
    void Chunks(const std::u16string& text) {
        // Neither half carries a terminator, and the cut falls in the middle of the encoded text,
        // so each test that uses this also relies on the chunks being joined.
        const size_t half = text.size() / 2;
        feed_.Send(93, {text.substr(0, half)});
        feed_.Send(93, {text.substr(half)});
    }
    // The arguments are pairs of a code and a value, closed by 0. Code 7 goes with a literal text;
    // code 13, used further down, goes with a player number.
    static std::u16string Encoded(uint32_t id, const char16_t* literal) {
        return TextEncodeStringArgs(id, 7, literal, 0);
    }
    // Player n with a plain name (and character-data word 3).
    void Player(PlayerNumber n, const char16_t* name, uint32_t word3 = 0) {
        // Both names are needed: the plain one is what the ignore check compares, the encoded one
        // is what gets substituted into lines.
        ChCliPlayerRecord* p = ChCliPlayerGrow(C(), n, "test");
        ChCliTextSet(&p->name, name);
        ChCliTextSet(&p->encodedName, TextEncodeString(2729));
        p->appearance.words[3] = word3;
    }
    // The text of every line notice posted since the last call.
    std::vector<std::u16string> Lines() {
        std::vector<std::u16string> lines;
        for (const std::u16string& t : lines_) lines.push_back(t);
        lines_.clear();
        return lines;
    }
    void WatchLines() {
        // The texts are copied while the notice is being posted, because the buffer is emptied
        // afterwards. The codes carry different structures, so each needs its own cast. A test
        // that sets notices_.during itself replaces this recorder.
        notices_.during = [this](uint32_t code, const void* p) {
            if (code == UiNotifyChatPlayerLine || code == UiNotifyChatPlayerLine2)
                lines_.push_back(Str(static_cast<const ChCliLineNotice*>(p)->text));
            if (code == UiNotifyChatNamedLine) lines_.push_back(Str(static_cast<const ChCliNamedLineNotice*>(p)->text));
            if (code == UiNotifyChatAgentLine) lines_.push_back(Str(static_cast<const ChCliAgentLineNotice*>(p)->text));
        };
    }

    // Declared before feed_, so the state outlives the feed whose handler refers to it.
    ChCliTextState s_;
    Feed feed_;
    std::vector<std::u16string> lines_;
};

TEST_F(ChTextTest, ChunksConcatenateIntoOneLine) {
    feed_.Send(93, {std::u16string(u"ab")});
    feed_.Send(93, {std::u16string(u"cd")});
    EXPECT_EQ(Str(s_.bufferA.Data()), u"abcd");
    // Four letters and one terminator. The count stays right over two chunks only if the second
    // overwrites the first one's terminator.
    EXPECT_EQ(s_.bufferA.Count(), 5u);

    // Drops "abcd", which would otherwise stand in front of the next line.
    ChCliTextReset(s_);
    WatchLines();
    const std::u16string line = Encoded(5, u"hello there");
    Chunks(line);
    feed_.Send(94, {0u, 3u});  // no local player record: no suffix
    EXPECT_EQ(Lines(), std::vector<std::u16string>{line});
    EXPECT_EQ(s_.bufferA.Count(), 0u);
}

TEST_F(ChTextTest, PlayerLinesGetTheSuffixOfTheSpeakersCharacterData) {
    WatchLines();
    Player(4, u"Ann", 0);
    // Sender 0 stands for the local player, so the message from 0 and the one from 4 must both get
    // Ann's suffix.
    C()->localPlayer = 4;
    const std::u16string line = Encoded(5, u"hi");
    Chunks(line);
    feed_.Send(94, {0u, 1u});
    Chunks(line);
    feed_.Send(94, {4u, 1u});
    const std::u16string suffixed = TextAppendString(line.c_str(), 11);
    EXPECT_EQ(Lines(), (std::vector<std::u16string>{suffixed, suffixed}));
}

TEST_F(ChTextTest, IgnoredSendersAndInvalidTextsAreDroppedAndTheBufferEmptied) {
    // Static because the pointer stays installed until the fixture's destructor, after the test
    // body's locals are gone. Only the ignore check is supplied.
    static const ChCliNeighbourOps ops{[](const char16_t* name) { return std::u16string(name) == u"Foe"; },
                                       nullptr, nullptr, nullptr, nullptr};
    ChCliSetNeighbourOps(&ops);
    WatchLines();
    Player(2, u"Foe");
    Player(3, u"Pal");
    struct Case {
        uint32_t msg;
        std::vector<Field> fields;
        bool shown;
    };
    // 94 and 97 give the sender as a player number, which leads to the name Foe or Pal, while 96
    // carries the name itself. The line of 95 is shown although an ignore rule is installed.
    const std::vector<Case> cases = {
        {94, {2u, 0u}, false},
        {94, {3u, 0u}, true},
        {97, {2u, 0u}, false},
        {97, {3u, 0u}, true},
        {96, {0u, std::u16string(u"Foe"), std::u16string(u"t")}, false},
        {96, {0u, std::u16string(u"Pal"), std::u16string(u"t")}, true},
        {95, {7u, 0u, std::u16string(u"t")}, true},
    };
    for (const Case& c : cases) {
        Chunks(Encoded(5, u"x"));
        feed_.Send(c.msg, c.fields);
        EXPECT_EQ(Lines().size(), c.shown ? 1u : 0u) << c.msg;
        // Checked for dropped lines too: text left behind would be put in front of the next
        // sender's line.
        EXPECT_EQ(s_.bufferA.Count(), 0u) << c.msg;
    }
    LogLines log(2);
    feed_.Send(93, {std::u16string(u"not encoded")});
    // Sender 3 is Pal, who is not ignored, so the line is dropped for its text alone. This also
    // empties the buffer, which is why the 95 that follows finds nothing and logs the second
    // complaint.
    feed_.Send(94, {3u, 0u});
    feed_.Send(95, {7u, 0u, std::u16string(u"")});  // an empty buffer: invalid as well
    EXPECT_EQ(log.Count("Invalid coded string received from server"), 2);
    EXPECT_TRUE(Lines().empty());
    EXPECT_EQ(s_.bufferA.Count(), 0u);
}

TEST_F(ChTextTest, PlayerNamesAreSubstituted) {
    WatchLines();
    Player(6, u"Bo");
    // The line refers to player 6 by number, to be replaced by the encoded name of that player.
    const std::u16string line = TextEncodeStringArgs(5, 13, 6, 0);
    Chunks(line);
    feed_.Send(97, {6u, 2u});
    const std::vector<std::u16string> lines = Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], std::u16string(TextSubstitute(line.c_str(), 13, 15, &ChCliGetPlayerEncodedName)));
    // Without this check the test would also pass if the substitution changed nothing on either
    // side.
    EXPECT_NE(lines[0], line);
}

TEST_F(ChTextTest, BuffersAreBounded) {
    LogLines log(2);
    const std::u16string chunk(121, u'a');
    uint32_t taken = 0;
    // Max / 121 rounded down, plus 2, gives more than Max + 121 characters in total, so at least
    // one chunk has to be refused whatever the limit is.
    for (uint32_t k = 0; k < ChCliTextBufferMax / 121 + 2; ++k) {
        feed_.Send(128, {chunk});
        taken = s_.bufferB.Count();
    }
    EXPECT_LE(taken, ChCliTextBufferMax);
    EXPECT_GE(log.Take().size(), 1u);
    // Discards the notices so far, so that the codes below come from message 129 alone.
    notices_.Take();
    feed_.Send(129, {9u});
    EXPECT_EQ(s_.bufferB.Count(), 0u);
    EXPECT_EQ(notices_.Codes(), std::vector<uint32_t>{UiNotifyTextEnd});
}

TEST_F(ChTextTest, TheDialogOpensOnceAndChangesOnlyWhileOpen) {
    LogLines log(2);
    // A text or a change of words without an open dialog is logged and ignored, one entry each,
    // and does not create a dialog.
    feed_.Send(50, {std::u16string(u"early")});
    feed_.Send(51, {1u, 2u, 3u, 4u, 5u, 6u});
    EXPECT_EQ(log.Take().size(), 2u);
    EXPECT_EQ(ChCliGetDialog(s_), nullptr);
    feed_.Send(49, {std::u16string(u"d"), 1u, 2u, 3u, 4u, 5u, 6u});
    feed_.Send(49, {std::u16string(u"again"), 0u, 0u, 0u, 0u, 0u, 0u});
    EXPECT_EQ(log.Take().size(), 1u);
    feed_.Send(50, {std::u16string(u"text")});
    const ChCliDialog* d = ChCliGetDialog(s_);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(Str(d->text), u"text");
    // The second 49 carried zeros, so a 6 here shows that the dialog already open was kept.
    EXPECT_EQ(d->words[5], 6u);
    EXPECT_EQ(notices_.Codes(), (std::vector<uint32_t>{UiNotifyDialogOpen, UiNotifyDialogText}));
    ChCliTextReset(s_);
    EXPECT_EQ(ChCliGetDialog(s_), nullptr);
}

TEST_F(ChTextTest, TheSpeakerFlagResetsAfterEachSpeechNotice) {
    std::vector<ChCliSpeechHead> heads;
    notices_.during = [&](uint32_t code, const void* p) {
        // The speech notices share the same leading fields, so the head can be copied out
        // whichever message posted it.
        if (code == UiNotifySpeech) heads.push_back(*static_cast<const ChCliSpeechHead*>(p));
    };
    // 42 must last through the two messages that post nothing and be used up by 196. With no new
    // 197 in between, 202 then posts with valid 0.
    feed_.Send(197, {42u});
    feed_.Send(206, {11u, 1u, 2u, 3u});  // no post: the flag stays
    feed_.Send(204, {3u});               // no post either
    feed_.Send(196, {1u, 99u});
    feed_.Send(202, {2u, 5u});
    feed_.Send(197, {43u});
    // The same message with 11 in front posted nothing; with 13 it posts and uses up speaker 43.
    feed_.Send(206, {13u, 1u, 2u, 3u});
    ASSERT_EQ(heads.size(), 3u);
    EXPECT_EQ(heads[0].speaker, 42u);
    EXPECT_EQ(heads[0].valid, 1u);
    EXPECT_EQ(heads[0].value, 99u);
    EXPECT_EQ(heads[1].valid, 0u);
    EXPECT_EQ(heads[2].speaker, 43u);
    EXPECT_EQ(heads[2].valid, 1u);
    EXPECT_EQ(ChCliGetSpeaker().valid, 0u);
}

TEST_F(ChTextTest, WordListsFeedTheirNoticesAndAreEmptiedByThem) {
    // 132 appends to list 1 and 217 to list 2, while the first word of 225 picks the list: 0 for
    // list 1, 1 for list 2. That gives {1, 2, 3} and {7, 8, 9}.
    feed_.Send(132, {std::vector<uint32_t>{1, 2}});
    feed_.Send(225, {0u, std::vector<uint32_t>{3}});
    feed_.Send(225, {1u, std::vector<uint32_t>{7, 8}});
    feed_.Send(217, {std::vector<uint32_t>{9}});
    EXPECT_EQ(s_.list1.Count(), 3u);
    EXPECT_EQ(s_.list2.Count(), 3u);
    std::vector<uint32_t> seen;
    notices_.during = [&](uint32_t code, const void* p) {
        if (code == UiNotifyWordLists134) {
            const auto* n = static_cast<const ChCliListNotice*>(p);
            // One count serves both lists, which is why 134 needs them to be equally long. The
            // words are copied here because the lists are emptied once the notice is done.
            seen.assign(n->list2, n->list2 + n->count);
        }
        if (code == UiNotifySpeech) {
            const auto* n = static_cast<const ChCliSpeechPairs*>(p);
            for (uint32_t k = 0; k < n->count; ++k) seen.push_back(n->pairs[k].word), seen.push_back(n->pairs[k].bit31);
        }
    };
    feed_.Send(134, {5u});
    EXPECT_EQ(seen, (std::vector<uint32_t>{7, 8, 9}));
    EXPECT_TRUE(s_.list1.Empty() && s_.list2.Empty());

    seen.clear();
    // The top bit is split off each word: 0x80000005 becomes word 5 with bit 1, and 6 becomes word
    // 6 with bit 0.
    feed_.Send(132, {std::vector<uint32_t>{0x80000005u, 6}});
    feed_.Send(204, {10u});
    EXPECT_EQ(seen, (std::vector<uint32_t>{5, 1, 6, 0}));
    EXPECT_TRUE(s_.list1.Empty());

    LogLines log(2);
    feed_.Send(132, {std::vector<uint32_t>{1}});
    // List 1 has one word and list 2 none, so 134 is refused. It still empties list 1, and the 198
    // after it finds nothing and logs the second entry.
    feed_.Send(134, {5u});  // unequal counts
    feed_.Send(198, {1u, std::u16string(u"t")});  // list 1 empty
    EXPECT_EQ(log.Take().size(), 2u);
}

TEST_F(ChTextTest, SpeechTextCarriesListOneSplitAtItsFirstWord) {
    ChCliSpeechText got{};
    std::vector<uint32_t> rest;
    notices_.during = [&](uint32_t code, const void* p) {
        if (code != UiNotifySpeech) return;
        got = *static_cast<const ChCliSpeechText*>(p);
        // got.words points into the list only while the notice runs, so the words are copied here;
        // afterwards only the plain values in got are used.
        rest.assign(got.words, got.words + got.count);
    };
    feed_.Send(132, {std::vector<uint32_t>{10, 11, 12}});
    feed_.Send(198, {4u, std::u16string(u"said")});
    EXPECT_EQ(got.first, 10u);
    EXPECT_EQ(rest, (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(got.one, 1.0f);
    EXPECT_TRUE(s_.list1.Empty());
}

TEST(ChTextMutation, MutatedMessagesNeverReachAFatalCheck) {
    // TestBody is defined only so that the fixture can be created as a local object, which gives
    // the loop a character context without making this a fixture test.
    struct Env : ContextTest {
        void TestBody() override {}
    } env;
    ChCliTextState s;
    // One state serves the whole run, so each message meets what earlier ones left behind. Two
    // number draws in three give 0 to 15, small enough to hit existing entries, and the others
    // come from HostileNumber.
    MutationLoop({49, 50, 51, 52, 61, 93, 94, 95, 96, 97, 128, 129, 132, 133, 134, 196, 197, 198, 199, 200, 201,
                  202, 203, 204, 205, 206, 207, 213, 214, 216, 217, 225, 226, 250},
                 125, 5000, [&](const void* r) { ChCliTextApply(s, r); },
                 [](std::mt19937& rng) -> uint32_t { return rng() % 3 ? rng() % 16 : HostileNumber(rng); });
    ChCliSpeakerClear();
}

}  // namespace
