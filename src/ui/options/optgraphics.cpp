/*
 * Runs the graphics options page, keeping its controls, the device settings behind OptGr() and the
 * stored preferences in step. On attach the page builds its mode list and drop lists, shows the
 * current state and remembers it as confirmed. A mode, refresh or multisample choice is applied
 * from the selected positions; a failure brings back the confirmed selections, a full-screen
 * change waits for an answer, and other changes count as confirmed at once. The quality slider
 * instead writes a whole preset row. Drop list positions serve as indexes into the page's tables,
 * so both must be filled in the same order.
 */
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

// Row q belongs to slider position q, and OptGrQualityOf must read each row back as its own index.
// Row 2 has terrain 3, giving 3 - 1 = 2, and its reflection 2 keeps it from reading as 3; row 3
// gets there through reflection 3 and shadows 3.
constexpr OptGrPreset kGrPresets[4] = {
    {1, 0, 1, 1, 1, 0, false},
    {2, 1, 2, 2, 0, 0, false},
    {3, 2, 3, 2, 0, 0, true},
    {3, 3, 3, 3, 0, 1, true},
};
// The zero mask in the first row means it is offered whatever the device's capabilities, so the
// list is never empty.
constexpr OptGrMultiSample kGrMultiSample[OptGrMultiSampleCount] = {
    {0, 0, 1360}, {1, 1024, 1361}, {2, 2048, 1362}, {3, 4096, 1363}, {4, 8192, 100268}};
struct GrScaleItem {
    uint32_t text;
    int32_t value;
};
// GrShowScale falls back to the first row by position, so the row with value -1 has to stay first.
constexpr GrScaleItem kGrScale[4] = {{1397, -1}, {1396, 0}, {1398, 1}, {1399, 2}};
constexpr uint32_t kGrWindowedText = 1351, kGrWindowedFullText = 100267, kGrSizeText = 1352;
constexpr uint32_t kGrRateText = 1354, kGrDefaultRateText = 1355;
constexpr uint32_t kGrConfirmText = 1373, kGrRevertButtonText = 30, kGrKeepButtonText = 1374;
constexpr uint32_t kGrErrorText = 1356;
constexpr uint32_t kGrBitFailed = 1, kGrBitFullScreen = 2;
constexpr uint32_t kGrNotifyImeKind = 56, kGrNotifyScreenSize = 63;
constexpr uint32_t kGrImeKindMultiSample = 3;

struct GrLabelRow {
    uint32_t child, text;
};
constexpr GrLabelRow kGrLabels[] = {{3, 1349}, {4, 1350}, {6, 1353}, {8, 1364}, {14, 1395}, {10, 1357}, {11, 1358}, {12, 1359}};

// Pairs of child ids: 4, 6, 8 and 14 are the labels of drop lists 5, 7, 9 and 15. Measuring and
// layout share this table, so a new row reaches both.
constexpr OptRow kGrRows[] = {{OptRowWide, 3}, {4, 5}, {6, 7}, {8, 9}, {14, 15}, {OptRowWide, 10},
                            {OptRowWide, 13}, {11, 12}, {OptRowWide, 2}};
constexpr uint32_t kGrRowCount = sizeof kGrRows / sizeof kGrRows[0];
constexpr float kGrLabelWidth = 162, kGrListWidth = 220;

struct GrPage {
    OptGrModeList list;
    // Drop list position of each multisample table entry, or 0 for an entry that was not offered.
    int32_t multiItem[OptGrMultiSampleCount];
    // The last confirmed selections: mode, refresh and multisample items.
    int32_t confirmed[3];
};

FrameId GrChild(FrameId f, uint32_t id) { return FrameGetChild(f, id); }
int32_t GrSelected(FrameId f, uint32_t id) { return CtlQueryArgMsg70(GrChild(f, id)); }
// An index that is negative or past the end is ignored and leaves the list as it is.
void GrSelect(FrameId f, uint32_t id, int32_t index) {
    if (index >= 0 && uint32_t(index) < CtlQueryArgMsg68(GrChild(f, id)))
        FrameSendMsg(GrChild(f, id), CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{index}), nullptr);
}

