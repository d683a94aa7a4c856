// Dialogs, the two text buffers and the lines made of them.
#include "game/chtext/chtext.h"

#include "base/diag/log.h"
#include "client/notify/uinotify.h"
#include "game/char/chcontext.h"
#include "game/char/chmove.h"
#include "game/char/chquery.h"
#include "game/chmsg/chneighbours.h"
#include "text/text/text.h"

namespace {

constexpr uint32_t kNameParamLow = 13, kNameParamHigh = 15;
constexpr uint32_t kCharDataField6 = 6;
constexpr TextStringId kSuffixField6Set = 10, kSuffixField6Clear = 11;

void PostDialog(uint32_t code, ChCliTextState& s) {
    // Taken afresh for each post, since Set may have replaced the owned copy and left the old
    // pointer stale.
    s.dialog.text = s.dialogText.Get();
    ChPost(code, &s.dialog);
}

// Buffer A's text, or null (logged) when the line cannot be shown.
const char16_t* LineText(ChCliTextState& s, const char* op) {
    // The result points into buffer A, so callers must post the line before they empty the buffer.
    const char16_t* text = s.bufferA.Count() ? s.bufferA.Data() : nullptr;
    if (!text || !TextIsEncoded(text)) {
        LogPrintfA(2, "%s: Invalid coded string received from server", op);
        return nullptr;
    }
    return text;
}

// A null name counts as not ignored, so a line whose player has no known name is still shown.
bool Ignored(const char16_t* name) { return name && ChCliNeighbours().isIgnored(name); }

const char16_t* Substitute(const char16_t* text) {
    return TextSubstitute(text, kNameParamLow, kNameParamHigh, &ChCliGetPlayerEncodedName);
}

void Empty(TArray<char16_t>& buffer) { buffer.Truncate(0); }

}  // namespace

bool ChCliOnDialogOpen(ChCliTextState& s, ChText text, const uint32_t (&words)[6]) {
    // A second open is refused rather than replacing the first. In this file only ChCliTextReset
    // lowers the flag again.
    if (s.dialogOpen) {
        LogPrintfA(2, "ChCliOnDialogOpen: a dialog is pending, dropped");
        return false;
    }
    s.dialogOpen = true;
    s.dialogText.Set(text);
    for (uint32_t k = 0; k < 6; ++k) s.dialog.words[k] = words[k];
    s.dialog.zero = 0;
    PostDialog(UiNotifyDialogOpen, s);
    return true;
}

bool ChCliOnDialogText(ChCliTextState& s, ChText text) {
    if (!s.dialogOpen) {
        LogPrintfA(2, "ChCliOnDialogText: no dialog pending, dropped");
        return false;
    }
    // Only the text changes; the six words keep their last values, and the notice carries the
    // whole dialog.
    s.dialogText.Set(text);
    PostDialog(UiNotifyDialogText, s);
    return true;
}

bool ChCliOnDialogWords(ChCliTextState& s, const uint32_t (&words)[6]) {
    if (!s.dialogOpen) {
        LogPrintfA(2, "ChCliOnDialogWords: no dialog pending, dropped");
        return false;
    }
    for (uint32_t k = 0; k < 6; ++k) s.dialog.words[k] = words[k];
    PostDialog(UiNotifyDialogWords, s);
    return true;
}

bool ChCliAppendChunk(ChCliTextState& s, bool bufferB, ChText chunk) {
    TArray<char16_t>& buffer = bufferB ? s.bufferB : s.bufferA;
    // Appending starts on the old terminator. With "ab" stored, Count() is 3 and at is 2; adding
    // "cd" makes the count 5, with the new terminator at index 4.
    const uint32_t at = buffer.Count() ? buffer.Count() - 1 : 0;
    // Widened to 64 bits so that a huge length cannot wrap past the limit. A refused chunk leaves
    // the text gathered so far in place.
    if (uint64_t{at} + chunk.length + 1 > ChCliTextBufferMax) {
        LogPrintfA(2, "%s (%u characters): the text would pass %u characters, dropped",
                   bufferB ? "ChCliOnTextChunk2" : "ChCliOnTextChunk", chunk.length, ChCliTextBufferMax);
        return false;
    }
    buffer.SetCount(at + chunk.length + 1, false);
    if (chunk.length) TArray<char16_t>::CopyElements(buffer.Data() + at, chunk.data, chunk.length);
    // Written for an empty chunk too: on an empty buffer that gives count 1, an empty string
    // rather than no text.
    buffer[at + chunk.length] = 0;
    return true;
}

