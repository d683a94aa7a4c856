/*
 * Displays one text on layer 6, either decoded from an encoded source or given literally.
 * CtlTextProc creates the object on attach, handles drawing, measuring, decode answers and
 * language changes, and hands messages from FrameMsgFirstUser upward to ControlMsg. Setting an
 * encoded text only starts a decode: nothing is drawn until the answer arrives as
 * FrameMsgTextDecoded and causes a new layout. The keep-models style selects a subclass that holds
 * on to the drawn models so they can be recoloured in place.
 */
#include "frame/ctltext/ctltext.h"

#include <string>

#include "base/core/edassert.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlsource/ctlsource.h"
#include "frame/font/frfont.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/start/frstart.h"
#include "frame/text/frtext.h"
#include "graphics/model/grmodel.h"

namespace {

constexpr uint32_t kTextLayer = 6;

// Draw and the destructor are virtual because the procedure holds either class through a Text
// pointer and deletes it that way.
class Text {
public:
    virtual ~Text() = default;
    virtual void Draw(FrameId frame, const FrameBuildMsg& build) {
        FrameSetLayerText(frame, Shown(), -1, build.clientRect, CtlTextLayoutFlags(FrameTestStyle(frame, ~0u)), -1,
                          flags, colour, nullptr, nullptr, kTextLayer);
    }
    const char16_t* Shown() const { return text.Shown(); }

    CtlSourceText text;
    uint32_t colour = 0;   // 0: the font's
    uint32_t flags = 0;
};

// Keeps the drawn models so a new model colour reaches them without a new layout.
class KeptText : public Text {
public:
    ~KeptText() override { Release(); }
    void Draw(FrameId frame, const FrameBuildMsg& build) override {
        // Each layout fills the array with new models, so the handles of the previous one are
        // closed first.
        Release();
        FrameSetLayerText(frame, Shown(), -1, build.clientRect, CtlTextLayoutFlags(FrameTestStyle(frame, ~0u)), -1,
                          flags, colour, nullptr, &models, kTextLayer);
        // The models just made do not carry modelColour yet; without this a rebuild would lose it.
        Recolour();
    }
    void Recolour() {
        for (HGrModel m : models) GrModelSetColorAll(m, &modelColour);
    }
    void Release() {
        for (HGrModel m : models) HandleClose(m);
        // Emptied so that the next Draw or the destructor does not close the same handles again.
        models.Truncate(0);
    }
    TArray<HGrModel> models{64};
    uint32_t modelColour = 0xFFFFFFFF;
};


void Relayout(FrameId frame) { CtlTextRelayout(frame); }

// Relays at once, before the decode arrives: Shown() is null by then, so the old text goes away
// and the control measures as having no text.
void Decode(FrameId frame, Text& t, const char16_t* encoded, uint32_t cookie) {
    t.text.SetEncoded(frame, encoded, cookie);
    Relayout(frame);
}

void CopyOut(const char16_t* text, void* out) { CtlCopyText(text, out); }

uint32_t ControlMsg(const FrameMsg* msg, Text& t, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case CtlMsgTextGetSource:
            CopyOut(t.text.Source().c_str(), out);
            return 0;
        case CtlMsgTextGetColour:
            if (out) *static_cast<uint32_t*>(out) = t.colour;
            return 0;
        // While a decode is pending Shown() is null and the caller receives just a terminator.
        case CtlMsgTextGetShown:
            CopyOut(t.Shown(), out);
            return 0;
        case CtlMsgTextSetModelColour: {
            ED_ASSERT(msg->style & CtlTextStyleKeepModels);
            ED_ASSERT(arg);
            // The cast holds only for an object made as KeptText, which attach decides by the same
            // style bit that is asserted above.
            auto& kept = static_cast<KeptText&>(t);
            const uint32_t colour = *static_cast<const uint32_t*>(arg);
            if (colour != kept.modelColour) {
                kept.modelColour = colour;
                kept.Recolour();
            }
            return 0;
        }
        case CtlMsgTextSetColour: {
            ED_ASSERT(arg);
            const uint32_t colour = *static_cast<const uint32_t*>(arg);
            if (colour != t.colour) {
                t.colour = colour;
                // Colour does not enter measuring, so rebuilding the layer is enough and the
                // position stays.
                FrameInvalidateLayers(frame, 1u << kTextLayer);
            }
            return 0;
        }
        case CtlMsgTextSetFlags: {
            // The argument is the flags value itself, not a pointer to it. Flags are passed to
            // measuring as well as drawing, so a change needs a full relayout.
            const auto flags = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg));
            if (flags != t.flags) {
                t.flags = flags;
                Relayout(frame);
            }
            return 0;
        }
        case CtlMsgTextSetText:
            ED_ASSERT(arg);
            Decode(frame, t, static_cast<const char16_t*>(arg), 0);
            return 0;
        case CtlMsgTextSetLiteral:
            ED_ASSERT(arg);
            t.text.SetLiteral(static_cast<const char16_t*>(arg));
            Relayout(frame);
            return 0;
        default:
            return FrameCallBase(msg, arg, out);
    }
}

}  // namespace

