// Receiving files from the current server through the peer's sessions: a file in
// large and small data packets, the acknowledgements, the sequence echo, the window
// option, cancel answers, and the packets that drop the connection.
#include "client/filesrv/fctest.h"

#include <algorithm>
#include <random>

#include "support/loglines.h"

namespace fctest {
namespace {

// Fixture that brings one server to current and hands its open socket to the test. From there a
// test queues peer output and calls Deliver to make the client read it, since nothing moves by
// itself.
class FcRecvTest : public FcSrvTest {
protected:
    // The one server chosen, its session serving `files`.
    FakeSock* Choose(FilePeerConfig config = {}) {
        // The peer has to be registered before Complete, which looks the server up at that moment
        // and reports a failed connect if it finds none.
        net_.Serve(2, 6112, config);
        Start({{1, {2}}});
        FakeSock* sock = net_.Pending(2)[0];
        net_.Complete(sock);
        net_.Deliver(sock);
        EXPECT_EQ(CurrentHost(), 2u);
        return sock;
    }
    static FileBytes Pattern(size_t n) {
        FileBytes b(n);
        // The product alone repeats after 256 bytes; the quotient shifts it, so a block stored 256
        // bytes off is noticed. Byte 0 is 0, while byte 256 is 1792 + 1, cut to 1.
        for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 7 + i / 251);
        return b;
    }
    void Request(uint32_t fileId) {
        const FcRequestPair pair{fileId, 0};
        ASSERT_TRUE(FcSrvSendRequest(&pair, 1));
    }
    // A refused packet only queues the close. Pump delivers it, and the loss and the destroyed
    // socket are checked after that.
    void ExpectDropped(FakeSock* sock) {
        net_.Pump();
        EXPECT_EQ(CurrentHost(), 0u);
        EXPECT_EQ(g_told.lost, 1);
        EXPECT_TRUE(sock->destroyed);
    }
};

TEST_F(FcRecvTest, AFileArrivesWholeThroughLargeAndSmallPackets) {
    FilePeerConfig config;
    config.dataChunk = 32768;
    // The size and the transmitted count differ on purpose: the data ends after 40000 bytes, and
    // 50000 must come through merely as a reported figure.
    config.files[0x10] = {50000, 0xCAFEF00Du, Pattern(40000)};
    FakeSock* sock = Choose(config);
    Request(0x10);
    net_.Deliver(sock);
    ASSERT_EQ(g_told.files.size(), 1u);
    const FcReceivedFile& file = g_told.files[0];
    EXPECT_EQ(file.fileId, 0x10u);
    EXPECT_EQ(file.size, 50000u);
    EXPECT_EQ(file.transmitted, 40000u);
    EXPECT_EQ(file.checksum, 0xCAFEF00Du);
    EXPECT_TRUE(std::equal(file.data.begin(), file.data.end(), config.files[0x10].data.begin(),
                           config.files[0x10].data.end()));
    EXPECT_EQ(FcSrvGetProgress().totalBytes, 40000u);
    // The total still counts the finished file, but the figure for the file in progress is back at
    // 0.
    EXPECT_EQ(FcSrvGetProgress().transmitted, 0u);
    // An ack once the window filled, and one for the rest when the last file completed.
    EXPECT_EQ(sock->session->AckedBytes(), 40000u);
    EXPECT_EQ(sock->session->Requested(), (std::vector<uint32_t>{0x10}));
    // The request advanced S; the peer echoed it on the file's packets.
    std::lock_guard hold(FcSrvState().lock);
    // The sequence byte starts at 241 and the one request moved it on by one.
    EXPECT_EQ(FcSrvState().current->proto.peerSequence, 242);
}

TEST_F(FcRecvTest, PendingBytesAreAcknowledgedInFrontOfTheNextRequest) {
    FilePeerConfig config;
    config.files[0x20] = {3000, 1, Pattern(3000)};
    config.files[0x21] = {10, 2, Pattern(10)};
    FakeSock* sock = Choose(config);
    // With files still outstanding, completing this one must not flush the acknowledgement, unlike
    // in the test above, where the remainder was acknowledged at the end.
    FcSrvSetFilesOutstanding(true);
    Request(0x20);
    net_.Deliver(sock);
    ASSERT_EQ(g_told.files.size(), 1u);
    EXPECT_EQ(sock->session->AckedBytes(), 0u) << "3000 bytes are under the window, files still outstanding";
    Request(0x21);
    // Each packet has a 4-byte header: the acknowledgement adds one word (8 bytes), the request
    // one pair of words (12 bytes). Send records one length per call, so a single entry of 20
    // proves they left together.
    EXPECT_EQ(sock->sends.back(), 8u + 12u) << "the ack and the request in one send";
    EXPECT_EQ(sock->session->AckedBytes(), 3000u);
    const auto& packets = sock->session->Packets();
    ASSERT_GE(packets.size(), 2u);
    // The acknowledgement (type 7) has to come before the request (type 3).
    EXPECT_EQ(packets[packets.size() - 2].type, 7);
    EXPECT_EQ(packets.back().type, 3);
}

TEST_F(FcRecvTest, WindowModeSwitchTellsTheCurrentServer) {
    FakeSock* sock = Choose();
    FcSrvSetWindowMode(1);
    EXPECT_EQ(sock->session->WindowOptions(), (std::vector<uint32_t>{512}));
    // Setting the mode already in force sends nothing; otherwise the list below would hold 512
    // twice.
    FcSrvSetWindowMode(1);
    FcSrvSetWindowMode(0);
    EXPECT_EQ(sock->session->WindowOptions(), (std::vector<uint32_t>{512, 16384}));
}

TEST_F(FcRecvTest, CancelAnswerNamesTheLastFileSent) {
    FilePeerConfig config;
    config.files[0x30] = {5, 1, Pattern(5)};
    FakeSock* sock = Choose(config);
    Request(0x30);
    net_.Deliver(sock);
    // The file has already arrived in full, so the answer has no transfer to stop. It still names
    // that file, and the connection stays up.
    ASSERT_TRUE(FcSrvSendCancel());
    net_.Deliver(sock);
    EXPECT_EQ(g_told.cancels, (std::vector<uint32_t>{0x30}));
    EXPECT_EQ(CurrentHost(), 2u);
}

TEST_F(FcRecvTest, AFileNobodyWantsDropsTheConnection) {
    FilePeerConfig config;
    config.files[0x40] = {5, 1, Pattern(5)};
    FakeSock* sock = Choose(config);
    // The recorder's file callback returns this flag, so the finished file is recorded but
    // reported to the client as unwanted.
    g_told.known = false;
    LogLines log(2);
    Request(0x40);
    net_.Deliver(sock);
    EXPECT_EQ(log.Count("not in flight"), 1);
    ExpectDropped(sock);
}

// One case: raw packets sent to a current server in the given order, and whether they must cost it
// the connection. Leading packets may be valid, to set up the state in which the last one is
// wrong.
struct Fault {
    const char* name;
    std::vector<FileBytes> packets;  // written by the session, sequence byte 241
    bool drops;
};

class FcRecvFault : public FcRecvTest, public ::testing::WithParamInterface<Fault> {};

// Builds a packet whose payload is the given 32-bit words. The default sequence byte is the one in
// force while no request has been sent.
FileBytes P(uint8_t type, std::initializer_list<uint32_t> words, uint8_t seq = 241) {
    return FilePeerPacketBytes(seq, type, FilePeerWords(words));
}
FileBytes Data(size_t n, uint8_t seq = 241) { return FilePeerPacketBytes(seq, 6, FileBytes(n, 0x5A)); }

TEST_P(FcRecvFault, RefusedPacketsDropTheConnection) {
    FakeSock* sock = Choose();
    LogLines log(2);
    // The packets bypass the session's own logic and wait in its output until Deliver offers them
    // to the client.
    for (const FileBytes& p : GetParam().packets) sock->session->SendRaw(p);
    net_.Deliver(sock);
    if (GetParam().drops) {
        EXPECT_GE(log.Take().size(), 1u) << "a refusal is logged";
        ExpectDropped(sock);
    } else {
        EXPECT_EQ(CurrentHost(), 2u);
        EXPECT_EQ(g_told.lost, 0);
    }
}

// Limits are tested on both sides: 66060288 (63 MiB) is accepted, one more is refused. Type 5
// carries id, size, transmitted count and checksum; in DataPastTheEnd 6 + 5 bytes exceed the
// announced 10. Lengths are little-endian and include the 4-byte header, so 3 is too short, and
// 0x05, 0x80 reads as 32773. Offsets 12 and 28 count from the packet's start too, which makes them
// the third and seventh words of the payload.
INSTANTIATE_TEST_SUITE_P(
    Faults, FcRecvFault,
    ::testing::Values(
        Fault{"SizeZero", {P(5, {0x50, 0, 10, 0})}, true},
        Fault{"TransmittedZero", {P(5, {0x50, 10, 0, 0})}, true},
        Fault{"SizeTooLarge", {P(5, {0x50, 66060289, 10, 0})}, true},
        Fault{"TransmittedTooLarge", {P(5, {0x50, 10, 66060289, 0})}, true},
        Fault{"LargestSizes", {P(5, {0x50, 66060288, 66060288, 0})}, false},
        Fault{"EmptyData", {P(5, {0x50, 10, 10, 0}), Data(0)}, true},
        Fault{"DataWithoutHeader", {Data(4)}, true},
        Fault{"DataPastTheEnd", {P(5, {0x50, 10, 10, 0}), Data(6), Data(5)}, true},
        Fault{"SecondHeader", {P(5, {0x50, 10, 10, 0}), Data(6), P(5, {0x51, 10, 10, 0})}, true},
        Fault{"SequenceJump", {P(1, {0}, 243)}, true},
        Fault{"LengthThree", {{241, 1, 3, 0}}, true},
        Fault{"Length32773", {{241, 1, 0x05, 0x80}}, true},
        Fault{"TypeFour", {P(4, {0})}, true},
        // The executable's id is the word at 28, or the one at 12 when that is 0.
        Fault{"ExecutableIdZero", {P(2, {0x11, 0x3001, 0, 0, 0, 0, 0})}, true},
        Fault{"ExecutableIdFromTwelve", {P(2, {0x11, 0x3001, 0x2001, 0, 0, 0, 0})}, false},
        Fault{"DependencyIdZero", {P(2, {0x11, 0, 1, 0, 0, 0, 0x2001})}, true},
        Fault{"ServerInfoAgain", {P(2, {0x11, 0x3001, 1, 0, 0, 0, 0x2001})}, false},
        Fault{"StatusAndKeepAliveAnswer", {P(1, {9}), P(9, {})}, false}),
    [](const ::testing::TestParamInfo<Fault>& info) { return info.param.name; });

}  // namespace
}  // namespace fctest

