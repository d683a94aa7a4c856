/*
 * Reads, checks and changes the text and audio languages, and builds an error box. A change is
 * checked first and alters nothing when refused. Audio then only stores a preference, while other
 * kinds also switch the text, font and frame layers.
 */
#include "ui/pregame/uilanguage.h"

#include "client/login/gclogin.h"
#include "client/pref/pref.h"
#include "frame/dlgmsg/dlgmsg.h"
#include "frame/font/frfont.h"
#include "frame/start/frstart.h"
#include "game/lang/lang.h"
#include "text/text/text.h"
#include "ui/ctl/uictldlg.h"
#include "ui/ctl/uictlpanel.h"

namespace {

constexpr uint32_t kLangOkText = 23;
constexpr uint32_t kLangErrorBoxStyle = 139296;
UiLanguageCheck g_langCheck = nullptr;

}  // namespace

uint32_t UiGetLanguage(uint32_t kind) {
    // The text language comes from the text layer, not from its stored preference.
    return kind == UiLanguageAudio ? PrefGetValue(PrefValueLanguageAudio) : TextGetLanguage();
}

uint32_t UiIsLanguageAllowed(uint32_t language, uint32_t kind, uint32_t* failure) {
    uint32_t why = 0;
    const bool offered = kind == UiLanguageAudio ? LangIsValid(language) : language < GcLanguageCount;
    if (!offered) why = UiLanguageFailNotOffered;
    else if (g_langCheck) why = g_langCheck(language, kind);
    // Written on success too, as 0, so a caller's old reason does not linger.
    if (failure) *failure = why;
    return why == 0;
}

uint32_t UiSetLanguage(uint32_t language, uint32_t kind, uint32_t* failure) {
    if (!UiIsLanguageAllowed(language, kind, failure)) return 0;
    if (kind == UiLanguageAudio) {
        PrefSetValue(PrefValueLanguageAudio, language);
        return 1;
    }
    TextSetLanguage(language);
    FrFontSetLanguage(language);
    PrefSetValue(PrefValueLanguage, language);
    FrSetLanguage(language, 0);
    return 1;
}

void UiLanguageSetCheck(UiLanguageCheck check) { g_langCheck = check; }

FrameId UiCreateErrorBox(FrameId parent, uint32_t childId, const char16_t* encoded) {
    const FrameId box = FrameCreate(parent, kLangErrorBoxStyle, childId, &UiCtlMsgBox, nullptr, nullptr);
    FrameSendMsg(box, DlgMsgMsgButton5Text, const_cast<char16_t*>(TextEncodeString(kLangOkText)), nullptr);
    FrameSendMsg(box, DlgMsgMsgSetText, const_cast<char16_t*>(encoded), nullptr);
    // Added after both texts are sent, so neither message passes through this handler.
    FrameAddHandler(box, &UiCtlDlg, 0);
    return box;
}
