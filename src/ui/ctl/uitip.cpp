/*
 * Runs two kinds of tooltip window that share a base, a markup text child and a width-limited
 * measure. On attach, each handler allocates its state into the frame's parameter slot and creates
 * the child; measuring asks that child for its size; detach deletes the state. The source-driven
 * kind also offers its remaining messages to its source and refills the child when the source
 * reports a change. Apart from the class query, messages go on to the base handler as well.
 */
#include "ui/ctl/uitip.h"

#include <algorithm>
#include <memory>

#include "base/core/edassert.h"
#include "frame/ctltextml/ctltextml.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "ui/ctl/uictldlg.h"

namespace {

constexpr uint32_t kTipTextStyle = 0x280;

struct TipTextTip {
    FrameId frame;
};

// Owns the source, so deleting this on detach destroys the source with it.
struct TipSourceTip {
    FrameId frame;
    std::unique_ptr<UiTipSource> source;
};

// True means the query is answered, and the caller returns without calling the base.
bool TipNameBase(const FrameMsg* msg, void* arg) {
    if (msg->msg != FrameMsgClassQuery) return false;
    static_cast<FrameClassQuery*>(arg)->baseProc = &UiCtlTip;
    return true;
}

}  // namespace

float UiTipWidthLimit(uint32_t style) {
    // Narrow is tested first, so it wins when both styles are set.
    if (style & UiTipStyleNarrow) return 200;
    if (style & UiTipStyleWide) return 600;
    return 400;
}

FrameId UiTipCreateText(FrameId tip, const char16_t* encoded) {
    const FrameId text = FrameCreate(tip, kTipTextStyle, UiTipChildText, &CtlTextMlProc, nullptr, nullptr);
    FrameSetMouseFlags(text, 0, ~0u);
    // Null creates the child without text, so the measure still finds it.
    if (encoded) CtlTextMlSetText(text, encoded);
    return text;
}

void UiTipMeasure(FrameId tip, float limit, void* measureArg) {
    auto& m = *static_cast<FrameMeasureMsg*>(measureArg);
    const FrameId text = FrameGetChild(tip, UiTipChildText);
    // Without the text child the tooltip asks for no room at all.
    if (!text) {
        m.desired[0] = m.desired[1] = 0;
        return;
    }
    // The limit applies to the width alone: an offer of 1000 with limit 400 measures the text at
    // 400, an offer of 300 at 300.
    FrameMeasure(m.desired, text, std::min(limit, m.width), m.height);
}

uint32_t UiTipProc(const FrameMsg* msg, void* arg, void* out) {
    if (TipNameBase(msg, arg)) return 0;
    if (!msg->param) return FrameCallBase(msg, arg, out);
    // A reference to the slot itself, so assigning self here is what later messages find.
    auto*& self = reinterpret_cast<TipTextTip*&>(*msg->param);
    switch (msg->msg) {
        case FrameMsgAttach: {
            // The message carries the address of the create parameter, so one dereference yields
            // the text.
            const auto* text = arg ? *static_cast<const char16_t* const*>(arg) : nullptr;
            ED_ASSERT_MSG(text, "UiTipProc: no text");
            self = new TipTextTip{msg->frame};
            UiTipCreateText(msg->frame, text);
            break;
        }
        case FrameMsgMeasure: {
            // The base sees it too; the child's size is the answer.
            const uint32_t r = FrameCallBase(msg, arg, out);
            UiTipMeasure(msg->frame, UiTipWidthLimit(msg->style), arg);
            return r;
        }
        case FrameMsgDetach:
            delete self;
            // Cleared before the base sees the detach, so nothing after it can reach the deleted
            // state.
            self = nullptr;
            break;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

uint32_t UiTipSourceProc(const FrameMsg* msg, void* arg, void* out) {
    if (TipNameBase(msg, arg)) return 0;
    if (!msg->param) return FrameCallBase(msg, arg, out);
    auto*& self = reinterpret_cast<TipSourceTip*&>(*msg->param);
    switch (msg->msg) {
        case FrameMsgAttach: {
            const auto* factory = arg ? *static_cast<const UiTipSourceFactory* const*>(arg) : nullptr;
            ED_ASSERT_MSG(factory && factory->create, "UiTipSourceProc: no source factory");
            // The record is passed back to its own creator, which can read the fields a caller
            // placed after it.
            self = new TipSourceTip{msg->frame, std::unique_ptr<UiTipSource>(factory->create(factory))};
            ED_ASSERT(self->source);
            UiTipCreateText(msg->frame, self->source->GetText());
            TArray<uint32_t> ids;
            ids.SetGrowStep(64);
            self->source->GetNotifications(&ids);
            // Without registering, the source's OnMessage would not hear of the notifications it
            // named.
            for (uint32_t i = 0; i < ids.Count(); ++i) FrameRegisterNotify(msg->frame, ids[i]);
            break;
        }
        case FrameMsgMeasure: {
            // The base sees it too; the child's size is the answer.
            const uint32_t r = FrameCallBase(msg, arg, out);
            UiTipMeasure(msg->frame, UiTipWidthLimit(msg->style), arg);
            return r;
        }
        case FrameMsgDetach:
            delete self;
            self = nullptr;
            break;
        default:
            // The self test covers messages that arrive before attach or after detach. A nonzero
            // answer refreshes the text but does not consume the message, which still reaches the
            // base.
            if (self && self->source && self->source->OnMessage(msg, arg, out))
                if (const FrameId text = FrameGetChild(msg->frame, UiTipChildText))
                    CtlTextMlSetText(text, self->source->GetText());
            break;
    }
    return FrameCallBase(msg, arg, out);
}
