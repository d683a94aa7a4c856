/*
 * Builds two dialogs on the game message box in different ways. DlgNetCancel names the box as its
 * base procedure and passes messages down the chain, while DlgTimeout calls the box directly
 * through ToMsgBox, because both need a parameter slot and the frame has one. DlgTimeout's record
 * is made on attach and freed on detach. DlgTimeoutStart arms the first timer, and TimeoutTick
 * then arms the next one until the deadline.
 */
#include "ui/ctl/uidlgwait.h"

#include <algorithm>

#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "base/core/str.h"
#include "base/time/exetime.h"
#include "base/time/time.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/key/frkey.h"
#include "frame/timer/frtimer.h"
#include "text/text/text.h"
#include "text/text/textformat.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictlpanel.h"

namespace {

constexpr uint32_t kCancelText = 24, kWaitText = 342, kCountdownText = 1416;

// The timeout box's record: the copied question, the message box's own slot and the
// clock time the count reaches 0 (fixed by the first expiry).
struct TimeoutRecord {
    // Owned by the record and freed on detach; null when the creator gave no question.
    char16_t* question;
    void* boxSlot;
    uint32_t deadline;
    bool counting;
};

// Hands the box a copy of the message whose slot points into the record, so the box can store its
// object without overwriting the record's pointer.
uint32_t ToMsgBox(const FrameMsg* msg, TimeoutRecord* record, void* arg, void* out) {
    FrameMsg inner = *msg;
    inner.param = record ? &record->boxSlot : nullptr;
    return UiCtlMsgBox(&inner, arg, out);
}

// Expiries come on frame steps, early or late by a step or more, so the count is read
// from the clock: the whole seconds still to go, rounded up, and the timer is armed for
// the moment the shown count next drops.
void TimeoutTick(const FrameMsg* msg, TimeoutRecord& record, const FrameTimerMsg& t) {
    const FrameId frame = msg->frame;
    const uint32_t now = TimeGetMs();
    if (!record.counting) {
        // The first expiry carries the full number of seconds as its timer id: id 10 puts the
        // deadline 10000 ms from now. Later ids are not read.
        record.deadline = now + t.id * 1000u;
        record.counting = true;
    }
    const int32_t leftMs = std::max(ExeTimeDiff(record.deadline, now), 0);
    // 2300 ms left shows 3, and 0 is shown only once the time is up.
    const uint32_t left = (uint32_t(leftMs) + 999u) / 1000u;
    const char16_t* question = record.question ? record.question : TextEncodeString(0);
    const char16_t* text = TextEncodeStringArgs(kCountdownText, TextParamSeg1, question, TextParamNum1, left);
    FrameSendMsg(frame, DlgMsgMsgSetText, const_cast<char16_t*>(text), nullptr);
    if (leftMs == 0) {
        FrameNotifyParent(frame, DlgNotifyTimedOut, nullptr, nullptr);
        // The parent may already have destroyed the frame while handling the notification.
        if (FrameIsValid(frame)) FrameDestroy(frame);
        return;
    }
    // With 2300 ms left and 3 shown, the next timer comes after 300 ms; with exactly 2000 ms it
    // comes after 1000. The result stays within 1..1000 ms, as the count is at least 1 here.
    const int32_t untilDrop = leftMs - int32_t(left - 1) * 1000;
    FrameSetTimer(frame, left, float(untilDrop) * 0.001f);
}

}  // namespace

uint32_t DlgNetCancel(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery: {
            auto* q = static_cast<FrameClassQuery*>(arg);
            *q->style |= DlgNetCancelStyle;
            q->baseProc = &UiCtlMsgBox;
            return 0;
        }
        case FrameMsgAttach:
            FrameSendMsg(frame, DlgMsgMsgButton2Text, const_cast<char16_t*>(TextEncodeString(kCancelText)), nullptr);
            FrameSendMsg(frame, DlgMsgMsgSetText, const_cast<char16_t*>(TextEncodeString(kWaitText)), nullptr);
            FrameSetTimer(frame, 0, DlgNetCancelFocusSeconds);
            break;
        case FrameMsgCreated:
            // Pushed once the chain is attached, so the dialog frame sits on top.
            if (FrameIsValid(frame)) FrameAddHandler(frame, &UiCtlDlg, 0);
            break;
        case FrameMsgTimer:
            ED_ASSERT_MSG(static_cast<const FrameTimerMsg*>(arg)->id == 0, "DlgNetCancel: unknown timer");
            FrameShow(frame, 1);
            FrameSetFocus(frame);
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t DlgTimeout(const FrameMsg* msg, void* arg, void* out) {
    auto* record = msg->param ? static_cast<TimeoutRecord*>(*msg->param) : nullptr;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            *static_cast<FrameClassQuery*>(arg)->style |= DlgTimeoutStyle;
            // There is no record yet at the class query, so the box gets no slot.
            return ToMsgBox(msg, nullptr, arg, out);
        case FrameMsgAttach: {
            ED_ASSERT_MSG(msg->param, "DlgTimeout: no parameter slot");
            record = static_cast<TimeoutRecord*>(MEM_ALLOC(sizeof(TimeoutRecord), MemFlagZeroFill));
            *msg->param = record;
            ED_ASSERT_MSG(record, "DlgTimeout: no record");
            const auto* question = *static_cast<const char16_t* const*>(arg);
            if (question) record->question = StrDup(question);
            return ToMsgBox(msg, record, arg, out);
        }
        case FrameMsgDetach: {
            // The box goes first, since its slot lies inside the record freed below.
            const uint32_t r = ToMsgBox(msg, record, arg, out);
            if (record) {
                MemFree(record->question);
                MemFree(record);
                *msg->param = nullptr;
            }
            return r;
        }
        case FrameMsgTimer:
            if (record) TimeoutTick(msg, *record, *static_cast<const FrameTimerMsg*>(arg));
            // The countdown's timers are not passed on to the box.
            return 0;
        default:
            return ToMsgBox(msg, record, arg, out);
    }
}

// The seconds travel as the timer id. With 0 seconds the first expiry already notifies the parent
// and closes the box.
void DlgTimeoutStart(FrameId frame, uint32_t seconds) { FrameSetTimer(frame, seconds, 0); }
