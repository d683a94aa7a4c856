// The game window binding: which engine message reaches which handler with which
// argument, that every message still reaches the lower handler (a class's own messages
// excepted), and the object's life from attach to detach.
#include "ui/ctl/uictlinstance.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "frame/support/rootfixture.h"

namespace {

// One handler call as seen by the recorder. The pointers are kept only to compare them with what
// was sent; they are not read through.
struct UiBindCall {
    uint32_t handlerMsg;  // the message the handler stands for
    const void* param;
    const void* out;
};
std::vector<UiBindCall> g_uiBindCalls;
std::vector<uint32_t> g_uiBindLower;
std::vector<uint32_t> g_uiBindOwn;
// The object's frameId as it stood inside OnCreate or OnDestroy, to show that it is valid in both.
FrameId g_uiBindSeenFrame = 0;

// Sits below the binding and notes each message that is passed down to it.
uint32_t UiBindLowerProc(const FrameMsg* msg, void*, void*) {
    g_uiBindLower.push_back(msg->msg);
    return 0;
}

// Logs every handler under the number of the engine message it stands for, so a test can compare
// that number with the id it sent. A handler wired to the wrong message then shows as a mismatch.
class UiBindRecorder : public UiCtlInstance {
public:
    void OnFrameBegin(const void* p) override { Log(54, p); }
    void OnTimeStep(const void* p) override { Log(55, p); }
    void OnPaint(const void* p) override { Log(1, p); }
    void OnChar(const void* p) override { Log(3, p); }
    void OnCloseQuery(uint32_t* veto) override { Log(7, nullptr, veto); }
    void OnUpdateLayers(const void* p) override { Log(8, p); }
    void OnCreate(void* p) override {
        g_uiBindSeenFrame = frameId;
        Log(9, p);
    }
    void OnDestroy() override {
        g_uiBindSeenFrame = frameId;
        Log(11, nullptr);
    }
    void OnEnableChanged(const void* p) override { Log(12, p); }
    void OnGetMargins(float* m) override { Log(13, nullptr, m); }
    void OnKeyDown(const void* p) override { Log(24, p); }
    void OnKeyMapChanged() override { Log(57, nullptr); }
    void OnLanguageChanged(const void* p) override { Log(58, p); }
    void OnMouseDown(const void* p) override { Log(28, p); }
    void OnHoverChanged(const void* p) override { Log(29, p); }
    void OnMouseMove(const void* p) override { Log(36, p); }
    void OnMouseUp(const void* p) override { Log(38, p); }
    void OnEventData(const void* p) override { Log(60, p); }
    void OnChildNotify(const FrameNotifyRecord* p) override { Log(40, p); }
    void OnNotify(const FrameNotifyRecord* p, void* out) override { Log(41, p, out); }
    void OnMoved(const void* p) override { Log(42, p); }
    void OnUpdate(const void* p) override { Log(61, p); }
    void OnCacheDraw(const void* p) override { Log(43, p); }
    void OnShowChanged(const void* p) override { Log(44, p); }
    void OnSizeChanged(const void* p) override { Log(45, p); }
    void OnMeasure(const void* p) override { Log(46, p); }
    void OnTextDecoded(const void* p) override { Log(48, p); }
    void OnTimer(const void* p) override { Log(49, p); }

private:
    // Writes to a global, not to the object, so the entry from OnDestroy can still be read once
    // the object is gone.
    static void Log(uint32_t m, const void* p, const void* out = nullptr) { g_uiBindCalls.push_back({m, p, out}); }
};

class UiBindOwner : public UiBindRecorder {
public:
    // A static function cannot be virtual, so the binding has to find it through its template
    // argument.
    static bool IsOwnMessage(uint32_t id) { return id == 70 || id == 0x10000001; }
    void OnOwnMessage(uint32_t id, void*, void*) { g_uiBindOwn.push_back(id); }
};

// The ids without a handler, as the binding's table lists them.
const std::set<uint32_t> kUiBindSilent = {2,  4,  5,  6,  10, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 25, 26, 27,
                                          30, 31, 32, 33, 34, 35, 37, 39, 47, 50, 51, 52, 53, 56, 59};
// Handlers called with the out pointer alone, or with both.
const std::set<uint32_t> kUiBindOutOnly = {7, 13};

class UiCtlInstanceBinding : public FrameRootTest {
protected:
    void TearDown() override {
        // Destroying the remaining frames can still log calls, so the lists are cleared after this
        // and not before.
        FrameRootTest::TearDown();
        g_uiBindCalls.clear();
        g_uiBindLower.clear();
        g_uiBindOwn.clear();
    }
    template <class T>
    void Run(bool ownConsumed) {
        // The lower procedure comes with the frame and the binding is added on top, so the binding
        // sees each message first.
        const FrameId f = FrameCreate(0, 0, 1, &UiBindLowerProc, nullptr, nullptr);
        FrameAddHandler(f, &UiCtlInstanceProc<T>, 0);
        std::vector<uint32_t> ids;
        // Runs one id past each end of the handled range 1 to 61, so that 0 and 62 show that ids
        // outside it call no handler.
        for (uint32_t id = 0; id <= 62; ++id)
            if (id != 9 && id != 11) ids.push_back(id);  // attach and detach: the life test
        // Both runs send these two. The recorder must let them through to the lower handler, while
        // the owner must keep them.
        ids.push_back(70);
        ids.push_back(0x10000001);
        for (uint32_t id : ids) {
            SCOPED_TRACE(id);
            // Cleared for each id, which also drops what attaching the handler has logged.
            g_uiBindCalls.clear();
            g_uiBindLower.clear();
            g_uiBindOwn.clear();
            // The values do not matter; two separate variables give two distinct addresses by
            // which the arguments are told apart.
            int param = 0;
            int out = 0;
            FrameHandlerSend(f, id, &param, &out);
            const bool own = ownConsumed && (id == 70 || id == 0x10000001);
            // A class's own message reaches OnOwnMessage once and goes no further: neither the
            // ordinary handlers nor the lower procedure may see it.
            if (own) {
                EXPECT_EQ(g_uiBindOwn, std::vector<uint32_t>{id});
                EXPECT_TRUE(g_uiBindLower.empty());
                EXPECT_TRUE(g_uiBindCalls.empty());
                continue;
            }
            EXPECT_TRUE(g_uiBindOwn.empty());
            // Holds for handled and silent ids alike, and exactly once: having a handler does not
            // consume the message.
            EXPECT_EQ(g_uiBindLower, std::vector<uint32_t>{id});
            // For example 3 is in range and not in the silent set, so it needs one call; 2 is
            // silent, and 62 and 70 are out of range, so they need none.
            const bool handled = id >= 1 && id <= 61 && !kUiBindSilent.count(id);
            if (!handled) {
                EXPECT_TRUE(g_uiBindCalls.empty());
                continue;
            }
            ASSERT_EQ(g_uiBindCalls.size(), 1u);
            EXPECT_EQ(g_uiBindCalls[0].handlerMsg, id);
            // These handlers do not receive the parameter, so only the out pointer is compared.
            if (kUiBindOutOnly.count(id)) {
                EXPECT_EQ(g_uiBindCalls[0].out, &out);
            } else if (id == 57) {
                EXPECT_EQ(g_uiBindCalls[0].param, nullptr);
            } else {
                EXPECT_EQ(g_uiBindCalls[0].param, &param);
                if (id == 41) {
                    EXPECT_EQ(g_uiBindCalls[0].out, &out);
                }
            }
        }
        FrameDestroy(f);
    }
};

TEST_F(UiCtlInstanceBinding, EachIdReachesItsHandlerAndThenTheLowerHandler) { Run<UiBindRecorder>(false); }

TEST_F(UiCtlInstanceBinding, OwnMessagesAreConsumed) { Run<UiBindOwner>(true); }

TEST_F(UiCtlInstanceBinding, CloseQueryVetoGoesThroughTheOutPointer) {
    struct Vetoer : UiCtlInstance {
        void OnCloseQuery(uint32_t* veto) override { *veto = 1; }
    };
    const FrameId f = FrameCreate(0, 0, 1, &UiCtlInstanceProc<Vetoer>, nullptr, nullptr);
    // Closing asks first and gives way to the veto, so the frame is still there and has to be
    // destroyed outright.
    FrameClose(f);
    EXPECT_TRUE(FrameIsValid(f));
    FrameDestroy(f);
}

TEST_F(UiCtlInstanceBinding, ObjectLivesFromAttachToDetach) {
    // The frame carries just the lower procedure. The binding is called by hand with a local slot,
    // so the test can watch the object pointer directly.
    const FrameId f = FrameCreate(0, 0, 1, &UiBindLowerProc, nullptr, nullptr);
    void* slot = nullptr;
    int create = 0;
    // The message carries the address of the slot, in which the binding stores its new object.
    const FrameMsg attach{f, FrameMsgAttach, &slot, 0, 0, 0};
    UiCtlInstanceProc<UiBindRecorder>(&attach, &create, nullptr);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(g_uiBindSeenFrame, f);  // the frame id was set before OnCreate
    ASSERT_EQ(g_uiBindCalls.size(), 1u);
    EXPECT_EQ(g_uiBindCalls[0].param, &create);
    // Reset so that the id seen after the detach can only come from OnDestroy.
    g_uiBindSeenFrame = 0;
    const FrameMsg detach{f, FrameMsgDetach, &slot, 0, 0, 0};
    UiCtlInstanceProc<UiBindRecorder>(&detach, nullptr, nullptr);
    EXPECT_EQ(g_uiBindSeenFrame, f);  // still valid in OnDestroy
    // Clearing the slot lets a later message find that there is no object.
    EXPECT_EQ(slot, nullptr);
    g_uiBindCalls.clear();
    g_uiBindLower.clear();
    // A message after the detach meets an empty slot: it must return 0 and reach neither a handler
    // nor the lower procedure.
    const FrameMsg paint{f, 1, &slot, 0, 0, 0};
    EXPECT_EQ(UiCtlInstanceProc<UiBindRecorder>(&paint, nullptr, nullptr), 0u);
    // A class message has no frame and not even a slot, so the binding has to deal with it before
    // it reads through the slot pointer.
    const FrameMsg classMsg{0, FrameMsgFirstUse, nullptr, 0, 0, 0};
    UiCtlInstanceProc<UiBindRecorder>(&classMsg, nullptr, nullptr);
    EXPECT_TRUE(g_uiBindCalls.empty());
    EXPECT_TRUE(g_uiBindLower.empty());
    FrameDestroy(f);
}

void UiBindAttachTwice() {
    // The death test calls this outside the fixture, so it has to create the frame root itself.
    FrRootCreate();
    const FrameId f = FrameCreate(0, 0, 1, &UiCtlInstanceProc<UiBindRecorder>, nullptr, nullptr);
    // Looks like a slot filled by an earlier attach. The value is no real object, so it must be
    // refused on being non-null alone and never used.
    void* slot = reinterpret_cast<void*>(uintptr_t{1});
    const FrameMsg attach{f, FrameMsgAttach, &slot, 0, 0, 0};
    UiCtlInstanceProc<UiBindRecorder>(&attach, nullptr, nullptr);
}

TEST(UiCtlInstanceDeath, SecondAttachIsFatal) {
    // The threadsafe style runs the body in a newly started process and not in a plain fork of
    // this one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(UiBindAttachTwice(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
