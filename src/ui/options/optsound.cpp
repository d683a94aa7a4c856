/*
 * Connects the sound page's controls with the sound library and the stored preferences. A change
 * made by the player arrives in OnChildNotify, which applies it to the library and stores it in
 * the preferences; Refresh goes the other way and sets the controls from the library's current
 * state. Defaults resets the library, stores the result and then refreshes. Resizing and measuring
 * run the same Stack routine, so the size the page asks for comes from the same order of children
 * and the same gaps as its layout.
 */
#include "ui/options/optsound.h"

#include <cmath>

#include "client/pref/pref.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltext/ctltext.h"
#include "frame/font/frfont.h"
#include "frame/margins/frmargins.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "sound/musiclib/sndmusiclib.h"
#include "sound/options/sndsettings.h"
#include "text/text/text.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictlinstance.h"
#include "ui/ctl/uictlsmall.h"
#include "ui/options/optlayout.h"

namespace {

// Creation and stacking both walk this table, so its order is the order down the page. A new entry
// also gets its slider handling, its refresh and its reset from the loops over the table.
constexpr OptSoundVolume kSndVolumes[OptSoundVolumeCount] = {
    {2, 1, 1413, 3, PrefValueVolMusic},     {4, 3, 1411, 0, PrefValueVolBackground},
    {6, 5, 1412, 1, PrefValueVolEffect},    {8, 7, 38705, 4, PrefValueVolDialog},
    {10, 9, 38706, 2, PrefValueVolUi},
};
constexpr uint32_t kSndHeaderText = 1410, kSndFocusText = 50543, kSndHardwareText = 38707, kSndEaxText = 38708;
constexpr uint32_t kSndDefaultsText = 22;
constexpr uint32_t kSndQualityTexts[3] = {1414, 50541, 50542};
constexpr uint32_t kSndCheckStyle = 0x2300, kSndDefaultsStyle = 0x88300, kSndTextStyle = 768;
constexpr uint32_t kSndHeaderFont = 8;
constexpr float kSndIndent = 20;

constexpr uint32_t kSndPlaceFill = 304, kSndPlaceLeft = 20, kSndPlaceRight = 280, kSndPlaceLine = 274;

FrameId SndChild(FrameId page, uint32_t id) { return FrameGetChild(page, id); }

// Rounds to the nearest whole percent, so 0.996 gives 100 where cutting off the fraction would
// give 99.
int32_t SndPercent(float volume) { return int32_t(std::lround(volume * 100.0f)); }

class SndDlgOptSound final : public UiCtlInstance {
public:
    void OnCreate(void*) override {
        const FrameId page = frameId;
        FrameSetFont(Text(0, kSndHeaderText), kSndHeaderFont);
        for (const OptSoundVolume& v : kSndVolumes) {
            Text(v.label, v.labelText);
            Slider(v.slider, 100);
        }
        Check(OptSoundChildKeepFocus, kSndFocusText);
        // Ids 12, 13 and 14 take the three quality texts in order; Stack places them by the same
        // literal ids, just before the quality slider.
        for (uint32_t i = 0; i < 3; ++i) Text(12 + i, kSndQualityTexts[i]);
        Slider(OptSoundChildQuality, 4);
        Check(OptSoundChildHardware3d, kSndHardwareText);
        Check(OptSoundChildEax, kSndEaxText);
        FrameCreate(page, kSndDefaultsStyle, OptSoundChildDefaults, &UiCtlBtn,
                    const_cast<char16_t*>(TextEncodeString(kSndDefaultsText)), nullptr);
        FrameCreate(page, 0, OptSoundChildStatus, &UiCtlInstanceProc<StatusIcon>, nullptr, nullptr);
        // Comes last because it looks the controls up by id and sets their values.
        Refresh();
    }

