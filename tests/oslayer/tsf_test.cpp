// The text store and the text-services manager, driven as the framework drives them.
#include <cstring>
#include <random>

#include "oslayer/tsf_test_util.h"
#include "platform/input/imeinput.h"
#include "support/fatal.h"

namespace {

// Gives DrainQueue the byte size of a record's block. A composition is eight words, then text and
// runs whose byte counts are words 6 and 7: 16 and 24 give 72. A reading is four words plus the
// byte count in word 3, so 8 gives 24. Other kinds count as full candidate blocks; a new kind with
// a block of another size needs its own case.
size_t BlockBytes(const OsInputRecord& r) {
    const auto* words = static_cast<const uint32_t*>(r.data);
    switch (r.kind) {
        case OsInputComposition: return 32 + words[6] + words[7];
        case OsInputReading: return 16 + words[3];
        default: return ImeCandidateBlockSize;
    }
}

std::vector<QueuedRecord> Drain() { return DrainQueue(&BlockBytes); }

// The block must hold at least n * 4 bytes, as nothing checks it. Copying avoids a misaligned
// read.
std::vector<uint32_t> Words(const std::vector<uint8_t>& block, size_t n) {
    std::vector<uint32_t> w(n);
    std::memcpy(w.data(), block.data(), n * 4);
    return w;
}

const std::u16string kHello = u"hello";

// Starts text services on a fake framework for each test, with acp as the framework's way into the
// store. A granted lock runs sink.script, so that is where a test acts as the text service. The
// document begins as hello, with positions 0 to 5.
class TsfTest : public ::testing::Test {
protected:
    void SetUp() override {
        OsInputResetForTest();
        // The framework and the report hook must be in place before CtfStartup, which needs both.
        // The list of reports is static and outlives a test, so it is cleared here.
        CtfSetFramework(&fw);
        CtfSetReportHook(&Report);
        reports.clear();
        ASSERT_EQ(CtfStartup(), 1u);
        CtfAttach(1);
        ASSERT_NE(CtfStore(), nullptr);
        ASSERT_EQ(acp.AdviseSink(CtfIidTextStoreSink, &sink, 0), CtfOk);
        OsInputEditSetText(u"hello", 6);  // the edit control counts its 0
    }
    void TearDown() override {
        CtfShutdown();
        CtfSetFramework(nullptr);
        CtfSetReportHook(nullptr);
        OsInputResetForTest();
    }
    // Runs the call under a granted lock of the given flags (0: without a lock).
    CtfResult Under(uint32_t lock, const std::function<CtfResult()>& call) {
        if (!lock) return call();
        // Both start as failures, so a lock that is not granted cannot pass for a successful call.
        CtfResult inner = CtfEFail, result = CtfEFail;
        sink.script = [&](uint32_t) { inner = call(); };
        EXPECT_EQ(acp.RequestLock(lock, &result), CtfOk);
        // The script holds references to locals of this call and must not outlive it.
        sink.script = nullptr;
        return inner;
    }
    static void Report(const char* text) { reports.push_back(text); }
    static inline std::vector<std::string> reports;

