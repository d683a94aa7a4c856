// The catalogue of the authentication channel (3, 0): every row both ways, the
// handlers of the incoming rows, and the registration with the message layer.
#include <cstring>
#include <iterator>

#include "base/core/edassert.h"
#include "client/auth/gcauth.h"
#include "client/auth/gcauth_internal.h"
#include "client/auth/gcauthmsg.h"
#include "client/conn/gccmd.h"
#include "client/login/gclogin.h"
#include "client/msg/msgdef.h"

namespace {

constexpr uint32_t U32 = MsgU32;
constexpr uint32_t U8 = MsgU8;
constexpr uint32_t U16 = MsgU16;
// W gives the size of a text field in char16_t units, and B below gives that of a fixed block in
// bytes.
constexpr uint32_t W(uint32_t units) { return MsgWstr(units); }
constexpr uint32_t B(uint32_t bytes) { return MsgBlob(bytes); }
constexpr uint32_t Bytes(uint32_t n) { return MsgCount(n, 0); }
// Up to n 32-bit elements, as in message 43, whose two Words(128) fields GcCmdStoreCartQuote fills
// from uint32_t arrays. In the rows below, each Bytes or Words is followed by A: the count, then
// the array it belongs to.
constexpr uint32_t Words(uint32_t n) { return MsgCount(n, 2); }
constexpr uint32_t A = MsgArray;

// ---- client to server ----
constexpr uint32_t O0[] = {0, U32};
// A row starts with its message id, followed by one descriptor per field in wire order; a sender
// that packs a record must lay out its fields the same way. The two 32-unit texts here are the
// user and computer names, sized by GcAuthNameUnits.
constexpr uint32_t O1[] = {1, W(32), W(32)};
// The build number and the 16-byte installation identifier, sent by OnHandshake right after the
// names.
constexpr uint32_t O2[] = {2, U32, B(16)};
constexpr uint32_t O4[] = {4, U32, U32, B(20), W(64), W(20), W(20)};
constexpr uint32_t O5[] = {5, U32, U32, B(20), B(20), W(64)};
constexpr uint32_t O6[] = {6, U32, U32};
constexpr uint32_t O7[] = {7, U32, W(20)};
constexpr uint32_t O8[] = {8, U32, W(20)};
constexpr uint32_t O9[] = {9, U32, W(20), Bytes(64), A};
constexpr uint32_t O10[] = {10, U32, W(20)};
constexpr uint32_t O11[] = {11, U32, U32, U32, U32};
constexpr uint32_t O12[] = {12, U32, U32, W(20)};
constexpr uint32_t O13[] = {13, U32};
constexpr uint32_t O14[] = {14, U32};
constexpr uint32_t O15[] = {15, Bytes(92), A, B(16)};
constexpr uint32_t O16[] = {16, U32};
constexpr uint32_t O17[] = {17, W(256)};
constexpr uint32_t O18[] = {18, U32, U32, B(20), W(64), W(104), W(20), W(20)};
constexpr uint32_t O19[] = {19, U32, U32};
constexpr uint32_t O20[] = {20, U32, U32, W(64), W(64), W(256)};
constexpr uint32_t O21[] = {21, U32};
constexpr uint32_t O22[] = {22, U32};
constexpr uint32_t O23[] = {23, U32};
constexpr uint32_t O24[] = {24, U32, W(64)};
constexpr uint32_t O25[] = {25, U32, U32, B(20), B(20)};
constexpr uint32_t O26[] = {26, U32, U32, W(20), W(20)};
constexpr uint32_t O27[] = {27, U32, W(20), W(20)};
constexpr uint32_t O29[] = {29, U32, U32};
// Six words, then sixteen texts. GcCmdStoreAccountCreate appends five of the words and all the
// texts, cut to AccountUnits, so a size changed here must change there too.
constexpr uint32_t O31[] = {31,    U32,   U32,   U32,   U32,   U32,   U32,    W(64), W(16), W(256), W(32), W(28),
                            W(28), W(32), W(32), W(28), W(4),  W(32), W(4),  W(28), W(12), W(20),  W(64)};
constexpr uint32_t O32[] = {32, U32, Bytes(512), A};
constexpr uint32_t O33[] = {33, U32, U32};
constexpr uint32_t O34[] = {34, U32};
// Carries the CRC of archive file 10, sent by GcAuthOnHello when a connection becomes active.
constexpr uint32_t O35[] = {35, U32};
constexpr uint32_t O36[] = {36, U32, W(64), W(16)};
constexpr uint32_t O37[] = {37, U32, U32, U32, U32, U32, B(16)};
constexpr uint32_t O38[] = {38, U8};
constexpr uint32_t O39[] = {39, U32};
constexpr uint32_t O40[] = {40, U32, W(28), W(28), W(32), W(32), W(12), W(28), W(28)};
constexpr uint32_t O41[] = {41, U32, U32, U32, U32, U32, U32};
constexpr uint32_t O42[] = {42, U32, W(20), W(20)};
constexpr uint32_t O43[] = {43, U32, Words(128), A, Words(128), A};
constexpr uint32_t O44[] = {44,    U32,   U32,   U32,   U32,   U32,   U32,        W(32), W(64),
                            W(64), W(28), W(4),  W(4),  W(12), W(8),  W(32),      W(28), W(64),
                            W(64), W(10), W(6),  Words(128), A, Words(128), A};
constexpr uint32_t O45[] = {45, U32};
// A message without fields: its row is the id alone.
constexpr uint32_t O46[] = {46};
constexpr uint32_t O48[] = {48, U32};
constexpr uint32_t O49[] = {49, U32};
constexpr uint32_t O50[] = {50, U32, W(10)};
constexpr uint32_t O51[] = {51, U32, U32, U32, U32, W(18)};
constexpr uint32_t O52[] = {52, U32, U32, U32};
constexpr uint32_t O53[] = {53, U32};
// Same fields as message 44 with two differences: a 256-byte block follows the six words, and the
// closing 6-unit text is gone. GcAcctStoreSend writes this layout by hand, so the order of fields
// must stay the same in both places.
constexpr uint32_t O54[] = {54,    U32,   U32,   U32,   U32,   U32,   U32,   B(256), W(32), W(64),
                            W(64), W(28), W(4),  W(4),  W(12), W(8),  W(32), W(28),  W(64), W(64),
                            W(10), Words(128), A, Words(128), A};
constexpr uint32_t O55[] = {55, U32, W(20), W(20)};
constexpr uint32_t O56[] = {56, U32, B(16), B(16), W(20), W(20)};

// ---- server to client ----
constexpr uint32_t I0[] = {0, U32};
constexpr uint32_t I1[] = {1, U32, U32, U32, U32};
constexpr uint32_t I2[] = {2, U32, U32};
constexpr uint32_t I3[] = {3, U32, U32};
// The longest text field of the channel, 2048 units or 4096 bytes.
constexpr uint32_t I4[] = {4, U32, W(2048)};
constexpr uint32_t I5[] = {5, U32, W(28), W(28), W(32), W(32), W(12), W(28), W(28)};
constexpr uint32_t I7[] = {7, U32, B(16), U32, W(20), Bytes(64), A};
constexpr uint32_t I8[] = {8, U32, U32, B(24), U32};
constexpr uint32_t I9[] = {9, U32, U32, U32, B(24), U32};
constexpr uint32_t I10[] = {10, U32, U32, W(20)};
constexpr uint32_t I11[] = {11, U32, W(20), W(20)};
constexpr uint32_t I12[] = {12, U32, W(20), W(256)};
constexpr uint32_t I13[] = {13, U32, U32, W(256), W(256)};
constexpr uint32_t I14[] = {14, U32, U32, Bytes(32), A};
constexpr uint32_t I16[] = {16, U32, U32, B(16), W(20), W(20), W(256)};
constexpr uint32_t I17[] = {17, U32, U32, U32, B(8), B(8), B(16), B(16), U32, Bytes(200), A, U8, U32};
constexpr uint32_t I18[] = {18, U32, U32, B(16), W(20), W(20), W(256)};
constexpr uint32_t I19[] = {19, U32};
constexpr uint32_t I20[] = {20, U32, U32};
constexpr uint32_t I22[] = {22, U32, Bytes(1024), A};
// One chunk holds at most 4096 bytes, so GcAuthOnChunk has to collect a larger file over several
// messages.
constexpr uint32_t I23[] = {23, Bytes(4096), A};
constexpr uint32_t I24[] = {24, U32, B(8), B(8), Bytes(200), A};
constexpr uint32_t I26[] = {26, U32, MsgRepeat(11), U8, U8};
constexpr uint32_t I27[] = {27, U32, U32, U32, U32};
constexpr uint32_t I28[] = {28, U32, U32};
constexpr uint32_t I29[] = {29, U32, U32, U32};
constexpr uint32_t I30[] = {30, U32, U32, U32, U32, U32, U32, U32, U32, U32};
constexpr uint32_t I31[] = {31, U32, Words(16), A, Words(16), A};
constexpr uint32_t I32[] = {32, U32, U16, U8, U8, W(20)};
constexpr uint32_t I33[] = {33, U32, U16, U8, U8, W(20)};
constexpr uint32_t I34[] = {34, U32, B(12)};
constexpr uint32_t I35[] = {35, U32, U32, B(16), B(16), B(16), W(16)};
constexpr uint32_t I36[] = {36, U32, U32, U32, W(4), W(20), W(16)};
constexpr uint32_t I38[] = {38, U32, U32};

// Bounds the ids that can have a handler. The highest incoming id is 38, so every incoming row
// fits.
constexpr uint32_t kHookIds = 64;
// Indexed by message id; a null entry means the message is read and ignored.
MsgHandler g_hooks[kHookIds] = {};

// Used for messages 0 and 2, which need no answer. Returning 1 is what the other handlers here do
// after taking a message.
uint32_t Ignore(const void*, void*) { return 1; }

// A message of the account and character commands: its handler when one is set.
uint32_t Hooked(const void* record, void* parameter) {
    // The record begins with its message id, so one function can serve all the hooked rows. It is
    // copied out because a void pointer promises no alignment.
    uint32_t id;
    std::memcpy(&id, record, 4);
    return id < kHookIds && g_hooks[id] ? g_hooks[id](record, parameter) : 1;
}

// The sequence number the client put into its request comes back here and tells GcCmdReplyDone
// which command is finished.
uint32_t OnDone(const void* record, void*) {
    GcAuthInDone done;
    std::memcpy(&done, record, sizeof done);
    GcCmdReplyDone(done.sequence, done.result);
    return 1;
}

// Reads the record in place, since a full copy would put more than 4 KB on the stack; only the
// sequence is copied out.
uint32_t OnText(const void* record, void*) {
    const auto* text = static_cast<const GcAuthInText*>(record);
    uint32_t sequence;
    std::memcpy(&sequence, &text->sequence, 4);
    // The unpacker ends every text inside its field.
    GcCmdReplyText(sequence, text->text);
    return 1;
}

// The address handed on points into a local copy, so it is valid only during the call.
uint32_t OnAddress(const void* record, void*) {
    GcAuthInAddress address;
    std::memcpy(&address, record, sizeof address);
    GcCmdReplyAddress(address.sequence, address.result, &address.address, address.value);
    return 1;
}

// The connection's own work comes first, so a handler set for 17 runs with the logged-in mark
// already set, and its result is the one returned.
uint32_t OnAccount(const void* record, void* parameter) {
    GcAuthOnAccount(record, parameter);
    return g_hooks[17] ? g_hooks[17](record, parameter) : 1;
}

// The length counts the id as well: O2, with an id and two fields, gives 3.
#define ROW(def) {def, uint32_t(std::size(def))}
#define IN(def, handler) {def, uint32_t(std::size(def)), handler}

}  // namespace