    void OnChildNotify(const FrameNotifyRecord* n) override {
        if (n->code <= FrameNotifyMouseDown) return;  // the engine's own notices
        const auto value = int32_t(reinterpret_cast<intptr_t>(n->arg));
        // Volume sliders run from 0 to 100. The library gets a fraction and the preference keeps
        // the whole number: 75 sets a volume of 0.75 and stores 75.
        for (const OptSoundVolume& v : kSndVolumes)
            if (n->childId == v.slider && n->code == CtlNotifySliderChanged) {
                SndSetVolume(v.group, float(value) * 0.01f);
                PrefSetValue(v.preference, uint32_t(value));
                return;
            }
        switch (n->childId) {
            case OptSoundChildKeepFocus:
                if (n->code == CtlNotifyChecked || n->code == CtlNotifyUnchecked) {
                    // The box means the opposite of the setting: checking it turns global focus
                    // off. Refresh applies the same inversion, so the two must be changed
                    // together.
                    const bool keep = n->code == CtlNotifyUnchecked;
                    SndSetGlobalFocus(keep);
                    PrefSetFlag(PrefFlagSoundGlobalFocus, keep);
                }
                return;
            case OptSoundChildQuality:
                if (n->code == CtlNotifySliderChanged) {
                    SndSetQuality(value);
                    PrefSetValue(PrefValueSoundQuality, uint32_t(value));
                }
                return;
            case OptSoundChildHardware3d:
                if (n->code == CtlNotifyChecked) {
                    // EAX depends on hardware 3D. Checking this box only makes the EAX box
                    // available, and only if the library can do EAX; unchecking it both disables
                    // and clears the EAX box.
                    FrameEnable(SndChild(frameId, OptSoundChildEax), SndCanEax());
                    SndSetHardware3d(true);
                    PrefSetFlag(PrefFlagSoundHardware3d, 1);
                } else if (n->code == CtlNotifyUnchecked) {
                    FrameEnable(SndChild(frameId, OptSoundChildEax), 0);
                    OptSetChecked(SndChild(frameId, OptSoundChildEax), false);
                    SndSetHardware3d(false);
                    PrefSetFlag(PrefFlagSoundHardware3d, 0);
                }
                return;
            case OptSoundChildEax:
                if (n->code == CtlNotifyChecked || n->code == CtlNotifyUnchecked) {
                    const bool on = n->code == CtlNotifyChecked;
                    SndSetEax(on);
                    PrefSetFlag(PrefFlagSoundEax, on);
                }
                return;
            case OptSoundChildDefaults:
                if (n->code == CtlNotifyClick) Defaults();
                return;
            default:
                return;
        }
    }

    void OnSizeChanged(const void* param) override {
        const auto& s = *static_cast<const FrameSizedMsg*>(param);
        float rect[4] = {0, 0, s.width, s.height};
        float extent[2] = {0, 0};
        // Only the placement matters here; the extent is filled and dropped.
        Stack(rect, extent, true);
    }

    void OnMeasure(const void* param) override {
        const auto& m = *static_cast<const FrameMeasureMsg*>(param);
        // A height of zero or less is taken as no limit, and the rectangle is made 100000 high so
        // that the children have room to stack. The wanted size comes from extent, not from this
        // rectangle.
        float rect[4] = {0, 0, m.width, m.height > 0 ? m.height : 100000.0f};
        float extent[2] = {0, 0};
        Stack(rect, extent, false);
        m.desired[0] = extent[0];
        m.desired[1] = extent[1];
    }

private:
    class StatusIcon final : public UiCtlInstance {
    public:
        void OnCreate(void*) override {
            uint32_t cell = 0, tip = 0;
            // No image when the library is absent: the icon stays empty.
            if (OptSoundStatusCell(SndGetMusicStreamStatus(), &cell, &tip)) FrameSetUserData(frameId, cell + 1);
        }
    };

    FrameId Text(uint32_t id, uint32_t text) {
        return FrameCreate(frameId, kSndTextStyle, id, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(text)),
                           nullptr);
    }
    void Slider(uint32_t id, int32_t maximum) {
        const FrameId slider = FrameCreate(frameId, 0, id, &UiCtlSliderProc, nullptr, nullptr);
        CtlSliderSetRange(slider, 0, maximum);
    }
    void Check(uint32_t id, uint32_t text) {
        FrameCreate(frameId, kSndCheckStyle, id, &UiCtlBtn, const_cast<char16_t*>(TextEncodeString(text)), nullptr);
    }

