/*
 * Shows pop-ups one at a time across all queue containers, by container priority and then by age.
 * A pop-up's frame user data holds its queue key, or UiFrameQueueNotWaiting when it isn't queued;
 * the key stays while the pop-up is shown. QueueAdd and QueueAgain hand out keys, QueueWithdraw
 * clears them, and QueueShowNext picks the next pop-up whenever the place is free. The containers,
 * the key counter and the shown pop-up live in g_queue, shared by every container.
 */
#include "ui/ctl/uiframequeue.h"

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"

namespace {

struct QueueContainer {
    FrameId frame;
    // Priority 5 becomes 0xFFFFFFFA and priority 1 becomes 0xFFFFFFFE, so 5 sorts first.
    uint32_t complement;  // ~priority: ascending order puts higher priorities first
};

struct QueueState {
    TArray<QueueContainer> containers{32};
    // The next key to hand out. One counter serves all containers, so keys can be compared between
    // them, and a smaller key is older.
    uint32_t sequence = 0;
    // 0 while the place is free. A pop-up that is only hidden still holds the place.
    FrameId shown = 0;
};
QueueState g_queue;

void QueueBroadcast(uint32_t shown) {
    uint32_t word = shown;
    FrNotify(UiNotifyPopupShown, &word, nullptr);
}

uint32_t QueueNextKey() {
    const uint32_t key = g_queue.sequence;
    g_queue.sequence = UiFrameQueueSequenceAfter(key);
    return key;
}

void QueueMoveToEnd(FrameId child) { FrameSetSiblingPos(child, 1, 0); }

// Within a container the walk order decides, not the key; keys are compared only between
// containers.
FrameId QueueFirstWaiting(FrameId container) {
    for (FrameId c = FrameGetRelative(container, FrRelCreatedFirst, 0); c;
         c = FrameGetRelative(container, FrRelCreatedNext, c)) {
        if (FrameGetUserData(c) != UiFrameQueueNotWaiting) return c;
    }
    return 0;
}

// Call only with the place free. The first container in the sorted list with a waiting pop-up
// fixes the priority, and the smallest key among containers of that priority wins. With priority 5
// empty, two of priority 3 offering keys 8 and 6, and priority 1 offering key 2, key 6 is shown.
void QueueShowNext() {
    FrameId best = 0;
    uint32_t bestKey = 0, priority = 0;
    bool fixed = false;
    for (uint32_t i = 0; i < g_queue.containers.Count(); ++i) {
        const QueueContainer& qc = g_queue.containers.Data()[i];
        if (fixed && qc.complement != priority) break;
        const FrameId offer = QueueFirstWaiting(qc.frame);
        if (!offer) continue;
        if (!fixed) {
            fixed = true;
            priority = qc.complement;
        }
        const uint32_t key = FrameGetUserData(offer);
        if (!best || key < bestKey) {
            best = offer;
            bestKey = key;
        }
    }
    if (!best) return;
    // Set before the messages go out, so a pop-up that asks UiPopupIsShown while handling them
    // gets the right answer.
    g_queue.shown = best;
    FrameShow(best, 1);
    FrameSendMsg(best, UiPopupMsgShown, nullptr, nullptr);
    QueueBroadcast(1);
    const FrameId container = FrameGetParent(best);
    FrameUpdatePosition(container);
    FrameInvalidatePosition(container);
}

void QueueWithdraw(FrameId child, bool hide) {
    // Cleared before QueueShowNext runs, which would otherwise find this pop-up still waiting and
    // could pick it again.
    FrameSetUserData(child, UiFrameQueueNotWaiting);
    // A pop-up on its way out keeps its place and look; only the queue forgets it.
    const bool leaving = FrameIsDestroying(child);
    if (!leaving) QueueMoveToEnd(child);
    if (hide) {
        if (!leaving) FrameShow(child, 0);
        QueueBroadcast(0);
    }
    // Withdrawing a pop-up that was only waiting leaves the shown one in place.
    if (g_queue.shown == child) {
        g_queue.shown = 0;
        QueueShowNext();
    }
}

void QueueAgain(FrameId child) {
    // A pop-up that is shown or still waiting keeps its key, so asking again can't cost it its
    // turn.
    if (g_queue.shown == child || FrameGetUserData(child) != UiFrameQueueNotWaiting) return;
    FrameSetUserData(child, QueueNextKey());
    QueueMoveToEnd(child);
    if (!g_queue.shown) QueueShowNext();
}

void QueueInsert(FrameId frame, uint32_t priority) {
    // With no containers left there are no older keys to compare with, so counting can restart.
    if (g_queue.containers.Count() == 0) g_queue.sequence = 0;
    const QueueContainer entry{frame, ~priority};
    uint32_t at = 0;
    while (at < g_queue.containers.Count() && g_queue.containers.Data()[at].complement < entry.complement) ++at;
    // Makes room for one more; the entry's real place is filled after the shift. The data pointer
    // is fetched afterwards because adding may move the array.
    g_queue.containers.Add(entry);
    QueueContainer* data = g_queue.containers.Data();
    for (uint32_t i = g_queue.containers.Count() - 1; i > at; --i) data[i] = data[i - 1];
    data[at] = entry;
}

void QueueRemove(FrameId frame) {
    for (uint32_t i = 0; i < g_queue.containers.Count(); ++i) {
        if (g_queue.containers.Data()[i].frame == frame) {
            // Must keep the order, since QueueShowNext stops at the first lower priority.
            g_queue.containers.DeleteOrdered(i);
            return;
        }
    }
    ED_ASSERT_MSG(false, "UiFrameQueue: container not in the list");
}

bool QueueOnlyChild(FrameId container, FrameId child) {
    const FrameId first = FrameGetRelative(container, FrRelCreatedFirst, 0);
    return first == child && !FrameGetRelative(container, FrRelCreatedNext, child);
}

// Looks only at pop-ups created after this one in the same container, not at other containers.
bool QueueHasNextWaiting(FrameId container, FrameId child) {
    for (FrameId c = FrameGetRelative(container, FrRelCreatedNext, child); c;
         c = FrameGetRelative(container, FrRelCreatedNext, c)) {
        if (FrameGetUserData(c) != UiFrameQueueNotWaiting) return true;
    }
    return false;
}

// True when the container destroyed itself.
bool QueueChildNotify(const FrameMsg* msg, const FrameNotifyRecord& n) {
    const FrameId container = msg->frame;
    const FrameId child = n.frame;
    // Notifications from deeper frames are not the queue's and go on to the base procedure.
    if (!child || FrameGetParent(child) != container) return false;
    switch (n.code) {
    case UiPopupDone: {
        // Worked out before the withdrawal, which can show another pop-up and run its handlers.
        const bool last = (msg->style & UiFrameQueueStyleSelfDestroy) && QueueOnlyChild(container, child);
        QueueWithdraw(child, true);
        if (last && !FrameIsDestroying(container)) {
            FrameDestroy(container);
            return true;
        }
        break;
    }
    case UiPopupWithdrawHide:
        QueueWithdraw(child, true);
        break;
    case UiPopupWithdraw:
        QueueWithdraw(child, false);
        break;
    case UiPopupHide:
        // Hides the pop-up without giving up its key or the place, so no other is shown.
        FrameShow(child, 0);
        QueueBroadcast(0);
        break;
    case UiPopupRequeue:
        QueueAgain(child);
        break;
    case UiPopupIsShown:
        if (n.out) *static_cast<uint32_t*>(n.out) = g_queue.shown == child;
        break;
    case UiPopupHasNext:
        if (n.out) *static_cast<uint32_t*>(n.out) = QueueHasNextWaiting(container, child);
        break;
    default:
        break;
    }
    return false;
}

FrameId QueueAdd(const FrameMsg* msg, void* arg) {
    FrameId child = 0;
    FrameSendMsg(msg->frame, UiPlacementMsgCreate, arg, &child);
    if (!child) return 0;
    FrameShow(child, 0);
    // A pop-up that marks itself as not waiting during its creation stays out of the queue,
    // hidden.
    if (FrameGetUserData(child) != UiFrameQueueNotWaiting) {
        FrameSetUserData(child, QueueNextKey());
        if (!g_queue.shown) {
            QueueShowNext();
        } else if (FrameGetParent(g_queue.shown) == msg->frame) {
            // Tells the shown pop-up that another one has joined its container.
            FrameSendMsg(g_queue.shown, UiPopupMsgSibling, nullptr, nullptr);
        }
    }
    return child;
}

}  // namespace

