/*
 * Each outgoing line is stored whole in the ring slot at next, and a shortened copy goes out in a
 * fixed-size record. When the server later names a slot, CommCliForward looks the line up again
 * and passes on the same shortened part. The outgoing record carries no slot number, so changing
 * when or how next advances changes which line an index names. Installing the routes also ties the
 * ring to the mission client, which clears it through a peer callback.
 */
#include "game/comm/commcli.h"

#include <array>
#include <cstring>
#include <memory>
#include <string>

#include "base/diag/log.h"
#include "client/acctcmd/gcacctcmd.h"
#include "client/catalog/catalog.h"
#include "client/conn/gcgame.h"
#include "client/msg/msgpack.h"
#include "game/mission/mscli.h"

namespace {

// Message 103 as the packer takes it: id, the text in 138 units, the target agent.
struct OutChatLine {
    uint32_t id = CommMsgChatLine;
    char16_t text[CommSentChars + 1];
    uint32_t agent;
};
// 4 bytes of id, 138 units of 2 bytes and 4 bytes of agent make 284, with no padding.
static_assert(sizeof(OutChatLine) == 284, "message 103 record");

struct InForward {
    uint32_t id;
    uint32_t index;
};

struct Ring {
    std::array<std::unique_ptr<std::u16string>, CommRingSlots> slots;
    uint32_t next = 0;
};

Ring& TheRing() {
    static Ring ring;
    return ring;
}

struct ResultText {
    uint32_t code;
    TextStringId id;
};
constexpr ResultText kResultTexts[] = {
    {2, 1646},   {23, 501},   {36, 499},   {37, 500},  {44, 1268},  {52, 1922},  {53, 1920}, {54, 1921},
    {55, 1918},  {65, 1924},  {91, 502},   {117, 1919}, {118, 1646}, {123, 1294}, {231, 83574},
};

}  // namespace

void CommCliSendText(const char16_t* text, AgentId agent) {
    ED_ASSERT_MSG(text, "CommCliSendText: null text");
    Ring& ring = TheRing();
    // The new copy replaces and frees whatever line the slot held 16 sends earlier. This happens
    // before the connection is looked up, so a line typed without a connection still takes a slot.
    const std::u16string& stored = *(ring.slots[ring.next] = std::make_unique<std::u16string>(text));
    ring.next = (ring.next + 1) % CommRingSlots;

    // The record starts zeroed and at most 137 of its 138 units are filled, so the text keeps its
    // terminator.
    OutChatLine line{};
    const size_t units = std::min<size_t>(stored.size(), CommSentChars);
    std::memcpy(line.text, stored.data(), 2 * units);
    line.agent = agent;
    if (MsgConn* conn = GcGetGameConn()) MsgSendPacked(conn, sizeof line, &line);
}

uint32_t CommCliForward(const void* record, void*) {
    InForward message;
    std::memcpy(&message, record, sizeof message);
    // The index comes from the server: one past the ring or naming an empty slot is dropped, still
    // answering 1.
    if (message.index >= CommRingSlots) return 1;
    const std::unique_ptr<std::u16string>& stored = TheRing().slots[message.index];
    if (!stored) return 1;
    // Only what the game server received from this line goes on, never the rest of
    // what the player typed.
    const std::u16string sent = stored->substr(0, CommSentChars);
    GcSendName(sent.c_str());
    return 1;
}

const char16_t* CommCliRingText(uint32_t slot) {
    if (slot >= CommRingSlots || !TheRing().slots[slot]) return nullptr;
    return TheRing().slots[slot]->c_str();
}

uint32_t CommCliRingIndex() { return TheRing().next; }

void CommCliClearRing() {
    CommCliFreeRing();
    TheRing().next = 0;
}

// Leaves next where it is, so the following line goes on in the same slot order; CommCliClearRing
// also restarts the count.
void CommCliFreeRing() {
    for (auto& slot : TheRing().slots) slot.reset();
}

TextStringId CommText(uint32_t resultCode) {
    for (const ResultText& row : kResultTexts)
        if (row.code == resultCode) return row.id;
    LogPrintfA(0, "CommText: no string for %u", resultCode);
    return 0;
}

void CommCliInstallRoutes() {
    static const CatRoute routes[] = {{CommMsgForward, &CommCliForward}};
    CatGameRoutesInstall(routes, 1);
    // Leaving a game forgets the lines the server could still ask for.
    static const MsCliPeerOps peer{&CommCliClearRing, nullptr, nullptr, nullptr, nullptr};
    MsCliSetPeerOps(MsCliPeerComm, &peer);
}
