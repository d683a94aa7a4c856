// Starting and stopping the frame engine inside an event context: the handlers it hooks
// turn time, frame, window, posted and input-language events into notifications, a stop
// unhooks them, and the key, button and language calls answer as promised.
#include "frame/start/frstart.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame/api/frapi.h"
#include "frame/capture/frcapture.h"
#include "frame/key/frkey.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/support/recbackend.h"
#include "platform/event/evt_test_util.h"
#include "platform/event/evtinput_internal.h"
#include "platform/input/osinput_internal.h"
#include "support/fatal.h"
#include "support/loglines.h"

namespace {

struct Heard {
    uint32_t id;
    std::vector<uint32_t> words;
    std::string data;
};
std::vector<Heard> g_heard;

uint32_t Listen(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg < 54 || msg->msg > 63) return 0;
    Heard h{msg->msg, {}, {}};
    if (msg->msg == 60) {
        auto* posted = static_cast<FrPostedMsg*>(arg);
        h.words = {posted->code, posted->target, posted->size};
        h.data.assign(static_cast<const char*>(posted->data), posted->size);
    } else if (msg->msg == 56 || msg->msg == 58) {
        auto* pair = static_cast<uint32_t*>(arg);
        h.words = {pair[0], pair[1]};
    }
    g_heard.push_back(h);
    return 0;
}

class FrameStart : public EvtTest {
protected:
    void SetUp() override {
        EvtTest::SetUp();
        // No window size from an earlier test: neither one already seen nor one still
        // queued (a device window posts its first size when it is made, and the
        // context's pump would deliver it after the start).
        OsInputResetForTest();
        EvtInputResetForTest();
        FrLoopReset();
        g_heard.clear();
    }
    void TearDown() override {
        if (FrIsInitialized()) In([] { FrShutdown(); });
        FrRecycleIds();
        FrLoopReset();
        EvtTest::TearDown();
    }
    // Starts a context whose start procedure initialises the engine, and a listener.
    void Start() {
        CallLog::onStart = [] { FrInitialize(nullptr); };
        EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
        Poll(0);
        ASSERT_TRUE(FrIsInitialized());
        Listener();
    }
    static void Listener() {
        FrameId f = FrameCreate(0, 0, 0, &Listen, nullptr, nullptr);
        for (uint32_t id : {54u, 55u, 56u, 58u, 60u, 61u}) FrameRegisterNotify(f, id);
    }
    // Runs f as the context's own code.
    static void In(const std::function<void()>& f) {
        ExeSetThreadProps(CallLog::context->props);
        f();
        ExeSetThreadProps(nullptr);
    }
    static void Send(uint32_t type, const std::vector<uint32_t>& words, const std::string& tail = {}) {
        std::string bytes(words.size() * 4, '\0');
        std::memcpy(bytes.data(), words.data(), bytes.size());
        bytes += tail;
        DispatchIn(CallLog::context, type, uint32_t(bytes.size()), bytes.empty() ? nullptr : bytes.data(), false,
                   true);
    }
    static std::vector<uint32_t> Ids() {
        std::vector<uint32_t> ids;
        for (const Heard& h : g_heard) ids.push_back(h.id);
        g_heard.clear();
        return ids;
    }
};

TEST_F(FrameStart, HookedEventsBecomeNotificationsUntilTheStop) {
    Start();
    float w, h;
    FrGetScreenSize(&w, &h);
    EXPECT_EQ(w, 1024.0f);   // no window size yet: 1024 x 768, and frames wait for one
    EXPECT_EQ(h, 768.0f);
    Send(EvtTypeBeforeRun, {16});
    Send(EvtTypeAfterRun, {16});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{55, 54}));
    Send(EvtTypeWindowSize, {800, 600});
    Send(EvtTypeBeforeRun, {16});
    Send(EvtTypeAfterRun, {16});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{55, 54, 61}));

    Send(EvtTypePost, {7, 3, 5}, "hello");
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].words, (std::vector<uint32_t>{7, 3, 5}));
    EXPECT_EQ(g_heard[0].data, "hello");
    g_heard.clear();
    {
        LogLines log(2);
        Send(EvtTypePost, {7, 3, 9}, "hello");   // a head promising more than follows
        EXPECT_EQ(log.Take(), (std::vector<std::string>{"FrOnPostedEvent: posted data of 9 bytes holds only 5"}));
        EXPECT_TRUE(g_heard.empty());
    }

    // The input language is told when it changes, with the value before.
    Send(EvtTypeImeState, {0, 0, 9});
    Send(EvtTypeImeState, {0, 0, 9});
    ASSERT_EQ(g_heard.size(), 1u);
    EXPECT_EQ(g_heard[0].words, (std::vector<uint32_t>{0, 9}));
    g_heard.clear();

    In([] { FrShutdown(); });
    EXPECT_FALSE(FrIsInitialized());
    EXPECT_EQ(FrRootId(), 0u);
    // A second start in the same context hears each event once.
    In([] { FrInitialize(nullptr); });
    Listener();
    Send(EvtTypeBeforeRun, {16});
    EXPECT_EQ(Ids(), (std::vector<uint32_t>{55}));
}