uint32_t UiFrameQueueProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
    case FrameMsgClassQuery:
        static_cast<FrameClassQuery*>(arg)->baseProc = &UiPlacementContainerProc;
        return 0;
    case FrameMsgAttach: {
        const auto* priority = *static_cast<const uint32_t* const*>(arg);
        ED_ASSERT_MSG(priority, "UiFrameQueue: no priority");
        // The create parameter points to the priority; its value is copied into the list.
        QueueInsert(frame, *priority);
        FrameSetMouseFlags(frame, 0, ~0u);
        break;
    }
    case FrameMsgDetach:
        // Taken out of the list first, so QueueShowNext below can't offer a pop-up of this
        // container.
        QueueRemove(frame);
        // Its pop-ups go with it: another container's waiting pop-up takes the place.
        if (g_queue.shown && (g_queue.shown == frame || FrameGetParent(g_queue.shown) == frame ||
                              !FrameIsValid(g_queue.shown))) {
            g_queue.shown = 0;
            QueueShowNext();
        }
        break;
    case UiFrameQueueMsgClear:
        FrameDestroyChildren(frame);
        break;
    case UiFrameQueueMsgDismiss: {
        const FrameId child = FrameGetChild(frame, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        if (!child) break;
        if (!FrameIsVisible(child)) {
            // An invisible pop-up is destroyed outright. A visible one with a key is withdrawn,
            // and hidden too unless it clears the flag in its answer.
            FrameDestroy(child);
        } else if (FrameGetUserData(child) != UiFrameQueueNotWaiting) {
            uint32_t hide = 1;
            FrameSendMsg(child, UiPopupMsgHideQuery, nullptr, &hide);
            QueueWithdraw(child, hide != 0);
        }
        return 0;
    }
    case UiFrameQueueMsgAdd: {
        const FrameId child = QueueAdd(msg, arg);
        if (out) *static_cast<FrameId*>(out) = child;
        return child;
    }
    case UiFrameQueueMsgGet: {
        const FrameId child = FrameGetChild(frame, uint32_t(reinterpret_cast<uintptr_t>(arg)));
        if (out) *static_cast<FrameId*>(out) = child;
        return child;
    }
    case FrameMsgNotifyParent:
        // The container is destroyed at this point, so the base procedure must not get the
        // message.
        if (QueueChildNotify(msg, *static_cast<const FrameNotifyRecord*>(arg))) return 0;
        break;
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}

FrameId UiFrameQueueShown() { return g_queue.shown; }

// Wraps from 0xFFFFFFFE to 0, so counting up never yields 0xFFFFFFFF.
uint32_t UiFrameQueueSequenceAfter(uint32_t counter) { return counter == 0xFFFFFFFEu ? 0 : counter + 1; }
uint32_t UiFrameQueueSequence() { return g_queue.sequence; }
void UiFrameQueueSetSequence(uint32_t counter) { g_queue.sequence = counter; }
