// The game window binding's object life against the frame engine's handler chains:
// handlers pushed by a window's create are attached once, and a window may destroy its
// own frame from any message and still use its members until that dispatch returns.
#include "ui/ctl/uictlinstance.h"

#include <gtest/gtest.h>

#include <vector>

#include "frame/loop/frloop.h"
#include "frame/relation/frrelation.h"
#include "frame/support/rootfixture.h"
#include "frame/timer/frtimer.h"

namespace {

// Objects alive, creates and destroys seen, and the messages of the plain procedure.
int g_lifeLive = 0;
int g_lifeCreates = 0;
int g_lifeDestroys = 0;
int g_lifePlainAttach = 0;
int g_lifePlainDetach = 0;
int g_lifeTopAttach = 0;

uint32_t LifePlainProc(const FrameMsg* msg, void*, void*) {
    if (msg->msg == FrameMsgAttach) ++g_lifePlainAttach;
    if (msg->msg == FrameMsgDetach) ++g_lifePlainDetach;
    return 0;
}

class LifeCounted : public UiCtlInstance {
public:
    LifeCounted() { ++g_lifeLive; }
    ~LifeCounted() { --g_lifeLive; }
    void OnCreate(void*) override { ++g_lifeCreates; }
    void OnDestroy() override { ++g_lifeDestroys; }
};

// A window that pushes a plain handler and two objects of one class on its own frame, as
// a window pushes the dialog frame above itself.
class LifePusher : public LifeCounted {
public:
    void OnCreate(void* p) override {
        LifeCounted::OnCreate(p);
        FrameAddHandler(frameId, &LifePlainProc, 0);
        FrameAddHandler(frameId, &UiCtlInstanceProc<LifeCounted>, 0);
        FrameAddHandler(frameId, &UiCtlInstanceProc<LifeCounted>, 0);
    }
};

// A class over the pusher: the pusher's create then runs while the chain is attached.
uint32_t LifeTopProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgClassQuery) static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlInstanceProc<LifePusher>;
    if (msg->msg == FrameMsgAttach) ++g_lifeTopAttach;
    return 0;
}

// Where the closing window destroys its own frame.
enum class LifeWhen { Create, ChildNotice, Timer, TimeStep, SiblingDestroy, NestedOwnMessage };
LifeWhen g_lifeWhen = LifeWhen::Create;
constexpr uint32_t kLifeCloseMsg = 0x20000001;
constexpr uint32_t kLifeTimer = 7;

// What the closing window saw right after its frame went, from inside the dispatch.
struct LifeAfter {
    bool valid = true;        // its frame id was still live
    int destroysSeen = 0;     // OnDestroy calls by then
    int liveSeen = 0;         // objects alive by then (itself included)
    size_t trail = 0;         // its own member, grown after the destroy
};
std::vector<LifeAfter> g_lifeAfter;

class LifeCloser : public LifeCounted {
public:
    static bool IsOwnMessage(uint32_t id) { return id == kLifeCloseMsg; }
    void OnOwnMessage(uint32_t, void*, void*) { CloseAndTouch(); }
    void OnCreate(void* p) override {
        LifeCounted::OnCreate(p);
        switch (g_lifeWhen) {
        case LifeWhen::Create:
            CloseAndTouch();
            break;
        case LifeWhen::ChildNotice:
            FrameCreate(frameId, 0, 1, &LifePlainProc, nullptr, nullptr);
            break;
        case LifeWhen::Timer:
        case LifeWhen::NestedOwnMessage:
            FrameSetTimer(frameId, kLifeTimer, 0.1f);
            break;
        case LifeWhen::TimeStep:
            FrameRegisterNotify(frameId, FrNotifyTimeStep);
            break;
        case LifeWhen::SiblingDestroy:
            break;
        }
    }
    void OnChildNotify(const FrameNotifyRecord* n) override {
        if (g_lifeWhen == LifeWhen::ChildNotice && n->code == 6) CloseAndTouch();
    }
    void OnTimer(const void*) override {
        if (g_lifeWhen == LifeWhen::Timer) CloseAndTouch();
        if (g_lifeWhen != LifeWhen::NestedOwnMessage) return;
        // Closed two dispatches down: this one must still find its object.
        FrameSendMsg(frameId, kLifeCloseMsg, nullptr, nullptr);
        trail_.push_back(2);
        g_lifeAfter.back().trail = trail_.size();
    }
    void OnTimeStep(const void*) override {
        if (g_lifeWhen == LifeWhen::TimeStep) CloseAndTouch();
    }

private:
    void CloseAndTouch() {
        const FrameId self = frameId;
        FrameDestroy(self);
        trail_.push_back(1);
        g_lifeAfter.push_back({FrameIsValid(self) != 0, g_lifeDestroys, g_lifeLive, trail_.size()});
    }
    std::vector<int> trail_;
};

// A sibling whose destroy asks the closer to close, as a window closing its partner.
FrameId g_lifeCloserFrame = 0;
class LifeSibling : public LifeCounted {
public:
    void OnDestroy() override {
        LifeCounted::OnDestroy();
        if (FrameIsValid(g_lifeCloserFrame)) FrameSendMsg(g_lifeCloserFrame, kLifeCloseMsg, nullptr, nullptr);
    }
};

class UiCtlInstanceLife : public FrameRootTest {
protected:
    void SetUp() override {
        FrameRootTest::SetUp();
        Reset();
    }
    static void Reset() {
        g_lifeLive = g_lifeCreates = g_lifeDestroys = 0;
        g_lifePlainAttach = g_lifePlainDetach = g_lifeTopAttach = 0;
        g_lifeAfter.clear();
        g_lifeCloserFrame = 0;
    }
};