TEST_F(FrameStart, MisuseIsFatalAndEveryKeyUpTo116IsAnswered) {
    Start();
    EXPECT_FATAL(In([] { FrInitialize(nullptr); }), "Frame engine initialised twice");
    ExeSetThreadProps(nullptr);
    for (uint32_t key = 0; key <= 116; ++key) EXPECT_LE(FrKeyIsToggled(key), key == 5 ? 1u : 0u) << key;
    for (uint32_t button = 0; button <= 4; ++button) EXPECT_EQ(FrMouseButtonIsDown(button), 0u);
    EXPECT_FATAL(FrKeyIsToggled(117), nullptr);
    EXPECT_FATAL(FrMouseButtonIsDown(5), nullptr);
}

TEST_F(FrameStart, LanguageIsStoredUnlessBitZeroAndBitOneIsTheFlag) {
    Start();
    struct Case {
        uint32_t language, flags, stored, flag;
    } cases[] = {{3, 0, 3, 0}, {4, 2, 4, 1}, {5, 1, 4, 0}, {6, 3, 4, 1}};
    for (const Case& c : cases) {
        FrSetLanguage(c.language, c.flags);
        EXPECT_EQ(FrGetLanguage(), c.stored) << c.flags;
        ASSERT_EQ(g_heard.size(), 1u);
        EXPECT_EQ(g_heard[0].words, (std::vector<uint32_t>{c.language, c.flag}));
        g_heard.clear();
    }
}

TEST_F(FrameStart, ADeviceThatExistsMustBeGivenAndIsPresentedEachFrame) {
    RecBackEnd rec;
    GrDevForgetApi();
    HGrDevice device = GrDeviceCreate(3, 0, nullptr);
    ASSERT_NE(device, nullptr);
    CallLog::onStart = [] { EXPECT_FATAL(FrInitialize(nullptr), "FrInitialize without the graphics device"); };
    EvtCreateContext(&CallLog::Start, 0, nullptr, nullptr);
    Poll(0);
    EXPECT_FALSE(FrIsInitialized());
    In([device] { FrInitialize(device); });
    EXPECT_EQ(FrCaptureIsOn(), 0u);   // not a playback
    rec.blocks.clear();
    Send(EvtTypeWindowSize, {800, 600});
    Send(EvtTypeBeforeRun, {16});
    Send(EvtTypeAfterRun, {16});
    bool presented = false;
    for (const RecBlock& b : rec.blocks)
        for (uint32_t code : RecCodes(b.bytes)) presented |= code == DdiCmdPresent;
    EXPECT_TRUE(presented);
    In([] { FrShutdown(); });
    HandleClose(device);
    GrDevForgetApi();
}

std::vector<uint32_t> g_input;

uint32_t ListenInput(const FrameMsg* msg, void*, void*) {
    switch (msg->msg) {
    case FrameMsgKeyDown:
    case FrameMsgKeyUp:
    case FrameMsgChar:
    case FrameMsgButtonDown:
    case FrameMsgButtonUp:
    case FrameMsgHover: g_input.push_back(msg->msg); break;
    default: break;
    }
    return 0;
}

uint32_t Bits(float v) {
    uint32_t w;
    std::memcpy(&w, &v, 4);
    return w;
}

TEST_F(FrameStart, InputEventsReachFrames) {
    Start();
    Send(EvtTypeWindowSize, {1024, 768});
    FrameId f = FrameCreate(0, 0, 0, &ListenInput, nullptr, nullptr);
    FrameSetRect(f, 0, 0, 512, 384);
    Send(EvtTypeBeforeRun, {16});
    Send(EvtTypeAfterRun, {16});
    g_input.clear();
    FrameRegisterKey(f, 60, 0);
    Send(EvtTypeKeyDown, {60, 0, 0});
    Send(EvtTypeChar, {'a', 0, 0});    // the key went to a binding, not the focus frame
    Send(EvtTypeKeyUp, {60, 0, 0});
    Send(EvtTypeMouseMove, {0, 0, Bits(0.25f), Bits(0.25f), 0, 0});
    Send(EvtTypeButtonDown, {0, 0, Bits(0.25f), Bits(0.25f), 1, 0});
    Send(EvtTypeButtonUp, {0, 0, Bits(0.75f), Bits(0.75f), 0, 0});
    EXPECT_EQ(g_input, (std::vector<uint32_t>{FrameMsgKeyDown, FrameMsgKeyUp, FrameMsgHover, FrameMsgButtonDown,
                                              FrameMsgButtonUp}));
    EXPECT_EQ(FrGetHoverFrame(), f);
}

}  // namespace
