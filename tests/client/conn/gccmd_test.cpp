// The authentication command queue against the loopback peer playing the
// authentication server: order, cancel, lost connections and sequence numbers.
#include "client/conn/gctest.h"
#include "support/loglines.h"

using namespace gctest;

namespace {

class GcCmdTest : public GcTest {
protected:
    // The peer answers every request with "done" and the request's value as result,
    // unless told to stay silent or to drop the connection.
    void StartPeer(bool answer, bool drop = false) {
        PeerConfig config;
        config.channelId = AuthChannel;
        config.reply = [answer, drop](const PeerMessage& m, bool* dropOut) {
            std::vector<PeerBytes> out;
            *dropOut = drop;
            if (!answer || m.id != 20) return out;
            const RequestRecord r = RecordOf<RequestRecord>(m.record);
            DoneRecord done;
            done.sequence = r.sequence;
            done.result = r.value;
            out.push_back(RecordBytes(&done, sizeof done));
            return out;
        };
        peer_ = std::make_unique<TestPeer>(config);
        PeerResolveNames({{AuthHost, {0x7F000001}}});
        Start(peer_->Port());
        game_.Run([] {
            const ExeNetAddr none{};
            GcConnSetAuthTarget(0, &none);
        });
    }
    void Pump() {
        game_.Run([] { GcCmdPump(); });
    }

