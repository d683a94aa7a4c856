/*
 * Turns one client command, already unpacked into a record, into the wire messages that answer it.
 * The row arrays describe the fields of each command, and AcctPeerRows adds them to the table that
 * AuthPeerRegister hands to the message peer. AcctPeerReply then picks a case by message id and
 * builds the reply with the small helpers above it. Each message sent repeats the sequence word of
 * the command it answers. A new command therefore needs both a row and a case.
 */
#include "peer/acctpeer.h"

#include <bit>
#include <cstring>
#include <string>

#include "client/msg/msgdef.h"
#include "peer/authpeer.h"

namespace {

constexpr uint32_t U = MsgU32;
constexpr uint32_t W(uint32_t units) { return MsgWstr(units); }
// A count field; in the rows that use it A follows directly, and the two together describe one
// list. R43 and R54 each carry two such lists.
constexpr uint32_t L128 = MsgCount(128, 2);
constexpr uint32_t A = MsgArray;

// What the server reads: id, then the fields.
constexpr uint32_t R5[] = {5, U, U, MsgBlob(20), MsgBlob(20), W(64)};
constexpr uint32_t R7[] = {7, U, W(20)};
constexpr uint32_t R9[] = {9, U, W(20), MsgCount(64, 0), A};
constexpr uint32_t R10[] = {10, U, W(20)};
constexpr uint32_t R12[] = {12, U, U, W(20)};
// Has a row but no case in AcctPeerReply, so it is read and left unanswered. Its first field is a
// text, not a sequence word.
constexpr uint32_t R17[] = {17, W(256)};
constexpr uint32_t R21[] = {21, U};
constexpr uint32_t R23[] = {23, U};
constexpr uint32_t R24[] = {24, U, W(64)};
constexpr uint32_t R25[] = {25, U, U, MsgBlob(20), MsgBlob(20)};
constexpr uint32_t R26[] = {26, U, U, W(20), W(20)};
constexpr uint32_t R29[] = {29, U, U};
constexpr uint32_t R31[] = {31,    U,     U,     U,     U,     U,     U,     W(64), W(16), W(256), W(32), W(28),
                            W(28), W(32), W(32), W(28), W(4),  W(32), W(4),  W(28), W(12), W(20),  W(64)};
constexpr uint32_t R34[] = {34, U};
constexpr uint32_t R36[] = {36, U, W(64), W(16)};
constexpr uint32_t R37[] = {37, U, U, U, U, U, MsgBlob(16)};
constexpr uint32_t R39[] = {39, U};
constexpr uint32_t R40[] = {40, U, W(28), W(28), W(32), W(32), W(12), W(28), W(28)};
constexpr uint32_t R41[] = {41, U, U, U, U, U, U};
constexpr uint32_t R42[] = {42, U, W(20), W(20)};
constexpr uint32_t R43[] = {43, U, L128, A, L128, A};
constexpr uint32_t R45[] = {45, U};
constexpr uint32_t R48[] = {48, U};
constexpr uint32_t R50[] = {50, U, W(10)};
constexpr uint32_t R51[] = {51, U, U, U, U, W(18)};
constexpr uint32_t R52[] = {52, U, U, U};
constexpr uint32_t R53[] = {53, U};
constexpr uint32_t R54[] = {54,    U,     U,     U,     U,     U,     U,     MsgBlob(256), W(32), W(64),
                            W(64), W(28), W(4),  W(4),  W(12), W(8),  W(32), W(28),        W(64), W(64),
                            W(10), L128,  A,     L128,  A};
constexpr uint32_t R55[] = {55, U, W(20), W(20)};

// Reads the word at a byte offset of the unpacked record, where the id fills bytes 0 to 3 and the
// first field starts at 4. A record too short for it gives 0 instead of a read past the end.
uint32_t Word(const PeerBytes& record, size_t at) {
    uint32_t v = 0;
    if (at + 4 <= record.size()) std::memcpy(&v, record.data() + at, 4);
    return v;
}

// The second word is the result, 0 for success; Login in authpeer.cpp puts its failure code in the
// same place.
PeerBytes Done(uint32_t sequence) {
    PeerWireWriter w(3);
    w.U32(sequence).U32(0);
    return PeerWire(w.bytes);
}

PeerBytes StoreValue(uint32_t sequence) {
    PeerWireWriter w(28);
    w.U32(sequence).U32(AcctPeerStoreValue);
    return PeerWire(w.bytes);
}

// 30: w1..w5, the float, w6, w7.
PeerBytes StoreWords(uint32_t sequence) {
    PeerWireWriter w(30);
    w.U32(sequence).U32(0x301).U32(0x302).U32(0x303).U32(0x304).U32(0x305);
    // The float goes out as its bit pattern, so 2.5f is sent as 0x40200000 and not as the integer
    // 2.
    w.U32(std::bit_cast<uint32_t>(AcctPeerFloat)).U32(0x306).U32(0x307);
    return PeerWire(w.bytes);
}

PeerBytes CatalogueEntry(uint32_t sequence, uint32_t n, const std::u16string& text) {
    PeerWireWriter w(35);
    w.U32(sequence).U32(0x3500 + n);
    // Twelve words, each different, so a swapped or shifted field shows: group 1, word 2 of entry
    // 1 is 0x200 + 0x20 + 1 = 0x221.
    for (uint32_t g = 0; g < 3; ++g)
        for (uint32_t j = 0; j < 4; ++j) w.U32(0x100 * (g + 1) + 0x10 * j + n);
    w.Text(text);
    return PeerWire(w.bytes);
}

}  // namespace

