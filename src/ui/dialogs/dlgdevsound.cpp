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

constexpr const char* kCategoryNames[DlgDevSoundCategoryCount] = {
    "default", "fires",  "watfall", "shrine", "skillb", "skills",  "skillw",  "axehit",
    "hamhit",  "swohit", "arrhit",  "maghit", "woosh",  "plyvoc",  "monvoc",  "ambloop",
    "ambone",  "feet",   "chamhit", "caxehit", "cmaghit", "carrhit", "speech"};
constexpr const char* kValueLabels[4] = {"FallOff", "MinDist", "MaxDist", "DefDist"};
constexpr int32_t kRanges[4][2] = {{0, 1000}, {0, 100}, {1, 10000}, {1, 500}};
constexpr int32_t kLevelMin = -4000, kLevelMax = 0;
constexpr uint32_t kLabelStyle = 0x28000;
constexpr float kRow = 24, kTop = 24, kLabelX = 20, kSliderX = 84, kValueX = 340;
constexpr float kLabelW = 64, kSliderW = 256, kValueW = 64, kWidth = 404;
constexpr uint32_t kRows = 6 + DlgDevSoundCategoryCount;

DlgDevSoundValues g_values;
uint32_t g_open = 0;
bool g_building = false;
DlgDevSoundDistanceFn g_distance = &SndSetDistanceModel;

uint32_t* ValueSlot(uint32_t value) {
    switch (value) {
        case DlgDevSoundRolloff: return &g_values.rolloff;
        case DlgDevSoundMin: return &g_values.minimum;
        case DlgDevSoundMax: return &g_values.maximum;
        default: return &g_values.defaultFeet;
    }
}

void SetText(FrameId frame, uint32_t child, const char* text) {
    CtlTextSetTextMsg71(FrameGetChild(frame, child), DlgWide(text).c_str());
}

void ShowValue(FrameId frame, uint32_t value) {
    char text[32];
    const uint32_t v = *ValueSlot(value);
    if (value == DlgDevSoundRolloff) snprintf(text, sizeof text, "%.2f", double(v) * 0.01);
    else if (value == DlgDevSoundDefault) snprintf(text, sizeof text, "%u'", v);
    else snprintf(text, sizeof text, "%u%%", v);
    SetText(frame, DlgDevSoundSliderChild(value) + 1, text);
}

void ShowDerived(FrameId frame) {
    char text[64];
    const double def = g_values.defaultFeet;
    snprintf(text, sizeof text, "DefMinDist: %.2f'", def * g_values.minimum / 100.0);
    SetText(frame, DlgDevSoundChildDerivedMin, text);
    snprintf(text, sizeof text, "DefMaxDist: %.2f'", double(g_values.maximum) * def / 100.0);
    SetText(frame, DlgDevSoundChildDerivedMax, text);
}

void ShowLevel(FrameId frame, uint32_t category) {
    char text[16];
    snprintf(text, sizeof text, "%d", g_values.levels[category]);
    SetText(frame, DlgDevSoundCategorySliderChild(category) + 1, text);
}

void Place(FrameId child, float x, float row, float width) {
    FrameSetPosFromTop(child, x, kTop + row * kRow);
    FrameSetSize(child, width, kRow);
}

void MakeRow(FrameId frame, uint32_t first, float row, const char* label, int32_t low, int32_t high, int32_t value) {
    const FrameId name = FrameCreate(frame, kLabelStyle, first, &CtlTextProc, nullptr, nullptr);
    CtlTextSetTextMsg71(name, DlgWide(label).c_str());
    Place(name, kLabelX, row, kLabelW);
    const FrameId slider = FrameCreate(frame, 0, first + 1, &UiCtlSliderProc, nullptr, nullptr);
    CtlSliderSetRange(slider, low, high);
    CtlSliderSetValue(slider, std::clamp(value, low, high));
    Place(slider, kSliderX, row, kSliderW);
    Place(FrameCreate(frame, 0, first + 2, &CtlTextProc, nullptr, nullptr), kValueX, row, kValueW);
}

