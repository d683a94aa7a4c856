// The stat bar look (UiCtlProgressStatProc) and its team tints.
#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "base/diag/log.h"
#include "frame/content/frcontent.h"
#include "frame/ctldef/ctldef.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/font/frfont.h"
#include "frame/loop/frloop.h"
#include "frame/rect/frrect.h"
#include "ui/ctl/uictlart.h"
#include "ui/ctl/uiprogress.h"
#include "ui/ctl/uiprogressdraw.h"
#include "ui/ctl/uiprogressgeom.h"

namespace {

constexpr uint32_t kPsBigFrameFile = 205437, kPsSmallFrameFile = 205438;
constexpr uint32_t kPsGlowBoth = 205441, kPsGlowBit1 = 205440, kPsGlowBit0 = 205439;
// UiStatCell never returns 7, so this strip belongs to the secondary value alone.
constexpr uint32_t kPsSecondaryCell = 7;
// Colours of the plain fill that stands in when there is no cell.
constexpr uint32_t kPsPlainFilled = 0xFFFF00FF, kPsPlainEmpty = 0xFF800080;
constexpr float kPsFlash = 0.2f;
constexpr uint32_t kPsFaintAlpha = 60;

// Ours: the tint of each team colour 0..7 over the team strip.
constexpr uint32_t kPsTeamTint[8] = {0xFFFFFFFF, 0xFF6080FF, 0xFFFF5050, 0xFFFFE040,
                                   0xFF60D060, 0xFFC070FF, 0xFFFFA040, 0xFFB0B0B0};

// State of one bar, created on attach and deleted on detach. The defaults, kind 9 and team 8,
// select no cell, so a new bar shows the plain fill until a kind arrives.
struct PsStatBar {
    // Time left of the fade from previousCell to cell; 0 means no fade is running.
    float flashLeft = 0;
    uint32_t previousCell = UiStatCellNone;
    uint32_t cell = UiStatCellNone;
    // Drawn when it is 0 or more and below the maximum; negative values hide it.
    int32_t secondary = -1;
    int32_t arrows = 0;
    uint32_t kind = 9;
    uint32_t team = 8;
    // Only ever grows, so the arrows beside the text keep their place when the text gets shorter.
    float widestText = 0;
    uint32_t state = 0;
};

// Cells 0..9 index their own art files untinted, while the team cells share one strip and differ
// by tint.
void PsCellFill(FrameId frame, uint32_t layer, uint32_t cell, float f, const float r[4]) {
    if (cell == UiStatCellNone) {
        UiProgressPlainFill(frame, layer, f, r, kPsPlainFilled, kPsPlainEmpty);
    } else if (cell < 10) {
        UiProgressStripFill(frame, layer, UiProgressStatKindFile[cell], UiStripKind, f, r, 0);
    } else {
        // Cell 10 shows team colour 7, cell 10 + i team colour i.
        const uint32_t team = cell == 10 ? 7 : cell - 10;
        UiProgressStripFill(frame, layer, UiProgressStatTeamFile, UiStripKind, f, r, UiProgressTeamTint(team));
    }
}

void PsRecell(const FrameMsg* msg, PsStatBar& s) {
    // Kinds and team colours come from server data: one out of range shows no cell.
    const uint32_t cell = s.kind <= 9 && s.team <= 8 ? UiStatCell(s.kind, s.team) : UiStatCellNone;
    // A new kind or team that leads to the same cell restarts nothing and redraws nothing.
    if (cell == s.cell) return;
    s.previousCell = s.cell;
    s.cell = cell;
    // A fade needs two real cells: kind 3 to 7 goes from cell 3 to 8 and fades, but kind 9 to 3
    // starts from no cell and switches at once. Faint bars skip it because their alpha is fixed.
    if (s.previousCell != UiStatCellNone && cell != UiStatCellNone && !(msg->style & UiProgressStatStyleFaint)) {
        s.flashLeft = kPsFlash;
        FrameRegisterNotify(msg->frame, FrNotifyTimeStep);
    }
    // Layer 4 holds the new cell and layer 5 the old one, so both are redrawn.
    FrameInvalidateLayers(msg->frame, 0x30);
}

// Sets alpha on the models already in the layers. It runs after each draw, as new models need it
// applied again, and on time steps to move the fade without a redraw.
void PsAlphas(const FrameMsg* msg, const PsStatBar& s) {
    const FrameId frame = msg->frame;
    if (msg->style & UiProgressStatStyleFaint) {
        for (uint32_t layer = 4; layer < FrameLayerCount; ++layer) UiProgressLayerAlpha(frame, layer, kPsFaintAlpha);
        return;
    }
    // The old cell lies over the new one and fades out: alpha is 255 with the full 0.2 left, 128
    // at 0.1 and 0 at the end.
    if (s.flashLeft > 0)
        UiProgressLayerAlpha(frame, 5, uint32_t(std::lround((1 - UiEase(s.flashLeft, kPsFlash)) * 255)));
}

// Rebuilds the layers named in the mask, where bit n is layer n: 4 the fill, 5 the secondary value
// or fading cell, 6 the frame, 8 text and arrows, 9 the state glow. Everything is laid out in the
// turned rectangle, so a vertical bar needs no drawing code of its own.
void PsDraw(const FrameMsg* msg, PsStatBar& s, const CtlProgressDrawMsg& d) {
    const FrameId frame = msg->frame;
    const uint32_t style = msg->style;
    UiProgressTurn turn(d.rect);
    const float* r = turn.rect;
    const float f = UiProgressFraction(d.value, d.maximum);
    // The bar's own text changes name layer 6, the frame's here: the text is in 8.
    if ((d.mask & 0x40) && !(d.mask & 0x100)) FrameInvalidateLayers(frame, 0x100);
    if (d.mask & 0x10) PsCellFill(frame, 4, s.cell, f, r);
    if (d.mask & 0x20) {
        // The secondary value takes precedence over the fading cell in this layer. With a maximum
        // of 0 the test fails for any value, so nothing is drawn for it.
        if (s.secondary >= 0 && uint32_t(s.secondary) < d.maximum)
            PsCellFill(frame, 5, kPsSecondaryCell, UiProgressFraction(uint32_t(s.secondary), d.maximum), r);
        else if (s.flashLeft > 0)
            PsCellFill(frame, 5, s.previousCell, f, r);
    }
    if (d.mask & 0x40) {
        float grown[4];
        if (style & UiProgressStatStyleBigFrame) {
            UiCtlGrowRect(grown, r, 7, 2, 7, 2);
            UiCtlNineGrid(frame, grown, kPsBigFrameFile, 32, 32, 6);
        } else {
            UiCtlGrowRect(grown, r, 2, 2, 2, 2);
            UiCtlNineGrid(frame, grown, kPsSmallFrameFile, 16, 16, 6);
        }
    }
    if (d.mask & 0x100) {
        const float font = FrameGetFontHeight(frame);
        const bool wide = style & UiProgressStatStyleWideText;
        bool drawn = false;
        // Without the wide style, text needs a horizontal bar at least 0.85 of the font height: a
        // font of 16 needs 13.6. The wide style drops both conditions and widens the text area by
        // 5000 on each side, so the bar's width does not limit it.
        if (d.text && (wide || (!turn.vertical && r[3] - r[1] >= 0.85f * font))) {
            float width = 0;
            UiProgressText(frame, 8, d.text, r, wide ? 5000.0f : 0.0f, &width);
            s.widestText = std::max(s.widestText, width);
            drawn = true;
        }
        // Arrows are as tall as the font, so a font height of 0 draws none. The gap is the widest
        // text so far, or 0 when no text was drawn this time.
        if (s.arrows && font > 0)
            UiCtlDrawRateArrows(frame, 8, UiRateArrows{{r[0], r[1], r[2], r[3]}, s.arrows, font,
                                                       drawn ? s.widestText : 0.0f, nullptr});
    }
    if (d.mask & 0x200) {
        // Both bits together have art of their own; with neither set the layer stays empty.
        const uint32_t file = s.state == 3 ? kPsGlowBoth : s.state == 2 ? kPsGlowBit1 : s.state == 1 ? kPsGlowBit0 : 0;
        if (file) {
            float grown[4];
            UiCtlGrowRect(grown, r, 2, 2, 2, 2);
            UiCtlNineGrid(frame, grown, file, 32, 32, 9);
        }
    }
    // Comes after all drawing and covers just the layers in the mask, whose models are the newly
    // built ones.
    turn.TurnBack(frame, d.mask);
    PsAlphas(msg, s);
}

void PsSetStateBit(FrameId frame, PsStatBar& s, uint32_t bit, bool on) {
    const uint32_t state = on ? s.state | bit : s.state & ~bit;
    // Repeating the same state costs no redraw.
    if (state == s.state) return;
    s.state = state;
    FrameInvalidateLayers(frame, 0x200);
}

// Number messages carry their value in the pointer argument itself, so it must not be
// dereferenced.
uintptr_t PsWord(void* arg) { return reinterpret_cast<uintptr_t>(arg); }

}  // namespace