    FakeFramework fw;
    ScriptSink sink;
    TsfTextStoreAcp acp;
};

TEST_F(TsfTest, StoreCallsAnswerWithTheFrameworksResultCodes) {
    char16_t buffer[16] = {};
    uint32_t count = 0, fetched = 0;
    int32_t next = 0, s = 0, e = 0;
    CtfSelection sel = {};
    const CtfSelection beyond = {2, 99, CtfActiveEndEnd, 0};
    const CtfSelection backwards = {4, 1, CtfActiveEndEnd, 0};
    // One call, the lock it runs under (0 for none) and the code it must return. The calls share
    // the locals above by reference, so values left by one row carry into the next.
    struct Case {
        const char* name;
        uint32_t lock;
        std::function<CtfResult()> call;
        CtfResult expected;
    } cases[] = {
        {"get text without a lock", 0, [&] { return acp.GetText(0, -1, buffer, 16, &count, nullptr, 0, nullptr, &next); }, CtfTsENoLock},
        {"get text under a read lock", CtfLockRead, [&] { return acp.GetText(0, -1, buffer, 16, &count, nullptr, 0, nullptr, &next); }, CtfOk},
        {"get text past the end", CtfLockRead, [&] { return acp.GetText(6, -1, buffer, 16, &count, nullptr, 0, nullptr, &next); }, CtfTsEInvalidPos},
        {"get text before the start", CtfLockRead, [&] { return acp.GetText(-1, 2, buffer, 16, &count, nullptr, 0, nullptr, &next); }, CtfTsEInvalidPos},
        {"set text without a lock", 0, [&] { return acp.SetText(0, 0, 1, u"J", 1, nullptr); }, CtfTsENoLock},
        {"set text under a read lock", CtfLockRead, [&] { return acp.SetText(0, 0, 1, u"J", 1, nullptr); }, CtfTsENoLock},
        {"set text under a read-write lock", CtfLockReadWrite, [&] { return acp.SetText(0, 0, 1, u"J", 1, nullptr); }, CtfOk},
        {"set text with the range backwards", CtfLockReadWrite, [&] { return acp.SetText(0, 3, 1, u"J", 1, nullptr); }, CtfTsEInvalidPos},
        {"get selection without a lock", 0, [&] { return acp.GetSelection(0, 1, &sel, &fetched); }, CtfTsENoLock},
        {"get selection of index 2", CtfLockRead, [&] { return acp.GetSelection(2, 1, &sel, &fetched); }, CtfEInvalidArg},
        {"get the default selection", CtfLockRead, [&] { return acp.GetSelection(CtfDefaultSelection, 1, &sel, &fetched); }, CtfOk},
        {"set selection under a read lock", CtfLockRead, [&] { return acp.SetSelection(1, &beyond); }, CtfTsENoLock},
        {"set two selections", CtfLockReadWrite, [&] { return acp.SetSelection(2, &beyond); }, CtfEInvalidArg},
        {"set selection past the end", CtfLockReadWrite, [&] { return acp.SetSelection(1, &beyond); }, CtfOk},
        {"set selection backwards", CtfLockReadWrite, [&] { return acp.SetSelection(1, &backwards); }, CtfTsEInvalidPos},
        {"insert without a lock", 0, [&] { return acp.InsertTextAtSelection(0, u"x", 1, &s, &e, nullptr); }, CtfTsENoLock},
        {"insert under a read lock", CtfLockRead, [&] { return acp.InsertTextAtSelection(0, u"x", 1, &s, &e, nullptr); }, CtfTsENoLock},
        {"query an insert under a read lock", CtfLockRead, [&] { return acp.InsertTextAtSelection(CtfInsertQueryOnly, nullptr, 0, &s, &e, nullptr); }, CtfOk},
        {"insert without text", CtfLockReadWrite, [&] { return acp.InsertTextAtSelection(CtfInsertNoQuery, nullptr, 1, nullptr, nullptr, nullptr); }, CtfEInvalidArg},
        {"insert with no-query and query-only", CtfLockReadWrite, [&] { return acp.InsertTextAtSelection(3, u"x", 1, &s, &e, nullptr); }, CtfEInvalidArg},
        {"query insert backwards", 0, [&] { return acp.QueryInsert(3, 1, 1, &s, &e); }, CtfEInvalidArg},
        {"query insert past the end", 0, [&] { return acp.QueryInsert(0, 6, 1, &s, &e); }, CtfEInvalidArg},
        {"end position without a lock", 0, [&] { return acp.GetEndACP(&s); }, CtfTsENoLock},
        {"another sink", 0, [&] { ScriptSink other; return acp.AdviseSink(CtfIidTextStoreSink, &other, 0); }, CtfConnectEAdviseLimit},
        {"unadvise another sink", 0, [&] { ScriptSink other; return acp.UnadviseSink(&other); }, CtfConnectENoConnection},
        {"lock without a result", 0, [&] { return acp.RequestLock(CtfLockRead, nullptr); }, CtfEInvalidArg},
        {"text extent of view 1", CtfLockRead, [&] { OsRect r; bool c; return acp.GetTextExt(1, 0, 1, &r, &c); }, CtfEInvalidArg},
        {"embedded objects", 0, [&] { return acp.Store()->GetEmbedded(); }, CtfENotImpl},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some rows change the text, so each starts again from hello. Rows that use position 6 as
        // past the end rely on its length of 5.
        OsInputEditSetText(u"hello", 6);
        EXPECT_EQ(Under(c.lock, c.call), c.expected);
        EXPECT_FALSE(CtfStore()->Locked());
    }
    // This works because the embedded-object row runs last; a later row that reports something
    // would take its place at the back.
    EXPECT_EQ(reports.back(), "CoTextStoreACP::GetEmbedded Not implemented");
}

TEST_F(TsfTest, ReadsRangesAndClampsSelections) {
    char16_t buffer[16] = {};
    uint32_t count = 0;
    int32_t next = 0;
    CtfRunInfo run = {};
    uint32_t runs = 0;
    // An end of -1 means the end of the text: from 1 that is ello, four units in one run, and the
    // next position is 5.
    EXPECT_EQ(Under(CtfLockRead, [&] { return acp.GetText(1, -1, buffer, 16, &count, &run, 1, &runs, &next); }), CtfOk);
    EXPECT_EQ(std::u16string(buffer, count), u"ello");
    EXPECT_EQ(next, 5);
    EXPECT_EQ(runs, 1u);
    EXPECT_EQ(run.length, 4u);
    // Buffer size 0 copies nothing and reports the whole length; an end past the text stops at it.
    EXPECT_EQ(Under(CtfLockRead, [&] { return acp.GetText(0, 2, nullptr, 0, &count, nullptr, 0, nullptr, &next); }), CtfOk);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Under(CtfLockRead, [&] { return acp.GetText(3, 500, buffer, 16, &count, nullptr, 0, nullptr, &next); }), CtfOk);
    EXPECT_EQ(count, 2u);

