/*
 * Joins a row's text columns into one encoded text and hands it to the text control this frame is
 * based on. The row pointer sits in the frame's param from attach to detach, which is where the
 * created step finds it.
 */
#include "ui/pregame/uicreditsline.h"

#include "base/containers/array.h"
#include "frame/ctltext/ctltext.h"
#include "text/catalog/constregion.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kCreditsEmptyColumn = 100270;

void CreditsLineShow(FrameId frame, const CreditRow& row) {
    const uint32_t columns[4] = {row.text1, row.text2, row.text3, row.text4};
    TArray<char16_t> text;
    bool any = false;
    for (uint32_t id : columns) {
        if (id == kCreditsEmptyColumn) continue;
        // The first kept column starts the text and later ones append: with 100270 in text1 and
        // text3, text2 is encoded and text4 appended.
        if (any) {
            TextAppendStringTo(&text, id);
        } else {
            TextEncodeStringTo(&text, id);
        }
        any = true;
    }
    if (any) CtlTextSetText(frame, text.Data());
}

}  // namespace

uint32_t CreditsLineProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
    case FrameMsgClassQuery: {
        auto* q = static_cast<FrameClassQuery*>(arg);
        q->baseProc = &CtlTextProc;
        q->baseCreateParam = nullptr;  // the row is no encoded text
        return 0;
    }
    case FrameMsgAttach:
        // The argument points at the row pointer, hence the dereference; without one, param stays
        // null and no text is set.
        if (msg->param) *msg->param = arg ? *static_cast<void* const*>(arg) : nullptr;
        break;
    case FrameMsgCreated:
        if (msg->param && *msg->param && FrameIsValid(msg->frame))
            CreditsLineShow(msg->frame, *static_cast<const CreditRow*>(*msg->param));
        break;
    case FrameMsgDetach:
        if (msg->param) *msg->param = nullptr;
        break;
    default:
        break;
    }
    return FrameCallBase(msg, arg, out);
}
