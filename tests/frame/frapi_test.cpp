/*
 * Drives the frame tree through its public calls and checks which handlers hear which messages, in
 * what order, and what state is left. The recording procedures pass through Record, which appends
 * to gHeard and then lets gHook act, so a test can destroy, veto or register from inside a
 * message. A typical test builds frames, empties gHeard, makes one call and compares the record.
 * The fixture makes a fresh root for each test and afterwards drops the hook, destroys the root
 * and recycles the ids. Cases that break chain building run in a child process instead.
 */
#include "frame/api/frapi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "frame/content/frcontent.h"
#include "frame/cursor/frcursor.h"
#include "frame/key/frkey.h"
#include "frame/font/frfont.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "frame/tip/frtip.h"
#include "support/fatal.h"

namespace {

// One message as a procedure heard it; the memberwise equality lets a test compare a whole
// sequence at once.
struct Heard {
    char proc;
    uint32_t frame;
    uint32_t msg;
    uint32_t index;
    uint32_t flags;   // without the attached mark
    uintptr_t arg;    // the word behind arg for 9, the value itself for 2/12/44
    bool operator==(const Heard&) const = default;
};

std::vector<Heard> gHeard;
// Per-test behaviour hooked into every procedure, keyed by its letter.
std::function<uint32_t(char, const FrameMsg*, void*, void*)> gHook;

// The entry is stored before the hook runs, so messages the hook causes are recorded after the one
// that caused them. A nonzero hook answer becomes the procedure's result.
uint32_t Record(char name, const FrameMsg* msg, void* arg, void* out) {
    uintptr_t value = reinterpret_cast<uintptr_t>(arg);
    // For an attach, arg points at the handler's creation parameter, so the word behind it is
    // recorded; for other messages the pointer value itself is kept.
    if (msg->msg == FrameMsgAttach) value = reinterpret_cast<uintptr_t>(*static_cast<void**>(arg));
    // The attached mark is masked off so that expected flags can be written as given, such as
    // 0x11.
    gHeard.push_back({name, msg->frame, msg->msg, msg->index, msg->flags & ~FrameHandlerAttached,
                      value});
    if (gHook) {
        if (uint32_t r = gHook(name, msg, arg, out)) return r;
    }
    return 0;
}

// Ends the A, B, C chain. Adding the index to 300 shows in the result where the message landed: as
// the base it has index 0 and answers 300.
uint32_t ProcC(const FrameMsg* msg, void* arg, void* out) {
    uint32_t r = Record('C', msg, arg, out);
    return msg->msg == 100 ? 300 + msg->index : r;
}
// Names ProcC as its base with flags 0x22 and replaces the creation parameter with 0xC, so C
// attaches with 0xC while B keeps what it was given.
uint32_t ProcB(const FrameMsg* msg, void* arg, void* out) {
    uint32_t r = Record('B', msg, arg, out);
    if (msg->msg == FrameMsgClassQuery) {
        auto* q = static_cast<FrameClassQuery*>(arg);
        q->baseProc = ProcC;
        q->baseFlags = 0x22;
        q->baseCreateParam = reinterpret_cast<void*>(uintptr_t{0xC});
    }
    if (msg->msg == 100) return FrameCallBase(msg, arg, out);
    return r;
}
// Sets the base and its flags but leaves the creation parameter alone, so B receives the same 0xA
// that A was created with.
uint32_t ProcA(const FrameMsg* msg, void* arg, void* out) {
    uint32_t r = Record('A', msg, arg, out);
    if (msg->msg == FrameMsgClassQuery) {
        auto* q = static_cast<FrameClassQuery*>(arg);
        q->baseProc = ProcB;
        q->baseFlags = 0x11;
    }
    if (msg->msg == 100) return FrameCallBase(msg, arg, out);
    return r;
}
// A lone procedure with no base.
uint32_t ProcP(const FrameMsg* msg, void* arg, void* out) { return Record('P', msg, arg, out); }
// Behaves like ProcP under another letter, so a test can tell a parent from its child in the
// record.
uint32_t ProcQ(const FrameMsg* msg, void* arg, void* out) { return Record('Q', msg, arg, out); }

std::vector<Heard> Only(uint32_t msg) {
    std::vector<Heard> out;
    for (const Heard& h : gHeard)
        if (h.msg == msg) out.push_back(h);
    return out;
}

class FrameApi : public ::testing::Test {
protected:
    // The record and hook are reset before the root is made, so nothing left from an earlier test
    // is heard or run.
    void SetUp() override {
        gHeard.clear();
        gHook = nullptr;
        FrRootCreate();
    }
    // The hook goes first because it may capture locals of the finished test, and destroying the
    // root still sends messages. Those messages are recorded, so the record is emptied last.
    void TearDown() override {
        gHook = nullptr;
        FrRootDestroy();
        FrRecycleIds();
        gHeard.clear();
    }
    // A parent of 0 hangs the frame under the root.
    FrameId Make(FrameProc proc, FrameId parent = 0, uint32_t childId = 0, uint32_t style = 0) {
        return FrameCreate(parent, style, childId, proc, nullptr, nullptr);
    }
};

TEST_F(FrameApi, ChainIsBuiltBaseFirstAndMessagesTravelItInTheirOrder) {
    void* param = reinterpret_cast<void*>(uintptr_t{0xA});
    FrameId id = FrameCreate(0, 0, 7, ProcA, param, nullptr);
    ASSERT_TRUE(FrameIsValid(id));
    // First use and class queries from the given procedure down to the last base;
    // attachment from the base up with index 0 and the flags the procedure above answered.
    std::vector<Heard> want = {
        {'A', 0, 5, 0, 0, 0},  {'A', 0, 4, 0, 0, 0}, {'B', 0, 5, 0, 0, 0},
        {'B', 0, 4, 0, 0, 0},  {'C', 0, 5, 0, 0, 0}, {'C', 0, 4, 0, 0, 0},
        {'C', id, 9, 0, 0x22, 0xC}, {'B', id, 9, 0, 0x11, 0xA}, {'A', id, 9, 0, 0, 0xA},
        {'A', id, 10, 2, 0, 0},
    };
    // The argument of message 4 is the address of the query record, which the test cannot predict,
    // so it is zeroed on both sides.
    for (Heard& h : want)
        if (h.msg == 4) h.arg = 0;
    std::vector<Heard> heard;
    for (Heard h : gHeard) {
        if (h.msg == FrameMsgNotifySelf) continue;   // the creation notice, tested apart
        if (h.msg == 4) h.arg = 0;
        heard.push_back(h);
    }
    // Message 10 is heard by A alone, at index 2, because A does not pass it to its base.
    EXPECT_EQ(heard, want);

    // A second frame of the same class: no first-use messages any more.
    gHeard.clear();
    FrameId second = Make(ProcA);
    EXPECT_TRUE(Only(5).empty());
    // The class is queried again for every frame, once each for A, B and C, although first use was
    // announced only once.
    EXPECT_EQ(Only(4).size(), 3u);

    // A user message reaches the top and passes down by FrameCallBase with exact indexes.
    gHeard.clear();
    // A at index 2 and B at index 1 each return their base's answer, so the 300 + 0 from C comes
    // back unchanged.
    EXPECT_EQ(FrameSendMsg(id, 100, nullptr, nullptr), 300u);
    std::vector<Heard> down = {{'A', id, 100, 2, 0, 0}, {'B', id, 100, 1, 0x11, 0},
                               {'C', id, 100, 0, 0x22, 0}};
    EXPECT_EQ(gHeard, down);

    // Detachment from the top down, index 0, and the frame's parent hears code 3.
    gHeard.clear();
    FrameDestroy(second);
    std::vector<char> detached;
    for (const Heard& h : Only(11)) detached.push_back(h.proc);
    EXPECT_EQ(detached, (std::vector<char>{'A', 'B', 'C'}));
}

TEST_F(FrameApi, CallBaseDoesNothingBelowTheBaseOrForAttachAndDetach) {
    FrameId id = Make(ProcA);
    struct Case { uint32_t msg; uint32_t index; uint32_t frame; };
    // The rows are a call from the lowest handler, an attach, a detach, and a frame id of 0; each
    // must answer 0 and reach no procedure.
    const Case cases[] = {{100, 0, id}, {9, 2, id}, {11, 2, id}, {100, 2, 0}};
    for (const Case& c : cases) {
        gHeard.clear();
        // The message is built by hand; its last field is the calling handler's index, from which
        // the base below is found.
        FrameMsg msg{c.frame, c.msg, nullptr, 0, 0, c.index};
        EXPECT_EQ(FrameCallBase(&msg, nullptr, nullptr), 0u) << c.msg << " " << c.index;
        EXPECT_TRUE(gHeard.empty());
    }
    FrameDestroy(id);
    // The id is dead by now, and the call must still answer 0 rather than fail.
    FrameMsg stale{id, 100, nullptr, 0, 0, 2};
    EXPECT_EQ(FrameCallBase(&stale, nullptr, nullptr), 0u);
}

TEST_F(FrameApi, FrameDestroyedInItsOwnCreatedMessageComesBackDead) {
    gHook = [](char p, const FrameMsg* m, void*, void*) -> uint32_t {
        // Runs while FrameCreate is still at work, so the frame dies before its id is returned.
        if (p == 'P' && m->msg == FrameMsgCreated) FrameDestroy(m->frame);
        return 0;
    };
    FrameId id = Make(ProcP);
    // A nonzero id is therefore no proof that the frame is alive; the caller has to ask
    // FrameIsValid.
    EXPECT_NE(id, 0u);
    EXPECT_EQ(FrameIsValid(id), 0u);
    EXPECT_EQ(Only(11).size(), 1u);
}

TEST_F(FrameApi, IdsComeBackOnlyAfterAPositiveTimeStepLastFreedFirst) {
    FrameId a = Make(ProcP), b = Make(ProcP), c = Make(ProcP);
    FrameDestroy(a);
    FrameDestroy(c);
    EXPECT_EQ(FrameIsValid(a), 0u);
    // Destroying a dead id is allowed and answers 0.
    EXPECT_EQ(FrameDestroy(a), 0u);
    // Both freed ids are still held back, so this frame must get another one.
    FrameId d = Make(ProcP);
    EXPECT_NE(d, a);
    EXPECT_NE(d, c);
    FrRecycleIds();
    // c was freed after a, so it is handed out first.
    EXPECT_EQ(Make(ProcP), c);
    EXPECT_EQ(Make(ProcP), a);
    EXPECT_TRUE(FrameIsValid(b));
}

TEST_F(FrameApi, BroadcastsFollowRegistrationOrderAndChangesTakeEffectAsStated) {
    FrameId f1 = Make(ProcP, 0, 1), f2 = Make(ProcP, 0, 2), f3 = Make(ProcP, 0, 3);
    FrameId late = Make(ProcQ);
    // Registered as f2, f1, f3, out of creation order, so the test can tell registration order
    // from creation order.
    FrameRegisterNotify(f2, 70);
    FrameRegisterNotify(f1, 70);
    FrameRegisterNotify(f2, 70);   // ignored
    FrameRegisterNotify(f3, 70);
    // onFirst runs at the first delivery of the first broadcast; second is what the next,
    // undisturbed broadcast must reach.
    struct Case { const char* name; std::function<void(FrameId)> onFirst; std::vector<FrameId> first;
                  std::vector<FrameId> second; };
    // The rows share one set of registrations and build on each other: f3, removed in the second
    // row, stays gone in the later ones. In the third, f2 moves to the tail, late is added behind
    // it, then f1 is heard and moves behind both, giving f2, late, f1.
    const Case cases[] = {
        {"plain", nullptr, {f2, f1, f3}, {f2, f1, f3}},
        {"f1 leaves during", [&](FrameId) { FrameUnregisterNotify(f3, 70); }, {f2, f1}, {f2, f1}},
                // Each heard registration goes back to the tail, so the newcomer lands among them.
        {"newcomer waits", [&](FrameId) { FrameRegisterNotify(late, 70); }, {f2, f1}, {f2, late, f1}},
        {"death during", [&](FrameId) { FrameDestroy(f1); }, {f2, late}, {f2, late}},
    };
    for (const Case& c : cases) {
        bool fired = false;
        gHook = [&](char, const FrameMsg* m, void*, void*) -> uint32_t {
            // fired is set before the action runs, so nothing the action causes can start it
            // again.
            if (m->msg == 70 && !fired && c.onFirst) { fired = true; c.onFirst(m->frame); }
            return 0;
        };
        gHeard.clear();
        FrNotify(70, nullptr, nullptr);
        std::vector<FrameId> heard;
        for (const Heard& h : Only(70)) heard.push_back(h.frame);
        EXPECT_EQ(heard, c.first) << c.name;
        gHook = nullptr;
        gHeard.clear();
        FrNotify(70, nullptr, nullptr);
        heard.clear();
        for (const Heard& h : Only(70)) heard.push_back(h.frame);
        EXPECT_EQ(heard, c.second) << c.name;
    }
    FrNotify(71, nullptr, nullptr);   // nobody registered: nothing happens
}

TEST_F(FrameApi, LastFrameDeathTellsEveryUsedProcedureOnceAndUseStartsAfresh) {
    Make(ProcA);
    Make(ProcP);
    Make(ProcP);
    // With the last frame gone, each used procedure hears message 6 once, even ProcP, which had
    // two frames.
    FrRootDestroy();
    std::vector<char> ended;
    for (const Heard& h : Only(6)) ended.push_back(h.proc);
    // Sorted because the test does not fix the order in which procedures are told.
    std::sort(ended.begin(), ended.end());
    EXPECT_EQ(ended, (std::vector<char>{'A', 'B', 'C', 'P'}));
    FrRootCreate();
    gHeard.clear();
    Make(ProcP);
    // ProcP was used before, but its use ended with the last frame, so first use is announced
    // again.
    EXPECT_EQ(Only(5).size(), 1u);
}

// The record of a destroyed frame is the next frame's: nothing the dead frame had set
// shows on the new one, which reads as any frame just made.
TEST_F(FrameApi, AFrameMadeFromADeadFramesRecordStartsAfresh) {
    // A snapshot of what the getters report about a frame. Equality is written out by hand because
    // arrays and the position record are compared element by element.
    struct Look {
        uint32_t state, user, min[2];
        FramePosition pos;
        float outer[4], client[4], clip[4];
        int32_t font;
        uint32_t tip;
        bool operator==(const Look& o) const {
            return state == o.state && user == o.user && std::equal(min, min + 2, o.min) && pos.flags == o.pos.flags &&
                   pos.left == o.pos.left && pos.bottom == o.pos.bottom && pos.right == o.pos.right &&
                   pos.top == o.pos.top && std::equal(outer, outer + 4, o.outer) &&
                   std::equal(client, client + 4, o.client) && std::equal(clip, clip + 4, o.clip) && font == o.font &&
                   tip == o.tip;
        }
    };
    const auto look = [](FrameId f) {
        Look l{FrameGetState(f), FrameGetUserData(f), {}, {}, {}, {}, {}, FrameGetFont(f), FrameHasTip(f)};
        FrameGetMinSize(l.min, f);
        FrameGetPosition(f, &l.pos);
        FrameGetOuterRect(l.outer, f);
        FrameGetClientRect(l.client, f);
        FrameGetClipRect(l.clip, f);
        return l;
    };
    const FrameId parent = Make(ProcP);
    // The reference is an untouched sibling with the same procedure and parent, so the comparison
    // assumes no particular default values.
    const Look made = look(Make(ProcQ, parent, 1));
    const FrameId dead = Make(ProcQ, parent, 2);
    // Gives the doomed frame a child, so that a leftover child link would show on its successor.
    Make(ProcQ, dead, 1);
    FrameSetUserData(dead, 7);
    FrameShow(dead, 0);
    FrameEnable(dead, 0);
    FrameSetHideWithUi(dead, 1);
    FrameSetMinSize(dead, 5, 6);
    FrameSetMaxSize(dead, 50, 60);
    FrameSetChildOffset(dead, 3, 4);
    FrameSetRect(dead, 1, 2, 30, 40);
    FrameSetChildOrder(dead, 9);
    FrameSetFont(dead, 2);
    const float offset[2] = {1, 1};
    FrameSetTipPlacement(dead, 3, 12, offset);
    // Applies the pending rectangle, so the doomed frame has computed rectangles that could leak,
    // not just a requested position.
    FrProcessPositionQueue();
    FrameDestroy(dead);
    const FrameId again = Make(ProcQ, parent, 3);
    EXPECT_TRUE(look(again) == made);
    EXPECT_TRUE(FrameGetChild(again, 1) == 0);
    // Order key 0 again: a later sibling of key 0 sorts after it.
    const FrameId last = Make(ProcQ, parent, 4);
    // Had the order key 9 survived, the frame again would sort after this one and be reported
    // last.
    EXPECT_EQ(FrameGetRelative(parent, FrRelSortedLast, 0), last);
}

TEST_F(FrameApi, CloseIsVetoedByTheFrameOrItsParent) {
    // code1 tells whether the parent hears anything at all; it must not when the frame itself
    // refuses.
    struct Case { const char* name; bool selfVeto; bool parentVeto; uint32_t result; bool code1; };
    const Case cases[] = {
        {"frame vetoes", true, false, 0, false},
        {"parent vetoes", false, true, 0, true},
        {"closes", false, false, 1, true},
    };
    for (const Case& c : cases) {
        FrameId parent = Make(ProcQ);
        FrameId child = Make(ProcP, parent, 9);
        gHook = [&](char p, const FrameMsg* m, void* arg, void* out) -> uint32_t {
            // A frame refuses by writing 1 through the message's own output pointer.
            if (p == 'P' && m->msg == FrameMsgCloseQuery && c.selfVeto) *static_cast<uint32_t*>(out) = 1;
            if (p == 'Q' && m->msg == FrameMsgNotifyParent) {
                auto* rec = static_cast<FrameNotifyRecord*>(arg);
                // The parent refuses through the output pointer inside the notification record,
                // not through the one passed with the message.
                if (rec->code == FrameNotifyClose && c.parentVeto) *static_cast<uint32_t*>(rec->out) = 1;
            }
            return 0;
        };
        gHeard.clear();
        EXPECT_EQ(FrameClose(child), c.result) << c.name;
        EXPECT_EQ(FrameIsValid(child), c.result ? 0u : 1u) << c.name;
        size_t notes = 0;
        // Counts parent notices of every code, as a successful close adds a destroyed notice; the
        // check below therefore asks for more than zero, not exactly one.
        for (const Heard& h : gHeard) notes += (h.proc == 'Q' && h.msg == FrameMsgNotifyParent);
        EXPECT_EQ(notes > 0, c.code1) << c.name;
        gHook = nullptr;
        // Also removes a child that survived a veto; the hook is cleared first so that it cannot
        // interfere.
        FrameDestroy(parent);
    }
}

TEST_F(FrameApi, ChildrenDieLastCreatedFirstWhileTheParentIsMarked) {
    FrameId parent = Make(ProcQ);
    FrameId kids[] = {Make(ProcP, parent, 1), Make(ProcP, parent, 2), Make(ProcP, parent, 3)};
    std::vector<uint32_t> order;
    std::vector<uint32_t> parentMarked;
    gHook = [&](char p, const FrameMsg* m, void* arg, void*) -> uint32_t {
        if (p == 'Q' && m->msg == FrameMsgNotifyParent) {
            auto* rec = static_cast<FrameNotifyRecord*>(arg);
            // The child's id is taken from the record, and the parent is asked at that moment
            // whether it is already marked as being destroyed.
            if (rec->code == FrameNotifyDestroyed) {
                order.push_back(rec->childId);
                parentMarked.push_back(FrameIsDestroying(m->frame) ? 1 : 0);
            }
        }
        return 0;
    };
    FrameDestroy(parent);
    // The children were created as 1, 2, 3, so the notices must arrive as 3, 2, 1.
    EXPECT_EQ(order, (std::vector<uint32_t>{3, 2, 1}));
    EXPECT_EQ(parentMarked, (std::vector<uint32_t>{1, 1, 1}));
    for (FrameId k : kids) EXPECT_FALSE(FrameIsValid(k));
}

// What the destroy-order tests below read: a detach ("X-") or a destroyed notice reaching
// the parent ("X>Y"), frames named by `name`.
template <class Name>
void NoteDestroying(std::string& heard, const FrameMsg* m, void* arg, Name name) {
    // Written when the detach arrives, so the string shows nested destruction in the order it
    // really happened.
    if (m->msg == FrameMsgDetach) heard += std::string(1, name(m->frame)) + "- ";
    // The cast is made for any message, but rec is read only after the message has been found to
    // be a parent notice.
    const auto* rec = static_cast<const FrameNotifyRecord*>(arg);
    if (m->msg == FrameMsgNotifyParent && rec->code == FrameNotifyDestroyed)
        heard += std::string(1, name(rec->frame)) + ">" + name(m->frame) + " ";
}

// A handler run while a frame is released (its detach, the close of the frame following
// the pointer as the frame's drag is let go) destroys an ancestor: the ancestor's destroy goes on around the frame and is
// finished when the frame lets go of it. The destroyed-notice rows show the earlier point,
// before the release, where the frame is still taken with the ancestor.
// Tree: T > P > (S, C); C's handler acts once.
TEST_F(FrameApi, AnAncestorDestroyedWhileAChildIsReleasedGoesWhenTheChildHasGone) {
    // The last action is a chain of two: C's detach destroys S, and S's own detach then destroys P
    // while both children are still being released.
    enum class Act { Parent, Grandparent, Root, ParentsChildren, SiblingWhoseDetachDestroysParent };
    struct Case {
        const char* name;
        bool destroyTop;    // the test destroys T, else C
        uint32_t trigger;   // the message to C that acts
        Act act;            // what it destroys
        const char* heard;  // detaches and destroyed notices, in order
        const char* left;   // the frames still there afterwards
    };
    const uint32_t detach = FrameMsgDetach, notice = FrameMsgNotifySelf, dragEnd = FrameMsgDragEnded;
    // In the first row P hears about C, and C's detach destroys P. T hears about P, S goes next,
    // and P's own detach comes last because P has to wait until C has been released.
    const Case cases[] = {
        {"detach destroys parent", false, detach, Act::Parent, "C>P C- P>T S>P S- P-", "T"},
        {"detach destroys grandparent", false, detach, Act::Grandparent, "C>P C- P>T S>P S- P- T-", ""},
        {"detach destroys parent, T going", true, detach, Act::Parent, "P>T C>P C- S>P S- P- T-", ""},
        {"detach destroys grandparent, T going", true, detach, Act::Grandparent, "P>T C>P C- S>P S- P- T-", ""},
        {"detach takes the root down", false, detach, Act::Root, "C>P C- P>T S>P S- P- T-", ""},
        {"detach destroys parent's children", false, detach, Act::ParentsChildren, "C>P C- S>P S-", "TP"},
        {"two siblings released at once", false, detach, Act::SiblingWhoseDetachDestroysParent,
         "C>P C- S>P S- P>T P-", "T"},
        {"destroyed notice destroys parent", false, notice, Act::Parent, "P>T C- S>P S- P-", "T"},
        {"destroyed notice destroys grandparent", true, notice, Act::Grandparent, "P>T C- S>P S- P- T-", ""},
        {"drag's follower closing destroys parent", false, dragEnd, Act::Parent, "C>P C- P>T S>P S- F- P-", "T"},
        {"drag's follower closing destroys grandparent, T going", true, dragEnd, Act::Grandparent, "P>T C>P C- S>P S- F- P- T-", ""},
    };
    for (const Case& c : cases) {
        // Clears mouse state left by the row before, so a drag cannot carry over.
        FrMouseReset();
        const FrameId root = FrRootId();
        const FrameId t = Make(ProcQ), p = Make(ProcQ, t, 1), s = Make(ProcP, p, 2), ch = Make(ProcP, p, 3);
        FrameId follower = 0;
        if (c.trigger == dragEnd) {
            const float size[2] = {20, 10}, offset[2] = {0, 0};
            // Only the drag rows need a frame following the pointer. Releasing C ends its drag,
            // which closes this follower, and the follower's close query is where the hook acts.
            follower = FrCursorFrameCreate(0, ProcQ, nullptr, size, offset);
            FrameBeginDrag(ch, 0, 0, 0, nullptr, 0);
        }
        const auto name = [&](FrameId f) {
            // The root and unknown frames come out as a question mark, so an unexpected one shows
            // up in the string.
            return f == t ? 'T' : f == p ? 'P' : f == s ? 'S' : f == ch ? 'C' : f == follower ? 'F' : '?';
        };
        std::string heard;
        bool acted = false;
        gHook = [&](char, const FrameMsg* m, void* arg, void*) -> uint32_t {
            // Noted before anything is destroyed, so the triggering message stands ahead of those
            // it causes.
            NoteDestroying(heard, m, arg, name);
            // Requires acted, so S brings P down only when its destruction was started from C's
            // detach.
            if (m->msg == detach && m->frame == s && acted && c.act == Act::SiblingWhoseDetachDestroysParent)
                FrameDestroy(p);
            // Drag rows wait for the follower's close query. The others wait for the chosen
            // message to C, and a notice to itself counts only with the destroyed code, since
            // creation sends such notices too.
            const bool mine = c.trigger == dragEnd
                                  ? m->frame == follower && m->msg == FrameMsgCloseQuery
                                  : m->frame == ch && m->msg == c.trigger &&
                                        (m->msg != notice ||
                                         static_cast<FrameNotifyRecord*>(arg)->code == FrameNotifyDestroyed);
            if (!mine || acted) return 0;
            // Set before the destroy call, as that call sends further messages through this same
            // hook.
            acted = true;
            switch (c.act) {
            case Act::Parent: FrameDestroy(p); break;
            case Act::Grandparent: FrameDestroy(t); break;
            case Act::Root: FrRootDestroy(); break;
            case Act::ParentsChildren: FrameDestroyChildren(p); break;
            case Act::SiblingWhoseDetachDestroysParent: FrameDestroy(s); break;
            }
            return 0;
        };
        FrameDestroy(c.destroyTop ? t : ch);
        gHook = nullptr;
        EXPECT_TRUE(acted) << c.name;
        // Drops the trailing space that every entry adds; the guard is needed because pop_back on
        // an empty string is undefined.
        if (!heard.empty()) heard.pop_back();
        EXPECT_EQ(heard, c.heard) << c.name;
        EXPECT_EQ(FrIsDragging(), 0u) << c.name;
        std::string left;
        for (FrameId f : {t, p, s, ch}) {
            if (!FrameIsValid(f)) continue;
            left += name(f);
            // A survivor must not keep the destroying mark from a destroy that passed around it.
            EXPECT_FALSE(FrameIsDestroying(f)) << c.name;
        }
        EXPECT_EQ(left, c.left) << c.name;
        EXPECT_EQ(FrameIsValid(root) != 0, c.act != Act::Root) << c.name;
        // Clears what the row left behind; when T has already gone this does nothing.
        FrameDestroy(t);
        EXPECT_FALSE(FrameIsValid(t)) << c.name;
        // One row destroys the root, and the next row needs one to build its tree.
        if (!FrRootId()) FrRootCreate();
    }
}

// Taking the root down during a drag whose source lies in the frame following the
// pointer: the source's release ends the drag, which closes the follower, the source's
// own parent, then still being destroyed.
TEST_F(FrameApi, RootDestroyedDuringADragFromInsideTheFollowerTakesEveryFrame) {
    FrMouseReset();
    const float size[2] = {20, 10}, offset[2] = {0, 0};
    const FrameId follower = FrCursorFrameCreate(0, ProcQ, nullptr, size, offset);
    // The drag's source lives inside the follower, so ending the drag closes a frame that is
    // itself waiting for its children to go.
    const FrameId source = Make(ProcP, follower, 1), other = Make(ProcP, follower, 2);
    FrameBeginDrag(source, 0, 0, 0, nullptr, 0);
    const auto name = [&](FrameId f) { return f == follower ? 'F' : f == source ? 'S' : f == other ? 'O' : '?'; };
    std::string heard;
    // Adds drag ends and close queries to the log, so their place among the detaches can be
    // checked.
    gHook = [&](char, const FrameMsg* m, void* arg, void*) -> uint32_t {
        NoteDestroying(heard, m, arg, name);
        if (m->msg == FrameMsgDragEnded) heard += std::string(1, name(m->frame)) + "-drag ";
        if (m->msg == FrameMsgCloseQuery) heard += std::string(1, name(m->frame)) + "-close? ";
        return 0;
    };
    FrRootDestroy();
    gHook = nullptr;
    // The source's handlers are detached before its drag is let go: they hear no drag end.
    EXPECT_EQ(heard, "O>F O- S>F S- F-close? F- ");
    // The close set off by the drag must not leave the follower or a child of it alive.
    for (FrameId f : {follower, source, other}) EXPECT_FALSE(FrameIsValid(f));
    EXPECT_EQ(FrIsDragging(), 0u);
    EXPECT_EQ(FrCursorGetFrame(), 0u);
    // Restores a root for the fixture's teardown.
    FrRootCreate();
}

TEST_F(FrameApi, ShowAndEnableReportThePreviousSettingAndTellOnlyChanges) {
    FrameId id = Make(ProcP);
    struct Case { uint32_t (*op)(FrameId, uint32_t); uint32_t value; uint32_t result; int msgs; uint32_t msg; };
    // The rows run on one frame and depend on each other: the result is the setting before the
    // call, and a message is expected only when the value differs from it.
    const Case cases[] = {
        {FrameEnable, 1, 1, 0, 12}, {FrameEnable, 0, 1, 1, 12}, {FrameEnable, 0, 0, 0, 12},
        {FrameEnable, 1, 0, 1, 12}, {FrameShow, 1, 1, 0, 44}, {FrameShow, 0, 1, 1, 44},
        {FrameShow, 1, 0, 1, 44},
    };
    for (const Case& c : cases) {
        gHeard.clear();
        EXPECT_EQ(c.op(id, c.value), c.result) << c.msg << " " << c.value;
        auto heard = Only(c.msg);
        ASSERT_EQ(static_cast<int>(heard.size()), c.msgs) << c.msg << " " << c.value;
        if (c.msgs) {
            // The new setting arrives as the pointer value itself, not behind it.
            EXPECT_EQ(heard[0].arg, c.value);
        }
    }
}

TEST_F(FrameApi, TreeTestsStopWhereStated) {
    FrameId top = Make(ProcP, 0, 0, FrameStyleTopLevel);
    FrameId mid = Make(ProcP, top);
    FrameId leaf = Make(ProcP, mid);
    // Disabling the root must not reach leaf, because top lies between them and is top-level.
    FrameEnable(FrRootId(), 0);
    EXPECT_EQ(FrameIsEnabledInTree(leaf), 1u);   // the walk ends at the top-level frame
    FrameEnable(mid, 0);
    EXPECT_EQ(FrameIsEnabledInTree(leaf), 0u);
    FrameEnable(mid, 1);
    FrameEnable(FrRootId(), 1);
    EXPECT_EQ(FrameIsShownInTree(leaf), 1u);
    // Unlike the enabled test, the shown test does not stop at the top-level frame: hiding the
    // root hides leaf.
    FrameShow(FrRootId(), 0);
    EXPECT_EQ(FrameIsShownInTree(leaf), 0u);
    FrameShow(FrRootId(), 1);
    // The second argument sets state bits and the last one clears them, as the call two lines down
    // shows; this bit on mid counts as hidden for everything beneath it.
    FrameChangeState(mid, 0x20000, 0, 0);
    EXPECT_EQ(FrameIsShownInTree(leaf), 0u);
    FrameChangeState(mid, 0, 0, 0x20000);
    EXPECT_EQ(FrameIsShownInTree(leaf), 1u);
    // Hiding or disabling an ancestor changes the answers of the tree tests but leaves leaf's own
    // state bits as they were.
    EXPECT_EQ(FrameGetState(leaf), FrameStateInitial | FrameStateCreated);
    EXPECT_EQ(FrameGetState(Make(ProcP, 0, 0, 3)), FrameStateInitial | FrameStateCreated |
                                                        FrameStateHidden | FrameStateInputOff);
}

TEST_F(FrameApi, HandlersAreAddedReplacedAndPopped) {
    FrameId id = Make(ProcP);
    // ProcP holds index 0, so the added handler becomes index 1 and sits on top.
    uint32_t top = FrameAddHandler(id, ProcQ, 4);
    EXPECT_EQ(top, 1u);
    EXPECT_TRUE(FrameHasHandler(id, ProcQ));
    // Adds 0x10 and removes 0x4, so the handler installed with 4 ends up with exactly 0x10.
    FrameSetHandlerFlags(id, ProcQ, 0x10, 0x4);
    gHeard.clear();
    FrameSendMsg(id, 100, nullptr, nullptr);
    // ProcQ does not call its base, so ProcP below it hears nothing.
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].proc, 'Q');
    EXPECT_EQ(gHeard[0].flags, 0x10u);
    gHeard.clear();
    // A null procedure detaches ProcQ but keeps the position; messages then pass through it to
    // ProcP until the handler is popped.
    FrameSetHandler(id, top, nullptr, 0);
    EXPECT_EQ(Only(11).size(), 1u);
    gHeard.clear();
    FrameSendMsg(id, 100, nullptr, nullptr);
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_EQ(gHeard[0].proc, 'P');
    FramePopHandler(id, top);
    FrameSetHandler(id, 0, nullptr, 0);
    // No procedure is left on the frame, and sending to it still answers 0 instead of failing.
    EXPECT_EQ(FrameSendMsg(id, 100, nullptr, nullptr), 0u);
    EXPECT_EQ(FrameSendMsg(FrRootId(), 100, nullptr, nullptr), 0u);
}

