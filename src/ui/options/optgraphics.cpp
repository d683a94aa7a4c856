#include "ui/options/optgraphics.h"

#include <algorithm>
#include <cmath>

#include "base/core/edassert.h"
#include "client/pref/pref.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltext/ctltext.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/font/frfont.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "text/text/text.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlpanel.h"
#include "ui/ctl/uictlsmall.h"
#include "ui/ctl/uidlgwait.h"
#include "ui/options/optgrdevice.h"
#include "ui/options/optlayout.h"
#include "ui/pregame/uilanguage.h"

namespace {

constexpr OptGrPreset kPresets[4] = {
    {1, 0, 1, 1, 1, 0, false},
    {2, 1, 2, 2, 0, 0, false},
    {3, 2, 3, 2, 0, 0, true},
    {3, 3, 3, 3, 0, 1, true},
};
constexpr OptGrMultiSample kMultiSample[OptGrMultiSampleCount] = {
    {0, 0, 1360}, {1, 1024, 1361}, {2, 2048, 1362}, {3, 4096, 1363}, {4, 8192, 100268}};
struct ScaleItem {
    uint32_t text;
    int32_t value;
};
constexpr ScaleItem kScale[4] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};
constexpr uint32_t kWindowedText = 1351, kWindowedFullText = 100267, kSizeText = 1352;
constexpr uint32_t kRateText = 1354, kDefaultRateText = 1355;
constexpr uint32_t kConfirmText = 1373, kRevertButtonText = 30, kKeepButtonText = 1374;
constexpr uint32_t kErrorText = 1356;
constexpr uint32_t kBitFailed = 1, kBitFullScreen = 2;
constexpr uint32_t kNotifyImeKind = 56, kNotifyScreenSize = 63;
constexpr uint32_t kImeKindMultiSample = 3;

struct LabelRow {
    uint32_t child, text;
};
constexpr LabelRow kLabels[] = {{3, 1349}, {4, 1350}, {6, 1353}, {8, 1364}, {14, 1395}, {10, 1357}, {11, 1358}, {12, 1359}};

constexpr OptRow kRows[] = {{OptRowWide, 3}, {4, 5}, {6, 7}, {8, 9}, {14, 15}, {OptRowWide, 10},
                            {OptRowWide, 13}, {11, 12}, {OptRowWide, 2}};
constexpr uint32_t kRowCount = sizeof kRows / sizeof kRows[0];
constexpr float kLabelWidth = 162, kListWidth = 220;

struct Page {
    OptGrModeList list;
    int32_t multiItem[OptGrMultiSampleCount];
    // The last confirmed selections: mode, refresh and multisample items.
    int32_t confirmed[3];
};

FrameId Child(FrameId f, uint32_t id) { return FrameGetChild(f, id); }
int32_t Selected(FrameId f, uint32_t id) { return CtlQueryArgMsg70(Child(f, id)); }
void Select(FrameId f, uint32_t id, int32_t index) {
    if (index >= 0 && uint32_t(index) < CtlQueryArgMsg68(Child(f, id)))
        FrameSendMsg(Child(f, id), CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{index}), nullptr);
}

void FillRefresh(FrameId f, const Page& p, int32_t entry) {
    const FrameId drop = Child(f, OptGrChildRefresh);
    FrameSendMsg(drop, CtlMsgDropClear, nullptr, nullptr);
    const OptGrMode& m = p.list.modes[size_t(entry)];
    for (uint32_t i = 0; i < m.rateCount; ++i) {
        const uint32_t rate = p.list.rates[m.firstRate + i];
        CtlDropListAddItem(drop, rate ? TextEncodeStringArgs(kRateText, TextParamNum1, rate)
                                      : TextEncodeString(kDefaultRateText),
                           rate);
    }
    FrameEnable(drop, m.bank == OptGrBankFull);
    if (m.rateCount) Select(f, OptGrChildRefresh, 0);
}

