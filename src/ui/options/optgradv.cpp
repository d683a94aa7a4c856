// The advanced graphics panel (DlgGraphics): one list or check per setting, read from
// the device, the map, the shadows and the preferences, applied at once.
#include <algorithm>

#include "client/pref/pref.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltext/ctltext.h"
#include "frame/font/frfont.h"
#include "frame/relation/frrelation.h"
#include "text/text/text.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlsmall.h"
#include "ui/options/optgrdevice.h"
#include "ui/options/optgraphics.h"
#include "ui/options/optlayout.h"
#include "frame/rect/frrect.h"

namespace {

struct AdvItem {
    uint32_t text, value;
};
struct AdvList {
    uint32_t child, label, labelText;
    const AdvItem* items;
    uint32_t count;
};
constexpr AdvItem kTerrain[] = {{1389, 1}, {1390, 2}, {1391, 3}};
constexpr AdvItem kReflection[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
constexpr AdvItem kTexture[] = {{1407, 2}, {1408, 1}, {1409, 0}};
constexpr AdvItem kShadows[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}};
constexpr AdvItem kShader[] = {{44169, 1}, {44170, 2}, {44171, 3}};
constexpr AdvList kLists[] = {
    {OptAdvChildTerrain, 1, 1388, kTerrain, 3},    {OptAdvChildReflection, 3, 1383, kReflection, 4},
    {OptAdvChildTexture, 5, 1406, kTexture, 3},    {OptAdvChildShadows, 7, 1400, kShadows, 4},
    {OptAdvChildShader, 9, 44168, kShader, 3},
};
struct AdvCheck {
    uint32_t child, text;
};
constexpr AdvCheck kChecks[] = {{OptAdvChildForceFilter, 73189}, {OptAdvChildPost, 1365}, {OptAdvChildVsync, 1369},
                                {OptAdvChildPlayerRes, 94122},   {OptAdvChildNoLod, 1366}};
constexpr uint32_t kHeaderText = 1366, kGammaText = 1368, kAutoText = 1367;
constexpr uint32_t kApiText = 1370, kApiD3d8Text = 1371, kApiD3d9Text = 1372;
constexpr uint32_t kLabelColour = 0xFFFFEAB8;
constexpr uint32_t kMaskGamma = 1, kMaskShader = 2, kMaskTexture = 4, kMaskVsync = 8, kMaskAll = 15;
constexpr int32_t kAutoGamma = 166;
constexpr uint32_t kCheckStyle = 8192, kAutoStyle = 0x88000;

constexpr OptRow kRows[] = {{OptRowWide, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12},
                            {OptRowWide, 13}, {OptRowWide, 14}, {OptRowWide, 15}, {OptRowWide, 16},
                            {OptRowWide, 17}, {OptRowWide, 18}, {OptRowWide, 19}};
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];
constexpr float kLabelWidth = 162, kListWidth = 130;

struct Panel {
    bool postAvailable;
    uint32_t mask;
};

FrameId Child(FrameId f, uint32_t id) { return FrameGetChild(f, id); }
bool IsChecked(FrameId f, uint32_t id) {
    uint32_t on = 0;
    FrameSendMsg(Child(f, id), CtlMsgBtnIsChecked, nullptr, &on);
    return on != 0;
}
void SetChecked(FrameId f, uint32_t id, bool on) {
    FrameSendMsg(Child(f, id), CtlMsgBtnSetChecked, on ? reinterpret_cast<void*>(uintptr_t{1}) : nullptr, nullptr);
}
uint32_t Sel(FrameId f, uint32_t id) { return OptGrSelectedValue(Child(f, id)); }
void BothBanks(uint32_t index, uint32_t value) {
    OptGr().setValue(OptGrBankWindowed, index, value);
    OptGr().setValue(OptGrBankFull, index, value);
}

void Read(FrameId f, const Panel& p) {
    const OptGrOps& g = OptGr();
    OptGrSelectValue(Child(f, OptAdvChildShader), g.getCap(OptGrValueShader));
    OptGrSelectValue(Child(f, OptAdvChildShadows), g.shadowGetLevel());
    OptGrSelectValue(Child(f, OptAdvChildTerrain), g.mapGetOption(2));
    OptGrSelectValue(Child(f, OptAdvChildReflection), g.mapGetOption(1));
    OptGrSelectValue(Child(f, OptAdvChildTexture), g.getCap(OptGrValueTextureReduce));
    SetChecked(f, OptAdvChildForceFilter, g.getCap(OptGrValueForceFilter) != 0);
    SetChecked(f, OptAdvChildPost, p.postAvailable && g.postEnabled());
    SetChecked(f, OptAdvChildPlayerRes, PrefGetFlag(PrefFlagPlayerResolution) != 0);
    CtlSliderSetValue(Child(f, OptAdvChildGamma), OptGrGammaSlider(g.getValue(OptGrBankFull, OptGrValueGamma)));
    SetChecked(f, OptAdvChildVsync, g.getCap(OptGrValueVsync) != 0);
    SetChecked(f, OptAdvChildNoLod, PrefGetFlag(PrefFlagNoLod) != 0);
}

