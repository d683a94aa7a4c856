/*
 * Builds the page's controls from constant tables and turns their notifications into preference
 * writes and language switches. OnCreate makes the children and starts one decode per language;
 * OnTextDecoded collects the names and, when no slot is empty, enables both language lists and
 * calls Fill. From then on OnChildNotify routes each child's notice by its id, first through the
 * check tables and then through a switch. A language change can be refused, so TextChosen and
 * AudioChosen put the list back to its earlier selection and show an error box.
 */
#include "ui/options/optgeneral.h"

#include <algorithm>
#include <string>

#include "base/core/edassert.h"
#include "client/pref/pref.h"
#include "frame/ctlbtn/ctlbtn.h"
#include "frame/ctldroplist/ctldroplist.h"
#include "frame/ctlslider/ctlslider.h"
#include "frame/ctltext/ctltext.h"
#include "frame/font/frfont.h"
#include "frame/relation/frrelation.h"
#include "frame/text/frtext.h"
#include "game/lang/lang.h"
#include "text/text/text.h"
#include "ui/ctl/uictlbtn.h"
#include "ui/ctl/uictlinstance.h"
#include "ui/ctl/uictllist.h"
#include "ui/ctl/uictlsmall.h"
#include "ui/pregame/uilanguage.h"
#include "ui/options/optlayout.h"
#include "frame/rect/frrect.h"

namespace {

// Columns are child id, text id, flag preference and inversion. Child 8 is inverted, so it shows
// checked while flag 23 is off. OnChildNotify matches on the child id, so ids must stay unique,
// and each one also needs a row in kGenRows.
constexpr OptGenCheck kGenChecks[] = {
    {8, 1393, 23, true},   {9, 1394, 22, false},  {19, 1415, 66, false}, {7, 1392, 21, true},
    {15, 73529, 57, false}, {16, 73530, 58, false}, {17, 1405, 59, false}, {20, 55111, 69, false},
    {14, 55110, 52, false}, {11, 76863, 50, false}, {12, 100269, 85, false}, {18, 78225, 60, true},
    {13, 55297, 51, false}, {21, 56289, 17, false},
};
// Kept apart from kGenChecks because it is created only in territory 1. Its child 10 stays in
// kGenRows regardless, so the layout also gets that id when there is no such frame.
constexpr OptGenCheck kGenRatings = {10, 73953, 18, false};
struct GenTextRow {
    uint32_t child, text, style;
};
constexpr GenTextRow kGenTexts[] = {{0, 38702, 0}, {1, 1377, 0x8000}, {3, 56290, 0x8000}, {5, 1378, 0x8000}, {22, 31686, 0}};
// The position is the filter level: entry i is added with value i, so the order here decides what
// gets stored.
constexpr uint32_t kGenFilterTexts[3] = {1379, 1380, 1381};
constexpr uint32_t kGenSameAsText = 56291, kGenNamePair = 71289;
constexpr uint32_t kGenFailNotOfferedText = 1382, kGenFailRefusedText = 40930;
constexpr uint32_t kGenCheckStyle = 8192, kGenHeaderFont = 8, kGenSkipLanguage = 7;
constexpr uint32_t kGenFilterMax = 2;
// Top to bottom order of the page. A wide row holds one child, the others pair a text with its
// control, such as text 1 with the text language list 2 or text 22 with the slider 23.
constexpr OptRow kGenRows[] = {{OptRowWide, 0},  {OptRowWide, 10}, {1, 2},          {3, 4},          {5, 6},
                            {OptRowWide, 8},  {OptRowWide, 9},  {OptRowWide, 19}, {OptRowWide, 7},  {OptRowWide, 15},
                            {OptRowWide, 16}, {OptRowWide, 17}, {OptRowWide, 20}, {OptRowWide, 14}, {OptRowWide, 11},
                            {OptRowWide, 12}, {OptRowWide, 18}, {OptRowWide, 13}, {OptRowWide, 21}, {22, 23}};
constexpr uint32_t kGenRowCount = sizeof kGenRows / sizeof kGenRows[0];
constexpr float kGenLabelWidth = 162, kGenListWidth = 220;

FrameId GenChild(FrameId f, uint32_t id) { return FrameGetChild(f, id); }

// The controls hold what is shown and the preferences what is stored; the object itself keeps just
// the decoded names and the last accepted audio item.
class GenDlgOptGeneral final : public UiCtlInstance {
public:
    void OnCreate(void* param) override {
        const FrameId f = frameId;
        for (const GenTextRow& t : kGenTexts) {
            const FrameId text =
                FrameCreate(f, t.style, t.child, &CtlTextProc, const_cast<char16_t*>(TextEncodeString(t.text)), nullptr);
            if (t.child == 0) FrameSetFont(text, kGenHeaderFont);
        }
        const uint32_t territory = PrefGetValue(PrefValueTerritory);
        if (territory == 1) MakeCheck(kGenRatings);
        for (const OptGenCheck& c : kGenChecks) MakeCheck(c);
        // Both lists start empty and disabled, since their items need the decoded names;
        // OnTextDecoded enables and fills them.
        for (uint32_t id : {uint32_t(OptGenChildTextLanguage), uint32_t(OptGenChildAudioLanguage)})
            FrameEnable(FrameCreate(f, 0, id, &UiCtlDropList, nullptr, nullptr), 0);
        const FrameId filter = FrameCreate(f, 0, OptGenChildFilter, &UiCtlDropList, nullptr, nullptr);
        for (uint32_t i = 0; i < 3; ++i) CtlDropListAddItem(filter, TextEncodeString(kGenFilterTexts[i]), i);
        // A stored level above 2 is cut to 2, because the list has no item with a higher value.
        OptSelectValue(filter, std::min(PrefGetChatFilterLevel(), kGenFilterMax));
        // The parameter points to a pointer-sized value; a null parameter and a null value both
        // leave the filter enabled, unless the territory is 5 or 6.
        const bool created = param && *static_cast<void* const*>(param);
        if (created || territory == 5 || territory == 6) FrameEnable(filter, 0);
        const FrameId slider = FrameCreate(f, 0, OptGenChildFloaterScale, &UiCtlSliderProc, nullptr, nullptr);
        CtlSliderSetRange(slider, 0, 100);
        CtlSliderSetValue(slider, int32_t(std::min(PrefGetValue(PrefValueFloaterScale), 100u)));
        // Each name in its own language: the thread's language is lent to each decode.
        const uint32_t current = TextGetLanguage();
        // Runs from 10 down to 0; testing before the decrement keeps the unsigned counter from
        // wrapping inside the body. The language id travels as the cookie, which tells
        // OnTextDecoded the slot to fill.
        for (uint32_t n = OptGenLanguageCount; n-- > 0;) {
            TextSetLanguage(n);
            FrameDecodeText(f, TextEncodeString(LangGetNameTextId(n)), n);
        }
        // Without this the thread would stay on language 0, the last one lent, and later texts
        // would be handled in it.
        TextSetLanguage(current);
    }