void ShowScale(FrameId f) {
    const OptGrOps& g = OptGr();
    const FrameId drop = Child(f, OptGrChildScale);
    const bool on = OptGrScaleEnabled(g.getCap(OptGrValueWidth), g.getCap(OptGrValueHeight), false);
    FrameEnable(drop, on);
    if (!on) {
        Select(f, OptGrChildScale, 0);
        return;
    }
    OptGrSelectValue(drop, uint32_t(PrefGetChoice(PrefChoiceUiScale)));
}

void ShowMultiSample(FrameId f, const Page& p) {
    const OptGrOps& g = OptGr();
    const uint32_t value = g.getValue(OptGrBankWindowed, OptGrValueMultiSample);
    for (uint32_t i = 0; i < OptGrMultiSampleCount; ++i)
        if (kMultiSample[i].value == value) Select(f, OptGrChildMultiSample, p.multiItem[i]);
    const bool full = g.getBank() == OptGrBankFull;
    FrameEnable(Child(f, OptGrChildMultiSample), !(full && g.getValue(OptGrBankFull, OptGrValueFullFlag2)));
}

void Remember(FrameId f, Page& p) {
    p.confirmed[0] = Selected(f, OptGrChildResolution);
    p.confirmed[1] = Selected(f, OptGrChildRefresh);
    p.confirmed[2] = Selected(f, OptGrChildMultiSample);
}

void ShowState(FrameId f, Page& p) {
    const OptGrOps& g = OptGr();
    const uint32_t bank = g.getBank();
    const uint32_t flag = g.getValue(OptGrBankWindowed, OptGrValueWindowedFull) ? 1 : 0;
    const uint32_t w = g.getValue(OptGrBankFull, OptGrValueWidth), h = g.getValue(OptGrBankFull, OptGrValueHeight);
    int32_t entry = 0;
    for (size_t i = 0; i < p.list.modes.size(); ++i) {
        const OptGrMode& m = p.list.modes[i];
        if (m.bank != bank) continue;
        if (bank == OptGrBankWindowed ? m.flag == flag : (m.width == w && m.height == h)) {
            entry = int32_t(i);
            break;
        }
    }
    Select(f, OptGrChildResolution, entry);
    FillRefresh(f, p, entry);
    const OptGrMode& m = p.list.modes[size_t(entry)];
    const uint32_t rate = g.getValue(OptGrBankFull, OptGrValueRefresh);
    for (uint32_t i = 0; i < m.rateCount; ++i)
        if (p.list.rates[m.firstRate + i] == rate) Select(f, OptGrChildRefresh, int32_t(i));
    ShowMultiSample(f, p);
    CtlSliderSetValue(Child(f, OptGrChildQuality),
                      int32_t(OptGrQualityOf(g.mapGetOption(2), g.postEnabled(), g.mapGetOption(1), g.shadowGetLevel())));
    ShowScale(f);
}