    std::unique_ptr<TestPeer> peer_;
};

TEST_F(GcCmdTest, QueuedCommandsAreSentOneAfterTheOther) {
    StartPeer(true);
    game_.Run([] {
        new TestCmd(0);
        new TestCmd(33);
        GcCmdPump();
    });
    ASSERT_TRUE(game_.PollUntil([&] { return game_.Count(GcEvtAccountText) == 2; }));
    EXPECT_EQ(g_finished, (std::vector<Finished>{{1, 0}, {2, 33}}));
    // The second request went out only after the first had completed.
    EXPECT_EQ(g_finishedAtSend, (std::vector<size_t>{0, 1}));
    const auto messages = peer_->Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(RecordOf<RequestRecord>(messages[0].record).sequence, 1u);
    EXPECT_EQ(RecordOf<RequestRecord>(messages[1].record).sequence, 2u);
    // Each completion posted its event.
    EXPECT_EQ(game_.Count(GcEvtAccountText), 2u);
    EXPECT_EQ(peer_->Accepted(), 1u);
}

TEST_F(GcCmdTest, CancelledWhileWaitingCompletesCancelledAndTheLateReplyIsIgnored) {
    StartPeer(false);
    game_.Run([] {
        new TestCmd(5);
        new TestCmd(6);
        GcCmdPump();
    });
    ASSERT_TRUE(game_.PollUntil([&] { return peer_->Messages().size() == 1; }));
    game_.Run([] { GcCmdCancelMatching(4); });  // a kind number alone
    EXPECT_TRUE(g_finished.empty()) << "a cancel completes nothing by itself";
    // The reply to the cancelled command arrives before the next pump.
    DoneRecord done;
    done.sequence = 1;
    done.result = 0;
    peer_->Send(RecordBytes(&done, sizeof done));
    ASSERT_TRUE(game_.PollUntil([] { return g_finished.size() == 2; }));
    // Both were cancelled: a kind number names every command of that kind.
    EXPECT_EQ(g_finished, (std::vector<Finished>{{1, GcResultCancelled}, {2, GcResultCancelled}}));
    EXPECT_EQ(peer_->Messages().size(), 1u) << "the cancelled second command never sent";
}

TEST_F(GcCmdTest, ReplyForAnotherCommandOrStateIsIgnored) {
    StartPeer(false);
    game_.Run([] {
        new TestCmd(5);
        GcCmdPump();
    });
    ASSERT_TRUE(game_.PollUntil([&] { return peer_->Messages().size() == 1; }));
    game_.Run([] {
        new TestCmd(6);  // still new: replies for it are ignored
        EXPECT_EQ(GcCmdReplyDone(2, 0), 0u);
        EXPECT_EQ(GcCmdReplyDone(77, 0), 0u);
        EXPECT_EQ(GcCmdFind(2)->state, uint32_t(GcCmdNew));
        EXPECT_EQ(GcCmdReplyDone(1, 9), 0u) << "finished, but not with 0";
        GcCmdPump();
    });
    ASSERT_TRUE(game_.PollUntil([&] { return peer_->Messages().size() == 2; }));
    game_.Run([] { EXPECT_EQ(GcCmdReplyDone(2, 0), 1u); });
    Pump();
    EXPECT_EQ(g_finished, (std::vector<Finished>{{1, 9}, {2, 0}}));
}

TEST_F(GcCmdTest, ConnectionDroppedAfterSendingCompletesWithConnectionLost) {
    StartPeer(false, true);
    game_.Run([] {
        new TestCmd(5);
        GcCmdPump();
    });
    ASSERT_TRUE(game_.PollUntil([] { return !g_finished.empty(); }));
    EXPECT_EQ(g_finished, (std::vector<Finished>{{1, GcResultConnectionLost}}));
}

TEST_F(GcCmdTest, SequenceAfterTheLargestIsOne) {
    game_.Run([] {
        GcCmdSetSequenceForTest(0xFFFFFFFEu);
        struct Idle : TestCmd {
            using TestCmd::TestCmd;
            uint32_t Start() override { return 0; }
        };
        GcCmd* a = new Idle(1);
        GcCmd* b = new Idle(2);
        GcCmd* c = new Idle(3);
        EXPECT_EQ(a->sequence, 0xFFFFFFFFu);
        EXPECT_EQ(b->sequence, 1u);
        EXPECT_EQ(c->sequence, 2u);
        EXPECT_EQ(a->kindWord, 0x80000004u);
        // Start refuses: the head stays new and blocks the queue.
        EXPECT_EQ(GcCmdPump(), a);
        EXPECT_EQ(a->state, uint32_t(GcCmdNew));
        GcCmdDestroyAll();
        EXPECT_EQ(GcCmdPump(), nullptr);
    });
    EXPECT_TRUE(g_finished.empty()) << "shut-down completes nothing";
}

TEST_F(GcCmdTest, CancelMasksPickTheirCommands) {
    struct Case {
        uint32_t mask;
        std::vector<uint32_t> cancelled;  // kind numbers
    };
    const Case cases[] = {
        {GcCancelEverything, {4, 15, 16, 1}},
        {GcCancelLogin, {4, 15, 16, 1}},
        {GcCancelTravel, {15, 16}},
        {GcCancelGameConnect, {15, 16}},
        {1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        game_.Run([&] {
            struct Idle : TestCmd {
                using TestCmd::TestCmd;
                uint32_t Start() override { return 0; }
            };
            std::vector<GcCmd*> cmds = {new Idle(0, 4), new Idle(0, 15), new Idle(0, 16), new Idle(0, 1)};
            GcCmdCancelMatching(c.mask);
            std::vector<uint32_t> cancelled;
            for (GcCmd* cmd : cmds)
                if (cmd->result == GcResultCancelled) cancelled.push_back(cmd->KindNumber());
            EXPECT_EQ(cancelled, c.cancelled);
            EXPECT_EQ(cmds[1]->kindWord & GcCmdFlagTravel, GcCmdFlagTravel);
            GcCmdDestroyAll();
        });
    }
}

TEST_F(GcCmdTest, WithoutAnAuthenticationProtocolTheConnectionIsRefused) {
    LogLines log(2);
    GcSrvSetAuthProtocol(nullptr);
    StartPeer(true);
    game_.Run([] {
        new TestCmd(0);
        GcCmdPump();
    });
    ASSERT_TRUE(game_.PollUntil([&] { return !g_finished.empty(); }));
    EXPECT_NE(g_finished[0].result, 0u);
    EXPECT_GE(log.Count("authentication connection refused: no authentication protocol installed"), 1);
    EXPECT_TRUE(peer_->Messages().empty());
}

// A request that keeps the texts and addresses its replies carry.
struct Replies {
    static inline std::vector<std::u16string> texts;
    static inline std::vector<uint32_t> values;
};
class ReplyCmd : public TestCmd {
public:
    using TestCmd::TestCmd;
    void OnText(const char16_t* text) override { Replies::texts.emplace_back(text); }
    void OnAddress(const ExeNetAddr* address, uint32_t value) override {
        EXPECT_EQ(address->port, 0x3412);
        Replies::values.push_back(value);
    }
};

TEST_F(GcCmdTest, TextAndAddressRepliesReachOnlyTheWaitingCommand) {
    Replies::texts.clear();
    Replies::values.clear();
    StartPeer(false);
    game_.Run([] {
        new ReplyCmd(5);
        GcCmdPump();
    });
    ASSERT_TRUE(game_.PollUntil([&] { return peer_->Messages().size() == 1; }));
    game_.Run([] {
        new ReplyCmd(6);  // still new: its replies are ignored
        ExeNetAddr address{};
        address.port = 0x3412;
        GcCmdReplyText(2, u"to the new one");
        GcCmdReplyText(77, u"to nobody");
        GcCmdReplyText(1, u"first");
        GcCmdReplyText(1, u"second");
        GcCmdReplyAddress(2, 0, &address, 8);
        GcCmdReplyAddress(1, 33, &address, 9);  // finishes the command with its code
        GcCmdReplyText(1, u"after the end");
        GcCmdReplyAddress(1, 0, &address, 10);
        GcCmdPump();
    });
    EXPECT_EQ(Replies::texts, (std::vector<std::u16string>{u"first", u"second"}));
    EXPECT_EQ(Replies::values, std::vector<uint32_t>{9});
    ASSERT_FALSE(g_finished.empty());
    EXPECT_EQ(g_finished[0], (Finished{1, 33}));
}

uint32_t g_loggedIn = 0;
int g_portalCancels = 0;
const GcCmdSession Session{[] { return g_loggedIn; }, [] { ++g_portalCancels; }};

// Event 43 carries the login state after a command that finished with result 14 or
// whose kind word asks for it, and only then.
TEST_F(GcCmdTest, TheLoginStateIsAnnouncedAfterResult14OrWhenTheKindAsks) {
    GcCmdSetSession(&Session);
    g_loggedIn = 1;
    StartPeer(true);  // the peer answers each request with its value as the result
    game_.Run([] {
        new TestCmd(14);
        new TestCmd(3);
        (new TestCmd(0))->kindWord |= GcCmdFlagAnnounceLogin;
        GcCmdPump();
    });
    ASSERT_TRUE(game_.PollUntil([] { return g_finished.size() == 3; }));
    game_.PollFor(20);
    GcCmdSetSession(nullptr);
    EXPECT_EQ(g_finished, (std::vector<Finished>{{1, 14}, {2, 3}, {3, 0}}));
    // Each announcement follows the completion event of its command.
    std::vector<uint32_t> codes;
    for (const PeerEvent& e : game_.events) {
        if (e.code != GcEvtAccountText && e.code != GcEvtLoginState) continue;
        codes.push_back(e.code);
        if (e.code == GcEvtLoginState) {
            EXPECT_EQ(e.data, RecordBytes("\x01\0\0\0", 4));
        }
    }
    EXPECT_EQ(codes, (std::vector<uint32_t>{GcEvtAccountText, GcEvtLoginState, GcEvtAccountText, GcEvtAccountText,
                                            GcEvtLoginState}));
}

TEST_F(GcCmdTest, CancelOfKindOneCancelsThePortalLoginAndItsCommands) {
    GcCmdSetSession(&Session);
    g_portalCancels = 0;
    game_.Run([] {
        struct Idle : TestCmd {
            using TestCmd::TestCmd;
            uint32_t Start() override { return 0; }
        };
        new Idle(0, 1);
        new Idle(0, 4);
        GcCancel(4);
        EXPECT_EQ(g_portalCancels, 0);
        GcCancel(1);
        EXPECT_EQ(g_portalCancels, 1);
        GcCmdDestroyAll();
    });
    GcCmdSetSession(nullptr);
    // Kind 4 was cancelled first but waited behind the head until kind 1 went too.
    EXPECT_EQ(g_finished, (std::vector<Finished>{{1, GcResultCancelled}, {2, GcResultCancelled}}));
}

}  // namespace