void Apply(FrameId f, Panel& p) {
    const OptGrOps& g = OptGr();
    if (p.mask & kMaskShader) {
        const uint32_t shader = Sel(f, OptAdvChildShader);
        BothBanks(OptGrValueShader, shader);
        PrefSetChoice(PrefChoiceShaderQuality, int32_t(shader));
    }
    const uint32_t shadows = Sel(f, OptAdvChildShadows);
    if (shadows != g.shadowGetLevel()) g.shadowSetLevel(shadows);
    PrefSetChoice(PrefChoiceShadowQuality, int32_t(shadows));
    const uint32_t terrain = Sel(f, OptAdvChildTerrain);
    g.mapSetOption(2, terrain);
    PrefSetChoice(PrefChoiceTerrainQuality, int32_t(terrain));
    const uint32_t reflection = Sel(f, OptAdvChildReflection);
    g.mapSetOption(1, reflection);
    PrefSetChoice(PrefChoiceReflections, int32_t(reflection));
    const bool noLod = IsChecked(f, OptAdvChildNoLod);
    g.mapSetOption(3, noLod);
    PrefSetFlag(PrefFlagNoLod, noLod);
    if (p.mask & kMaskTexture) {
        const uint32_t texture = Sel(f, OptAdvChildTexture);
        BothBanks(OptGrValueTextureReduce, texture);
        PrefSetValue(PrefValueTextureLod, texture);
    }
    const bool filter = IsChecked(f, OptAdvChildForceFilter);
    BothBanks(OptGrValueForceFilter, filter);
    PrefSetValue(PrefValueTexFilterMode, filter);
    if (p.postAvailable) {
        const bool post = IsChecked(f, OptAdvChildPost);
        g.postSet(post);
        PrefSetFlag(PrefFlagPostProcess, post);
    }
    g.mapTerrainDetail();
    if (p.mask & kMaskVsync) {
        const bool vsync = IsChecked(f, OptAdvChildVsync);
        g.setValue(OptGrBankFull, OptGrValueVsync, vsync);
        g.setValue(OptGrBankWindowed, OptGrValueVsync, vsync);
        PrefSetFlag(PrefFlagVerticalSync, vsync);
    }
    if (p.mask & kMaskGamma) {
        const uint32_t word = OptGrGammaWord(CtlSliderGetValue(Child(f, OptAdvChildGamma)));
        BothBanks(OptGrValueGamma, word);
        PrefSetValue(PrefValueFullscreenGamma, word);
    }
    PrefSetFlag(PrefFlagPlayerResolution, IsChecked(f, OptAdvChildPlayerRes));
    p.mask = 0;
    FrameNotifyParent(f, CtlNotifyClick, nullptr, nullptr);
}

void AutoDetect(FrameId f, Panel& p) {
    PrefGraphicsProbe probe{};
    PrefProbeGraphics(true, &probe);
    OptGrSelectValue(Child(f, OptAdvChildShadows), probe.shadowQuality);
    OptGrSelectValue(Child(f, OptAdvChildTerrain), probe.terrainQuality);
    OptGrSelectValue(Child(f, OptAdvChildReflection), probe.reflections);
    OptGrSelectValue(Child(f, OptAdvChildTexture), probe.textureLod);
    SetChecked(f, OptAdvChildForceFilter, probe.sixth != 0);
    SetChecked(f, OptAdvChildPost, p.postAvailable && probe.postProcess);
    SetChecked(f, OptAdvChildVsync, true);
    SetChecked(f, OptAdvChildPlayerRes, false);
    SetChecked(f, OptAdvChildNoLod, false);
    CtlSliderSetValue(Child(f, OptAdvChildGamma), kAutoGamma);
    p.mask = kMaskAll;
    Apply(f, p);
}