uint32_t UiProgressTeamTint(uint32_t team) { return team < 8 ? kPsTeamTint[team] : 0xFFFFFFFF; }

// Handles messages in two stages: the first switch covers those that work without a PsStatBar, the
// second those that need one. What neither handles goes on to the engine bar, which keeps value,
// maximum and text.
uint32_t UiCtlProgressStatProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &CtlProgressProc;
            return 0;
        // The arrow art acquired here is given back on FrameMsgLastFrame, so the two cases must
        // stay paired.
        case FrameMsgFirstUse:
            UiCtlRateArrowsAcquire();
            return FrameCallBase(msg, arg, out);
        case FrameMsgLastFrame:
            UiCtlRateArrowsRelease();
            return FrameCallBase(msg, arg, out);
        case FrameMsgAttach:
            // The object is stored before the base call, so it is already in place while the
            // engine bar attaches.
            if (msg->param) *msg->param = new PsStatBar;
            return FrameCallBase(msg, arg, out);
        case FrameMsgDetach:
            delete CtlTakeObject<PsStatBar>(msg);
            return FrameCallBase(msg, arg, out);
        default:
            break;
    }
    PsStatBar* s = CtlObject<PsStatBar>(msg);
    if (!s) return FrameCallBase(msg, arg, out);
    switch (msg->msg) {
        case FrameMsgMargins:
            // The margin of 2 matches how far the small frame is grown past the bar in PsDraw.
            if (msg->style & UiProgressStatStyleBigFrame)
                UiCtlSetMargins(out, 0, 0, 0, 0);
            else
                UiCtlSetMargins(out, 2, 2, 2, 2);
            return 0;
        case FrameMsgMeasure: {
            // The base measures first because its desired size is then replaced: the full width
            // offered, and the font height plus 2.
            const uint32_t r = FrameCallBase(msg, arg, out);
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            m.desired[0] = m.width;
            m.desired[1] = FrameGetFontHeight(frame) + 2;
            return r;
        }
        case FrNotifyTimeStep:
            if (s->flashLeft > 0) {
                const float dt = arg ? static_cast<const FrTimeStepMsg*>(arg)->smoothed : 0;
                s->flashLeft = std::max(0.0f, s->flashLeft - dt);
                // While the fade runs, changing alpha is enough; at its end both layers are
                // redrawn so the old cell leaves layer 5.
                if (s->flashLeft == 0)
                    FrameInvalidateLayers(frame, 0x30);
                else
                    PsAlphas(msg, *s);
            }
            return UiProgressStepBase(msg, arg, out, s->flashLeft > 0);
        case CtlMsgProgressDraw:
            PsDraw(msg, *s, *static_cast<const CtlProgressDrawMsg*>(arg));
            return 0;
        case UiProgressMsgInvalidate: {
            const uintptr_t f = PsWord(arg);
            // Bit 1 redraws layers 4 and 5, bit 0 alone just layer 4, and bit 2 moves to bit 8 for
            // the text. Flags 5 give 0x110 and flags 6 give 0x130; the 0x1FF mask drops higher
            // flags.
            uint32_t mask = (f & 2) ? 0x30u : (f & 1) ? 0x10u : 0;
            mask |= uint32_t((f >> 2) << 8) & 0x1FF;
            if (mask) FrameInvalidateLayers(frame, mask);
            return 0;
        }
        case UiProgressMsg74:
            PsSetStateBit(frame, *s, 1, arg != nullptr);
            return 0;
        case UiProgressMsg77:
            PsSetStateBit(frame, *s, 2, arg != nullptr);
            return 0;
        case UiProgressMsg75: {
            const int32_t v = int32_t(PsWord(arg));
            if (v != s->secondary) {
                s->secondary = v;
                FrameInvalidateLayers(frame, 0x20);
            }
            return 0;
        }
        case UiProgressMsg76: {
            const int32_t count = int32_t(PsWord(arg));
            if (count != s->arrows) {
                s->arrows = count;
                FrameInvalidateLayers(frame, 0x100);
            }
            return 0;
        }
        case UiProgressMsgStatKind:
            if (PsWord(arg) > 9)
                LogPrintfA(2, "UiCtlProgressStatProc::SetKind(): kind %u out of range; no cell shown",
                           uint32_t(PsWord(arg)));
            // An out of range kind is stored all the same, and PsRecell then picks no cell, so the
            // plain fill shows until a valid kind arrives.
            s->kind = uint32_t(PsWord(arg));
            PsRecell(msg, *s);
            return 0;
        case UiProgressMsgStatTeam:
            if (PsWord(arg) > 8)
                LogPrintfA(2, "UiCtlProgressStatProc::SetTeam(): team colour %u out of range; no cell shown",
                           uint32_t(PsWord(arg)));
            s->team = uint32_t(PsWord(arg));
            // Kind and team may come in either order: kind 5 with team 3 ends at cell 13 both
            // ways, though only kind first gives a fade, from cell 5.
            PsRecell(msg, *s);
            return 0;
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
