// The portal login with a fake portal component: loading and its failures, the
// initialisation address, language tags, and the notifications, delivered from a
// thread of the portal's own, up to the login through message 56 at the peer.
#include <arpa/inet.h>

#include <algorithm>
#include <thread>

#include "client/auth/authtest.h"

using namespace authtest;

namespace {

// What the fake portal was asked, and what it answers.
struct FakePortal {
    // One entry for each recorded call, in order, with its arguments joined by spaces; tests
    // compare these texts exactly.
    std::vector<std::string> calls;
    // Stays "-" until a login is asked for; a login with a null tag stores "none", so the two can
    // be told apart.
    std::string lastTag = "-";
    std::u16string tokenFor;
    std::string gameCode;
    // A copy, as the pointer given to the initialisation need not stay valid after the call.
    ExeNetAddr address{};
    // The client's callback, kept from PortalRegisterNotify; NotifyFromPortalThread calls it, so
    // the portal must be loaded first.
    GcPortalNotifyFn notify = nullptr;
    uint8_t userId[16] = {0x55, 0x16};
    // Answered by both initialisation functions; a value other than 0 makes loading fail.
    uint32_t initAnswer = 0;
};
// Global because the functions in the component's table have no captures and no context argument
// through which to reach a fixture.
FakePortal g_fake;

// The entries are matched to the struct's members by position, so their order here must follow its
// declaration.
GcPortalComponent FakeComponent() {
    return {
        [] {
            g_fake.calls.push_back("PortalInitialize");
            return g_fake.initAnswer;
        },
        [](uint32_t program, uint32_t zero, const ExeNetAddr* address, const char* code) {
            g_fake.calls.push_back("PortalInitializeWithParams " + std::to_string(program) + " " +
                                   std::to_string(zero) + " " + code);
            g_fake.address = *address;
            return g_fake.initAnswer;
        },
        [] { g_fake.calls.push_back("PortalStartCleanup"); },
        [] { g_fake.calls.push_back("PortalDestroy"); },
        [](GcPortalNotifyFn callback, uintptr_t) {
            g_fake.calls.push_back("PortalRegisterNotify");
            g_fake.notify = callback;
        },
        [](const char16_t*, const char16_t*, const char* tag) {
            g_fake.calls.push_back("PortalLogin");
            g_fake.lastTag = tag ? tag : "none";
            return 0u;
        },
        [](const char16_t*) { return 0u; },
        [](uint8_t* out) {
            std::memcpy(out, g_fake.userId, 16);
            return 0u;
        },
        [](const char* code) {
            g_fake.calls.push_back(std::string("PortalListGameAccounts ") + code);
            return 0u;
        },
        [](const char* code, const char16_t* name) {
            g_fake.calls.push_back(std::string("PortalRequestGameToken ") + code);
            g_fake.tokenFor = name;
            return 0u;
        },
        [](uint32_t) {
            g_fake.calls.push_back("PortalCancelLogin");
            return 0u;
        },
        [](GcPortalAccountList*) { return 0u; },
    };
}

// A notification from the portal's own thread.
void NotifyFromPortalThread(uint32_t code, GcPortalNotifyArg arg) {
    // The join lets the callback finish before the test goes on, so the references to code and arg
    // stay valid. What the notification causes is done later on the game's side, so tests poll for
    // it.
    std::thread([&] { g_fake.notify(code, &arg, 0); }).join();
}

class GcPortalTest : public AuthTest {
protected:
    void SetUp() override {
        AuthTest::SetUp();
        // Starts each test with no recorded calls, no callback and successful answers, since
        // g_fake outlives the fixture.
        g_fake = FakePortal{};
        component_ = FakeComponent();
        // The pointer is handed over, and a test that changes component_ afterwards expects the
        // next load to see the change.
        GcPortalSetComponent(&component_);
    }
    bool Has(const std::string& call) {
        return std::find(g_fake.calls.begin(), g_fake.calls.end(), call) != g_fake.calls.end();
    }
    GcPortalComponent component_;
};

TEST_F(GcPortalTest, LoadingWithoutAComponentFallsBackToTheDirectLogin) {
    // Undoes the fixture's component before Start, which is where the portal gets loaded.
    GcPortalSetComponent(nullptr);
    LogLines log;
    Start();
    const std::vector<std::string> lines = log.Take();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Portal initialized = 0"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Portal forced off due to .dll init failure."), 1);
    // The fallback changes the parameters themselves: the old way is switched on and the new one
    // off, so later checks of these flags agree.
    EXPECT_EQ(ParamGetFlag(ParamOldAuth), 1u);
    EXPECT_EQ(ParamGetFlag(ParamNewAuth), 0u);
}

TEST_F(GcPortalTest, AMissingEntryPointIsNamedAndLoadingFails) {
    // One empty entry is enough to fail the load, and the log names that entry.
    component_.PortalCancelLogin = nullptr;
    LogLines log(2);
    EXPECT_EQ(GcPortalLoad(u""), 0u);
    EXPECT_EQ(log.Count("Portal function PortalCancelLogin not found in DLL"), 1);
    EXPECT_EQ(GcPortalIsLoaded(), 0u);
    // Puts the missing function back, so that the second load can fail only by the answer 3.
    component_ = FakeComponent();
    g_fake.initAnswer = 3;
    EXPECT_EQ(GcPortalLoad(u""), 0u) << "a failed initialisation";
}