// Refills the refresh list in the order of the mode's slice of rates, so firstRate plus a selected
// position finds the rate again. Windowed entries have rateCount 0, which leaves the list empty
// and disabled. The entry must be a valid index, so callers clamp a negative selection to 0.
void GrFillRefresh(FrameId f, const GrPage& p, int32_t entry) {
    const FrameId drop = GrChild(f, OptGrChildRefresh);
    FrameSendMsg(drop, CtlMsgDropClear, nullptr, nullptr);
    const OptGrMode& m = p.list.modes[size_t(entry)];
    for (uint32_t i = 0; i < m.rateCount; ++i) {
        const uint32_t rate = p.list.rates[m.firstRate + i];
        CtlDropListAddItem(drop, rate ? TextEncodeStringArgs(kGrRateText, TextParamNum1, rate)
                                      : TextEncodeString(kGrDefaultRateText),
                           rate);
    }
    FrameEnable(drop, m.bank == OptGrBankFull);
    if (m.rateCount) GrSelect(f, OptGrChildRefresh, 0);
}

void GrShowScale(FrameId f) {
    const OptGrOps& g = OptGr();
    const FrameId drop = GrChild(f, OptGrChildScale);
    // The size comes from the device capabilities, not from the selected item, so this has to run
    // again after a mode change; GrModeChosen and the screen size notice both see to that.
    const bool on = OptGrScaleEnabled(g.getCap(OptGrValueWidth), g.getCap(OptGrValueHeight), false);
    FrameEnable(drop, on);
    if (!on) {
        GrSelect(f, OptGrChildScale, 0);
        return;
    }
    OptSelectValue(drop, uint32_t(PrefGetChoice(PrefChoiceUiScale)));
}

// Reads the windowed bank because GrApplyMode writes each multisample change there, while it skips
// the full-screen bank when OptGrValueFullFlag2 is set. In full screen that same flag disables the
// list.
void GrShowMultiSample(FrameId f, const GrPage& p) {
    const OptGrOps& g = OptGr();
    const uint32_t value = g.getValue(OptGrBankWindowed, OptGrValueMultiSample);
    // A value whose entry was not offered has multiItem 0 and so selects the first item.
    for (uint32_t i = 0; i < OptGrMultiSampleCount; ++i)
        if (kGrMultiSample[i].value == value) GrSelect(f, OptGrChildMultiSample, p.multiItem[i]);
    const bool full = g.getBank() == OptGrBankFull;
    FrameEnable(GrChild(f, OptGrChildMultiSample), !(full && g.getValue(OptGrBankFull, OptGrValueFullFlag2)));
}

// Positions are enough to restore a state, because the mode list is built once per page. The
// refresh position only has meaning together with the mode position beside it.
void GrRemember(FrameId f, GrPage& p) {
    p.confirmed[0] = GrSelected(f, OptGrChildResolution);
    p.confirmed[1] = GrSelected(f, OptGrChildRefresh);
    p.confirmed[2] = GrSelected(f, OptGrChildMultiSample);
}

// Sets the controls from what the device reports. If no mode matches, entry stays 0, the plain
// windowed item, which OptGrBuildModes puts first in its result.
void GrShowState(FrameId f, GrPage& p) {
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
    GrSelect(f, OptGrChildResolution, entry);
    // Filling selects item 0, the default rate, so it must come before the loop that moves the
    // selection to the device's own rate. A rate the mode does not list leaves the default
    // selected.
    GrFillRefresh(f, p, entry);
    const OptGrMode& m = p.list.modes[size_t(entry)];
    const uint32_t rate = g.getValue(OptGrBankFull, OptGrValueRefresh);
    for (uint32_t i = 0; i < m.rateCount; ++i)
        if (p.list.rates[m.firstRate + i] == rate) GrSelect(f, OptGrChildRefresh, int32_t(i));
    GrShowMultiSample(f, p);
    CtlSliderSetValue(GrChild(f, OptGrChildQuality),
                      int32_t(OptGrQualityOf(g.mapGetOption(2), g.postEnabled(), g.mapGetOption(1), g.shadowGetLevel())));
    GrShowScale(f);
}