// The rows and the archive file are set up before the protocol is installed, so the dispatcher
// cannot hand over a connection whose messages are unknown or whose hello needs a file not yet
// opened.
void GcAuthTablesRegister() {
    const MsgOutEntry out[] = {
        ROW(O0),  ROW(O1),  ROW(O2),  ROW(O4),  ROW(O5),  ROW(O6),  ROW(O7),  ROW(O8),  ROW(O9),  ROW(O10), ROW(O11),
        ROW(O12), ROW(O13), ROW(O14), ROW(O15), ROW(O16), ROW(O17), ROW(O18), ROW(O19), ROW(O20), ROW(O21), ROW(O22),
        ROW(O23), ROW(O24), ROW(O25), ROW(O26), ROW(O27), ROW(O29), ROW(O31), ROW(O32), ROW(O33), ROW(O34), ROW(O35),
        ROW(O36), ROW(O37), ROW(O38), ROW(O39), ROW(O40), ROW(O41), ROW(O42), ROW(O43), ROW(O44), ROW(O45), ROW(O46),
        ROW(O48), ROW(O49), ROW(O50), ROW(O51), ROW(O52), ROW(O53), ROW(O54), ROW(O55), ROW(O56)};
    // Rows given Hooked depend on GcAuthSetMessageHandler; the others go to a fixed function, and
    // 17 does both through OnAccount. A new row needs its definition above, an entry here and a
    // new count in the assertion below.
    const MsgInEntry in[] = {
        IN(I0, Ignore),          IN(I1, GcAuthOnHello),     IN(I2, Ignore),           IN(I3, OnDone),
        IN(I4, OnText),          IN(I5, Hooked),            IN(I7, GcLoginOnCharacter), IN(I8, OnAddress),
        IN(I9, Hooked),          IN(I10, Hooked),           IN(I11, Hooked),          IN(I12, Hooked),
        IN(I13, Hooked),         IN(I14, Hooked),           IN(I16, Hooked),          IN(I17, OnAccount),
        IN(I18, Hooked),         IN(I19, Hooked),           IN(I20, GcLoginOnStatus), IN(I22, GcLoginOnSettings),
        IN(I23, GcAuthOnChunk),  IN(I24, GcLoginOnContent), IN(I26, Hooked),          IN(I27, GcLoginOnValues),
        IN(I28, Hooked),         IN(I29, Hooked),           IN(I30, Hooked),          IN(I31, Hooked),
        IN(I32, Hooked),         IN(I33, Hooked),           IN(I34, GcLoginOnWords),  IN(I35, Hooked),
        IN(I36, Hooked),         IN(I38, Hooked)};
#undef IN
#undef ROW
    // The ids have gaps. Outgoing ids run from 0 to 56 without 3, 28, 30 and 47, which makes 57 -
    // 4 = 53; incoming ones run from 0 to 38 without 6, 15, 21, 25 and 37, which makes 39 - 5 =
    // 34.
    static_assert(std::size(out) == 53 && std::size(in) == 34, "the channel's rows");
    MsgChannelRegister(GcAuthChannel, 0, out, uint32_t(std::size(out)), in, uint32_t(std::size(in)));
    GcAuthFileOpen();
    GcAuthInstall();
}

// Undoes the registration with the protocol first, so no new connection is started on a channel
// whose rows are already gone.
void GcAuthTablesRelease() {
    GcAuthUninstall();
    MsgChannelRelease(GcAuthChannel, 0);
    GcAuthFileClose();
}

// Takes effect only for rows registered with Hooked and for 17; a handler set for another id, such
// as 3, is stored but not called. Null returns a message to being ignored, and a second handler
// replaces the first.
void GcAuthSetMessageHandler(uint32_t messageId, MsgHandler handler) {
    ED_ASSERT_MSG(messageId < kHookIds, "No such message of the authentication channel");
    g_hooks[messageId] = handler;
}

// Leaves the channel's rows and the installed protocol in place; GcAuthTablesRelease removes
// those.
void GcAuthResetForTest() {
    for (MsgHandler& hook : g_hooks) hook = nullptr;
    GcAuthFileResetForTest();
    GcAuthIdResetForTest();
}