TEST_F(GcPortalTest, OldauthLeavesThePortalAlone) {
    // Has to come before Start, which reads the flag when deciding whether to load the portal.
    ParamInitFromText(u"-oldauth");
    LogLines log(1);
    Start();
    EXPECT_EQ(log.Count("User override - portal ignored"), 1);
    EXPECT_TRUE(g_fake.calls.empty());
}

struct AddressCase {
    const char16_t* selection;
    uint16_t port;
};

TEST_F(GcPortalTest, SelectionTextGivesTheInitialisationAddress) {
    // Without a port in the text 6600 is used; a port after the colon replaces it.
    for (const AddressCase& c : {AddressCase{u"127.0.0.5", 6600}, AddressCase{u"127.0.0.5:7000", 7000}}) {
        g_fake = FakePortal{};
        LogLines log(1);
        ASSERT_EQ(GcPortalLoad(c.selection), 1u);
        EXPECT_EQ(g_fake.calls, std::vector<std::string>{"PortalInitializeWithParams 1 0 vl1"});
        EXPECT_EQ(ntohs(g_fake.address.port), c.port);
        EXPECT_EQ(g_fake.address.address, 0x0500007Fu);
        EXPECT_EQ(log.Count("Using Portal DLL"), 1);
        // Unloads before the next selection, so that each round performs a fresh initialisation.
        GcPortalUnload();
    }
    // An empty selection gives no address, so the plain PortalInitialize is called.
    ASSERT_EQ(GcPortalLoad(u""), 1u);
    EXPECT_EQ(g_fake.calls.back(), "PortalInitialize");
    GcPortalUnload();
}

TEST_F(GcPortalTest, LanguageTagsByAccountLanguage) {
    const char* expected[] = {"en", "ko", "fr", "de", "it", "es", "zh-Hant", "zh-Hans", "ja", "pl", "ru"};
    for (uint32_t k = 0; k < 11; ++k) EXPECT_STREQ(GcPortalLanguageTag(k), expected[k]);
    // There are eleven languages, 0 to 10. For an unknown one the login below still goes ahead,
    // with a null tag.
    EXPECT_EQ(GcPortalLanguageTag(11), nullptr);
    ASSERT_EQ(GcPortalLoad(u""), 1u);
    GcPortalLogin(u"a", u"b", 11);
    EXPECT_EQ(g_fake.lastTag, "none");
    GcPortalLogin(u"a", u"b", 3);
    EXPECT_EQ(g_fake.lastTag, "de");
    GcPortalUnload();
}

TEST_F(GcPortalTest, TwoGameAccountsFailWith245AndQueueNothing) {
    Start();
    // The last argument 1 chooses the portal, where the direct logins pass 0.
    game_.Run([] { GcCmdLogin(u"portal@example.com", u"portal pass", u"Aria Dawn", nullptr, 1); });
    EXPECT_TRUE(Has("PortalLogin"));
    ASSERT_NE(g_fake.notify, nullptr);
    // Code 0 with an empty argument reports that the portal login worked; the client then asks for
    // the game accounts.
    NotifyFromPortalThread(0, {});
    ASSERT_TRUE(PollUntil([&] { return Has("PortalListGameAccounts vl1"); }));
    const char16_t* names[] = {u"one", u"two"};
    LogLines log(2);
    GcPortalNotifyArg list{};
    list.count = 2;
    list.names = names;
    NotifyFromPortalThread(4, list);
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLogin) == 1; }));
    const GcLoginBlock block = As<GcLoginBlock>(Events(GcEvtLogin)[0].data);
    // With two accounts the client cannot tell which one is meant, so it ends the login instead of
    // picking one.
    EXPECT_EQ(block.result, GcPortalErrorManyAccounts);
    // Marks a failure from the portal's stage; a result from the login server has 0 here.
    EXPECT_EQ(block.wasPortal, 1u);
    EXPECT_EQ(log.Count("Too many Vl1 accounts associated with this portal account (n=2)"), 1);
    game_.Run([] { EXPECT_EQ(GcCmdPump(), nullptr) << "nothing queued"; });
}

// The first member of arg is the portal's error code; a null logLine means that no line is checked
// for the row.
struct FailCase {
    uint32_t code;
    GcPortalNotifyArg arg;
    uint32_t result;
    const char* logLine;
};