    // Called once per decoded name, in whatever order they finish. A null text is stored as an
    // empty string and so counts as still missing.
    void OnTextDecoded(const void* param) override {
        const auto& d = *static_cast<const FrameTextDecoded*>(param);
        ED_ASSERT_MSG(d.cookie < OptGenLanguageCount, "GenDlgOptGeneral: decode cookie beyond the languages");
        names_[d.cookie] = d.text ? d.text : u"";
        // One empty slot is enough to wait, so the lists open only when all 11 names are present,
        // including that of language 7, which is never listed.
        for (const std::u16string& name : names_)
            if (name.empty()) return;
        FrameEnable(GenChild(frameId, OptGenChildTextLanguage), 1);
        FrameEnable(GenChild(frameId, OptGenChildAudioLanguage), 1);
        Fill();
    }

    void OnSizeChanged(const void* param) override {
        const auto& s = *static_cast<const FrameSizedMsg*>(param);
        OptLayoutRows(frameId, kGenRows, kGenRowCount, s.width, s.height, kGenLabelWidth, kGenListWidth);
    }
    void OnMeasure(const void* param) override {
        const auto& m = *static_cast<const FrameMeasureMsg*>(param);
        OptMeasureRows(frameId, kGenRows, kGenRowCount, m.width, m.desired);
    }

    // The enabled state of the text list doubles as the mark that all names are in. Before that a
    // refill is needless, as the last decode calls Fill itself.
    void OnLanguageChanged(const void*) override {
        if (FrameIsEnabled(GenChild(frameId, OptGenChildTextLanguage))) Fill();
    }