    void Refresh() {
        const FrameId page = frameId;
        for (const OptSoundVolume& v : kSndVolumes) CtlSliderSetValue(SndChild(page, v.slider), SndPercent(SndGetVolume(v.group)));
        OptSetChecked(SndChild(page, OptSoundChildKeepFocus), !SndGetGlobalFocus());
        CtlSliderSetValue(SndChild(page, OptSoundChildQuality), int32_t(SndGetQuality()));
        // A setting can be on in the library while the hardware cannot provide it. The boxes show
        // the effective state, so EAX is checked only if hardware 3D is on, EAX is possible and
        // EAX itself is on.
        const bool hw = SndGetHardware3d();
        FrameEnable(SndChild(page, OptSoundChildHardware3d), SndCanHardware3d());
        OptSetChecked(SndChild(page, OptSoundChildHardware3d), hw && SndCanHardware3d());
        FrameEnable(SndChild(page, OptSoundChildEax), hw && SndCanEax());
        OptSetChecked(SndChild(page, OptSoundChildEax), hw && SndCanEax() && SndGetEax());
    }

    void Defaults() {
        // The reset has to come first, because the preferences are then copied from what the
        // library reports. The default values are thus kept in the library alone and not repeated
        // here.
        SndResetOptions();
        PrefSetFlag(PrefFlagSoundHardware3d, SndGetHardware3d());
        PrefSetFlag(PrefFlagSoundEax, SndGetEax());
        PrefSetFlag(PrefFlagSoundGlobalFocus, SndGetGlobalFocus());
        for (const OptSoundVolume& v : kSndVolumes) PrefSetValue(v.preference, uint32_t(SndPercent(SndGetVolume(v.group))));
        PrefSetValue(PrefValueSoundQuality, SndGetQuality());
        Refresh();
    }

    // Children stacked from the top; gaps are half the font height.
    void Stack(float rect[4], float extent[2], bool apply) {
        const float gap = FrameGetFontHeight(frameId) * 0.5f;
        // Children are placed in call order, each call working on the same rect that skip() lowers
        // from the top. An id without a frame takes no room itself, though the gap after it
        // remains.
        auto place = [&](uint32_t id, uint32_t flags) {
            const FrameId f = SndChild(frameId, id);
            if (!f) return;
            MarginsSize size{};
            if (apply) MarginsPlace(f, flags, rect, &size);
            else MarginsPlaceFrame(f, flags, rect, extent, &size);
        };
        auto skip = [&] {
            rect[3] -= gap;
            extent[1] += gap;
        };
        place(0, kSndPlaceFill);
        skip();
        for (const OptSoundVolume& v : kSndVolumes) {
            place(v.label, kSndPlaceFill);
            place(v.slider, kSndPlaceFill);
            skip();
        }
        place(OptSoundChildKeepFocus, kSndPlaceFill);
        skip();
        place(12, kSndPlaceFill);
        place(13, kSndPlaceLeft);
        place(14, kSndPlaceRight);
        place(OptSoundChildQuality, kSndPlaceFill);
        skip();
        place(OptSoundChildHardware3d, kSndPlaceFill);
        // Only the EAX box is indented, by 20, to show that it belongs to the box above. The left
        // edge must be restored before the defaults button, or the rest of the page would shift as
        // well.
        rect[0] += kSndIndent;
        place(OptSoundChildEax, kSndPlaceFill);
        rect[0] -= kSndIndent;
        place(OptSoundChildDefaults, kSndPlaceLeft);
        place(OptSoundChildStatus, kSndPlaceLine);
    }
};

}  // namespace

// An index at or past the count yields the first entry, so the returned reference is valid for
// every argument.
const OptSoundVolume& OptSoundGetVolume(uint32_t index) { return kSndVolumes[index < OptSoundVolumeCount ? index : 0]; }

// For any other status the function returns false and leaves both outputs untouched, so a caller
// must test the result or set them beforehand.
bool OptSoundStatusCell(uint32_t status, uint32_t* cell, uint32_t* tipText) {
    switch (status) {
        case 1: *cell = 1; *tipText = 481; return true;
        case 2: *cell = 3; *tipText = 482; return true;
        case 3: *cell = 0; *tipText = 483; return true;
        default: return false;
    }
}

uint32_t DlgOptSoundProc(const FrameMsg* msg, void* arg, void* out) {
    return UiCtlInstanceProc<SndDlgOptSound>(msg, arg, out);
}