std::vector<uint8_t> AcctPeerAddress() {
    std::vector<uint8_t> a(24, 0);
    a[0] = 2;  // family
    // The port is in network byte order, high byte first; the address bytes left alone stay 0,
    // which makes 127.0.0.2.
    a[2] = 0x12, a[3] = 0x34;
    a[4] = 127, a[7] = 2;
    return a;
}

void AcctPeerRows(PeerTables* t) {
    // The two vectors run in parallel, so both must grow together. The rows have static storage,
    // which keeps the stored pointers valid after this returns.
    auto add = [&](const uint32_t* def, size_t words) {
        t->toServer.push_back(def);
        t->toServerWords.push_back(uint32_t(words));
    };
// A macro because std::size needs the array itself; inside add it is already a pointer. The count
// includes the id word.
#define ROW(def) add(def, std::size(def))
    ROW(R5), ROW(R7), ROW(R9), ROW(R10), ROW(R12), ROW(R17), ROW(R21), ROW(R23), ROW(R24), ROW(R25), ROW(R26);
    ROW(R29), ROW(R31), ROW(R34), ROW(R36), ROW(R37), ROW(R39), ROW(R40), ROW(R41), ROW(R42), ROW(R43);
    ROW(R45), ROW(R48), ROW(R50), ROW(R51), ROW(R52), ROW(R53), ROW(R54), ROW(R55);
#undef ROW
}

std::vector<PeerBytes> AcctPeerReply(const PeerMessage& message, const std::vector<uint8_t>& gameServer) {
    const PeerBytes& r = message.record;
    const uint32_t seq = Word(r, 4);
    // Any size other than 24 falls back to the default, since the replies below copy exactly 24
    // bytes from it.
    const std::vector<uint8_t> address = gameServer.size() == 24 ? gameServer : AcctPeerAddress();
    switch (message.id) {
        case 5: case 7: case 9: case 23: case 24: case 25: case 29: case 40: case 42: case 45: case 50: case 55:
            return {Done(seq)};
        case 10: {  // play: the account data with the character's id, then its server
            PeerWireWriter account(17);
            // Same field order as message 17 in AuthPeer::Answer: the four zero words are the two
            // 8-byte masks, and U16(0) further on means no feature entries.
            account.U32(seq).U32(2).U32(0x1717).U32(0).U32(0).U32(0).U32(0);
            const uint8_t accountId[16] = {1, 2, 3};
            account.Raw(accountId, 16).Raw(AcctPeerPlayId, 16).U32(3).U16(0).U8(0).U32(0);
            PeerWireWriter w(8);
            // The 0 after the sequence is the result, so this message ends the reply and no
            // message 3 follows.
            w.U32(seq).U32(0).Raw(address.data(), 24).U32(AcctPeerAddressValue);
            return {PeerWire(account.bytes), PeerWire(w.bytes)};
        }
        case 12:
        case 26: {  // friend changes: two notices, then done
            std::vector<PeerBytes> out;
            for (int k = 0; k < 2; ++k) {
                PeerWireWriter w(10);
                w.U32(seq).U32(AcctPeerFriendValue + uint32_t(k)).Text(u"Notice");
                out.push_back(PeerWire(w.bytes));
            }
            out.push_back(Done(seq));
            return out;
        }
        case 21: {  // content list: two pairs of 16-bit halves
            PeerWireWriter w(14);
            // The 8 counts bytes, not entries: four 16-bit halves follow.
            w.U32(seq).U32(0x1414).U16(8).U16(1).U16(2).U16(3).U16(0xFFFF);
            return {PeerWire(w.bytes)};
        }
        case 34: {  // the contact record
            PeerWireWriter w(5);
            w.U32(seq);
            for (int k = 0; k < 7; ++k) w.Text(u"t" + std::u16string(1, char16_t(u'0' + k)));
            return {PeerWire(w.bytes)};
        }
        case 37:
        case 41: {
            PeerWireWriter w(9);
            w.U32(seq).U32(AcctPeerTravelCode).U32(AcctPeerTravelB).Raw(address.data(), 24).U32(AcctPeerTravelValue);
            return {PeerWire(w.bytes)};
        }
        case 39:
        case 48: {  // two catalogue entries, then the two values
            PeerWireWriter w(29);
            w.U32(seq).U32(0x2901).U32(0x2902);
            return {CatalogueEntry(seq, 0, u"first"), CatalogueEntry(seq, 1, u"second"), PeerWire(w.bytes)};
        }
        case 31:
        case 36:
            return {StoreValue(seq), Done(seq)};
        case 54:
            return {StoreValue(seq), StoreWords(seq), Done(seq)};
        case 51:
            return {StoreWords(seq), Done(seq)};
        case 52: {
            PeerWireWriter w(36);
            w.U32(seq).U32(0x3601).U32(0x3602).Text(u"abc").Text(u"phone").Text(u"code");
            return {PeerWire(w.bytes), Done(seq)};
        }
        case 43: {  // quote: words, then blocks A (2 words) and B (3 words)
            PeerWireWriter w(31);
            // Here the 16-bit counts are in words, unlike the byte count in message 14: 2 words
            // follow the first and 3 the second.
            w.U32(seq).U16(2).U32(0xA1).U32(0xA2).U16(3).U32(0xB1).U32(0xB2).U32(0xB3);
            return {StoreWords(seq), PeerWire(w.bytes), Done(seq)};
        }
        case 53: {
            PeerWireWriter w(38);
            w.U32(seq).U32(AcctPeerOfferValue);
            return {PeerWire(w.bytes), Done(seq)};
        }
        default:
            return {};
    }
}