namespace fctest {
namespace {

// Server streams of information, file headers and data, mutated and delivered in the
// socket layer's pieces to a current server that has no socket (its sends go nowhere).
TEST_F(FcSrvTest, MutatedServerStreamsNeverOverrunTheFile) {
    // The fixed seed makes a failing round repeatable.
    std::mt19937 random(4132);
    LogLines quiet;
    FcServer server;
    for (int round = 0; round < 700; ++round) {
        FileBytes stream;
        const uint8_t seq = 241;
        if (random() % 2) stream = FilePeerPacketBytes(seq, 2, FileBytes(28, uint8_t(random())));
        const uint32_t files = 1 + random() % 3;
        for (uint32_t f = 0; f < files; ++f) {
            const uint32_t size = 1 + random() % 5000;
            const FileBytes header = FilePeerPacketBytes(seq, 5, FilePeerWords({f + 1, size, size, 0}));
            stream.insert(stream.end(), header.begin(), header.end());
            // The pieces add up to exactly the announced size, so a stream left unmutated carries
            // complete files.
            for (uint32_t at = 0; at < size;) {
                const uint32_t n = std::min<uint32_t>(size - at, 1 + random() % 2000);
                const FileBytes data = FilePeerPacketBytes(seq, 6, FileBytes(n, uint8_t(at)));
                stream.insert(stream.end(), data.begin(), data.end());
                at += n;
            }
        }
        // Overwrites up to four bytes anywhere, headers and lengths included. With a count of 0
        // the stream stays well formed.
        for (int e = random() % 5; e > 0; --e) stream[random() % stream.size()] = uint8_t(random());
        g_told = Told{};
        std::unique_lock lock(FcSrvState().lock);
        FcSrvState().current = &server;
        FcSrvState().receive = FcReceive{};
        // The server object is shared by the rounds, so its sequence state has to be reset along
        // with the receive state.
        server.proto.Reset();
        FileBytes held;
        for (size_t at = 0; at < stream.size();) {
            const size_t n = std::min<size_t>(stream.size() - at, 1 + random() % ExeSockReceiveBytes);
            // Unconsumed bytes stay at the front and are offered again with the next piece, so
            // packets get split at arbitrary places.
            held.insert(held.end(), stream.begin() + at, stream.begin() + at + n);
            at += n;
            uint32_t consumed = 0;
            const bool ok = FcSrvOnData(lock, &server, held.data(), uint32_t(held.size()), &consumed);
            ASSERT_LE(consumed, held.size());
            const FcReceive& r = FcSrvState().receive;
            // The central invariant, checked after each call: the stored data never exceeds what
            // the file's header announced.
            ASSERT_LE(r.data.Count(), r.transmitted);
            // A refusal ends the round, as it would end the connection.
            if (!ok) break;
            held.erase(held.begin(), held.begin() + consumed);
        }
        // The server lives on this function's stack, so the global state must not keep pointing to
        // it.
        FcSrvState().current = nullptr;
        FcSrvState().receive = FcReceive{};
        lock.unlock();
        // Whatever the mutation did, a file handed to the client has exactly its announced number
        // of bytes.
        for (const FcReceivedFile& file : g_told.files) ASSERT_EQ(file.data.Count(), file.transmitted);
    }
}

}  // namespace
}  // namespace fctest