// Writes the selected positions to the device and returns kGrBit flags. Size and rate are compared
// before writing, so kGrBitFullScreen, which leads to the confirmation box, is raised only by a
// real change. Going from windowed to full screen at an unchanged size and rate still raises it,
// through the bank switch.
uint32_t GrApplyMode(FrameId f, GrPage& p) {
    const OptGrOps& g = OptGr();
    const int32_t entry = GrSelected(f, OptGrChildResolution);
    ED_ASSERT_MSG(entry >= 0, "DlgOptGr: no resolution selected");
    const OptGrMode& e = p.list.modes[size_t(entry)];
    uint32_t bits = 0;
    if (e.bank == OptGrBankFull) {
        if (g.getValue(OptGrBankFull, OptGrValueWidth) != e.width ||
            g.getValue(OptGrBankFull, OptGrValueHeight) != e.height) {
            g.setValue(OptGrBankFull, OptGrValueWidth, e.width);
            g.setValue(OptGrBankFull, OptGrValueHeight, e.height);
            bits |= kGrBitFullScreen;
        }
        const int32_t r = GrSelected(f, OptGrChildRefresh);
        ED_ASSERT_MSG(r >= 0, "DlgOptGr: no refresh rate selected");
        const uint32_t rate = p.list.rates[e.firstRate + uint32_t(r)];
        if (g.getValue(OptGrBankFull, OptGrValueRefresh) != rate) {
            g.setValue(OptGrBankFull, OptGrValueRefresh, rate);
            PrefSetValue(PrefValueRefresh, rate);
            bits |= kGrBitFullScreen;
        }
    } else {
        // No flag is raised here, so a windowed choice that validates is accepted without asking.
        g.setValue(OptGrBankWindowed, OptGrValueWindowedFull, e.flag);
    }
    // The switch follows the writes above, so the bank already holds the chosen size and rate when
    // it becomes current.
    if (g.getBank() != e.bank) {
        g.setBank(e.bank);
        if (e.bank == OptGrBankFull) bits |= kGrBitFullScreen;
    }
    const int32_t ms = GrSelected(f, OptGrChildMultiSample);
    ED_ASSERT_MSG(ms >= 0, "DlgOptGr: no multisample item selected");
    const uint32_t value = CtlQueryPairMsg72(GrChild(f, OptGrChildMultiSample), ms);
    if (g.getValue(OptGrBankWindowed, OptGrValueMultiSample) != value) {
        g.setValue(OptGrBankWindowed, OptGrValueMultiSample, value);
        if (g.getValue(OptGrBankFull, OptGrValueFullFlag2) == 0) g.setValue(OptGrBankFull, OptGrValueMultiSample, value);
    }
    // Stored even if validation then fails; in that case GrRevert applies the confirmed item and
    // stores its value over this one.
    PrefSetChoice(PrefChoiceMultiSample, int32_t(value));
    if (!g.validate()) bits |= kGrBitFailed;
    return bits;
}