// Each handler's slot is its own: the look-up answers the slot of that procedure's
// handler (the last installed when it is there twice), and null without one.
TEST_F(FrameApi, AHandlersParameterSlotIsReadInPlace) {
    // Static so that the hook, which captures nothing, can use their addresses; the values
    // themselves are not read.
    static int q1, q2;
    FrameId id = Make(ProcP);
    // ProcQ is installed twice, at indexes 1 and 2, so the look-up has to choose between two
    // slots.
    FrameAddHandler(id, ProcQ, 0);
    FrameAddHandler(id, ProcQ, 0);
    gHook = [](char p, const FrameMsg* m, void* arg, void* out) -> uint32_t {
        if (p == 'Q' && m->msg == 100) {
            *m->param = m->index == 2 ? &q2 : &q1;
            // Only the upper ProcQ passes the message on; the lower one answers 0 itself, which is
            // why ProcP is never reached.
            if (m->index == 2) return FrameCallBase(m, arg, out);  // on to the first Q only
        }
        // Empties each slot as its handler is detached, as the pointers must not outlive the
        // handler that set them.
        if (m->msg == FrameMsgDetach) *m->param = nullptr;
        return 0;
    };
    FrameSendMsg(id, 100, nullptr, nullptr);
    EXPECT_EQ(FrameGetHandlerParam(id, ProcQ), &q2);
    EXPECT_EQ(FrameGetHandlerParam(id, ProcP), nullptr);  // never reached: its slot stays empty
    // ProcA has no handler on this frame, so null also means absent and cannot be told apart from
    // an empty slot.
    EXPECT_EQ(FrameGetHandlerParam(id, ProcA), nullptr);
    FrameDestroy(id);
    gHook = nullptr;
}

