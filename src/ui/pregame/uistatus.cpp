#include "ui/pregame/uistatus.h"

#include <cstdio>
#include <cstring>

#include "frame/content/frcontent.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/tip/frtip.h"
#include "game/agent/agent.h"
#include "game/char/chquery.h"
#include "ui/pregame/uipregame.h"

namespace {

constexpr float kBorder = 4;
constexpr float kTitle = 18;
constexpr char16_t kTip[] = u"Connection and frame status of this run";
constexpr char16_t kTitleText[] = u"Status";
// The title strip and the outline: grey over the dark frame.
constexpr uint32_t kTitleLayer = 2, kTitleTextLayer = 3, kOutlineColour = 0xFF808080;

struct PanelState {
    FrameId panel = 0;
    FrameId bar = 0;   // the map download's progress, shown while it runs
    char16_t text[160] = {};
};
PanelState g_panel;

const char* StepName(UiPregameStep step) {
    switch (step) {
        case UiPregameStep::Idle: return "Starting";
        case UiPregameStep::WaitingHello: return "Connecting";
        case UiPregameStep::LoggingIn: return "Logging in";
        case UiPregameStep::ChoosingCharacter: return "Choosing the character";
        case UiPregameStep::EnteringGame: return "Entering the game";
        case UiPregameStep::LoadingMap: return "Loading the map";
        case UiPregameStep::InGame: return "In the game";
        case UiPregameStep::Failed: return "Failed";
        case UiPregameStep::Left: return "Left";
    }
    return "";
}

// The step, and in the map the character's position.
void ComposeText(char16_t* out, size_t units) {
    char line[160];
    const UiPregameStep step = UiPregameGetStep();
    int n = std::snprintf(line, sizeof line, "%s", StepName(step));
    const AgentId agent = step == UiPregameStep::InGame ? ChCliGetControlledAgentId() : 0;
    if (agent && AgIsIdValid(agent)) {
        const PathPosition at = AgGetPosition(agent);
        std::snprintf(line + n, sizeof line - size_t(n), "\nMap %u\nCharacter at (%.0f, %.0f)", UiPregameGetMap().mapId,
                      double(at.x), double(at.y));
    }
    size_t i = 0;
    for (; line[i] && i + 1 < units; ++i) out[i] = char16_t(static_cast<unsigned char>(line[i]));
    out[i] = 0;
}

uint32_t PartAt(const FrameHitMsg& h) {
    const bool left = h.x < kBorder, right = h.x >= h.width - kBorder;
    const bool bottom = h.y < kBorder, top = h.y >= h.height - kBorder;
    if (top && left) return FrPartCornerTopLeft;
    if (top && right) return FrPartCornerTopRight;
    if (bottom && right) return FrPartCornerBottomRight;
    if (bottom && left) return FrPartCornerBottomLeft;
    if (top) return FrPartTop;
    if (right) return FrPartRight;
    if (bottom) return FrPartBottom;
    if (left) return FrPartLeft;
    if (h.y >= h.height - kBorder - kTitle) return FrPartTitle;
    return FrPartClient;
}

void BuildLayers(FrameId panel, const FrameBuildMsg& b) {
    const float w = b.width, h = b.height;
    const float title[4] = {kBorder, h - kBorder - kTitle, w - kBorder, h - kBorder};
    if (b.mask & (1u << kTitleLayer)) {
        FrameSendPaint(panel, 0, 0, title, kTitleLayer, 0);
        FrameSetLayerOutline(panel, b.frameRect, &kOutlineColour, 0xFFFFFFFF, kTitleLayer, nullptr);
    }
    if (b.mask & (1u << kTitleTextLayer))
        FrameSetLayerText(panel, kTitleText, -1, title, FrTextMiddle | FrTextSingleLine, -1, 0, 0, nullptr, nullptr,
                          kTitleTextLayer);
    if (b.mask & (1u << UiStatusTextLayer)) {
        const float area[4] = {b.clientRect[0] + 4, b.clientRect[1] + 2, b.clientRect[2] - 4, b.clientRect[3] - 2};
        FrameSetLayerText(panel, g_panel.text, -1, area, 0, -1, 0, 0, nullptr, nullptr, UiStatusTextLayer);
    }
}

uint32_t PanelProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery:
            static_cast<FrameClassQuery*>(arg)->baseProc = &FrSolidPaintProc;
            return 0;
        case FrameMsgHitOuter: {
            auto* h = static_cast<FrameHitMsg*>(arg);
            if (*h->answer == 1) *h->answer = PartAt(*h);
            return 0;
        }
        case FrameMsgMargins: {
            auto* m = static_cast<float*>(out);
            m[0] = m[1] = m[2] = kBorder;
            m[3] = kBorder + kTitle;
            return 0;
        }
        case FrameMsgPaint: {
            // The dark ground reaches under the borders and the title strip too.
            FramePaintMsg whole = *static_cast<const FramePaintMsg*>(arg);
            if (whole.value1 != 0) break;
            float outer[4];
            FrameGetOuterRect(outer, msg->frame);
            whole.rect[0] = whole.rect[1] = 0;
            whole.rect[2] = outer[2] - outer[0];
            whole.rect[3] = outer[3] - outer[1];
            return FrameCallBase(msg, &whole, out);
        }
        case FrameMsgBuildLayers:
            BuildLayers(msg->frame, *static_cast<const FrameBuildMsg*>(arg));
            return 0;
        case FrNotifyUpdate: {
            char16_t text[sizeof g_panel.text / sizeof g_panel.text[0]];
            ComposeText(text, sizeof text / sizeof text[0]);
            uint32_t percent = 0;
            const bool downloading = UiPregameGetMapProgress(&percent);
            if (g_panel.bar && FrameIsValid(g_panel.bar)) {
                FrameShow(g_panel.bar, downloading);
                if (downloading) CtlProgressSetValue(g_panel.bar, percent);
            }
            if (std::memcmp(text, g_panel.text, sizeof text) != 0) {
                std::memcpy(g_panel.text, text, sizeof text);
                FrameInvalidateLayers(msg->frame, 1u << UiStatusTextLayer);
            }
            return 0;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}

// The tip's size until text controls measure the text itself.
uint32_t TipProc(const FrameMsg* msg, void* arg, void* out) {
    if (msg->msg == FrameMsgClassQuery) {
        static_cast<FrameClassQuery*>(arg)->baseProc = &FrSolidPaintProc;
        return 0;
    }
    if (msg->msg == FrameMsgMeasure) {
        auto* m = static_cast<FrameMeasureMsg*>(arg);
        m->desired[0] = 7.0f * float(sizeof kTip / sizeof kTip[0] - 1);
        m->desired[1] = 20;
        return 0;
    }
    return FrameCallBase(msg, arg, out);
}

}  // namespace

FrameId UiStatusPanelCreate() {
    g_panel = PanelState{};
    ComposeText(g_panel.text, sizeof g_panel.text / sizeof g_panel.text[0]);
    const FrameId panel = FrameCreate(0, FrameStyleTopLevel, 0, &PanelProc, nullptr, nullptr);
    if (!FrameIsValid(panel)) return 0;
    g_panel.panel = panel;
    FrameSetRect(panel, 0, 0, 240, 96);
    FrameSetPosFromTop(panel, 16, 16);
    FrameSetMinSize(panel, 120, 48);
    FrameSetTip(panel, 0, &TipProc, kTip, 0);
    FrameRegisterNotify(panel, FrNotifyUpdate);
    // Along the client area's bottom edge, under the lines of text.
    g_panel.bar = FrameCreate(panel, CtlProgressStylePercent | FrameStyleStartHidden, UiStatusProgressChild, &CtlProgressProc,
                              nullptr, nullptr);
    FrameSetRect(g_panel.bar, 4, 2, 224, 16);
    return panel;
}

const char16_t* UiStatusPanelText() { return g_panel.text; }

FrameId UiStatusPanelProgressBar() { return g_panel.bar; }