// Puts the confirmed positions back and applies them as if the user had chosen them. The refresh
// list is refilled before its position is restored, because filling resets the selection. The
// full-screen flag is ignored, so a revert asks no new question. If even the confirmed state fails
// there is nothing left to fall back on, and the program quits.
void GrRevert(FrameId f, GrPage& p) {
    GrSelect(f, OptGrChildResolution, p.confirmed[0]);
    GrFillRefresh(f, p, std::max(p.confirmed[0], 0));
    GrSelect(f, OptGrChildRefresh, p.confirmed[1]);
    GrSelect(f, OptGrChildMultiSample, p.confirmed[2]);
    if (GrApplyMode(f, p) & kGrBitFailed) {
        OptGr().quit();
        return;
    }
    GrShowState(f, p);
    GrRemember(f, p);
}

void GrShowError(FrameId f) {
    if (const FrameId old = GrChild(f, OptGrChildError)) FrameDestroy(old);
    UiCreateErrorBox(f, OptGrChildError, TextEncodeString(kGrErrorText));
}

// A box still open from an earlier change is replaced, so the countdown starts again at
// OptGrConfirmSeconds for the latest change.
void GrAskConfirm(FrameId f) {
    if (const FrameId old = GrChild(f, OptGrChildConfirm)) FrameDestroy(old);
    const FrameId box =
        FrameCreate(f, 32, OptGrChildConfirm, &DlgTimeout, const_cast<char16_t*>(TextEncodeString(kGrConfirmText)), nullptr);
    FrameSendMsg(box, DlgMsgMsgButton4Text, const_cast<char16_t*>(TextEncodeString(kGrRevertButtonText)), nullptr);
    FrameSendMsg(box, DlgMsgMsgButton6Text, const_cast<char16_t*>(TextEncodeString(kGrKeepButtonText)), nullptr);
    DlgTimeoutStart(box, OptGrConfirmSeconds);
}

// Failure is tested first because both flags can be set together, and a failed mode must not be
// offered for confirmation. While the box is open nothing is remembered, so a timeout can still
// return to the earlier state.
void GrModeChosen(FrameId f, GrPage& p) {
    const uint32_t bits = GrApplyMode(f, p);
    if (bits & kGrBitFailed) {
        GrRevert(f, p);
        GrShowError(f);
    } else if (bits & kGrBitFullScreen) {
        GrAskConfirm(f);
    } else {
        GrRemember(f, p);
    }
    GrShowScale(f);
}

// Applies row q and stores the same values as preferences. The mode, refresh rate and
// multisampling are not touched, so no confirmation is needed.
void GrApplyPreset(FrameId f, uint32_t q) {
    const OptGrOps& g = OptGr();
    const OptGrPreset& r = OptGrGetPreset(q);
    g.mapSetOption(2, r.terrain);
    PrefSetChoice(PrefChoiceTerrainQuality, int32_t(r.terrain));
    g.mapSetOption(1, r.reflection);
    PrefSetChoice(PrefChoiceReflections, int32_t(r.reflection));
    // Both banks get the values, so the preset still holds after a switch between windowed and
    // full screen.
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
    // The advanced panel shows these same settings and must read them again.
    FrameSendMsg(GrChild(f, OptGrChildAdvanced), OptAdvMsgReread, nullptr, nullptr);
}