TEST_F(FrameApi, MisuseIsFatal) {
    FrameId id = Make(ProcP, 0, 0);
    FrameId child = Make(ProcP, id);
    void* keep = reinterpret_cast<void*>(uintptr_t{1});
    // User messages and broadcasts start at 64, so 63 and 54 are refused. Parent codes up to 5
    // belong to the engine, and a dead or zero id is fatal for these calls.
    const std::pair<const char*, std::function<void()>> cases[] = {
        {"user id below 64", [&] { FrameSendMsg(id, 63, nullptr, nullptr); }},
        {"broadcast below 64", [&] { FrNotify(54, nullptr, nullptr); }},
        {"engine code", [&] { FrameNotifyParent(child, 5, nullptr, nullptr); }},
        {"dead id", [&] { FrameGetUserData(0x7fff); }},
        {"zero id", [&] { FrameShow(0, 1); }},
        {"held slot", [&] {
             // Leaves a pointer in ProcP's slot, so the replacement attempted afterwards would
             // lose a value the handler still holds.
             gHook = [&](char, const FrameMsg* m, void*, void*) -> uint32_t {
                 if (m->msg == 100) *m->param = keep;
                 return 0;
             };
             FrameSendMsg(id, 100, nullptr, nullptr);
             gHook = nullptr;
             FrameSetHandler(id, 0, ProcQ, 0);
         }},
    };
    for (const auto& [name, run] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FATAL(run(), nullptr);
    }
    // Empties the slot through the handler itself, which makes the same replacement legal.
    gHook = [](char, const FrameMsg* m, void*, void*) -> uint32_t {
        if (m->msg == 100) *m->param = nullptr;
        return 0;
    };
    FrameSendMsg(id, 100, nullptr, nullptr);
    gHook = nullptr;
    FrameSetHandler(id, 0, ProcQ, 0);   // slot cleared again: allowed
    EXPECT_TRUE(FrameHasHandler(id, ProcQ));
}