uint32_t ApplyMode(FrameId f, Page& p) {
    const OptGrOps& g = OptGr();
    const int32_t entry = Selected(f, OptGrChildResolution);
    ED_ASSERT_MSG(entry >= 0, "DlgOptGr: no resolution selected");
    const OptGrMode& e = p.list.modes[size_t(entry)];
    uint32_t bits = 0;
    if (e.bank == OptGrBankFull) {
        if (g.getValue(OptGrBankFull, OptGrValueWidth) != e.width ||
            g.getValue(OptGrBankFull, OptGrValueHeight) != e.height) {
            g.setValue(OptGrBankFull, OptGrValueWidth, e.width);
            g.setValue(OptGrBankFull, OptGrValueHeight, e.height);
            bits |= kBitFullScreen;
        }
        const int32_t r = Selected(f, OptGrChildRefresh);
        ED_ASSERT_MSG(r >= 0, "DlgOptGr: no refresh rate selected");
        const uint32_t rate = p.list.rates[e.firstRate + uint32_t(r)];
        if (g.getValue(OptGrBankFull, OptGrValueRefresh) != rate) {
            g.setValue(OptGrBankFull, OptGrValueRefresh, rate);
            PrefSetValue(PrefValueRefresh, rate);
            bits |= kBitFullScreen;
        }
    } else {
        g.setValue(OptGrBankWindowed, OptGrValueWindowedFull, e.flag);
    }
    if (g.getBank() != e.bank) {
        g.setBank(e.bank);
        if (e.bank == OptGrBankFull) bits |= kBitFullScreen;
    }
    const int32_t ms = Selected(f, OptGrChildMultiSample);
    ED_ASSERT_MSG(ms >= 0, "DlgOptGr: no multisample item selected");
    const uint32_t value = CtlQueryPairMsg72(Child(f, OptGrChildMultiSample), ms);
    if (g.getValue(OptGrBankWindowed, OptGrValueMultiSample) != value) {
        g.setValue(OptGrBankWindowed, OptGrValueMultiSample, value);
        if (g.getValue(OptGrBankFull, OptGrValueFullFlag2) == 0) g.setValue(OptGrBankFull, OptGrValueMultiSample, value);
    }
    PrefSetChoice(PrefChoiceMultiSample, int32_t(value));
    if (!g.validate()) bits |= kBitFailed;
    return bits;
}

void Revert(FrameId f, Page& p) {
    Select(f, OptGrChildResolution, p.confirmed[0]);
    FillRefresh(f, p, std::max(p.confirmed[0], 0));
    Select(f, OptGrChildRefresh, p.confirmed[1]);
    Select(f, OptGrChildMultiSample, p.confirmed[2]);
    if (ApplyMode(f, p) & kBitFailed) {
        OptGr().quit();
        return;
    }
    ShowState(f, p);
    Remember(f, p);
}

void ShowError(FrameId f) {
    if (const FrameId old = Child(f, OptGrChildError)) FrameDestroy(old);
    UiCreateErrorBox(f, OptGrChildError, TextEncodeString(kErrorText));
}

void AskConfirm(FrameId f) {
    if (const FrameId old = Child(f, OptGrChildConfirm)) FrameDestroy(old);
    const FrameId box =
        FrameCreate(f, 32, OptGrChildConfirm, &DlgTimeout, const_cast<char16_t*>(TextEncodeString(kConfirmText)), nullptr);
    FrameSendMsg(box, DlgMsgMsgButton4Text, const_cast<char16_t*>(TextEncodeString(kRevertButtonText)), nullptr);
    FrameSendMsg(box, DlgMsgMsgButton6Text, const_cast<char16_t*>(TextEncodeString(kKeepButtonText)), nullptr);
    DlgTimeoutStart(box, OptGrConfirmSeconds);
}

void ModeChosen(FrameId f, Page& p) {
    const uint32_t bits = ApplyMode(f, p);
    if (bits & kBitFailed) {
        Revert(f, p);
        ShowError(f);
    } else if (bits & kBitFullScreen) {
        AskConfirm(f);
    } else {
        Remember(f, p);
    }
    ShowScale(f);
}

void ApplyPreset(FrameId f, uint32_t q) {
    const OptGrOps& g = OptGr();
    const OptGrPreset& r = OptGrGetPreset(q);
    g.mapSetOption(2, r.terrain);
    PrefSetChoice(PrefChoiceTerrainQuality, int32_t(r.terrain));
    g.mapSetOption(1, r.reflection);
    PrefSetChoice(PrefChoiceReflections, int32_t(r.reflection));
    for (uint32_t bank : {OptGrBankWindowed, OptGrBankFull}) {
        g.setValue(bank, OptGrValueShader, r.shader);
        g.setValue(bank, OptGrValueForceFilter, r.forceFilter);
        g.setValue(bank, OptGrValueTextureReduce, r.textureReduce);
    }
    PrefSetChoice(PrefChoiceShaderQuality, int32_t(r.shader));
    PrefSetValue(PrefValueTexFilterMode, r.forceFilter);
    if (r.shadows != g.shadowGetLevel()) g.shadowSetLevel(r.shadows);
    PrefSetChoice(PrefChoiceShadowQuality, int32_t(r.shadows));
    PrefSetValue(PrefValueTextureLod, r.textureReduce);
    g.postSet(r.post);
    PrefSetFlag(PrefFlagPostProcess, r.post);
    PrefSetFlag(PrefFlagPlayerResolution, int32_t(r.forceFilter));
    g.mapTerrainDetail();
    FrameSendMsg(Child(f, OptGrChildAdvanced), OptAdvMsgReread, nullptr, nullptr);
}

