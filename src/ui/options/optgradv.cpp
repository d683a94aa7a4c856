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

// The value is what gets stored and applied; it need not equal the item's position in the list.
struct AdvAdvItem {
    uint32_t text, value;
};
// The count is written by hand beside the items pointer, so adding an item to an array means
// raising its count in kAdvLists too.
struct AdvAdvList {
    uint32_t child, label, labelText;
    const AdvAdvItem* items;
    uint32_t count;
};
constexpr AdvAdvItem kAdvTerrain[] = {{1389, 1}, {1390, 2}, {1391, 3}};
constexpr AdvAdvItem kAdvReflection[] = {{1384, 0}, {1385, 1}, {1386, 2}, {1387, 3}};
// Values run against the positions: the first item stands for 2 and the last for 0, so selection
// has to go by value.
constexpr AdvAdvItem kAdvTexture[] = {{1407, 2}, {1408, 1}, {1409, 0}};
constexpr AdvAdvItem kAdvShadows[] = {{1401, 0}, {1402, 1}, {1403, 2}, {1404, 3}};
constexpr AdvAdvItem kAdvShader[] = {{44169, 1}, {44170, 2}, {44171, 3}};
constexpr AdvAdvList kAdvLists[] = {
    {OptAdvChildTerrain, 1, 1388, kAdvTerrain, 3},    {OptAdvChildReflection, 3, 1383, kAdvReflection, 4},
    {OptAdvChildTexture, 5, 1406, kAdvTexture, 3},    {OptAdvChildShadows, 7, 1400, kAdvShadows, 4},
    {OptAdvChildShader, 9, 44168, kAdvShader, 3},
};
struct AdvAdvCheck {
    uint32_t child, text;
};
constexpr AdvAdvCheck kAdvChecks[] = {{OptAdvChildForceFilter, 73189}, {OptAdvChildPost, 1365}, {OptAdvChildVsync, 1369},
                                {OptAdvChildPlayerRes, 94122},   {OptAdvChildNoLod, 1366}};
constexpr uint32_t kAdvHeaderText = 1366, kAdvGammaText = 1368, kAdvAutoText = 1367;
constexpr uint32_t kAdvApiText = 1370, kAdvApiD3d8Text = 1371, kAdvApiD3d9Text = 1372;
constexpr uint32_t kAdvLabelColour = 0xFFFFEAB8;
// One bit per setting that AdvApply writes only when it was changed; the four together make 1 + 2
// + 4 + 8 = 15.
constexpr uint32_t kAdvMaskGamma = 1, kAdvMaskShader = 2, kAdvMaskTexture = 4, kAdvMaskVsync = 8, kAdvMaskAll = 15;
// A position on the gamma slider's 0 to 1000 range, not a gamma word; AdvApply converts it.
constexpr int32_t kAdvAutoGamma = 166;
constexpr uint32_t kAdvCheckStyle = 8192, kAdvAutoStyle = 0x88000;

// Rows pair a label with its control, or give one child the full width. The label ids 1, 3, 5, 7
// and 9 come from kAdvLists, and 11 is the gamma label made in AdvBuild.
constexpr OptRow kAdvRows[] = {{OptRowWide, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 10}, {11, 12},
                            {OptRowWide, 13}, {OptRowWide, 14}, {OptRowWide, 15}, {OptRowWide, 16},
                            {OptRowWide, 17}, {OptRowWide, 18}, {OptRowWide, 19}};
constexpr uint32_t kAdvRowCount = sizeof kAdvRows / sizeof kAdvRows[0];
constexpr float kAdvLabelWidth = 162, kAdvListWidth = 130;

// Lives from attach to detach. postAvailable is settled once in AdvBuild; mask collects the
// guarded settings that the next AdvApply must write and is zero between applies.
struct AdvPanel {
    bool postAvailable;
    uint32_t mask;
};

FrameId AdvChild(FrameId f, uint32_t id) { return FrameGetChild(f, id); }
bool AdvIsChecked(FrameId f, uint32_t id) { return OptIsChecked(AdvChild(f, id)); }
void AdvSetChecked(FrameId f, uint32_t id, bool on) { OptSetChecked(AdvChild(f, id), on); }
uint32_t AdvSel(FrameId f, uint32_t id) { return OptSelectedValue(AdvChild(f, id)); }
// Writes the windowed and the fullscreen bank alike, so the two do not drift apart on a setting
// shared by both.
void AdvBothBanks(uint32_t index, uint32_t value) {
    OptGr().setValue(OptGrBankWindowed, index, value);
    OptGr().setValue(OptGrBankFull, index, value);
}