    // The end of 99 is cut to the text's length of 5. The active end is the start, so the caret
    // goes to 2.
    const CtfSelection beyond = {2, 99, CtfActiveEndStart, 0};
    EXPECT_EQ(Under(CtfLockReadWrite, [&] { return acp.SetSelection(1, &beyond); }), CtfOk);
    EXPECT_EQ(CtfStore()->Selection().start, 2);
    EXPECT_EQ(CtfStore()->Selection().end, 5);
    EXPECT_EQ(CtfStore()->Caret(), 2u);
}

TEST_F(TsfTest, InsertedTextStaysSelectedAndTheLayoutChangeFollowsTheLock) {
    // Units 1 to 3, el, give way to three new ones: the old end is 3 and the new end 1 + 3 = 4.
    const CtfSelection at = {1, 3, CtfActiveEndEnd, 0};
    int32_t s = 0, e = 0, end = 0;
    CtfTextChange change = {};
    EXPECT_EQ(Under(CtfLockReadWrite, [&] {
        acp.SetSelection(1, &at);
        EXPECT_EQ(sink.layoutChanges, 0u);
        return acp.InsertTextAtSelection(0, u"ABC", 3, &s, &e, &change);
    }), CtfOk);
    EXPECT_EQ(std::u16string(CtfStore()->Text()), u"hABClo");
    EXPECT_EQ(s, 1);
    EXPECT_EQ(e, 4);
    EXPECT_EQ(change.start, 1);
    EXPECT_EQ(change.oldEnd, 3);
    EXPECT_EQ(change.newEnd, 4);
    EXPECT_EQ(sink.layoutChanges, 1u);
    EXPECT_EQ(Under(CtfLockRead, [&] { return acp.GetEndACP(&end); }), CtfOk);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(CtfStore()->Selection().start, 1);
    EXPECT_EQ(CtfStore()->Caret(), 3u);  // the caret is not moved
}

TEST_F(TsfTest, LockRequestsWhileALockIsHeld) {
    CtfResult sync = 0, async = 0, readUnderWrite = 0, callResult = 0;
    // The script runs twice: first under the read lock, where it asks for two upgrades, then under
    // the promised read-write lock, where it asks for a read lock.
    sink.script = [&](uint32_t flags) {
        if (flags == CtfLockRead) {
            EXPECT_EQ(acp.RequestLock(CtfLockReadWrite | CtfLockSync, &sync), CtfOk);
            EXPECT_EQ(acp.RequestLock(CtfLockReadWrite, &async), CtfOk);
        } else if (flags == CtfLockReadWrite) {
            callResult = acp.RequestLock(CtfLockRead, &readUnderWrite);
        }
    };
    CtfResult result = 0;
    EXPECT_EQ(acp.RequestLock(CtfLockRead, &result), CtfOk);
    // Under the read lock the call returns CtfOk even for the refused synchronous upgrade, and the
    // refusal is in the result. Under the write lock the call itself fails as well, so a caller
    // has to look at both.
    EXPECT_EQ(sync, CtfTsESynchronous);
    EXPECT_EQ(async, CtfTsSAsync);
    // The promised read-write lock is granted when the read lock ends.
    EXPECT_EQ(sink.granted, (std::vector<uint32_t>{CtfLockRead, CtfLockReadWrite}));
    EXPECT_EQ(callResult, CtfEFail);
    EXPECT_EQ(readUnderWrite, CtfEFail);
    EXPECT_FALSE(CtfStore()->Locked());
    // The program's own text is refused while the framework holds a lock.
    sink.script = [&](uint32_t) { EXPECT_EQ(CtfStoreSetText(u"x", 2), 0u); };
    acp.RequestLock(CtfLockRead, &result);
    EXPECT_EQ(acp.UnadviseSink(&sink), CtfOk);
    // Without a sink there is nobody to grant the lock to, so the request fails outright.
    EXPECT_EQ(acp.RequestLock(CtfLockRead, &result), CtfEUnexpected);
}