TEST_F(GcPortalTest, NotificationFailuresBecomeLoginResults) {
    // In the first rows a portal error is cut to its low 16 bits, so 0x10007 gives 7, while 42 is
    // turned into a result of its own. A list without accounts and an unknown notification fail
    // even though their error is 0.
    const FailCase cases[] = {
        {0, {42, {}, 0, 0, nullptr}, GcPortalErrorAccount42, nullptr},
        {0, {0x10007, {}, 0, 0, nullptr}, 7, nullptr},
        {2, {19, {}, 0, 0, nullptr}, 19, "Portal login failure"},
        {4, {}, GcPortalErrorNoAccount, "No Vl1 account associated with this portal account"},
        {9, {}, GcPortalErrorUnknownNotify, "Unknown PortalNotify code = PORTAL_NOTIFY_AUTH_PORTAL_ID"},
        {99, {}, GcPortalErrorUnknownNotify, "Unknown PortalNotify code = PORTAL_NOTIFY_UNKNOWN_CODE"},
    };
    Start();
    // One login serves all rows: each notification posts another login event, even after an
    // earlier one has failed.
    game_.Run([] { GcCmdLogin(u"portal@example.com", u"portal pass", nullptr, nullptr, 1); });
    size_t events = 0;
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.code);
        LogLines log;
        NotifyFromPortalThread(c.code, c.arg);
        // Compares with the count after the previous row, so that an old event cannot pass for
        // this row's.
        ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLogin) > events; }));
        events = game_.Count(GcEvtLogin);
        const GcLoginBlock block = As<GcLoginBlock>(Events(GcEvtLogin).back().data);
        EXPECT_EQ(block.result, c.result);
        EXPECT_EQ(block.wasPortal, 1u);
        if (c.logLine) {
            EXPECT_EQ(log.Count(c.logLine), 1);
        }
    }
    // 1 hands its value to the interface; 6 is ignored.
    GcPortalNotifyArg value{};
    value.value = 0xABCD;
    NotifyFromPortalThread(1, value);
    NotifyFromPortalThread(6, {});
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtPortal) == 1; }));
    EXPECT_EQ(As<uint32_t>(Events(GcEvtPortal)[0].data), 0xABCDu);
    // Allows time for a late event, then checks that neither notification 1 nor 6 ended a login.
    game_.PollFor(20);
    EXPECT_EQ(game_.Count(GcEvtLogin), events);
}

TEST_F(GcPortalTest, OneGameAccountLeadsToTheLoginThroughMessage56) {
    AuthPeerAccount account;
    account.name = u"portal@example.com";
    account.password = u"unused";
    account.portalToken[0] = 0x70;
    // The first and the last byte are set, so a token cut short or shifted would not match.
    account.portalToken[15] = 0x0F;
    AuthPeerCharacter character{u"Cera", {0xCE}, 1, {}};
    account.characters = {character};
    AuthPeerConfig config;
    config.accounts = {account};
    Start(config);
    // No character name is given, so the list's only character is expected later. The "1234" must
    // turn up in message 56.
    game_.Run([] { GcCmdLogin(u"Portal@Example.com", u"portal pass", nullptr, u"1234", 1); });
    NotifyFromPortalThread(0, {});
    const char16_t* names[] = {u"Game Account"};
    GcPortalNotifyArg list{};
    list.count = 1;
    list.names = names;
    NotifyFromPortalThread(4, list);
    ASSERT_TRUE(PollUntil([&] { return Has("PortalRequestGameToken vl1"); }));
    EXPECT_EQ(g_fake.tokenFor, u"Game Account");
    GcPortalNotifyArg token{};
    std::memcpy(token.token, account.portalToken, 16);
    LogLines log(1);
    // Code 2 with error 0 carries the token and leads to the login at the server; with an error it
    // would be a failure, as in the 19 of the table above.
    NotifyFromPortalThread(2, token);
    ASSERT_TRUE(PollUntil([&] { return game_.Count(GcEvtLogin) == 1; }));
    EXPECT_EQ(log.Count("Portal login success"), 1);
    const GcLoginBlock block = As<GcLoginBlock>(Events(GcEvtLogin)[0].data);
    EXPECT_EQ(block.result, 0u) << peer_->LastRefusal();
    // This answer came from the login server, so the flag is 0 although the login began at the
    // portal.
    EXPECT_EQ(block.wasPortal, 0u);
    EXPECT_EQ(Units(block.accountName, 64), u"Portal@Example.com") << "the portal's name is not lower-cased";
    const PeerMessage login = PeerLast(56);
    // The user id is the one the component returned, not an id from the peer's account.
    EXPECT_EQ(0, std::memcmp(login.record.data() + 8, g_fake.userId, 16));
    EXPECT_EQ(Units(reinterpret_cast<const char16_t*>(login.record.data() + 80), 20), u"1234");
    game_.Run([] {
        char16_t name[20];
        GcGetCharacterName(name, 20);
        EXPECT_EQ(std::u16string(name), u"Cera");
    });
    // A login with the account texts absent asks for a token of the kept game account.
    g_fake.tokenFor.clear();
    // The game account's name was kept from the first login, so the token is requested at once,
    // without another list from the portal. No polling is needed before the check.
    game_.Run([] { GcCmdLogin(nullptr, nullptr, nullptr, nullptr, 1); });
    EXPECT_EQ(g_fake.tokenFor, u"Game Account");
}

TEST_F(GcPortalTest, CancellingALoginCancelsThePortalsToo) {
    Start();
    // The portal is told to cancel even though this test has started no login.
    game_.Run([] { GcCancel(1); });
    EXPECT_TRUE(Has("PortalCancelLogin"));
}

}  // namespace
