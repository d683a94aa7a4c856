/*
 * Polls the controlled character's skill bar and mirrors it into a row of icons under a panel.
 * UiCtlStatusSkillsFollow reads the whole bar into a local array first, because the count of
 * filled slots decides whether a missing strip is built. It then sends a skill message only where
 * a slot differs from the copy in g_ss, which SsStripProc empties when the strip is detached.
 */
#include "ui/ctl/uictlstatusskills.h"

#include "base/diag/log.h"
#include "base/time/prop.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "game/char/chquery.h"
#include "game/chstate/chtopics.h"
#include "ui/skill/gmskimage.h"

namespace {

constexpr float kSsIcon = 36, kSsGap = 2;
// Below the equipment strip (its 60 units and their 16 below the window).
constexpr float kSsTop = 60 + 16 + 4;
// The label keys: 49 is the 1 key.
constexpr uint32_t kSsFirstKey = 49;

struct SsState {
    FrameId strip = 0;
    uint32_t shown[UiStatusSkillsSlots] = {};
};
SsState g_ss;

uint32_t SsStripProc(const FrameMsg* msg, void*, void*) {
    // New icons have been sent no skill, which matches the zeros here, so a rebuilt strip gets
    // each filled slot again.
    if (msg->msg == FrameMsgDetach && msg->frame == g_ss.strip) g_ss = SsState{};
    return 0;
}

// The strip is 8 * 38 = 304 wide and starts at -(80 + 36) = -116; its top at -80 leaves 4 units
// below the equipment strip.
void SsMake(FrameId panel) {
    g_ss.strip = FrameCreate(panel, 0, UiStatusSkillsId, &SsStripProc, nullptr, nullptr);
    // Below the window: children are not cut to their parent.
    FrameSetRect(g_ss.strip, 0, -(kSsTop + kSsIcon), UiStatusSkillsSlots * (kSsIcon + kSsGap), kSsIcon);
    for (uint32_t slot = 0; slot < UiStatusSkillsSlots; ++slot) {
        const FrameId icon = FrameCreate(g_ss.strip, 0, slot + 1, &GmCtlSkImageProc, nullptr, nullptr);
        FrameSetRect(icon, slot * (kSsIcon + kSsGap), 0, kSsIcon, kSsIcon);
        // Slot 7 gets 49 + 7 = 56, the 8 key.
        FrameSendMsg(icon, GmSkImageMsgHotKey, reinterpret_cast<void*>(uintptr_t{kSsFirstKey + slot}), nullptr);
    }
}

}  // namespace

void UiCtlStatusSkillsFollow(FrameId panel) {
    // Only a thread with the game's contexts has a character client to ask.
    if (!panel || !PropGet(PropSlotCharacter)) return;
    const AgentId own = ChCliGetControlledAgentId();
    if (!own) return;
    uint32_t skills[UiStatusSkillsSlots] = {}, count = 0;
    for (uint32_t slot = 0; slot < UiStatusSkillsSlots; ++slot) {
        uint32_t copy = 0;
        skills[slot] = ChCliGetSkillBarSlot(own, slot, &copy);
        if (skills[slot]) ++count;
    }
    if (!g_ss.strip || !FrameIsValid(g_ss.strip)) {
        // An empty bar does not create the strip, but a strip that exists stays, and its emptied
        // slots are sent as skill 0.
        if (!count) return;
        SsMake(panel);
        LogPrintfA(1, "Status: the character's skill bar is shown (%u skills)", count);
    }
    for (uint32_t slot = 0; slot < UiStatusSkillsSlots; ++slot) {
        if (skills[slot] == g_ss.shown[slot]) continue;
        g_ss.shown[slot] = skills[slot];
        if (const FrameId icon = FrameGetChild(g_ss.strip, slot + 1))
            FrameSendMsg(icon, GmSkImageMsgSkill, reinterpret_cast<void*>(uintptr_t{skills[slot]}), nullptr);
    }
}