TEST_F(UiCtlInstanceLife, HandlersPushedInCreateAreAttachedOnce) {
    for (FrameProc proc : {FrameProc(&UiCtlInstanceProc<LifePusher>), FrameProc(&LifeTopProc)}) {
        SCOPED_TRACE(proc == &LifeTopProc ? "under a class" : "alone");
        Reset();
        const FrameId f = FrameCreate(0, 0, 1, proc, nullptr, nullptr);
        ASSERT_TRUE(FrameIsValid(f));
        EXPECT_EQ(g_lifeCreates, 3);  // the pusher and both pushed objects, once each
        EXPECT_EQ(g_lifeLive, 3);
        EXPECT_EQ(g_lifePlainAttach, 1);
        EXPECT_EQ(g_lifeTopAttach, proc == &LifeTopProc ? 1 : 0);
        // Every handler still hears messages and passes them on.
        FrameSendMsg(f, 70, nullptr, nullptr);
        FrameDestroy(f);
        EXPECT_EQ(g_lifeDestroys, 3);
        EXPECT_EQ(g_lifePlainDetach, 1);
        EXPECT_EQ(g_lifeLive, 0);
    }
}

TEST_F(UiCtlInstanceLife, WindowClosesItselfFromAnyMessage) {
    struct Case {
        LifeWhen when;
        const char* name;
    };
    const Case cases[] = {
        {LifeWhen::Create, "create"},       {LifeWhen::ChildNotice, "child notice"},
        {LifeWhen::Timer, "timer"},         {LifeWhen::TimeStep, "time step"},
        {LifeWhen::SiblingDestroy, "sibling's destroy"}, {LifeWhen::NestedOwnMessage, "own message inside a timer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        g_lifeWhen = c.when;
        const FrameId parent = FrameCreate(0, 0, 1, &LifePlainProc, nullptr, nullptr);
        const FrameId closer = FrameCreate(parent, 0, 1, &UiCtlInstanceProc<LifeCloser>, nullptr, nullptr);
        g_lifeCloserFrame = closer;
        switch (c.when) {
        case LifeWhen::Create:
            break;
        case LifeWhen::ChildNotice:
            FrameNotifyParent(FrameGetChild(closer, 1), 6, nullptr, nullptr);
            break;
        case LifeWhen::Timer:
        case LifeWhen::NestedOwnMessage:
            FrAdvanceTimers(0.2f);
            break;
        case LifeWhen::TimeStep: {
            FrTimeStepMsg step{0.1f, 0.1f};
            FrNotifyDispatch(FrNotifyTimeStep, &step, nullptr);
            break;
        }
        case LifeWhen::SiblingDestroy:
            // Children go last first: the sibling's destroy reaches the closer mid-way.
            FrameCreate(parent, 0, 2, &UiCtlInstanceProc<LifeSibling>, nullptr, nullptr);
            FrameDestroy(parent);
            break;
        }
        EXPECT_FALSE(FrameIsValid(closer));
        ASSERT_EQ(g_lifeAfter.size(), 1u);
        const LifeAfter& a = g_lifeAfter[0];
        // Detached inside the call, freed only once the call returned; from its create the
        // frame goes once its chain is attached, after the call.
        const bool deferred = c.when == LifeWhen::Create;
        EXPECT_EQ(a.valid, deferred);
        // (the sibling's own destroy comes first there)
        EXPECT_EQ(a.destroysSeen, deferred ? 0 : c.when == LifeWhen::SiblingDestroy ? 2 : 1);
        EXPECT_GE(a.liveSeen, 1);
        EXPECT_EQ(a.trail, c.when == LifeWhen::NestedOwnMessage ? 2u : 1u);
        FrameDestroy(parent);
        EXPECT_EQ(g_lifeLive, 0);
        EXPECT_EQ(g_lifeDestroys, g_lifeCreates);
    }
}

// Destroyed from its create, the frame is gone once FrameCreate returns and its parent
// heard neither its creation nor its end; a parent destroyed from a child's create
// goes with it.
uint32_t g_lifeParentCodes[8] = {};
uint32_t LifeParentProc(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgNotifyParent) {
        const uint32_t code = static_cast<const FrameNotifyRecord*>(arg)->code;
        if (code < 8) ++g_lifeParentCodes[code];
    }
    return 0;
}

class LifeParentKiller : public LifeCounted {
public:
    void OnCreate(void* p) override {
        LifeCounted::OnCreate(p);
        FrameDestroy(FrameGetParent(frameId));
        touched_ = frameId;
    }

private:
    FrameId touched_ = 0;
};

TEST_F(UiCtlInstanceLife, DestroyedWhileItsChainIsAttached) {
    g_lifeWhen = LifeWhen::Create;
    const FrameId parent = FrameCreate(0, 0, 1, &LifeParentProc, nullptr, nullptr);
    const FrameId gone = FrameCreate(parent, 0, 1, &UiCtlInstanceProc<LifeCloser>, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(gone));
    EXPECT_EQ(g_lifeParentCodes[FrameNotifyCreated], 0u);
    EXPECT_EQ(g_lifeParentCodes[FrameNotifyDestroyed], 0u);
    EXPECT_EQ(FrameGetChild(parent, 1), 0u);
    EXPECT_EQ(g_lifeLive, 0);

    // The killer's parent is attached and created; the killer itself is mid-attach.
    const FrameId child = FrameCreate(parent, 0, 2, &UiCtlInstanceProc<LifeParentKiller>, nullptr, nullptr);
    EXPECT_FALSE(FrameIsValid(child));
    EXPECT_FALSE(FrameIsValid(parent));
    EXPECT_EQ(g_lifeLive, 0);
    EXPECT_EQ(g_lifeDestroys, g_lifeCreates);
}

}  // namespace