// Loads the present state into the controls and leaves the mask alone. AdvBuild uses it for the
// first fill and the reread message for later refreshes.
void AdvRead(FrameId f, const AdvPanel& p) {
    const OptGrOps& g = OptGr();
    OptSelectValue(AdvChild(f, OptAdvChildShader), g.getCap(OptGrValueShader));
    OptSelectValue(AdvChild(f, OptAdvChildShadows), g.shadowGetLevel());
    // Map option 2 is terrain and 1 is reflection; AdvApply writes with the same numbers, and 3
    // for the no-LOD switch.
    OptSelectValue(AdvChild(f, OptAdvChildTerrain), g.mapGetOption(2));
    OptSelectValue(AdvChild(f, OptAdvChildReflection), g.mapGetOption(1));
    OptSelectValue(AdvChild(f, OptAdvChildTexture), g.getCap(OptGrValueTextureReduce));
    AdvSetChecked(f, OptAdvChildForceFilter, g.getCap(OptGrValueForceFilter) != 0);
    // Without post-processing support the box shows unchecked whatever postEnabled reports.
    AdvSetChecked(f, OptAdvChildPost, p.postAvailable && g.postEnabled());
    AdvSetChecked(f, OptAdvChildPlayerRes, PrefGetFlag(PrefFlagPlayerResolution) != 0);
    // The fullscreen bank holds a gamma word, which is turned into a slider position here;
    // OptGrGammaWord goes the other way in AdvApply.
    CtlSliderSetValue(AdvChild(f, OptAdvChildGamma), OptGrGammaSlider(g.getValue(OptGrBankFull, OptGrValueGamma)));
    AdvSetChecked(f, OptAdvChildVsync, g.getCap(OptGrValueVsync) != 0);
    AdvSetChecked(f, OptAdvChildNoLod, PrefGetFlag(PrefFlagNoLod) != 0);
}

// Takes its values from the controls, so they must be filled before it runs. Shader, texture,
// vsync and gamma are written only if their mask bit is set; the rest are written on every call.
// Changing the shadows thus also sends the terrain and reflection choices again, but leaves the
// device's shader value untouched.
void AdvApply(FrameId f, AdvPanel& p) {
    const OptGrOps& g = OptGr();
    if (p.mask & kAdvMaskShader) {
        const uint32_t shader = AdvSel(f, OptAdvChildShader);
        AdvBothBanks(OptGrValueShader, shader);
        PrefSetChoice(PrefChoiceShaderQuality, int32_t(shader));
    }
    const uint32_t shadows = AdvSel(f, OptAdvChildShadows);
    // The level is set only when it differs, sparing a needless shadow change when another control
    // caused the apply; the preference is stored either way.
    if (shadows != g.shadowGetLevel()) g.shadowSetLevel(shadows);
    PrefSetChoice(PrefChoiceShadowQuality, int32_t(shadows));
    const uint32_t terrain = AdvSel(f, OptAdvChildTerrain);
    g.mapSetOption(2, terrain);
    PrefSetChoice(PrefChoiceTerrainQuality, int32_t(terrain));
    const uint32_t reflection = AdvSel(f, OptAdvChildReflection);
    g.mapSetOption(1, reflection);
    PrefSetChoice(PrefChoiceReflections, int32_t(reflection));
    const bool noLod = AdvIsChecked(f, OptAdvChildNoLod);
    g.mapSetOption(3, noLod);
    PrefSetFlag(PrefFlagNoLod, noLod);
    if (p.mask & kAdvMaskTexture) {
        const uint32_t texture = AdvSel(f, OptAdvChildTexture);
        AdvBothBanks(OptGrValueTextureReduce, texture);
        PrefSetValue(PrefValueTextureLod, texture);
    }
    const bool filter = AdvIsChecked(f, OptAdvChildForceFilter);
    AdvBothBanks(OptGrValueForceFilter, filter);
    PrefSetValue(PrefValueTexFilterMode, filter);
    // When post-processing is not available its preference is left alone, so the unchecked box
    // does not overwrite the stored choice.
    if (p.postAvailable) {
        const bool post = AdvIsChecked(f, OptAdvChildPost);
        g.postSet(post);
        PrefSetFlag(PrefFlagPostProcess, post);
    }
    g.mapTerrainDetail();
    if (p.mask & kAdvMaskVsync) {
        const bool vsync = AdvIsChecked(f, OptAdvChildVsync);
        g.setValue(OptGrBankFull, OptGrValueVsync, vsync);
        g.setValue(OptGrBankWindowed, OptGrValueVsync, vsync);
        PrefSetFlag(PrefFlagVerticalSync, vsync);
    }
    if (p.mask & kAdvMaskGamma) {
        // The word, not the slider position, goes to both banks and to the preference.
        const uint32_t word = OptGrGammaWord(CtlSliderGetValue(AdvChild(f, OptAdvChildGamma)));
        AdvBothBanks(OptGrValueGamma, word);
        PrefSetValue(PrefValueFullscreenGamma, word);
    }
    PrefSetFlag(PrefFlagPlayerResolution, AdvIsChecked(f, OptAdvChildPlayerRes));
    // Cleared only after all four guarded blocks have read it; otherwise the next change of any
    // control would write those settings again.
    p.mask = 0;
    // Sent last, so the parent hears of the change once values and preferences are in place.
    FrameNotifyParent(f, CtlNotifyClick, nullptr, nullptr);
}

