// Host-name lookups: the port suffix, one callback per lookup whatever happens to it,
// cancellation by key and by callback, refused names, the pending counter and the
// thread's stop.
#include "platform/exec/exelookup.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/exec/exe.h"
#include "platform/exec/exelookup_internal.h"

namespace {

// Holds copies of the name and the addresses, so a test can compare them after the callback has
// returned.
struct Answer {
    uintptr_t user;
    std::u16string name;
    std::vector<ExeNetAddr> addrs;
};

std::mutex g_lock;
// Shared by the waits for answers, for resolver calls and for the release, which is why it is
// signalled with notify_all: waking a single waiter could pick one whose condition has not
// changed.
std::condition_variable g_cv;
std::vector<Answer> g_answers;
std::vector<std::string> g_resolved;  // names the fake resolver was asked for
bool g_release = false;

void OnLookup(uintptr_t user, const char16_t* name, uint32_t count, const ExeNetAddr* addrs) {
    std::lock_guard lock(g_lock);
    g_answers.push_back(Answer{user, name, std::vector<ExeNetAddr>(addrs, addrs + count)});
    g_cv.notify_all();
}

bool WaitAnswers(size_t n) {
    std::unique_lock lock(g_lock);
    // Accepts n or more, and checks before it sleeps, so answers that came in earlier count. After
    // ten seconds it returns false, and the test fails instead of hanging.
    return g_cv.wait_for(lock, std::chrono::seconds(10), [n] { return g_answers.size() >= n; });
}

// Answers 10.0.0.<n> for a name of n characters, once the test lets it.
uint32_t HeldResolver(const char* name, uint32_t* addrs, uint32_t capacity, uint32_t* count) {
    std::unique_lock lock(g_lock);
    // Recorded before the wait, so WaitResolving can tell that a lookup has reached the resolver
    // while it is still held there. The wait gives up g_lock, which lets several lookups be held
    // at once.
    g_resolved.push_back(name);
    g_cv.notify_all();
    g_cv.wait(lock, [] { return g_release; });
    // A non-zero return means failure; the lookup then calls back with no addresses.
    if (!std::strcmp(name, "nowhere")) return 11001;
    addrs[0] = htonl(0x0A000000u | uint32_t(std::strlen(name)));
    *count = capacity ? 1 : 0;
    return 0;
}

class Lookup : public testing::Test {
protected:
    void SetUp() override {
        std::lock_guard lock(g_lock);
        g_answers.clear();
        g_resolved.clear();
        g_release = false;
    }
    void TearDown() override {
        // Comes first because a resolver call still held would keep its lookup pending, and Settle
        // would then wait in vain.
        Release();
        ExeSetResolverForTest(nullptr);
        Settle();
        EXPECT_EQ(ExeGetStat(ExeStatLookupsPending), 0u);
    }
    // Other suites count the named threads alive: the lookup thread leaves with this one.
    static void TearDownTestSuite() { ExeLookupStop(ExeWaitForever); }
    static void Hold() { ExeSetResolverForTest(&HeldResolver); }
    static void Release() {
        std::lock_guard lock(g_lock);
        g_release = true;
        g_cv.notify_all();
    }
    static bool WaitResolving(size_t n) {
        std::unique_lock lock(g_lock);
        return g_cv.wait_for(lock, std::chrono::seconds(10), [n] { return g_resolved.size() >= n; });
    }
    static std::vector<Answer> Answers() {
        std::lock_guard lock(g_lock);
        return g_answers;
    }
    // Lets every lookup queued so far finish, then waits for the pending count to drop.
    static void Settle() {
        // Bounded to 10000 pauses of 1 ms, and it reports nothing when they run out. A counter
        // that never falls to 0 is caught by the check in TearDown.
        for (int i = 0; i < 10000 && ExeGetStat(ExeStatLookupsPending) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(Lookup, PortSuffixReplacesTheDefaultUnlessZero) {
    // The counter covers the whole process, so the test compares the increase and not the value
    // itself.
    const uint32_t started = ExeGetStat(ExeStatLookupsStarted);
    uint32_t key = 0;
    ExeAddrLookup(&key, &OnLookup, u"localhost:7000", 6112, 11);
    ExeAddrLookup(&key, &OnLookup, u"localhost:0", 6112, 12);
    ASSERT_TRUE(WaitAnswers(2));
    Settle();
    EXPECT_EQ(ExeGetStat(ExeStatLookupsStarted), started + 2);
    // The two answers may come in either order, so each is recognised by its user value.
    for (const Answer& answer : Answers()) {
        ASSERT_FALSE(answer.addrs.empty());
        const ExeNetAddr& addr = answer.addrs[0];
        EXPECT_EQ(addr.family, ExeAddrFamilyInet);
        EXPECT_EQ(addr.address, htonl(INADDR_LOOPBACK));
        // The suffix 7000 replaces the default 6112, while a suffix of 0 keeps it. The name handed
        // back still carries its suffix in both cases.
        EXPECT_EQ(ExeAddrGetPort(&addr), answer.user == 11 ? 7000u : 6112u);
        EXPECT_EQ(answer.name, answer.user == 11 ? u"localhost:7000" : u"localhost:0");
    }
}

TEST_F(Lookup, ResolverSeesTheNameWithoutItsPort) {
    Hold();
    uint32_t key;
    ExeAddrLookup(&key, &OnLookup, u"abc:0x10", 80, 1);
    ExeAddrLookup(&key, &OnLookup, u"nowhere", 80, 2);
    ASSERT_TRUE(WaitResolving(2));
    Release();
    ASSERT_TRUE(WaitAnswers(2));
    Settle();
    for (const Answer& answer : Answers()) {
        if (answer.user == 2) {
            EXPECT_TRUE(answer.addrs.empty());  // not found
            continue;
        }
        ASSERT_EQ(answer.addrs.size(), 1u);
        EXPECT_EQ(answer.addrs[0].address, htonl(0x0A000003));
        // The suffix 0x10 is read as hexadecimal, which gives 16, and replaces the default of 80.
        EXPECT_EQ(ExeAddrGetPort(&answer.addrs[0]), 16u);
    }
    std::lock_guard lock(g_lock);
    // The lookups may reach the resolver in any order, so the names are sorted before the
    // comparison.
    std::sort(g_resolved.begin(), g_resolved.end());
    EXPECT_EQ(g_resolved, (std::vector<std::string>{"abc", "nowhere"}));
}

TEST_F(Lookup, CancelledLookupsCallBackOnceWithNothing) {
    Hold();
    uint32_t first, second, third;
    ExeAddrLookup(&first, &OnLookup, u"one", 80, 1);
    ExeAddrLookup(&second, &OnLookup, u"two", 80, 2);
    ExeAddrLookup(&third, &OnLookup, u"three", 80, 3);
    // Keys are odd and go up by 2, so a key can never become 0, even after wrapping. That leaves 0
    // free to mean every lookup of the callback in ExeAddrCancelLookup.
    EXPECT_EQ(first & 1, 1u);
    EXPECT_EQ(second, first + 2);
    EXPECT_EQ(third, second + 2);
    ASSERT_TRUE(WaitResolving(3));
    EXPECT_EQ(ExeGetStat(ExeStatLookupsPending), 3u);

    ExeAddrCancelLookup(&OnLookup, second);  // one key
    // The resolvers are still held here, so the answer can only come from the cancellation.
    ASSERT_TRUE(WaitAnswers(1));
    EXPECT_EQ(Answers()[0].user, 2u);
    EXPECT_TRUE(Answers()[0].addrs.empty());

    ExeAddrCancelLookup(&OnLookup, 0);  // every key of the callback
    ASSERT_TRUE(WaitAnswers(3));
    Release();  // the resolvers' late answers are dropped
    Settle();
    const std::vector<Answer> answers = Answers();
    // Still three after the held resolvers have returned: a cancelled lookup does not call back a
    // second time.
    ASSERT_EQ(answers.size(), 3u);
    for (const Answer& answer : answers) EXPECT_TRUE(answer.addrs.empty());
}

TEST_F(Lookup, NamesThatWouldBeCutFail) {
    // Installs the fake resolver and lets it answer at once, so the test can see which names reach
    // it.
    Hold();
    Release();
    const std::u16string longName(140, u'a');
    uint32_t key;
    ExeAddrLookup(&key, &OnLookup, longName.c_str(), 80, 1);
    ExeAddrLookup(&key, &OnLookup, u"host:70000", 80, 2);
    // 0x10000 is 65536, one more than a port can hold, while the 65535 on the next line is the
    // highest that passes.
    ExeAddrLookup(&key, &OnLookup, u"host", 0x10000, 3);
    ExeAddrLookup(&key, &OnLookup, u"host:65535", 80, 4);
    ASSERT_TRUE(WaitAnswers(4));
    Settle();
    for (const Answer& answer : Answers()) {
        EXPECT_EQ(answer.addrs.empty(), answer.user != 4) << answer.user;
        if (answer.user == 1) {
            // The name handed back is cut to 127 characters, although the lookup itself is refused
            // and never run on the shortened name.
            EXPECT_EQ(answer.name, longName.substr(0, 127));
        }
    }
    std::lock_guard lock(g_lock);
    // One entry, from the lookup with port 65535: the three refused ones failed before the
    // resolver was asked.
    EXPECT_EQ(g_resolved, std::vector<std::string>{"host"});
}

TEST_F(Lookup, StoppingTheThreadCompletesPendingLookups) {
    Hold();
    uint32_t key;
    ExeAddrLookup(&key, &OnLookup, u"slow", 80, 1);
    ASSERT_TRUE(WaitResolving(1));
    // The resolver is still held, so the stop cannot depend on its answer. The callback has run by
    // the time this returns, which is why the answers are read without a wait.
    ExeLookupStop(ExeWaitForever);
    ASSERT_EQ(Answers().size(), 1u);
    EXPECT_TRUE(Answers()[0].addrs.empty());
    EXPECT_EQ(ExeGetStat(ExeStatLookupsPending), 0u);
    Release();
    // A later lookup starts the thread again.
    ExeSetResolverForTest(nullptr);
    // The real resolver is back in place by now, so this answer has an address; it is entry 1,
    // after the empty one left by the stop.
    ExeAddrLookup(&key, &OnLookup, u"localhost", 80, 2);
    ASSERT_TRUE(WaitAnswers(2));
    EXPECT_FALSE(Answers()[1].addrs.empty());
}

}  // namespace