TEST_F(TsfTest, CompositionPostsRecordsInOrderWithTheirPayloads) {
    fw.compartments[CtfCompartmentOpenClose.data1] = {CtfVariant::Int32, 1};
    fw.atomAttributes[9] = 1;  // target converted
    fw.atomAttributes[10] = 0;
    CtfFocusOn();
    // The service moves the selection, starts a composition and types two units.
    const CtfSelection caretAtEnd = {5, 5, CtfActiveEndEnd, 0};
    Under(CtfLockReadWrite, [&] { return acp.SetSelection(1, &caretAtEnd); });
    bool ok = false;
    EXPECT_EQ(acp.OnStartComposition(&ok), CtfOk);
    EXPECT_TRUE(ok);
    Under(CtfLockReadWrite, [&] {
        int32_t s, e;
        return acp.InsertTextAtSelection(0, u"KA", 2, &s, &e, nullptr);
    });
    // The last two arguments are the start and length of the composed text: 5 and 2 pick KA out of
    // helloKA.
    EXPECT_EQ(acp.OnUpdateComposition(5, 2, true, 5, 2), CtfOk);
    EXPECT_EQ(std::u16string(CtfStore()->CompositionText()), u"KA");
    // A range here is a start and a length, while the block holds start and end: 5 and 1 become 5
    // to 6. The last number is an atom, which the block replaces by its attribute from
    // fw.atomAttributes.
    const CtfPropertyRange ranges[] = {{5, 1, {CtfVariant::Int32, 9}}, {6, 1, {CtfVariant::Int32, 10}}};
    acp.OnEndEdit(ranges, 2);
    // The candidate list and reading of the input method.
    CtfUiElement list;
    list.kind = CtfElementKind::CandidateList;
    list.count = 3;
    list.hasSelection = true;
    list.selection = 1;
    list.pageStarts = {0};
    // The second candidate is cut at its space, so the block holds the character alone. Three
    // strings of one unit with their zeros make 6 units, or 12 bytes.
    list.candidates = {u"\u82B1", u"\u83EF x", u"\u8CA8"};
    fw.elements[20] = list;
    CtfUiElement reading;
    reading.kind = CtfElementKind::Reading;
    reading.hasString = true;
    reading.string = u"ka";
    fw.elements[21] = reading;
    TsfUiElementSink ui;
    bool show = true;
    ui.BeginUIElement(20, &show);
    EXPECT_FALSE(show);
    // Two updates of the unchanged list give one change record and one open record between them.
    ui.UpdateUIElement(20);
    ui.UpdateUIElement(20);
    ui.UpdateUIElement(21);
    ui.EndUIElement(21);
    ui.EndUIElement(20);
    EXPECT_EQ(acp.OnEndComposition(5, 2), CtfOk);

    const std::vector<QueuedRecord> records = Drain();
    ASSERT_EQ(records.size(), 8u);
    // 0x8004 conversion: open, Japanese.
    EXPECT_EQ(records[0].kind, OsInputImeState);
    EXPECT_EQ(records[0].x, 1);
    EXPECT_EQ(records[0].code, 1u);
    EXPECT_EQ(records[0].flags, ImeLanguageJapanese);
    // 0x8004 selection: caret 5, 5..5.
    EXPECT_EQ(records[1].kind, OsInputTextSelection);
    EXPECT_EQ(records[1].x, 5);
    EXPECT_EQ(records[1].code, 5u);
    EXPECT_EQ(records[1].flags, 5u);
    // 0x8005 composition block: selection 5..7, caret 5, composing, two runs.
    ASSERT_EQ(records[2].kind, OsInputComposition);
    // Word 6 is the text in bytes with its 0, (7 + 1) * 2 = 16, and word 7 the runs, 2 runs * 3
    // words * 4 bytes = 24.
    EXPECT_EQ(Words(records[2].block, 8), (std::vector<uint32_t>{5, 7, 5, 1, 0, 2, 16, 24}));
    EXPECT_EQ(std::memcmp(records[2].block.data() + 32, u"helloKA", 16), 0);
    // The runs follow the header and the text, at 32 + 16 = 48. Each is start, end and attribute.
    EXPECT_EQ(Words({records[2].block.begin() + 48, records[2].block.end()}, 6),
              (std::vector<uint32_t>{5, 6, 1, 6, 7, 0}));
    // 0x8006 first update (kind 5) then 0x8007 (kind 4): Japanese lists are vertical.
    ASSERT_EQ(records[3].kind, OsInputCandidateChange);
    EXPECT_EQ(Words(records[3].block, 8), (std::vector<uint32_t>{1, 3, 1, 1, 0, 9, 3, 12}));
    EXPECT_EQ(std::memcmp(records[3].block.data() + 32, u"\u82B1\0\u83EF\0\u8CA8", 12), 0);
    EXPECT_EQ(records[4].kind, OsInputCandidateOpen);
    // 0x8009 reading, 0x800A reading closed, 0x8008 candidates closed.
    ASSERT_EQ(records[5].kind, OsInputReading);
    // A reading stores each character in a whole word, so ka takes 8 bytes, as word 3 says.
    EXPECT_EQ(Words(records[5].block, 6), (std::vector<uint32_t>{1, 2, 0xFFFFFFFF, 8, 'k', 'a'}));
    EXPECT_EQ(records[6].kind, OsInputReadingClose);
    EXPECT_EQ(records[7].kind, OsInputCandidateClose);
    EXPECT_FALSE(CtfStore()->Composing());
    // The start moves behind the finished text: 5 + 2 = 7.
    EXPECT_EQ(CtfStore()->CompositionStart(), 7u);
}