// Player 0 stands for the local player: the ignore test is skipped and the suffix is looked up
// under localPlayer.
bool ChCliOnPlayerText(ChCliTextState& s, uint32_t player, uint32_t channel) {
    const char16_t* text = LineText(s, "ChCliOnPlayerText");
    const bool shown = text && !(player && Ignored(ChCliGetPlayerName(player)));
    if (shown) {
        text = Substitute(text);
        ChCliContext* c = ChCliGetContext();
        const PlayerNumber n = player ? player : c->localPlayer;
        // A number outside the player table is still shown, only without a suffix.
        if (n < c->players.Count()) {
            const uint32_t field = CharDataUnpackField(kCharDataField6, c->players[n].appearance.words[3]);
            text = TextAppendString(text, field ? kSuffixField6Set : kSuffixField6Clear);
        }
        const ChCliLineNotice n2{channel, text, 0};
        ChPost(UiNotifyChatPlayerLine, &n2);
    }
    // Runs whether or not the line was shown; otherwise a dropped line would become the start of
    // the next one.
    Empty(s.bufferA);
    return shown;
}

// Makes no ignore test, so a line from an agent is dropped only when buffer A holds no valid coded
// text.
bool ChCliOnAgentText(ChCliTextState& s, AgentId agent, uint32_t channel, ChText shortText) {
    const char16_t* text = LineText(s, "ChCliOnAgentText");
    if (text) {
        const ChCliAgentLineNotice n{channel, Substitute(text), shortText.data, agent, 0};
        ChPost(UiNotifyChatAgentLine, &n);
    }
    Empty(s.bufferA);
    return text != nullptr;
}

bool ChCliOnNamedText(ChCliTextState& s, uint32_t channel, ChText sender, ChText shortText) {
    const char16_t* text = LineText(s, "ChCliOnNamedText");
    // The sender's name comes with the message, so no player lookup is needed for the ignore test.
    const bool shown = text && !Ignored(sender.data);
    if (shown) {
        const ChCliNamedLineNotice n{channel, Substitute(text), sender.data, shortText.data};
        ChPost(UiNotifyChatNamedLine, &n);
    }
    Empty(s.bufferA);
    return shown;
}

bool ChCliOnPlayerText2(ChCliTextState& s, uint32_t player, uint32_t channel) {
    const char16_t* text = LineText(s, "ChCliOnPlayerText2");
    // Unlike ChCliOnPlayerText, player 0 gets no special treatment and no suffix is added; the
    // number goes out in the notice instead.
    const bool shown = text && !Ignored(ChCliGetPlayerName(player));
    if (shown) {
        const ChCliLineNotice n{channel, Substitute(text), player};
        ChPost(UiNotifyChatPlayerLine2, &n);
    }
    Empty(s.bufferA);
    return shown;
}

void ChCliOnInteract(ChCliTextState& s, AgentId agent) {
    if (ChCliBase* own = ChCliGetContext()->controlled) ChCliFaceAgent(own, agent);
    // Posted even when no chunk has arrived, with a null text. Buffer B is not checked for valid
    // coding as buffer A is.
    const ChCliInteractNotice n{1, agent, s.bufferB.Count() ? s.bufferB.Data() : nullptr};
    ChPost(UiNotifyTextEnd, &n);
    Empty(s.bufferB);
}

const ChCliDialog* ChCliGetDialog(const ChCliTextState& s) { return s.dialogOpen ? &s.dialog : nullptr; }

void ChCliTextReset(ChCliTextState& s) {
    s.dialogOpen = false;
    // Clears the text pointer together with the owned copy it refers to, so no stale address
    // remains in the dialog.
    s.dialog = {};
    s.dialogText.Clear();
    s.bufferA.SetCapacity(0, 0);
    s.bufferB.SetCapacity(0, 0);
    s.list1.SetCapacity(0, 0);
    s.list2.SetCapacity(0, 0);
}