void Build(FrameId f, Panel& p) {
    const uint32_t api = OptGr().api();
    p.postAvailable = api == OptGrApiD3d9;
    FrameSetFont(FrameCreate(f, 0, 0, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(kHeaderText)), nullptr), 8);
    for (const AdvList& l : kLists) {
        const FrameId label =
            FrameCreate(f, 0, l.label, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(l.labelText)), nullptr);
        FrameSendMsg(label, CtlMsgTextSetColour, const_cast<uint32_t*>(&kLabelColour), nullptr);
        const FrameId drop = FrameCreate(f, 0, l.child, &UiCtlDropList, nullptr, nullptr);
        for (uint32_t i = 0; i < l.count; ++i) CtlDropListAddItem(drop, TextEncodeString(l.items[i].text), l.items[i].value);
    }
    const FrameId gammaLabel =
        FrameCreate(f, 0, 11, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(kGammaText)), nullptr);
    FrameSendMsg(gammaLabel, CtlMsgTextSetColour, const_cast<uint32_t*>(&kLabelColour), nullptr);
    CtlSliderSetRange(FrameCreate(f, 0, OptAdvChildGamma, &UiCtlSliderProc, nullptr, nullptr), 0, 1000);
    for (const AdvCheck& c : kChecks)
        FrameCreate(f, kCheckStyle, c.child, &UiCtlBtn, const_cast<char16_t*>(TextEncodeString(c.text)), nullptr);
    FrameEnable(Child(f, OptAdvChildPost), p.postAvailable);
    FrameCreate(f, kAutoStyle, OptAdvChildAutoDetect, &UiCtlBtn, const_cast<char16_t*>(TextEncodeString(kAutoText)),
                nullptr);
    if (api == OptGrApiD3d8 || api == OptGrApiD3d9) {
        const uint32_t name = api == OptGrApiD3d8 ? kApiD3d8Text : kApiD3d9Text;
        const FrameId text = FrameCreate(f, 0, OptAdvChildApi, &CtlTextProc,
                                         const_cast<char16_t*>(TextEncodeStringArgs(
                                             kApiText, TextParamSeg1, TextEncodeString(name))),
                                         nullptr);
        FrameSetFont(text, 3);
    }
    Read(f, p);
}

void OnNotify(FrameId f, Panel& p, const FrameNotifyRecord& n) {
    switch (n.childId) {
        case OptAdvChildTerrain:
        case OptAdvChildReflection:
        case OptAdvChildShadows:
            if (n.code == CtlNotifyDropSelection) Apply(f, p);
            return;
        case OptAdvChildTexture:
        case OptAdvChildShader:
            if (n.code != CtlNotifyDropSelection) return;
            p.mask |= n.childId == OptAdvChildTexture ? kMaskTexture : kMaskShader;
            Apply(f, p);
            return;
        case OptAdvChildGamma:
            if (n.code != CtlNotifySliderChanged) return;
            p.mask |= kMaskGamma;
            Apply(f, p);
            return;
        case OptAdvChildVsync:
            if (n.code != CtlNotifyChecked && n.code != CtlNotifyUnchecked) return;
            p.mask |= kMaskVsync;
            Apply(f, p);
            return;
        case OptAdvChildForceFilter:
        case OptAdvChildPost:
        case OptAdvChildPlayerRes:
        case OptAdvChildNoLod:
            if (n.code == CtlNotifyChecked || n.code == CtlNotifyUnchecked) Apply(f, p);
            return;
        case OptAdvChildAutoDetect:
            if (n.code == CtlNotifyClick) AutoDetect(f, p);
            return;
        default:
            return;
    }
}

}  // namespace

void OptGrSelectValue(FrameId drop, uint32_t value) {
    const uint32_t count = CtlQueryArgMsg68(drop);
    for (uint32_t i = 0; i < count; ++i)
        if (CtlQueryPairMsg72(drop, int32_t(i)) == value) {
            FrameSendMsg(drop, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t(i)), nullptr);
            return;
        }
}

uint32_t OptGrSelectedValue(FrameId drop) {
    const int32_t index = CtlQueryArgMsg70(drop);
    return index < 0 ? 0 : CtlQueryPairMsg72(drop, index);
}

uint32_t DlgGraphicsProc(const FrameMsg* msg, void* arg, void* out) {
    auto* p = msg->param ? static_cast<Panel*>(*msg->param) : nullptr;
    switch (msg->msg) {
        case FrameMsgAttach:
            if (!msg->param) return 0;
            p = new Panel{};
            *msg->param = p;
            Build(msg->frame, *p);
            return 0;
        case FrameMsgDetach:
            delete p;
            if (msg->param) *msg->param = nullptr;
            return 0;
        case FrameMsgNotifyParent:
            if (p) OnNotify(msg->frame, *p, *static_cast<const FrameNotifyRecord*>(arg));
            return 0;
        case OptAdvMsgReread:
            if (p) Read(msg->frame, *p);
            return 0;
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            OptLayoutRows(msg->frame, kRows, kRowCount, s.width, s.height, kLabelWidth, kListWidth);
            return 0;
        }
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            OptMeasureRows(msg->frame, kRows, kRowCount, m.width, m.desired);
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}
