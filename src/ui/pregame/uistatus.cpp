#include "ui/pregame/uistatus.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "agentview/composite/cpssample.h"
#include "base/diag/log.h"
#include "base/file/fileid.h"
#include "client/download/dnapi.h"
#include "frame/content/frcontent.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctledit/ctledit.h"
#include "frame/ctlframelist/ctlframelist.h"
#include "frame/ctlprogress/ctlprogress.h"
#include "frame/ctltext/ctltext.h"
#include "frame/ctlview/ctlview.h"
#include "frame/loop/frloop.h"
#include "frame/mouse/frmouse.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/paint/frpaint.h"
#include "frame/rect/frrect.h"
#include "frame/tip/frtip.h"
#include "game/agent/agent.h"
#include "graphics/device/grdevcmd.h"
#include "game/char/chquery.h"
#include "model/ctl/ctlmodel.h"
#include "model/instance/mdlinstance.h"
#include "model/write/mdlsample.h"
#include "ui/pregame/uipregame.h"

namespace {

constexpr float kBorder = 4;
constexpr float kTitle = 18;
constexpr char16_t kTip[] = u"Connection and frame status of this run";
constexpr char16_t kTitleText[] = u"Status";
// The title strip and the outline: grey over the dark frame.
constexpr uint32_t kTitleLayer = 2, kTitleTextLayer = 3, kOutlineColour = 0xFF808080;

constexpr float kGap = 2;
// The character's model: seen from its side and a little above, lit from the eye's
// side; a turn every 8 seconds.
constexpr float kModelEye[3] = {0, -260, -60}, kModelTarget[3] = {0, 0, -25};
constexpr float kModelLight[3] = {0.2762f, 0.9206f, 0.2762f};
constexpr float kTurnPerSecond = 0.785398f;

struct PanelState {
    FrameId panel = 0, view = 0, list = 0, leave = 0, input = 0;
    FrameId bar = 0;   // the map download's progress, shown while it runs
    FrameId model = 0;       // the character's model, once it is in the map
    bool modelShown = false;
    bool modelDrawn = false;  // said once in the log
    FcRequestHandle modelFiles = DnNoRequest;  // the model's files on their way
    float turn = 0;          // radians about the vertical
    char16_t text[160] = {};
    UiPregameStep step = UiPregameStep::Idle;
    uint32_t lines = 0;      // lines in the list, the child id of the newest
    uint32_t stepLine = 0;   // the current step's line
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
}

// A new step gets a line of its own; the current step's line follows its details.
void ShowStep() {
    if (!g_panel.list) return;
    const UiPregameStep step = UiPregameGetStep();
    if (g_panel.stepLine && step == g_panel.step) {
        const FrameId last = CtlFrameListGetItem(g_panel.list, g_panel.stepLine);
        if (last) CtlTextSetTextMsg71(last, g_panel.text);
        return;
    }
    g_panel.step = step;
    g_panel.stepLine = ++g_panel.lines;
    const FrameId line = CtlFrameListAdd(g_panel.list, 0, g_panel.stepLine, &CtlTextProc, nullptr);
    if (line) CtlTextSetTextMsg71(line, g_panel.text);
}

// A line the player confirmed with Enter joins the list as it was typed.
void AddTypedLine() {
    if (!g_panel.list || !g_panel.input) return;
    const uint32_t length = CtlEditGetLength(g_panel.input);
    if (!length) return;
    std::u16string typed(size_t{length} + 1, u'\0');
    CtlEditGetText(g_panel.input, length + 1, typed.data());
    typed.resize(length);
    const FrameId line = CtlFrameListAdd(g_panel.list, 0, ++g_panel.lines, &CtlTextProc, nullptr);
    if (line) CtlTextSetTextMsg71(line, typed.c_str());
    CtlEditSetText(g_panel.input, u"");
}

// The button at the bottom right, the input line left of it, the list of steps above.
void Arrange(float width, float height) {
    if (!g_panel.leave || !g_panel.view) return;
    float button[2];
    FrameMeasure(button, g_panel.leave, 0, 0);
    const float buttonLeft = std::max(0.0f, width - button[0]);
    FrameSetRect(g_panel.leave, buttonLeft, 0, std::min(width, button[0]), button[1]);
    float line[2] = {0, 0};
    if (g_panel.input) {
        FrameMeasure(line, g_panel.input, 0, 0);
        FrameSetRect(g_panel.input, 0, 0, std::max(0.0f, buttonLeft - kGap), std::max(line[1], button[1]));
    }
    float below = std::min(height, std::max(button[1], line[1]) + kGap);
    // The download's bar has its own row above the input line, kept while it is hidden so
    // the list does not jump when a download starts.
    if (g_panel.bar) {
        const float row = std::min(button[1], height - below);
        FrameSetRect(g_panel.bar, 0, below, width, row);
        below = std::min(height, below + row + kGap);
    }
    // The model view at the right of the list, in the screen's shape (its perspective is
    // the screen's).
    float side = 0;
    if (g_panel.model) {
        float sw = 4, sh = 3;
        FrGetScreenSize(&sw, &sh);
        const float rows = height - below;
        side = std::min(width / 3, sh > 0 ? rows * sw / sh : rows);
        FrameSetRect(g_panel.model, width - side, below, side, rows);
    }
    FrameSetRect(g_panel.view, 0, below, std::max(0.0f, width - side - (side ? kGap : 0)), height - below);
}

// In the map the view shows the character's model (the arm until characters have
// models of their own) and turns it.
// Its files are no start-up files: they are fetched when the character enters the map,
// and only where there is a device to draw them on.
constexpr uint32_t kModelFiles[] = {MdlBoxArmFileId, MdlBoxArmTextureFileId};
// With them the composite sample set: the character's own model where the server has it.
std::vector<uint32_t> ModelFiles() {
    std::vector<uint32_t> ids = CpsSampleFileIds();
    ids.insert(ids.end(), std::begin(kModelFiles), std::end(kModelFiles));
    return ids;
}

void CancelModelFiles() {
    if (g_panel.modelFiles != DnNoRequest && DnIsEnabled()) FcRequestCancel(g_panel.modelFiles);
    g_panel.modelFiles = DnNoRequest;
}

void UpdateModel(float seconds) {
    if (!g_panel.model || !FrameIsValid(g_panel.model)) return;
    if (!g_panel.modelShown) {
        if (g_panel.modelFiles != DnNoRequest) {
            DnArchivePump();
            if (FcRequestStatus(g_panel.modelFiles) != FcStatusFinished) return;
            g_panel.modelFiles = DnNoRequest;
        } else {
            if (UiPregameGetStep() != UiPregameStep::InGame) return;
            if (GrDevDefaultId() == 0xFFFFFFFF) {
                g_panel.modelShown = true;  // nothing would be seen
                return;
            }
            if (DnIsEnabled()) {
                const std::vector<uint32_t> files = ModelFiles();
                g_panel.modelFiles = DnFileCacheRequest(uint32_t(files.size()), files.data(), 0);
                if (g_panel.modelFiles != DnNoRequest) return;
            }
        }
        g_panel.modelShown = true;
        if (HModel player = UiStatusShowCharacter()) {
            Ctl3dModelSetInstance(g_panel.model, player);
            HandleClose(player);
            LogPrintfA(1, "Status: showing the character's composite model");
        } else {
            char16_t name[3];
            FileIdToName(MdlBoxArmFileId, name);
            Ctl3dModelSetModel(g_panel.model, name);
            Ctl3dModelPlaySequence(g_panel.model, MdlBoxArmSequenceId, 0);
            LogPrintfA(1, "Status: showing the character's model");
        }
    }
    CpsUpdate();
    Ctl3dModelState state{};
    if (!Ctl3dModelGetState(g_panel.model, &state) || !state.model) return;
    if (!g_panel.modelDrawn && state.drawn && ModelIsValid(state.model)) {
        g_panel.modelDrawn = true;
        LogPrintfA(1, "Status: the character's model is drawn (%u graphics models)", state.drawn);
    }
    g_panel.turn = std::fmod(g_panel.turn + seconds * kTurnPerSecond, 6.2831853f);
    const Vec3 origin{0, 0, 0}, forward{std::cos(g_panel.turn), std::sin(g_panel.turn), 0};
    ModelSetPosition(state.model, &origin, &forward);
}

uint32_t ChildNotified(const FrameNotifyRecord& n) {
    if (n.frame == g_panel.leave && n.code == CtlNotifyClick) {
        UiPregameLeave();
        return 0;
    }
    if (n.frame == g_panel.input && n.code == CtlNotifyEditEnter) {
        AddTypedLine();
        return 0;
    }
    // The list grew: its newest line comes into view.
    if (n.frame == g_panel.view && n.code == CtlViewNotifyLayout) CtlViewSetVScrollPos(g_panel.view, INT32_MAX);
    return 0;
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
        case FrameMsgSized: {
            const auto* size = static_cast<const FrameSizedMsg*>(arg);
            Arrange(size->width, size->height);
            return 0;
        }
        case FrameMsgDetach:
            CancelModelFiles();
            CpsSampleRelease();
            break;
        case FrameMsgNotifyParent:
            return ChildNotified(*static_cast<const FrameNotifyRecord*>(arg));
        case FrNotifyUpdate: {
            UpdateModel(arg ? static_cast<const FrUpdateMsg*>(arg)->step : 0.0f);
            char16_t text[sizeof g_panel.text / sizeof g_panel.text[0]];
            ComposeText(text, sizeof text / sizeof text[0]);
            uint32_t percent = 0;
            const bool downloading = UiPregameGetMapProgress(&percent);
            if (g_panel.bar && FrameIsValid(g_panel.bar)) {
                FrameShow(g_panel.bar, downloading);
                if (downloading) CtlProgressSetValue(g_panel.bar, percent);
            }
            if (std::memcmp(text, g_panel.text, sizeof text) != 0 || UiPregameGetStep() != g_panel.step) {
                std::memcpy(g_panel.text, text, sizeof text);
                ShowStep();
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

bool UiStatusCharacterLook(uint32_t* appearance, uint32_t equipment[ChCliEquipSlots]) {
    const AgentId agent = ChCliGetControlledAgentId();
    const ChCliAppearance* look = agent ? ChCliGetAgentAppearance(agent) : nullptr;
    if (!look) return false;
    *appearance = look->words[3];
    for (uint32_t slot = 0; slot < ChCliEquipSlots; ++slot) equipment[slot] = ChCliGetAgentEquipSlot(agent, slot);
    return true;
}

HModel UiStatusShowCharacter() {
    uint32_t appearance = 0, equipment[ChCliEquipSlots] = {};
    if (!UiStatusCharacterLook(&appearance, equipment)) return nullptr;
    const Vec3 at{0, 0, 0};
    return CpsSampleShowCharacter(&at, appearance, equipment);
}

FrameId UiStatusPanelCreate() {
    g_panel = PanelState{};
    ComposeText(g_panel.text, sizeof g_panel.text / sizeof g_panel.text[0]);
    const FrameId panel = FrameCreate(0, FrameStyleTopLevel, 0, &PanelProc, nullptr, nullptr);
    if (!FrameIsValid(panel)) return 0;
    g_panel.panel = panel;
    // The list and the button take no hover of their own, so the panel keeps its tip.
    FrameChildSpec list{0, 0, &CtlFrameListProc, nullptr};
    g_panel.view = FrameCreate(panel, CtlViewStyleVRight, UiStatusViewId, &CtlViewProc, &list, nullptr);
    FrameSetMouseFlags(g_panel.view, 0, FrMouseDefaultKinds);
    g_panel.list = CtlViewGetContent(g_panel.view);
    FrameSetMouseFlags(g_panel.list, 0, FrMouseDefaultKinds);
    g_panel.step = UiPregameGetStep();
    ShowStep();
    g_panel.leave = FrameCreate(panel, 0, UiStatusLeaveId, &CtlBtnProc, nullptr, nullptr);
    CtlBtnSetTextLiteral(g_panel.leave, u"Leave");
    // The input line takes presses (focus, caret) but no hover, for the same reason.
    g_panel.input = FrameCreate(panel, 0, UiStatusInputId, &CtlEditProc, nullptr, nullptr);
    FrameSetMouseFlags(g_panel.input, 0, FrMouseHover);
    g_panel.bar = FrameCreate(panel, CtlProgressStylePercent | FrameStyleStartHidden, UiStatusProgressChild, &CtlProgressProc,
                              nullptr, nullptr);
    // The model view takes no hover either; its eye and light stay.
    g_panel.model = FrameCreate(panel, 0, UiStatusModelId, &Ctl3dModelProc, nullptr, nullptr);
    FrameSetMouseFlags(g_panel.model, 0, FrMouseDefaultKinds);
    Ctl3dModelSetEye(g_panel.model, kModelEye);
    Ctl3dModelSetTarget(g_panel.model, kModelTarget);
    Ctl3dModelSetLight(g_panel.model, kModelLight, 0xFFFFFFFF, 0.7f, 0xFF808080, 0.4f);
    FrameSetRect(panel, 0, 0, 240, 96);
    FrameSetPosFromTop(panel, 16, 16);
    FrameSetMinSize(panel, 120, 48);
    FrameSetTip(panel, 0, &TipProc, kTip, 0);
    FrameRegisterNotify(panel, FrNotifyUpdate);
    return panel;
}

const char16_t* UiStatusPanelText() { return g_panel.text; }

FrameId UiStatusPanelList() { return g_panel.list; }

FrameId UiStatusPanelInput() { return g_panel.input; }

FrameId UiStatusPanelProgressBar() { return g_panel.bar; }

FrameId UiStatusPanelModelView() { return g_panel.model; }