// Works through the controls: it sets them from the probe or to fixed values, then lets AdvApply
// read them back, so display, device and preferences end up with the same choices.
void AdvAutoDetect(FrameId f, AdvPanel& p) {
    // Zeroed first, so a field that the probe does not fill reads as 0.
    PrefGraphicsProbe probe{};
    PrefProbeGraphics(true, &probe);
    OptSelectValue(AdvChild(f, OptAdvChildShadows), probe.shadowQuality);
    OptSelectValue(AdvChild(f, OptAdvChildTerrain), probe.terrainQuality);
    OptSelectValue(AdvChild(f, OptAdvChildReflection), probe.reflections);
    OptSelectValue(AdvChild(f, OptAdvChildTexture), probe.textureLod);
    AdvSetChecked(f, OptAdvChildForceFilter, probe.sixth != 0);
    AdvSetChecked(f, OptAdvChildPost, p.postAvailable && probe.postProcess);
    // Vsync on, player resolution off, no-LOD off and the gamma position are fixed choices and do
    // not depend on the probe.
    AdvSetChecked(f, OptAdvChildVsync, true);
    AdvSetChecked(f, OptAdvChildPlayerRes, false);
    AdvSetChecked(f, OptAdvChildNoLod, false);
    CtlSliderSetValue(AdvChild(f, OptAdvChildGamma), kAdvAutoGamma);
    // Outside AdvOnNotify this is the only place that sets mask bits; without it AdvApply would
    // skip the texture, vsync and gamma values just chosen.
    p.mask = kAdvMaskAll;
    AdvApply(f, p);
}

// The order matters: the API decides postAvailable, which the post check and AdvRead both use, and
// AdvRead needs all the controls to exist.
void AdvBuild(FrameId f, AdvPanel& p) {
    const uint32_t api = OptGr().api();
    p.postAvailable = api == OptGrApiD3d9;
    FrameSetFont(FrameCreate(f, 0, 0, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(kAdvHeaderText)), nullptr), 8);
    for (const AdvAdvList& l : kAdvLists) {
        const FrameId label =
            FrameCreate(f, 0, l.label, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(l.labelText)), nullptr);
        FrameSendMsg(label, CtlMsgTextSetColour, const_cast<uint32_t*>(&kAdvLabelColour), nullptr);
        const FrameId drop = FrameCreate(f, 0, l.child, &UiCtlDropList, nullptr, nullptr);
        // The item's value is attached to it, so AdvSel returns the setting itself, such as 2 for
        // the first texture item.
        for (uint32_t i = 0; i < l.count; ++i) CtlDropListAddItem(drop, TextEncodeString(l.items[i].text), l.items[i].value);
    }
    const FrameId gammaLabel =
        FrameCreate(f, 0, 11, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(kAdvGammaText)), nullptr);
    FrameSendMsg(gammaLabel, CtlMsgTextSetColour, const_cast<uint32_t*>(&kAdvLabelColour), nullptr);
    // The range is set before AdvRead places the slider, as gamma positions are counted in
    // thousandths here.
    CtlSliderSetRange(FrameCreate(f, 0, OptAdvChildGamma, &UiCtlSliderProc, nullptr, nullptr), 0, 1000);
    for (const AdvAdvCheck& c : kAdvChecks)
        FrameCreate(f, kAdvCheckStyle, c.child, &UiCtlBtn, const_cast<char16_t*>(TextEncodeString(c.text)), nullptr);
    // The check is created in any case and only disabled without Direct3D 9, so it keeps its place
    // in the rows.
    FrameEnable(AdvChild(f, OptAdvChildPost), p.postAvailable);
    FrameCreate(f, kAdvAutoStyle, OptAdvChildAutoDetect, &UiCtlBtn, const_cast<char16_t*>(TextEncodeString(kAdvAutoText)),
                nullptr);
    // With any other API this line of text is not created, as there is no name to put into it.
    if (api == OptGrApiD3d8 || api == OptGrApiD3d9) {
        const uint32_t name = api == OptGrApiD3d8 ? kAdvApiD3d8Text : kAdvApiD3d9Text;
        const FrameId text = FrameCreate(f, 0, OptAdvChildApi, &CtlTextProc,
                                         const_cast<char16_t*>(TextEncodeStringArgs(
                                             kAdvApiText, TextParamSeg1, TextEncodeString(name))),
                                         nullptr);
        FrameSetFont(text, 3);
    }
    AdvRead(f, p);
}