    void OnChildNotify(const FrameNotifyRecord* n) override {
        if (n->code <= FrameNotifyMouseDown) return;  // the engine's own notices
        for (const OptGenCheck& c : kGenChecks)
            if (c.child == n->childId) return OnCheck(c, n->code);
        if (territoryCheck(n->childId)) return OnCheck(kGenRatings, n->code);
        switch (n->childId) {
            case OptGenChildFloaterScale:
                // Stored on release only, so the positions passed during a drag are not written.
                if (n->code == CtlNotifySliderReleased)
                    PrefSetValue(PrefValueFloaterScale, uint32_t(CtlSliderGetValue(GenChild(frameId, n->childId))));
                return;
            case OptGenChildFilter:
                if (n->code == CtlNotifyDropSelection) {
                    uint32_t level = OptSelectedValue(GenChild(frameId, OptGenChildFilter));
                    // Stored before the notice goes out, so a receiver that reads the preference
                    // finds the new level.
                    PrefSetChatFilterLevel(level);
                    FrNotify(OptNotifyChatFilter, &level, nullptr);
                }
                return;
            case OptGenChildTextLanguage:
                if (n->code == CtlNotifyDropSelection) TextChosen();
                return;
            case OptGenChildAudioLanguage:
                if (n->code == CtlNotifyDropSelection) AudioChosen();
                return;
            default:
                return;
        }
    }

private:
    // Indexed by language id, not by list position; each slot is empty until its decode arrives.
    std::u16string names_[OptGenLanguageCount];
    // Selection of the audio list when it was last filled or a choice was accepted; AudioChosen
    // sends it back to the list after a refusal.
    int32_t audioItem_ = 0;

    static bool territoryCheck(uint32_t child) { return child == kGenRatings.child; }

    void MakeCheck(const OptGenCheck& c) {
        const FrameId b =
            FrameCreate(frameId, kGenCheckStyle, c.child, &UiCtlBtn, const_cast<char16_t*>(TextEncodeString(c.text)), nullptr);
        // The comparison flips inverted switches: a set flag with inverted true gives true !=
        // true, so the box is unchecked.
        OptSetChecked(b, (PrefGetFlag(c.flag) != 0) != c.inverted);
    }

    static void OnCheck(const OptGenCheck& c, uint32_t code) {
        if (code != CtlNotifyChecked && code != CtlNotifyUnchecked) return;
        const bool checked = code == CtlNotifyChecked;
        // Mirrors MakeCheck: checking an inverted box gives true != true and stores the flag as
        // off.
        PrefSetFlag(c.flag, checked != c.inverted);
    }

    const char16_t* ItemText(uint32_t a) {
        const uint32_t current = UiGetLanguage(UiLanguageText);
        const char16_t* name = TextEncodeString(LangGetNameTextId(a));
        // The current language is shown by its name alone, others with their own-language name
        // added. The range test must come before names_ is indexed.
        if (a != current && a < OptGenLanguageCount && !names_[a].empty())
            return TextEncodeStringArgs(kGenNamePair, TextParamSeg1, name, TextParamStr2, names_[a].c_str());
        return name;
    }

    // Clears the list first, so a refill after a language change does not double the items.
    void FillList(FrameId drop, uint32_t kind) {
        FrameSendMsg(drop, CtlMsgDropClear, nullptr, nullptr);
        // Must stay the first item: Fill and AudioChosen select it by sending a null argument,
        // which is item 0.
        if (kind == UiLanguageAudio) CtlDropListAddItem(drop, TextEncodeString(kGenSameAsText), OptGenSameAsText);
        for (uint32_t p = 0; p < LangGetCount(); ++p) {
            const uint32_t a = LangGetId(p);
            if (a == kGenSkipLanguage || (kind == UiLanguageAudio && !LangIsValid(a))) continue;
            if (!UiIsLanguageAllowed(a, kind, nullptr)) continue;
            CtlDropListAddItem(drop, ItemText(a), a);
        }
    }