void Build(FrameId f, Page& p) {
    for (const LabelRow& l : kLabels) {
        const FrameId t = FrameCreate(f, l.child >= 10 && l.child <= 12 ? 8192 : 0, l.child, &CtlTextProc,
                                      const_cast<char16_t*>(TextEncodeString(l.text)), nullptr);
        if (l.child == 3) FrameSetFont(t, 8);
    }
    for (uint32_t id : {uint32_t(OptGrChildResolution), uint32_t(OptGrChildRefresh), uint32_t(OptGrChildMultiSample),
                        uint32_t(OptGrChildScale)})
        FrameCreate(f, 0, id, &UiCtlDropList, nullptr, nullptr);
    CtlSliderSetRange(FrameCreate(f, 0, OptGrChildQuality, &UiCtlSliderProc, nullptr, nullptr), 0, 3);
    FrameCreate(f, 0, OptGrChildAdvanced, &DlgGraphicsProc, nullptr, nullptr);
    FrameRegisterNotify(f, kNotifyImeKind);
    FrameRegisterNotify(f, kNotifyScreenSize);

    p.list = OptGrBuildModes();
    const FrameId modes = Child(f, OptGrChildResolution);
    for (const OptGrMode& m : p.list.modes) {
        const char16_t* text = m.bank == OptGrBankWindowed
                                   ? TextEncodeString(m.flag ? kWindowedFullText : kWindowedText)
                                   : TextEncodeStringArgs(kSizeText, TextParamNum1, m.width, TextParamNum2, m.height);
        CtlDropListAddItem(modes, text, m.bank);
    }
    const uint32_t caps = OptGr().getCap(OptGrValueCaps);
    int32_t item = 0;
    for (uint32_t i = 0; i < OptGrMultiSampleCount; ++i) {
        const OptGrMultiSample& s = kMultiSample[i];
        p.multiItem[i] = 0;
        if (s.mask && !(caps & s.mask)) continue;
        CtlDropListAddItem(Child(f, OptGrChildMultiSample), TextEncodeString(s.text), s.value);
        p.multiItem[i] = item++;
    }
    for (const ScaleItem& s : kScale) CtlDropListAddItem(Child(f, OptGrChildScale), TextEncodeString(s.text), uint32_t(s.value));
    ShowState(f, p);
    Remember(f, p);
}

void OnNotify(FrameId f, Page& p, const FrameNotifyRecord& n) {
    switch (n.childId) {
        case OptGrChildResolution:
            if (n.code != CtlNotifyDropSelection) return;
            FillRefresh(f, p, std::max(Selected(f, OptGrChildResolution), 0));
            ModeChosen(f, p);
            return;
        case OptGrChildRefresh:
        case OptGrChildMultiSample:
            if (n.code == CtlNotifyDropSelection) ModeChosen(f, p);
            return;
        case OptGrChildScale:
            if (n.code == CtlNotifyDropSelection) {
                const auto value = int32_t(OptGrSelectedValue(Child(f, OptGrChildScale)));
                FrSetInterfaceScale(value);
                PrefSetChoice(PrefChoiceUiScale, value);
            }
            return;
        case OptGrChildQuality:
            if (n.code == CtlNotifySliderChanged) ApplyPreset(f, uint32_t(reinterpret_cast<intptr_t>(n.arg)));
            return;
        case OptGrChildAdvanced:
            if (n.code == CtlNotifyClick) ShowState(f, p);
            return;
        case OptGrChildConfirm:
            if (n.code == DlgMsgNotifyButton6) {
                Remember(f, p);
                FrameDestroy(Child(f, OptGrChildConfirm));
            } else if (n.code == DlgNotifyTimedOut) {
                if (const FrameId box = Child(f, OptGrChildConfirm); box && !FrameIsDestroying(box)) FrameDestroy(box);
                Revert(f, p);
            }
            return;
        default:
            return;
    }
}

}  // namespace