void GrBuild(FrameId f, GrPage& p) {
    for (const GrLabelRow& l : kGrLabels) {
        const FrameId t = FrameCreate(f, l.child >= 10 && l.child <= 12 ? 8192 : 0, l.child, &CtlTextProc,
                                      const_cast<char16_t*>(TextEncodeString(l.text)), nullptr);
        if (l.child == 3) FrameSetFont(t, 8);
    }
    for (uint32_t id : {uint32_t(OptGrChildResolution), uint32_t(OptGrChildRefresh), uint32_t(OptGrChildMultiSample),
                        uint32_t(OptGrChildScale)})
        FrameCreate(f, 0, id, &UiCtlDropList, nullptr, nullptr);
    // The range has to match the preset rows, since OptGrGetPreset asserts on a position above 3.
    CtlSliderSetRange(FrameCreate(f, 0, OptGrChildQuality, &UiCtlSliderProc, nullptr, nullptr), 0, 3);
    FrameCreate(f, 0, OptGrChildAdvanced, &DlgGraphicsProc, nullptr, nullptr);
    FrameRegisterNotify(f, kGrNotifyImeKind);
    FrameRegisterNotify(f, kGrNotifyScreenSize);

    p.list = OptGrBuildModes();
    const FrameId modes = GrChild(f, OptGrChildResolution);
    // Items are added in the order of p.list.modes, which lets a selected position index that
    // vector directly.
    for (const OptGrMode& m : p.list.modes) {
        const char16_t* text = m.bank == OptGrBankWindowed
                                   ? TextEncodeString(m.flag ? kGrWindowedFullText : kGrWindowedText)
                                   : TextEncodeStringArgs(kGrSizeText, TextParamNum1, m.width, TextParamNum2, m.height);
        CtlDropListAddItem(modes, text, m.bank);
    }
    const uint32_t caps = OptGr().getCap(OptGrValueCaps);
    // Counts only the items really added. With masks 1024 and 4096 present but 2048 and 8192
    // absent, multiItem becomes 0, 1, 0, 2, 0.
    int32_t item = 0;
    for (uint32_t i = 0; i < OptGrMultiSampleCount; ++i) {
        const OptGrMultiSample& s = kGrMultiSample[i];
        p.multiItem[i] = 0;
        if (s.mask && !(caps & s.mask)) continue;
        CtlDropListAddItem(GrChild(f, OptGrChildMultiSample), TextEncodeString(s.text), s.value);
        p.multiItem[i] = item++;
    }
    for (const GrScaleItem& s : kGrScale) CtlDropListAddItem(GrChild(f, OptGrChildScale), TextEncodeString(s.text), uint32_t(s.value));
    GrShowState(f, p);
    // What the device had on opening is the first state a revert can return to.
    GrRemember(f, p);
}

void GrOnNotify(FrameId f, GrPage& p, const FrameNotifyRecord& n) {
    if (n.code <= FrameNotifyMouseDown) return;  // the engine's own notices
    switch (n.childId) {
        case OptGrChildResolution:
            if (n.code != CtlNotifyDropSelection) return;
            // The refresh list must belong to the new mode before GrApplyMode reads a position
            // from it. Refilling also selects the first rate, so choosing another size starts at
            // the default rate.
            GrFillRefresh(f, p, std::max(GrSelected(f, OptGrChildResolution), 0));
            GrModeChosen(f, p);
            return;
        case OptGrChildRefresh:
        case OptGrChildMultiSample:
            if (n.code == CtlNotifyDropSelection) GrModeChosen(f, p);
            return;
        case OptGrChildScale:
            if (n.code == CtlNotifyDropSelection) {
                // The value -1 was added to the list as an unsigned number, and the cast turns it
                // back.
                const auto value = int32_t(OptSelectedValue(GrChild(f, OptGrChildScale)));
                FrSetInterfaceScale(value);
                PrefSetChoice(PrefChoiceUiScale, value);
            }
            return;
        case OptGrChildQuality:
            // The notice carries the slider position in the pointer itself, not behind it.
            if (n.code == CtlNotifySliderChanged) GrApplyPreset(f, uint32_t(reinterpret_cast<intptr_t>(n.arg)));
            return;
        case OptGrChildAdvanced:
            // A click in the panel may have changed what the quality slider should read, so the
            // whole state is shown again.
            if (n.code == CtlNotifyClick) GrShowState(f, p);
            return;
        case OptGrChildConfirm:
            if (n.code == DlgMsgNotifyButton6) {
                // Only now does the new mode become the state that later reverts return to.
                GrRemember(f, p);
                FrameDestroy(GrChild(f, OptGrChildConfirm));
            } else if (n.code == DlgNotifyTimedOut) {
                // The box may already be on its way out when the notice arrives, and must not be
                // destroyed twice.
                if (const FrameId box = GrChild(f, OptGrChildConfirm); box && !FrameIsDestroying(box)) FrameDestroy(box);
                GrRevert(f, p);
            }
            return;
        default:
            return;
    }
}

}  // namespace