// A handler's detach is heard while the frame still holds its roles, so anything it does
// to its own frame there is allowed; whatever role it gives the frame is taken back with
// the frame, and the next frame given the id starts with none.
TEST_F(FrameApi, ADetachingHandlerMayUseItsFrameAndLeavesNoRoleToTheIdsNextOwner) {
    // Gives the engine a known screen and clears mouse and key state, so that any focus, drag or
    // key seen later comes from the rows below.
    FrSetScreenSize(1000, 1000);
    FrMouseReset();
    FrKeyReset();
    constexpr uint32_t kKey = 36;
    // Each action gives the frame something the engine tracks: a pending redraw, an opacity, a
    // fade, the focus, a drag or a key.
    const std::pair<const char*, std::function<void(FrameId)>> cases[] = {
        {"invalidate", [](FrameId f) { FrameInvalidate(f); }},
        {"opacity", [](FrameId f) { FrameSetOpacity(f, 0.25f); }},
        {"fade", [](FrameId f) { FrameFade(f, 0, 1.0f, 0.0f, 1.0f); }},
        {"focus", [](FrameId f) { FrameSetFocus(f); }},
        {"drag", [](FrameId f) { FrameBeginDrag(f, 0, 0, 0, nullptr, 0); }},
        {"key", [](FrameId f) { FrameRegisterKey(f, kKey, 0); }},
    };
    for (const auto& [name, act] : cases) {
        SCOPED_TRACE(name);
        const FrameId f = Make(ProcP);
        FrameSetRect(f, 10, 10, 100, 100);
        // The frame must have its rectangle before it is destroyed, so the actions work on a frame
        // that is laid out.
        FrProcessPositionQueue();
        bool acted = false;
        gHook = [&](char, const FrameMsg* m, void*, void*) -> uint32_t {
            if (m->msg == FrameMsgDetach && m->frame == f) {
                act(f);
                acted = true;
            }
            return 0;
        };
        FrameDestroy(f);
        gHook = nullptr;
        EXPECT_TRUE(acted);
        EXPECT_FALSE(FrameIsValid(f));
        // Runs an update between the two owners, so work still queued for the dead frame would
        // come to light here.
        FrContentUpdate(0.5f);
        FrRecycleIds();
        const FrameId next = Make(ProcP);
        // The test depends on this reuse: with a different id, the checks below would say nothing
        // about leftover roles.
        ASSERT_EQ(next, f) << "the id is handed out again";
        FrameSetRect(next, 10, 10, 100, 100);
        FrProcessPositionQueue();
        gHeard.clear();
        // A key registration left on the id would now be delivered to the new frame and show up in
        // the record.
        FrKeyOnDown(kKey, 0, 0);
        FrKeyOnUp(kKey, 0, 0);
        FrContentUpdate(0.5f);
        EXPECT_EQ(FrameGetFocus(), 0u);
        EXPECT_FALSE(FrameHasFocus(next));
        EXPECT_EQ(FrIsDragging(), 0u);
        // An opacity of 0.25 or a half-finished fade inherited from the old owner would show as
        // something other than 1.
        EXPECT_FLOAT_EQ(FrameGetOpacity(next), 1.0f);
        for (const Heard& h : gHeard) {
            EXPECT_NE(h.msg, FrameMsgKeyDown);
            EXPECT_NE(h.msg, FrameMsgFocus);
            // Messages 30 to 34 are the drag messages; one of them here would mean that the old
            // frame's drag still named this id.
            EXPECT_FALSE(h.msg >= 30 && h.msg <= 34) << "drag message " << h.msg;
        }
        FrameDestroy(next);
    }
}

// Answers the class query with a flag value that is not accepted and names no base.
uint32_t ProcBadFlags(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgClassQuery) static_cast<FrameClassQuery*>(arg)->baseFlags = 0x80000000u;
    return 0;
}
// Names itself as its own base, so a chain built from its answers would never end.
uint32_t ProcSelfBase(const FrameMsg* msg, void* arg, void*) {
    if (msg->msg == FrameMsgClassQuery) static_cast<FrameClassQuery*>(arg)->baseProc = ProcSelfBase;
    return 0;
}

// These leave a half-built frame behind, so they run in a child process.
TEST(FrameApiDeath, ClassQueryAnswersThatBreakTheChainAreFatal) {
    // The threadsafe style runs the test program afresh for the child, so it does not inherit
    // frames from tests that ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FrameProc procs[] = {ProcBadFlags, ProcSelfBase};
    for (FrameProc proc : procs) {
        // The root is created inside the statement because this test has no fixture; the child
        // must end with exit code 1 during the creation.
        EXPECT_EXIT(
            {
                FrRootCreate();
                FrameCreate(0, 0, 0, proc, nullptr, nullptr);
            },
            ::testing::ExitedWithCode(1), "");
    }
}

}  // namespace