void Build(FrameId frame) {
    ED_ASSERT_MSG(g_open == 0, "DlgDevSound: a second sound dialog was opened");
    ++g_open;
    g_building = true;
    FrameSetNonclientText(frame, DlgLiteralText(u"DlgDevSound"));
    for (uint32_t v = 0; v < 4; ++v) {
        MakeRow(frame, 3 * v, float(v), kValueLabels[v], kRanges[v][0], kRanges[v][1], int32_t(*ValueSlot(v)));
        ShowValue(frame, v);
    }
    for (uint32_t line = 0; line < 2; ++line)
        Place(FrameCreate(frame, 0, DlgDevSoundChildDerivedMin + line, &CtlTextProc, nullptr, nullptr), kLabelX,
              float(4 + line), kWidth - 2 * kLabelX);
    ShowDerived(frame);
    for (uint32_t c = 0; c < DlgDevSoundCategoryCount; ++c) {
        int32_t& level = g_values.levels[c];
        level = std::clamp(level, kLevelMin, kLevelMax);
        MakeRow(frame, DlgDevSoundChildFirstCategory + 3 * c, float(6 + c), kCategoryNames[c], kLevelMin, kLevelMax,
                level);
        ShowLevel(frame, c);
    }
    FrameSetSize(frame, kWidth, kTop * 2 + kRows * kRow);
    g_building = false;
}

void OnSlider(FrameId frame, uint32_t child, int32_t value) {
    if (g_building) return;
    if (child >= DlgDevSoundChildFirstCategory) {
        const uint32_t offset = child - DlgDevSoundChildFirstCategory;
        if (offset % 3 != 1 || offset / 3 >= DlgDevSoundCategoryCount) return;
        g_values.levels[offset / 3] = value;
        ShowLevel(frame, offset / 3);
        return;
    }
    if (child % 3 != 1 || child > DlgDevSoundSliderChild(DlgDevSoundDefault)) return;
    const uint32_t which = child / 3;
    *ValueSlot(which) = uint32_t(std::max(value, 0));
    ShowValue(frame, which);
    if (which != DlgDevSoundRolloff) ShowDerived(frame);
    g_distance(float(g_values.rolloff) * 0.01f, float(g_values.minimum) * 0.01f, float(g_values.maximum) * 0.01f,
               float(g_values.defaultFeet) * 12.0f);
}

}  // namespace

DlgDevSoundValues* DlgDevSoundGetValues() { return &g_values; }
const char* DlgDevSoundCategoryName(uint32_t index) {
    return index < DlgDevSoundCategoryCount ? kCategoryNames[index] : "";
}
bool DlgDevSoundIsOpen() { return g_open != 0; }
void DlgDevSoundSetDistanceFn(DlgDevSoundDistanceFn fn) { g_distance = fn ? fn : &SndSetDistanceModel; }

uint32_t DlgDevSoundProc(const FrameMsg* msg, void* arg, void* out) {
    switch (msg->msg) {
        case FrameMsgClassQuery: {
            auto* query = static_cast<FrameClassQuery*>(arg);
            query->baseProc = &UiCtlTip;
            *query->style |= FrameStyleTopLevel;
            return 0;
        }
        case FrameMsgAttach:
            Build(msg->frame);
            break;
        case FrameMsgDetach:
            if (g_open) --g_open;
            break;
        case FrameMsgNotifyParent: {
            const auto* note = static_cast<const FrameNotifyRecord*>(arg);
            if (note->code == CtlNotifySliderChanged)
                OnSlider(msg->frame, note->childId, int32_t(reinterpret_cast<intptr_t>(note->arg)));
            break;
        }
        default:
            break;
    }
    return FrameCallBase(msg, arg, out);
}