TEST_F(TsfTest, SameCompositionTextIsNotCopiedAgain) {
    Under(CtfLockReadWrite, [&] { return acp.SetText(0, 0, 5, u"abcd", 4, nullptr); });
    bool ok;
    acp.OnStartComposition(&ok);
    acp.OnUpdateComposition(0, 4, true, 1, 2);
    // Start 1 and length 2 give bc. In the next call start 3 leaves a single unit, d, whatever the
    // length asks for.
    EXPECT_EQ(std::u16string(CtfStore()->CompositionText()), u"bc");
    // A range reaching past the text is cut at its end, never read beyond.
    acp.OnUpdateComposition(0, 4, true, 3, 200);
    EXPECT_EQ(std::u16string(CtfStore()->CompositionText()), u"d");
    // A start beyond the text is refused, unlike a length that reaches too far.
    EXPECT_EQ(acp.OnUpdateComposition(0, 4, true, 9, 1), CtfTsEInvalidPos);
}

TEST_F(TsfTest, InputMethodPagesOfTwelveAreRecutInTens) {
    CtfUiElement list;
    list.kind = CtfElementKind::CandidateList;
    list.count = 25;
    list.updatedFlags = 8;
    // The method cuts its 25 candidates at 0, 12 and 24. The update must hand new starts back to
    // the framework in steps of ten, 0, 10 and 20, with five candidates on the last page.
    list.pageStarts = {0, 12, 24};
    for (int i = 0; i < 25; ++i) list.candidates.push_back(u"c");
    fw.elements[5] = list;
    TsfUiElementSink ui;
    bool show;
    ui.BeginUIElement(5, &show);
    ui.UpdateUIElement(5);
    ASSERT_EQ(fw.pageIndexes.size(), 1u);
    EXPECT_EQ(fw.pageIndexes[0], (std::vector<uint32_t>{0, 10, 20}));
    const auto records = Drain();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(Words(records[0].block, 8)[5], 10u);  // page size
}