// Passes on only the notice that means a real change for each kind of control. Guarded settings
// get their mask bit before AdvApply runs, since it would skip them otherwise.
void AdvOnNotify(FrameId f, AdvPanel& p, const FrameNotifyRecord& n) {
    if (n.code <= FrameNotifyMouseDown) return;  // the engine's own notices
    switch (n.childId) {
        // These three are not guarded by the mask, so AdvApply picks them up without a bit.
        case OptAdvChildTerrain:
        case OptAdvChildReflection:
        case OptAdvChildShadows:
            if (n.code == CtlNotifyDropSelection) AdvApply(f, p);
            return;
        case OptAdvChildTexture:
        case OptAdvChildShader:
            if (n.code != CtlNotifyDropSelection) return;
            p.mask |= n.childId == OptAdvChildTexture ? kAdvMaskTexture : kAdvMaskShader;
            AdvApply(f, p);
            return;
        case OptAdvChildGamma:
            // Acts on the changed notice, unlike the floater slider of the general page, which
            // waits for the release.
            if (n.code != CtlNotifySliderChanged) return;
            p.mask |= kAdvMaskGamma;
            AdvApply(f, p);
            return;
        case OptAdvChildVsync:
            if (n.code != CtlNotifyChecked && n.code != CtlNotifyUnchecked) return;
            p.mask |= kAdvMaskVsync;
            AdvApply(f, p);
            return;
        case OptAdvChildForceFilter:
        case OptAdvChildPost:
        case OptAdvChildPlayerRes:
        case OptAdvChildNoLod:
            if (n.code == CtlNotifyChecked || n.code == CtlNotifyUnchecked) AdvApply(f, p);
            return;
        case OptAdvChildAutoDetect:
            if (n.code == CtlNotifyClick) AdvAutoDetect(f, p);
            return;
        default:
            return;
    }
}

}  // namespace

// The frame's param slot owns the panel: attach allocates it, detach frees it, and every message
// in between fetches it from there.
uint32_t DlgGraphicsProc(const FrameMsg* msg, void* arg, void* out) {
    auto* p = msg->param ? static_cast<AdvPanel*>(*msg->param) : nullptr;
    switch (msg->msg) {
        case FrameMsgAttach:
            if (!msg->param) return 0;
            // The braces zero the panel, so no mask bit is set before the first change.
            p = new AdvPanel{};
            *msg->param = p;
            // The slot is filled before the children are created, so a notification that arrives
            // during the build already finds the panel.
            AdvBuild(msg->frame, *p);
            return 0;
        case FrameMsgDetach:
            // Deleting null does nothing, so a detach without a panel is harmless; clearing the
            // slot then keeps later messages from using the freed one.
            delete p;
            if (msg->param) *msg->param = nullptr;
            return 0;
        case FrameMsgNotifyParent:
            if (p) AdvOnNotify(msg->frame, *p, *static_cast<const FrameNotifyRecord*>(arg));
            return 0;
        case OptAdvMsgReread:
            // Refreshes the controls from the current state, for changes made outside this panel,
            // without calling AdvApply itself.
            if (p) AdvRead(msg->frame, *p);
            return 0;
        case FrameMsgSized: {
            const auto& s = *static_cast<const FrameSizedMsg*>(arg);
            OptLayoutRows(msg->frame, kAdvRows, kAdvRowCount, s.width, s.height, kAdvLabelWidth, kAdvListWidth);
            return 0;
        }
        case FrameMsgMeasure: {
            const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
            OptMeasureRows(msg->frame, kAdvRows, kAdvRowCount, m.width, m.desired);
            return 0;
        }
        default:
            return FrameCallBase(msg, arg, out);
    }
}
