// A seeded mutation loop over the account commands' replies and the messages outside
// the commands, delivered through the authentication connection's callback while a
// command of a random kind waits: every message is read or dropped, none reaches a
// fatal check, and the connection fails only with a reason logged.
#include <random>

#include "client/acctcmd/gcacctcmd.h"
#include "client/acctcmd/gcacctcmd_internal.h"
#include "client/auth/authdirect.h"
#include "client/auth/authtest.h"
#include "support/fatal.h"

using namespace authtest;

namespace {

// Each round leaves one command of a random kind waiting, joins well-formed messages from the
// corpus into one byte stream, damages it in up to three places and delivers it in small pieces
// through a fresh connection. Everything random comes from one generator with a fixed seed, so a
// failing round comes up again under the same number, while an added draw or corpus entry can
// change the rounds. Commands, notes and the connection are cleared before the next round, so that
// no round depends on what an earlier one left.
constexpr uint32_t Sequence = 40;

// Messages that carry Sequence can match the waiting command; the others, such as 11 or 19, come
// without it. Starting from whole messages lets a single edit land deep inside one, where random
// bytes would rarely get.
std::vector<PeerBytes> Corpus() {
    std::vector<PeerBytes> out;
    auto add = [&](const PeerWireWriter& w) { out.push_back(w.bytes); };
    // Eight leading bytes and sixteen dots make the 24 that Raw takes below; the literal's
    // terminator stays out.
    const char address[] = "\2\0\x17\x70\x7f\0\0\1................";
    add(PeerWireWriter(1).U32(7).U32(8).U32(0).U32(1));
    add(PeerWireWriter(5).U32(Sequence).Text(u"a").Text(u"b").Text(u"c").Text(u"d").Text(u"e").Text(u"f").Text(u"g"));
    add(PeerWireWriter(9).U32(Sequence).U32(2).U32(3).Raw(address, 24).U32(4));
    add(PeerWireWriter(8).U32(Sequence).U32(0).Raw(address, 24).U32(6));
    add(PeerWireWriter(10).U32(Sequence).U32(1).Text(u"Friend"));
    add(PeerWireWriter(11).U32(1).Text(u"One").Text(u"Two"));
    add(PeerWireWriter(12).U32(1).Text(u"Name").Text(u"a text"));
    add(PeerWireWriter(13).U32(1).U32(2).Text(u"left").Text(u"right"));
    add(PeerWireWriter(14).U32(Sequence).U32(1).U16(8).U32(0x00020001).U32(0x00040003));
    add(PeerWireWriter(16).U32(1).U32(0x005A0003).Raw("note key........", 16).Text(u"a").Text(u"b").Text(u"t"));
    add(PeerWireWriter(18).U32(1).U32(0x005A0003).Raw("note key........", 16).Text(u"a").Text(u"b").Text(u"t"));
    add(PeerWireWriter(19).U32(0));
    add(PeerWireWriter(19).U32(4));
    add(PeerWireWriter(26).U32(Sequence).U8(3).U8(0).U8(5).U8(12).U8(7).U8(10).U8(255));
    add(PeerWireWriter(28).U32(Sequence).U32(9));
    add(PeerWireWriter(29).U32(Sequence).U32(1).U32(2));
    add(PeerWireWriter(30).U32(Sequence).U32(1).U32(2).U32(3).U32(4).U32(5).U32(0x40200000).U32(6).U32(7));
    add(PeerWireWriter(31).U32(Sequence).U16(2).U32(1).U32(2).U16(16).Raw("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef", 64));
    add(PeerWireWriter(32).U32(1).U16(2).U8(3).U8(4).Text(u"Who"));
    add(PeerWireWriter(33).U32(1).U16(2).U8(3).U8(4).Text(u"Who"));
    add(PeerWireWriter(35).U32(Sequence).U32(1).Raw("groups of words.groups of words.groups of words.", 48).Text(u"entry"));
    add(PeerWireWriter(36).U32(Sequence).U32(1).U32(2).Text(u"abc").Text(u"phone").Text(u"code"));
    add(PeerWireWriter(38).U32(Sequence).U32(5));
    add(PeerWireWriter(4).U32(Sequence).Text(u"a text"));
    add(PeerWireWriter(3).U32(Sequence).U32(0));
    return out;
}

struct WaitingKind {
    uint32_t kind, event, size;
};
constexpr WaitingKind Kinds[] = {{10, 24, 380}, {11, 25, 76},  {14, 27, 64},  {15, 29, 84},  {17, 35, 88},
                                 {22, 38, 88},  {29, 56, 10768}, {30, 55, 8}, {32, 59, 36},  {33, 201, 36},
                                 {34, 190, 92}, {35, 60, 168}, {37, 193, 8}};

class GcAcctFuzzTest : public AuthTest {};

TEST_F(GcAcctFuzzTest, MutatedRepliesAreReadOrDropped) {
    const std::vector<PeerBytes> corpus = Corpus();
    std::mt19937 random(0xACC7C0DE);
    ScopedFatalCatcher fatal;
    uint32_t failures = 0;
    game_.Run([&] {
        GcAuthTablesRegister();
        GcAcctCmdRegister();
        for (uint32_t round = 0; round < 300; ++round) {
            SCOPED_TRACE(round);
            // The counter is put back to 39 ahead of each command, one below the 40 that the
            // corpus replies carry; left to run on, it would drift away from them.
            GcCmdSetSequenceForTest(Sequence - 1);
            const WaitingKind& k = Kinds[random() % std::size(Kinds)];
            auto* cmd = new GcAcctCmd(k.kind, k.event, k.size, GcServerAuth);
            // No request goes out here, so the state is set by hand to make the command count as
            // sent.
            cmd->state = GcCmdSent;
            DirectConn conn;
            ASSERT_TRUE(conn.Open(round + 1, uint32_t(random())));
            std::vector<PeerBytes> messages;
            // Three rounds in four open with message 1, which therefore has to stay at index 0 of
            // the corpus; in the others a reply can arrive before it.
            if (random() % 4) messages.push_back(corpus[0]);
            const uint32_t count = 1 + random() % 8;
            for (uint32_t n = 0; n < count; ++n) messages.push_back(corpus[random() % corpus.size()]);
            PeerBytes plain;
            for (const PeerBytes& m : messages) plain.insert(plain.end(), m.begin(), m.end());
            const uint32_t edits = random() % 4;
            // A truncation at offset 0 empties the stream, and the check for that keeps the next
            // draw from taking a remainder by zero. One round in four draws no edits and delivers
            // the messages as written.
            for (uint32_t n = 0; n < edits && !plain.empty(); ++n) {
                const size_t at = random() % plain.size();
                switch (random() % 4) {
                    case 0: plain[at] ^= uint8_t(1u << (random() % 8)); break;
                    case 1: plain[at] = uint8_t(random()); break;
                    // An inserted byte shifts everything after it, so the messages that follow are
                    // read out of step too.
                    case 2: plain.insert(plain.begin() + long(at), uint8_t(random())); break;
                    default: plain.resize(at); break;
                }
            }
            // Capturing starts after Open, so the reason has to come from the delivery itself.
            LogLines log(2);
            const bool failed = !conn.Deliver(plain, 1 + random() % 64);
            if (failed) {
                ++failures;
                EXPECT_GT(log.Take().size(), 0u) << "a failed connection says why";
            }
            conn.Close();
            // What the replies finished completes as the queue would.
            GcCmdPump();
            // A command whose reply was dropped or damaged may still be waiting, and would
            // otherwise be there to take the next round's replies.
            GcCmdDestroyAll();
            GcNoteListClear();
        }
        GcAcctCmdRelease();
        GcAuthTablesRelease();
    });
    // Of 300 rounds, 11 to 289 have to fail. A loop in which nearly every stream is refused, or
    // nearly none, would pass the checks above while exercising one side only.
    EXPECT_GT(failures, 10u) << "the loop reaches the failure paths";
    EXPECT_LT(failures, 290u) << "and the paths past them";
}

}  // namespace