TEST_F(TsfTest, OwnUiPostsNothingForCandidatesAndNonInputProcessorsPostLanguageZero) {
    CtfSetOwnUi(false);
    EXPECT_EQ(fw.terminated, 1u);
    CtfUiElement list;
    list.kind = CtfElementKind::CandidateList;
    list.count = 1;
    list.candidates = {u"a"};
    fw.elements[3] = list;
    TsfUiElementSink ui;
    bool show = false;
    ui.BeginUIElement(3, &show);
    // BeginUIElement has to turn the false set above into true, which leaves the drawing to the
    // input method.
    EXPECT_TRUE(show);
    ui.UpdateUIElement(3);
    ui.EndUIElement(3);
    EXPECT_TRUE(Drain().empty());

    CtfFocusOn();
    // Discards what gaining focus posts, so the record counted below comes from OnActivated alone.
    Drain();
    TsfProfileSink profiles;
    // The activation names 0x0412, the id that selects Korean in the next test, and still the
    // record must carry no language.
    profiles.OnActivated(0, 0x0412, {}, CtfCategoryKeyboardTip, {}, 0, 1);
    const auto records = Drain();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, OsInputImeState);
    EXPECT_EQ(records[0].flags, ImeLanguageNone);
}

TEST_F(TsfTest, KoreanOpenStateComesFromItsOwnCompartment) {
    fw.language = 0x0412;
    // Korean has its open state in this compartment. A change of the general open-close one posts
    // nothing, so two records are left: one from the focus and one from the Korean change.
    fw.compartments[CtfCompartmentKorean.data1] = {CtfVariant::Int32, 1};
    CtfFocusOn();
    TsfCompartmentSink compartments;
    compartments.OnChange(CtfCompartmentOpenClose);  // ignored for Korean
    fw.compartments[CtfCompartmentKorean.data1] = {CtfVariant::Bool, 1};  // not an integer: closed
    compartments.OnChange(CtfCompartmentKorean);
    const auto records = Drain();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].code, 1u);
    EXPECT_EQ(records[0].flags, ImeLanguageKorean);
    EXPECT_EQ(records[1].code, 0u);
}

TEST(TsfStartup, FailuresAreReportedAndOnlySomeStopTheStart) {
    static std::vector<std::string> reports;
    reports.clear();
    CtfSetReportHook([](const char* t) { reports.push_back(t); });
    FakeFramework fw;
    CtfSetFramework(&fw);
    fw.failures[CtfObject::KeystrokeManager] = CtfEFail;
    EXPECT_EQ(CtfStartup(), 1u);
    // The number is the failure code as a signed 32-bit value: 0x80004005 is -2147467259.
    EXPECT_EQ(reports, (std::vector<std::string>{"Creating KeyMgr failed (-2147467259)"}));
    OsWinMsg key = {1, OsMsgKeyDown, 0x41, 0, nullptr};
    EXPECT_EQ(CtfKeyDown(key), 0u);  // no keystroke manager
    CtfShutdown();
    // Assigning the whole map also removes the keystroke manager's failure, so one report is left.
    // This failure stops the start, while a missing keystroke manager merely leaves CtfKeyDown to
    // answer 0.
    fw.failures = {{CtfObject::CategoryManager, CtfEFail}};
    reports.clear();
    EXPECT_EQ(CtfStartup(), 0u);
    EXPECT_EQ(reports, (std::vector<std::string>{"Creating CLSID_TF_CategoryMgr failed (-2147467259)"}));
    EXPECT_FALSE(CtfIsAvailable());
    CtfSetFramework(nullptr);
    EXPECT_EQ(CtfStartup(), 0u);  // no framework at all: the input-method path serves alone
    CtfSetReportHook(nullptr);
}