// Gathers scattered style bits into flag bits 0 to 4, the index in kBits being the flag bit. Style
// 0x9000 has bits 12 and 15, found at indexes 0 and 2, and gives 5. Note that 15 comes before 14
// in the table.
uint32_t CtlTextLayoutFlags(uint32_t style) {
    static constexpr uint32_t kBits[5] = {12, 13, 15, 14, 17};
    uint32_t flags = 0;
    for (uint32_t i = 0; i < 5; ++i)
        if (style & (1u << kBits[i])) flags |= 1u << i;
    return flags;
}

uint32_t CtlTextProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlDefProc;
            return 0;
        case FrameMsgAttach: {
            Text* t = (msg->style & CtlTextStyleKeepModels) ? new KeptText : new Text;
            const auto* encoded = *static_cast<const char16_t* const*>(arg);
            *msg->param = t;
            FrameSetMouseFlags(frame, 0, ~0u);
            // Brings in the language notification, on which an encoded text is decoded again.
            FrameRegisterNotify(frame, FrNotifyLanguage);
            // Comes after the object is stored in the frame's parameter, so that messages caused
            // by the decode or relayout find it.
            if (encoded) Decode(frame, *t, encoded, 0);
            return 0;
        }
        case FrameMsgDetach: {
            Text* t = CtlTakeObject<Text>(msg);
            delete t;
            return 0;
        }
        default:
            break;
    }
    Text* t = CtlObject<Text>(msg);
    if (!t) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgBuildLayers: {
            const auto& build = *static_cast<const FrameBuildMsg*>(arg);
            // Shown() is checked here, so Draw can rely on a text being there.
            if ((build.mask & (1u << kTextLayer)) && t->Shown()) t->Draw(frame, build);
            break;
        }
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            if (t->Shown()) {
                // A width or height of zero or less means no limit and is replaced by a very large
                // one: 200 by 0 measures within 200 by 1e6.
                const float area[4] = {0, 0, m.width > 0 ? m.width : 1e6f, m.height > 0 ? m.height : 1e6f};
                FrameMeasureText(m.desired, frame, t->Shown(), -1, area, CtlTextLayoutFlags(msg->style), -1, t->flags,
                                 nullptr);
            } else {
                m.desired[0] = 0;
                // This style bit reserves one line's height while there is no text to show, so the
                // control does not grow from nothing when a single line arrives.
                m.desired[1] = (msg->style & 0x20000) ? FrameGetFontHeight(frame) : 0;
            }
            return 0;
        }
        case FrameMsgFontChanged:
            FrameInvalidate(frame);
            FrameInvalidatePosition(frame);
            break;
        case FrameMsgTextDecoded:
            // An answer to an outdated request is dropped inside OnDecoded, without relayout or
            // notification.
            t->text.OnDecoded(frame, arg, CtlNotifyTextDecoded);
            return 0;
        case FrNotifyLanguage:
            t->text.OnLanguage(frame, arg);
            break;
        default:
            // Lower-numbered messages not handled above go on to the base.
            if (msg->msg >= FrameMsgFirstUser) return ControlMsg(msg, *t, arg, out);
            break;
    }
    return FrameCallBase(msg, arg, out);
}

void CtlTextSetText(FrameId frame, const char16_t* encoded) { CtlSendText(frame, CtlMsgTextSetText, encoded); }

void CtlTextSetTextMsg71(FrameId frame, const char16_t* text) {
    CtlSendText(frame, CtlMsgTextSetLiteral, text);
}

void CtlTextGetText(FrameId frame, TArray<char16_t>* out) {
    ED_ASSERT(out);
    // Emptied first, so the array is empty if the message goes unanswered; an answer holds at
    // least the terminator.
    out->Truncate(0);
    FrameSendMsg(frame, CtlMsgTextGetShown, nullptr, out);
}

void CtlTextGetSource(FrameId frame, TArray<char16_t>* out) {
    ED_ASSERT(out);
    FrameSendMsg(frame, CtlMsgTextGetSource, nullptr, out);
}
