// A seeded mutation loop over what the authentication server sends: valid messages
// written out by hand, then bytes flipped, inserted and cut, messages repeated and
// reordered, delivered in pieces through the connection callback with a login
// waiting. A connection fails with a log line or the message is dropped; nothing
// reaches a fatal check.
#include <random>

#include "client/auth/authtest.h"
#include "client/auth/authdirect.h"
#include "client/login/gclogin_internal.h"
#include "support/fatal.h"

using namespace authtest;

namespace {

// Replays damaged server traffic into a connection whose login command is waiting for an answer.
// Each of the 300 rounds sets up a command and a connection, joins messages picked from the corpus
// into one byte string, edits it, delivers it in pieces and tears everything down again. The
// corpus messages that answer a command carry this sequence number, so they can reach the waiting
// login instead of being dropped for a strange sequence.
constexpr uint32_t kAuthSequence = 40;

// The hello must stay the first entry, because the fuzz loop takes corpus[0] as its opening
// message.
std::vector<PeerBytes> AuthCorpus() {
    auto text = [](PeerWireWriter& w, const std::u16string& s) -> PeerWireWriter& { return w.Text(s); };
    std::vector<PeerBytes> out;
    auto add = [&](PeerWireWriter w) { out.push_back(w.bytes); };
    add(PeerWireWriter(1).U32(7).U32(8).U32(0).U32(1));
    add(PeerWireWriter(0).U32(3));
    add(PeerWireWriter(2).U32(kAuthSequence).U32(3));
    PeerWireWriter t(4);
    t.U32(kAuthSequence);
    add(text(t, u"a text for the waiting command"));
    PeerWireWriter c(7);
    c.U32(kAuthSequence).Raw("0123456789abcdef", 16).U32(4);
    text(c, u"Name").U16(3).U8(1).U8(2).U8(3);
    add(c);
    // The length 24 is given because the literal holds zero bytes, at which a C string would end.
    add(PeerWireWriter(8).U32(kAuthSequence).U32(0).Raw("\2\0\x17\x70\x7f\0\0\1................", 24).U32(6));
    PeerWireWriter a(17);
    a.U32(kAuthSequence).U32(1).U32(2).Raw("maskmask", 8).Raw("MASKMASK", 8).Raw("account id......", 16);
    a.Raw("character id....", 16).U32(3).U16(8).U32(0x00020059).U32(0x00010007).U8(9).U32(1);
    add(a);
    add(PeerWireWriter(20).U32(kAuthSequence).U32(2));
    add(PeerWireWriter(22).U32(kAuthSequence).U16(4).U32(0x66000001));
    // The leading 6 is the size in bytes of what follows, a U32 and a U16; the next entry is the
    // empty form.
    add(PeerWireWriter(23).U16(6).U32(6).U16(0));
    add(PeerWireWriter(23).U16(0));
    add(PeerWireWriter(24).U32(0).Raw("maskmask", 8).Raw("MASKMASK", 8).U16(4).U32(0x00050059));
    add(PeerWireWriter(26).U32(kAuthSequence).U8(2).U8(0).U8(5).U8(1).U8(7));
    add(PeerWireWriter(27).U32(kAuthSequence).U32(0).U32(1).U32(2));
    add(PeerWireWriter(34).U32(kAuthSequence).Raw("twelve bytes", 12));
    PeerWireWriter n(16);
    n.U32(1).U32(2).Raw("note key........", 16);
    text(text(text(n, u"first"), u"second"), u"the note");
    add(n);
    add(PeerWireWriter(19).U32(0));
    add(PeerWireWriter(3).U32(kAuthSequence).U32(0));
    return out;
}

class GcAuthFuzzTest : public AuthTest {};

TEST_F(GcAuthFuzzTest, MutatedServerMessagesFailTheConnectionOrAreDropped) {
    const std::vector<PeerBytes> corpus = AuthCorpus();
    // The fixed seed and plain remainders, without library distributions, give the same rounds on
    // every run, so the traced round number is enough to find a failure again.
    std::mt19937 random(0xA17C0DE);
    ScopedFatalCatcher fatal;
    uint32_t failures = 0;
    game_.Run([&] {
        GcAuthTablesRegister();
        for (uint32_t round = 0; round < 300; ++round) {
            SCOPED_TRACE(round);
            // One below the corpus sequence, so that the login made next takes 40.
            GcCmdSetSequenceForTest(kAuthSequence - 1);
            auto* login = new GcLoginCmd;
            // Nothing was really sent; the state alone makes the command wait for a reply.
            login->state = GcCmdSent;
            DirectConn conn;
            ASSERT_TRUE(conn.Open(round + 1, uint32_t(random())));

            // A hello first most of the time, then messages in any order, some repeated.
            std::vector<PeerBytes> messages;
            if (random() % 4) messages.push_back(corpus[0]);
            const uint32_t count = 1 + random() % 6;
            for (uint32_t k = 0; k < count; ++k) messages.push_back(corpus[random() % corpus.size()]);
            PeerBytes plain;
            for (const PeerBytes& m : messages) plain.insert(plain.end(), m.begin(), m.end());
            // Zero to three edits, so about a quarter of the rounds deliver undamaged messages,
            // though in random order.
            const uint32_t edits = random() % 4;
            // A cut at position 0 empties the string, and the remainder by its size below would
            // then divide by zero.
            for (uint32_t k = 0; k < edits && !plain.empty(); ++k) {
                const size_t at = random() % plain.size();
                switch (random() % 4) {
                    case 0: plain[at] ^= uint8_t(1u << (random() % 8)); break;
                    case 1: plain[at] = uint8_t(random()); break;
                    // One byte more or less shifts all that follows, so later messages are read
                    // from the wrong place.
                    case 2: plain.insert(plain.begin() + long(at), uint8_t(random())); break;
                    default: plain.resize(at); break;
                }
            }
            LogLines log(2);
            // Pieces of 1 to 64 bytes split messages at arbitrary points and test the joining of
            // partial input.
            const bool failed = !conn.Deliver(plain, 1 + random() % 64);
            if (failed) {
                ++failures;
                EXPECT_GT(log.Take().size(), 0u) << "a failed connection says why";
            }
            conn.Close();
            EXPECT_EQ(conn.slot, nullptr);
            // Ends the login allocated in this round, which is not deleted here, before the next
            // round sets the sequence back to 39.
            GcCmdDestroyAll();
        }
        GcAuthTablesRelease();
    });
    // Both bounds guard the test itself: if nearly all of the 300 rounds ended the same way, the
    // edits would no longer exercise both outcomes.
    EXPECT_GT(failures, 10u) << "the loop reaches the failure paths";
    EXPECT_LT(failures, 290u) << "and the paths past them";
}

}  // namespace