TEST_F(TsfTest, FormattedTextIsHandedOutAsUnicodeText) {
    std::unique_ptr<CtfDataObject> data;
    EXPECT_EQ(acp.GetFormattedText(1, -1, &data), CtfTsENoLock);
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(Under(CtfLockRead, [&] { return acp.GetFormattedText(1, 3, &data); }), CtfOk);
    ASSERT_NE(data, nullptr);
    const CtfFormat text = {CtfClipFormatUnicodeText, nullptr, CtfAspectContent, -1, CtfMediumGlobal};
    CtfMedium medium = {};
    ASSERT_EQ(data->GetData(text, &medium), CtfOk);
    // Units 1 to 3 are el, and with the closing 0 that makes 3 units, or 6 bytes. GetData
    // allocates the block and the caller frees it with MemFree.
    ASSERT_EQ(medium.bytes, 6u);
    EXPECT_EQ(std::u16string(static_cast<const char16_t*>(medium.block)), u"el");
    MemFree(medium.block);
    CtfFormat bitmap = text;
    bitmap.format = 2;
    EXPECT_EQ(data->GetData(bitmap, &medium), CtfEInvalidArg);
    EXPECT_EQ(data->GetDataHere(bitmap, &medium), CtfDvEClipFormat);
    char16_t small[2];
    // GetDataHere fills the caller's memory: 4 bytes cannot take the 6 needed, and the text must
    // not be cut to fit. The next medium is just as small but of the wrong kind, and its different
    // code shows that the kind is checked before the size.
    CtfMedium tooSmall = {CtfMediumGlobal, small, sizeof small};
    EXPECT_EQ(data->GetDataHere(text, &tooSmall), CtfStgEMediumFull);
    CtfMedium file = {4, small, sizeof small};
    EXPECT_EQ(data->GetDataHere(text, &file), CtfDvETymed);
    CtfFormat icon = text;
    icon.aspect = 4;
    EXPECT_EQ(data->QueryGetData(icon), CtfDvEDvAspect);
    EXPECT_EQ(data->QueryGetData(text), CtfOk);
    CtfFormat stream = text;
    stream.medium = 4;
    EXPECT_EQ(data->QueryGetData(stream), CtfDvETymed);
    // The device starts out non-null so that the null check below proves it was cleared.
    CtfFormat canonical = {CtfClipFormatUnicodeText, &medium, 1, -1, 1};
    EXPECT_EQ(data->GetCanonicalFormatEtc(text, &canonical), CtfDataSSameFormatEtc);
    EXPECT_EQ(canonical.device, nullptr);
    EXPECT_EQ(data->SetData(), CtfENotImpl);
}

TEST_F(TsfTest, TextRectangleIsMappedToTheScreenAndClipped) {
    OsRect rect = {};
    bool clipped = true;
    EXPECT_EQ(OsInputEditSetTextRect(10, 20, 110, 40), 1u);
    EXPECT_EQ(Under(CtfLockRead, [&] { return acp.GetTextExt(0, 0, 2, &rect, &clipped); }), CtfOk);
    EXPECT_FALSE(clipped);
    // The window's content sits at (100, 50) on the screen: 10 + 100 = 110 and 20 + 50 = 70.
    EXPECT_EQ(rect.left, 110);
    EXPECT_EQ(rect.top, 70);
    EXPECT_EQ(rect.right, 210);
    EXPECT_EQ(rect.bottom, 90);
    // The window is 600 high, as its screen bottom is 50 + 600 = 650. A bottom of 620 lies below
    // that, so the rectangle is clipped.
    OsInputEditSetTextRect(700, 580, 900, 620);
    Under(CtfLockRead, [&] { return acp.GetTextExt(0, 0, 2, &rect, &clipped); });
    EXPECT_TRUE(clipped);
    EXPECT_EQ(acp.GetScreenExt(0, &rect), CtfOk);
    EXPECT_EQ(rect.left, 100);
    EXPECT_EQ(rect.bottom, 650);
}

// The input-method layer hands its work to text services once a framework starts.
TEST(TsfIme, InputMethodCallsGoToTextServices) {
    OsInputResetForTest();
    FakeFramework fw;
    fw.compartments[CtfCompartmentOpenClose.data1] = {CtfVariant::Int32, 0};
    CtfSetFramework(&fw);
    ImeStartup();
    ImeAttachWindow(3);
    ASSERT_NE(CtfStore(), nullptr);
    ImeEnable(3);
    EXPECT_EQ(fw.focus, (std::vector<bool>{true}));
    OsInputEditSetText(u"abc", 4);
    OsInputEditSetSelection(1, 3, 0);
    EXPECT_EQ(std::u16string(CtfStore()->Text()), u"abc");
    EXPECT_EQ(CtfStore()->Selection().end, 3);
    EXPECT_EQ(CtfStore()->Caret(), 1u);
    ImeCompleteComposition();
    EXPECT_EQ(fw.terminated, 1u);
    // The input-method context's messages are left alone.
    OsWinMsg composition = {3, OsMsgImeComposition, 0, 0x800, nullptr};
    EXPECT_EQ(ImePreprocess(&composition), 0u);
    ImeDisable(3);
    EXPECT_EQ(fw.focus, (std::vector<bool>{true, false}));
    // No record with a block is expected, so the size callback answers 0. The text and selection
    // calls above add no record of their own.
    std::vector<QueuedRecord> records = DrainQueue([](const OsInputRecord&) -> size_t { return 0; });
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].kind, OsInputImeState);
    EXPECT_EQ(records[0].code, 0u);
    ImeShutdown(3);
    EXPECT_EQ(CtfStore(), nullptr);
    EXPECT_TRUE(fw.released);
    CtfSetFramework(nullptr);
    OsInputResetForTest();
}