OptGrModeList OptGrBuildModes() {
    OptGrModeList out;
    out.modes.push_back({OptGrBankWindowed, 0, 0, 0, 0, 0});
    out.modes.push_back({OptGrBankWindowed, 1, 0, 0, 0, 0});
    struct Found {
        uint32_t w, h;
        std::vector<uint32_t> rates;
    };
    std::vector<Found> found;
    uint32_t w = 0, h = 0, bits = 0, rate = 0;
    for (uint32_t n = 0; OptGr().enumMode(n, &w, &h, &bits, &rate); ++n) {
        if (bits <= 23 || w < 800 || h < 600) continue;
        auto it = std::find_if(found.begin(), found.end(), [&](const Found& x) { return x.w == w && x.h == h; });
        if (it == found.end()) it = found.insert(found.end(), Found{w, h, {0}});
        if (std::find(it->rates.begin(), it->rates.end(), rate) == it->rates.end()) it->rates.push_back(rate);
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.w != b.w ? a.w < b.w : a.h < b.h; });
    for (Found& x : found) {
        std::sort(x.rates.begin(), x.rates.end());
        out.modes.push_back({OptGrBankFull, 0, x.w, x.h, uint32_t(out.rates.size()), uint32_t(x.rates.size())});
        out.rates.insert(out.rates.end(), x.rates.begin(), x.rates.end());
    }
    return out;
}

const OptGrPreset& OptGrGetPreset(uint32_t q) {
    ED_ASSERT_MSG(q < 4, "OptGrGetPreset: quality outside 0..3");
    return kPresets[q];
}

const OptGrMultiSample& OptGrGetMultiSample(uint32_t i) { return kMultiSample[i < OptGrMultiSampleCount ? i : 0]; }

uint32_t OptGrQualityOf(uint32_t terrain, bool post, uint32_t reflection, uint32_t shadows) {
    ED_ASSERT_MSG(terrain >= 1 && terrain <= 3, "DlgOptGr: terrain option outside 1..3");
    uint32_t q = terrain - 1;
    if (post) q = std::max(q, 2u);
    if (reflection == 3 && shadows == 3) q = 3;
    return q;
}

uint32_t OptGrGammaWord(int32_t slider) {
    return uint32_t(std::floor((double(slider) * 3 * 0.001 + 0.5) * 65536));
}

int32_t OptGrGammaSlider(uint32_t word) {
    const double g = word ? double(word) / 65536.0 : 1.0;
    return std::clamp(int32_t(std::floor((g - 0.5) / 3 * 1000)), 0, 1000);
}

bool OptGrScaleEnabled(uint32_t width, uint32_t height, bool fixed) { return !fixed && width > 800 && height > 600; }

uint32_t DlgOptGrProc(const FrameMsg* msg, void* arg, void* out) {
    auto* p = msg->param ? static_cast<Page*>(*msg->param) : nullptr;
    switch (msg->msg) {
        case FrameMsgAttach:
            if (!msg->param) return 0;
            p = new Page{};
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
        case kNotifyImeKind:
            if (p && arg && static_cast<const uint32_t*>(arg)[1] == kImeKindMultiSample) ShowMultiSample(msg->frame, *p);
            return 0;
        case kNotifyScreenSize:
            ShowScale(msg->frame);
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