    void Fill() {
        const FrameId text = GenChild(frameId, OptGenChildTextLanguage), audio = GenChild(frameId, OptGenChildAudioLanguage);
        FillList(text, UiLanguageText);
        FillList(audio, UiLanguageAudio);
        OptSelectValue(text, UiGetLanguage(UiLanguageText));
        // With the match flag on, the list shows the same-as-text item rather than the language
        // that audio currently has.
        if (PrefGetFlag(PrefFlagLanguageAudioMatchText)) FrameSendMsg(audio, CtlMsgDropSelect, nullptr, nullptr);
        else OptSelectValue(audio, UiGetLanguage(UiLanguageAudio));
        audioItem_ = CtlQueryArgMsg70(audio);
    }

    void ShowFailure(uint32_t failure, uint32_t language) {
        // Failures other than these two give text 0 and show no box.
        const uint32_t text = failure == UiLanguageFailNotOffered ? kGenFailNotOfferedText
                              : failure == 3                      ? kGenFailRefusedText
                                                                  : 0;
        if (!text) return;
        // The box has a fixed child id, so an earlier one is removed before the next is created.
        if (const FrameId old = GenChild(frameId, OptGenChildError)) FrameDestroy(old);
        UiCreateErrorBox(frameId, OptGenChildError,
                         TextEncodeStringArgs(text, TextParamSeg1, TextEncodeString(LangGetNameTextId(language))));
    }

    void TextChosen() {
        const FrameId list = GenChild(frameId, OptGenChildTextLanguage);
        const uint32_t lang = OptSelectedValue(list), current = UiGetLanguage(UiLanguageText);
        if (lang == current) return;
        uint32_t failure = 0;
        if (UiSetLanguage(lang, UiLanguageText, &failure)) {
            // While audio is set to match, it has to follow each accepted change of the text
            // language.
            if (PrefGetFlag(PrefFlagLanguageAudioMatchText)) UiSetLanguage(lang, UiLanguageAudio, nullptr);
            return;
        }
        // The list already shows the refused choice, so it is set back to the language still in
        // use.
        OptSelectValue(list, current);
        ShowFailure(failure, lang);
    }

    void AudioChosen() {
        const FrameId list = GenChild(frameId, OptGenChildAudioLanguage);
        const uint32_t chosen = OptSelectedValue(list);
        const bool same = chosen == OptGenSameAsText;
        const bool wasSame = PrefGetFlag(PrefFlagLanguageAudioMatchText) != 0;
        if (same && wasSame) return;
        // The flag is written before the switch is tried; the failure path below writes the old
        // value back.
        PrefSetFlag(PrefFlagLanguageAudioMatchText, same);
        const uint32_t target = same ? UiGetLanguage(UiLanguageText) : chosen;
        // Only the flag may have changed here: with text and audio both at 2, choosing
        // same-as-text needs no switch, but the accepted item still has to be remembered.
        if (target == UiGetLanguage(UiLanguageAudio)) {
            audioItem_ = CtlQueryArgMsg70(list);
            return;
        }
        uint32_t failure = 0;
        if (UiSetLanguage(target, UiLanguageAudio, &failure)) {
            audioItem_ = CtlQueryArgMsg70(list);
            return;
        }
        // Restores item and flag together, so the list and the preference agree again after a
        // refusal.
        if (wasSame) {
            FrameSendMsg(list, CtlMsgDropSelect, nullptr, nullptr);
            PrefSetFlag(PrefFlagLanguageAudioMatchText, 1);
        } else {
            FrameSendMsg(list, CtlMsgDropSelect, reinterpret_cast<void*>(intptr_t{audioItem_}), nullptr);
            PrefSetFlag(PrefFlagLanguageAudioMatchText, 0);
        }
        ShowFailure(failure, target);
    }
};

}  // namespace

// Counts the fixed table only, 14 entries; the territory-bound kGenRatings is not among them.
uint32_t OptGenCheckCount() { return uint32_t(sizeof kGenChecks / sizeof kGenChecks[0]); }
// An index past the end, such as 14, gives entry 0, so the reference is valid for any argument.
const OptGenCheck& OptGenGetCheck(uint32_t index) { return kGenChecks[index < OptGenCheckCount() ? index : 0]; }

uint32_t DlgOptGeneralProc(const FrameMsg* msg, void* arg, void* out) {
    return UiCtlInstanceProc<GenDlgOptGeneral>(msg, arg, out);
}