// Seeded call sequences, with calls made from inside granted locks, never reach a
// fatal check and keep the document whole (the sanitizers watch every read).
TEST_F(TsfTest, MutatedCallSequencesStaySafe) {
    // A fixed seed makes a failing run repeatable. The order in which a call's arguments are
    // evaluated is up to the compiler, so another build can see a different sequence.
    std::mt19937 gen(0x7E57);
    auto rng = [&] { return static_cast<uint32_t>(gen()); };
    // Gives -4 to 19, so positions fall before the start, inside and past the end of the short
    // texts used here.
    auto pos = [&] { return static_cast<int32_t>(rng() % 24) - 4; };
    char16_t buffer[8];
    std::function<void(int)> step = [&](int depth) {
        uint32_t count = 0, fetched = 0;
        int32_t next = 0, s = 0, e = 0;
        CtfSelection sel = {pos(), pos(), rng() % 3, rng() % 2};
        CtfResult result;
        // Eight letters and a 0: the lengths drawn below stay within these nine units, and read
        // sizes of at most 8 fit the buffer.
        const char16_t units[] = u"abcdefgh";
        switch (rng() % 12) {
            case 0: acp.GetText(pos(), pos(), buffer, rng() % 9, &count, nullptr, 0, nullptr, &next); break;
            case 1: acp.SetText(0, pos(), pos(), units, rng() % 8, nullptr); break;
            case 2: acp.SetSelection(rng() % 2, &sel); break;
            case 3: acp.InsertTextAtSelection(rng() % 4, units, rng() % 8, &s, &e, nullptr); break;
            case 4: acp.GetSelection(rng() % 3, 1, &sel, &fetched); break;
            case 5: {
                bool ok;
                acp.OnStartComposition(&ok);
                break;
            }
            case 6: acp.OnUpdateComposition(pos(), pos(), rng() % 2, pos(), pos() * 20); break;
            case 7: acp.OnEndComposition(pos(), pos()); break;
            case 8: {
                const CtfPropertyRange r = {pos(), pos() * 40, {CtfVariant::Int32, 9}};
                acp.OnEndEdit(&r, 1);
                break;
            }
            case 9: OsInputEditSetText(units, rng() % 9); break;
            case 10: OsInputEditSetSelection(rng() % 30, rng() % 30, rng() % 30); break;
            default:
                // Takes case 11. A grant runs four steps one level deeper, and at depth 3 the case
                // does nothing, which bounds the recursion. The flags run from 0 to 7, so a
                // request without a lock flag comes up too.
                if (depth < 3) {
                    sink.script = [&, depth](uint32_t) { for (int i = 0; i < 4; ++i) step(depth + 1); };
                    acp.RequestLock(rng() % 8, &result);
                    sink.script = nullptr;
                }
        }
    };
    fw.atomAttributes[9] = 3;
    CtfFocusOn();
    ScopedFatalCatcher catcher;
    for (int i = 0; i < 4000; ++i) {
        ASSERT_NO_THROW(step(0));
        const CtfTextStore& store = *CtfStore();
        // Holds after each step: the text has its 0 at the document length, and the selection is
        // ordered and ends inside the document. The cast turns a negative end into a huge number,
        // which fails as well.
        ASSERT_EQ(store.Text()[store.DocumentLength()], 0);
        ASSERT_LE(static_cast<uint32_t>(store.Selection().end), store.DocumentLength());
        ASSERT_LE(store.Selection().start, store.Selection().end);
        // Empties the queue every 64 steps, so that records and their blocks do not pile up over
        // 4000.
        if (i % 64 == 0) Drain();
    }
    Drain();
}

}  // namespace