// Merges the enumerated modes into one entry per size, with all rates in a single shared vector.
// If 800 x 600 has rate 60 and 1024 x 768 has 60 and 75, rates becomes 0, 60, 0, 60, 75; the first
// size gets firstRate 0 and rateCount 2, the second 2 and 3.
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
        // Each size starts with rate 0, the default. A reported rate of 0 is therefore a duplicate
        // and is dropped, and sorting keeps the default first.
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
    return kGrPresets[q];
}

// An index past the table yields the first entry instead of an assertion.
const OptGrMultiSample& OptGrGetMultiSample(uint32_t i) { return kGrMultiSample[i < OptGrMultiSampleCount ? i : 0]; }

// Terrain sets the base position, post-processing lifts it to at least 2, and reflection 3 with
// shadows 3 forces 3. Terrain 1 with post-processing on thus reads as 2.
uint32_t OptGrQualityOf(uint32_t terrain, bool post, uint32_t reflection, uint32_t shadows) {
    ED_ASSERT_MSG(terrain >= 1 && terrain <= 3, "DlgOptGr: terrain option outside 1..3");
    uint32_t q = terrain - 1;
    if (post) q = std::max(q, 2u);
    if (reflection == 3 && shadows == 3) q = 3;
    return q;
}

// Maps the slider linearly to a gamma of 0.5 to 3.5 in 16.16 fixed point: 0 gives 32768 and 1000
// gives 229376.
uint32_t OptGrGammaWord(int32_t slider) {
    return uint32_t(std::floor((double(slider) * 3 * 0.001 + 0.5) * 65536));
}

// A zero word counts as gamma 1.0, which gives slider 166. Words outside the slider's range are
// clamped to its ends.
int32_t OptGrGammaSlider(uint32_t word) {
    const double g = word ? double(word) / 65536.0 : 1.0;
    return std::clamp(int32_t(std::floor((g - 0.5) / 3 * 1000)), 0, 1000);
}

// Both sides must exceed the limit, so 1024 x 600 is still refused.
bool OptGrScaleEnabled(uint32_t width, uint32_t height, bool fixed) { return !fixed && width > 800 && height > 600; }

// The page state lives in the frame's param slot, which is empty before attach and after detach;
// handlers that need it test p first.
uint32_t DlgOptGrProc(const FrameMsg* msg, void* arg, void* out) {
    auto* p = msg->param ? static_cast<GrPage*>(*msg->param) : nullptr;
    switch (msg->msg) {
        case FrameMsgAttach:
            if (!msg->param) return 0;
            // The slot is filled before GrBuild runs, so a message that arrives during building
            // already finds the page.
            p = new GrPage{};
            *msg->param = p;
            GrBuild(msg->frame, *p);
            return 0;
        case FrameMsgDetach:
            delete p;
            if (msg->param) *msg->param = nullptr;
            return 0;
        case FrameMsgNotifyParent:
            if (p) GrOnNotify(msg->frame, *p, *static_cast<const FrameNotifyRecord*>(arg));
            return 0;
        case kGrNotifyImeKind:
            // The second word of the notice tells its kind; other kinds leave the list alone.
            if (p && arg && static_cast<const uint32_t*>(arg)[1] == kGrImeKindMultiSample) GrShowMultiSample(msg->frame, *p);
            return 0;
        case kGrNotifyScreenSize:
            GrShowScale(msg->frame);
            return 0;
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            OptLayoutRows(msg->frame, kGrRows, kGrRowCount, s.width, s.height, kGrLabelWidth, kGrListWidth);
            return 0;
        }
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            OptMeasureRows(msg->frame, kGrRows, kGrRowCount, m.width, m.desired);
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}
