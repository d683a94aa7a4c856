/*
 * Builds a dialog of labelled sliders over one process-wide set of sound values and writes slider
 * changes back into it. Attaching claims the single open slot and creates the rows from the stored
 * values; detaching gives the slot back. A slider notification is mapped from its child id to a
 * value, stored, and shown in the text beside it. A change to one of the four distance values also
 * sends all four to the current distance function. Child ids carry the structure: each row takes
 * three in a row for name, slider and value text.
 */
#include "ui/dialogs/dlgdevsound.h"

#include <algorithm>
#include <cstdio>

#include "base/core/edassert.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltext/ctltext.h"
#include "frame/nonclient/frnonclient.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "sound/core/sndcore.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictlsmall.h"
#include "ui/dialogs/dlgliteral.h"

namespace {

// The position in this list is the category's index in levels and its row order.
constexpr const char* kDevSoundCategoryNames[DlgDevSoundCategoryCount] = {
    "default", "fires",  "watfall", "shrine", "skillb", "skills",  "skillw",  "axehit",
    "hamhit",  "swohit", "arrhit",  "maghit", "woosh",  "plyvoc",  "monvoc",  "ambloop",
    "ambone",  "feet",   "chamhit", "caxehit", "cmaghit", "carrhit", "speech"};
constexpr const char* kDevSoundValueLabels[4] = {"FallOff", "MinDist", "MaxDist", "DefDist"};
// Lowest and highest slider position, indexed by value like the labels above, in the stored units:
// the first row's 0 to 1000 is hundredths, so 0.00 to 10.00.
constexpr int32_t kDevSoundRanges[4][2] = {{0, 1000}, {0, 100}, {1, 10000}, {1, 500}};
constexpr int32_t kDevSoundLevelMin = -4000, kDevSoundLevelMax = 0;
constexpr uint32_t kDevSoundLabelStyle = 0x28000;
constexpr float kDevSoundRow = 24, kDevSoundTop = 24, kDevSoundLabelX = 20, kDevSoundSliderX = 84, kDevSoundValueX = 340;
constexpr float kDevSoundLabelW = 64, kDevSoundSliderW = 256, kDevSoundValueW = 64, kDevSoundWidth = 404;
// Six rows come before the categories: four distance sliders and two derived lines. With 23
// categories that makes 29.
constexpr uint32_t kDevSoundRows = 6 + DlgDevSoundCategoryCount;

DlgDevSoundValues g_devSoundValues;
uint32_t g_devSoundOpen = 0;
// Set while the rows are made, so that slider notifications raised by the setup are not taken for
// the user's changes.
bool g_devSoundBuilding = false;
DlgDevSoundDistanceFn g_devSoundDistance = &SndSetDistanceModel;

uint32_t* DevSoundValueSlot(uint32_t value) {
    switch (value) {
        case DlgDevSoundRolloff: return &g_devSoundValues.rolloff;
        case DlgDevSoundMin: return &g_devSoundValues.minimum;
        case DlgDevSoundMax: return &g_devSoundValues.maximum;
        // The default distance, and also any value outside the enumeration.
        default: return &g_devSoundValues.defaultFeet;
    }
}

void DevSoundSetText(FrameId frame, uint32_t child, const char* text) {
    CtlTextSetTextMsg71(FrameGetChild(frame, child), DlgWide(text).c_str());
}

// Formats by unit: a stored roll-off of 100 reads 1.00, a default distance of 90 reads 90', a
// minimum of 30 reads 30%. The text child's id is the slider's plus one.
void DevSoundShowValue(FrameId frame, uint32_t value) {
    char text[32];
    const uint32_t v = *DevSoundValueSlot(value);
    if (value == DlgDevSoundRolloff) snprintf(text, sizeof text, "%.2f", double(v) * 0.01);
    else if (value == DlgDevSoundDefault) snprintf(text, sizeof text, "%u'", v);
    else snprintf(text, sizeof text, "%u%%", v);
    DevSoundSetText(frame, DlgDevSoundSliderChild(value) + 1, text);
}

// Turns the percentages into feet. With the initial values, 90 * 30 / 100 gives 27.00' and 1200 *
// 90 / 100 gives 1080.00'.
void DevSoundShowDerived(FrameId frame) {
    char text[64];
    const double def = g_devSoundValues.defaultFeet;
    snprintf(text, sizeof text, "DefMinDist: %.2f'", def * g_devSoundValues.minimum / 100.0);
    DevSoundSetText(frame, DlgDevSoundChildDerivedMin, text);
    snprintf(text, sizeof text, "DefMaxDist: %.2f'", double(g_devSoundValues.maximum) * def / 100.0);
    DevSoundSetText(frame, DlgDevSoundChildDerivedMax, text);
}

void DevSoundShowLevel(FrameId frame, uint32_t category) {
    char text[16];
    snprintf(text, sizeof text, "%d", g_devSoundValues.levels[category]);
    DevSoundSetText(frame, DlgDevSoundCategorySliderChild(category) + 1, text);
}

void DevSoundPlace(FrameId child, float x, float row, float width) {
    // Row 4 lands at 24 + 4 * 24 = 120 from the top.
    FrameSetPosFromTop(child, x, kDevSoundTop + row * kDevSoundRow);
    FrameSetSize(child, width, kDevSoundRow);
}

// Uses the ids first, first + 1 and first + 2. The value text is created empty, so the caller has
// to fill it afterwards.
void DevSoundMakeRow(FrameId frame, uint32_t first, float row, const char* label, int32_t low, int32_t high, int32_t value) {
    const FrameId name = FrameCreate(frame, kDevSoundLabelStyle, first, &CtlTextProc, nullptr, nullptr);
    CtlTextSetTextMsg71(name, DlgWide(label).c_str());
    DevSoundPlace(name, kDevSoundLabelX, row, kDevSoundLabelW);
    const FrameId slider = FrameCreate(frame, 0, first + 1, &UiCtlSliderProc, nullptr, nullptr);
    CtlSliderSetRange(slider, low, high);
    // The range is set before the value, and the clamp affects the slider's position, not the
    // caller's stored value.
    CtlSliderSetValue(slider, std::clamp(value, low, high));
    DevSoundPlace(slider, kDevSoundSliderX, row, kDevSoundSliderW);
    DevSoundPlace(FrameCreate(frame, 0, first + 2, &CtlTextProc, nullptr, nullptr), kDevSoundValueX, row, kDevSoundValueW);
}

void DevSoundBuild(FrameId frame) {
    // Comes before any child is created, so a second dialog stops here.
    DlgDevSoundClaim();
    g_devSoundBuilding = true;
    FrameSetNonclientText(frame, DlgLiteralText(u"DlgDevSound"));
    for (uint32_t v = 0; v < 4; ++v) {
        // Rows start at ids 0, 3, 6 and 9, which puts the last value text at 11, just below the
        // derived lines at 12 and 13.
        DevSoundMakeRow(frame, 3 * v, float(v), kDevSoundValueLabels[v], kDevSoundRanges[v][0], kDevSoundRanges[v][1], int32_t(*DevSoundValueSlot(v)));
        DevSoundShowValue(frame, v);
    }
    for (uint32_t line = 0; line < 2; ++line)
        DevSoundPlace(FrameCreate(frame, 0, DlgDevSoundChildDerivedMin + line, &CtlTextProc, nullptr, nullptr), kDevSoundLabelX,
              float(4 + line), kDevSoundWidth - 2 * kDevSoundLabelX);
    DevSoundShowDerived(frame);
    for (uint32_t c = 0; c < DlgDevSoundCategoryCount; ++c) {
        int32_t& level = g_devSoundValues.levels[c];
        // Written back through the reference, so an out-of-range level is corrected in the stored
        // values too.
        level = std::clamp(level, kDevSoundLevelMin, kDevSoundLevelMax);
        DevSoundMakeRow(frame, DlgDevSoundChildFirstCategory + 3 * c, float(6 + c), kDevSoundCategoryNames[c], kDevSoundLevelMin, kDevSoundLevelMax,
                level);
        DevSoundShowLevel(frame, c);
    }
    // The height is 2 * 24 + 29 * 24 = 744, leaving a bottom margin as high as the top one.
    FrameSetSize(frame, kDevSoundWidth, kDevSoundTop * 2 + kDevSoundRows * kDevSoundRow);
    g_devSoundBuilding = false;
}

void DevSoundOnSlider(FrameId frame, uint32_t child, int32_t value) {
    if (g_devSoundBuilding) return;
    if (child >= DlgDevSoundChildFirstCategory) {
        const uint32_t offset = child - DlgDevSoundChildFirstCategory;
        // Accepts the middle child of a category row and nothing else. Child 18 has offset 4: 4 %
        // 3 is 1, and 4 / 3 selects category 1.
        if (offset % 3 != 1 || offset / 3 >= DlgDevSoundCategoryCount) return;
        g_devSoundValues.levels[offset / 3] = value;
        DevSoundShowLevel(frame, offset / 3);
        return;
    }
    if (child % 3 != 1 || child > DlgDevSoundSliderChild(DlgDevSoundDefault)) return;
    const uint32_t which = child / 3;
    *DevSoundValueSlot(which) = uint32_t(std::max(value, 0));
    DevSoundShowValue(frame, which);
    // The derived lines do not depend on the roll-off.
    if (which != DlgDevSoundRolloff) DevSoundShowDerived(frame);
    // Hundredths and percentages become factors, and feet are multiplied by 12. The initial values
    // would go out as 1.0, 0.3, 12.0 and 1080.0.
    g_devSoundDistance(float(g_devSoundValues.rolloff) * 0.01f, float(g_devSoundValues.minimum) * 0.01f, float(g_devSoundValues.maximum) * 0.01f,
               float(g_devSoundValues.defaultFeet) * 12.0f);
}

}  // namespace

DlgDevSoundValues* DlgDevSoundGetValues() { return &g_devSoundValues; }
const char* DlgDevSoundCategoryName(uint32_t index) {
    // An index past the end gives an empty string, not null.
    return index < DlgDevSoundCategoryCount ? kDevSoundCategoryNames[index] : "";
}
bool DlgDevSoundIsOpen() { return g_devSoundOpen != 0; }
void DlgDevSoundClaim() {
    ED_ASSERT_MSG(g_devSoundOpen == 0, "DlgDevSound: a second sound dialog was opened");
    ++g_devSoundOpen;
}
// The function replaced here persists across dialogs until it is set again.
void DlgDevSoundSetDistanceFn(DlgDevSoundDistanceFn fn) { g_devSoundDistance = fn ? fn : &SndSetDistanceModel; }

uint32_t DlgDevSoundProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery: {
            auto* query = static_cast<FrameClassQuery*>(arg);
            query->baseProc = &UiCtlTip;
            *query->style |= FrameStyleTopLevel;
            return 0;
        }
        case FrameMsgAttach:
            DevSoundBuild(msg->frame);
            break;
        case FrameMsgDetach:
            // The test keeps the unsigned count from wrapping below zero.
            if (g_devSoundOpen) --g_devSoundOpen;
            break;
        case FrameMsgNotifyParent: {
            const auto* note = static_cast<const FrameNotifyRecord*>(arg);
            // The new position travels in the pointer-sized argument; going through intptr_t keeps
            // the sign, which the levels from -4000 to 0 need.
            if (note->code == CtlNotifySliderChanged)
                DevSoundOnSlider(msg->frame, note->childId, int32_t(reinterpret_cast<intptr_t>(note->arg)));
            break;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
