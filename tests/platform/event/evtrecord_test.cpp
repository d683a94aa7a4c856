// Recording files and their playback: bytes, refusals, replay, checkpoints, fuzz loop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "platform/event/evt_test_util.h"
#include "platform/exec/exe_test_util.h"

namespace {

std::vector<uint8_t> ReadRecording(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteRecording(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The input layer's place: each run pumps the key-downs queued here.
std::vector<uint32_t> g_keys;
void PumpKeys(EvtQueue* posted) {
    for (uint32_t key : g_keys) {
        const EvtKeyPayload down = {key, 0, 0};
        posted->Push(EvtTypeKeyDown, sizeof down, &down);
    }
    g_keys.clear();
}

const std::vector<uint32_t> kWatched = {EvtTypeBeforeRun, EvtTypeAfterRun, EvtTypeKeyDown,
                                        EvtTypePost,      EvtTypeShutdown, EvtTypeCheckDiffers};

class EvtRecordTest : public EvtTest {
protected:
    void SetUp() override {
        EvtTest::SetUp();
        EvtSetInputHooks(&PumpKeys, nullptr);
        g_keys.clear();
    }
    void TearDown() override {
        EvtTest::TearDown();
        EvtSetInputHooks(nullptr, nullptr);
    }

    // A recorded run: start, two frames with a key and a post, then quit.
    void RecordSession(const std::string& path) {
        std::u16string name(path.begin(), path.end());
        EvtSetFramePeriod(20);
        StartContext(kWatched, name.c_str());
        Poll(0);
        g_keys = {42};
        const char data[5] = {'h', 'e', 'l', 'l', 'o'};
        EvtPost(CallLog::context, 3, {8, data, sizeof data});
        Poll(50);
        g_keys = {7, 8};
        Poll(50);
        EvtQuit();
        Poll(0);
        ASSERT_FALSE(Running());
    }

    // Plays a file back to its end; false when the context was refused.
    bool Play(const std::string& path, int maxPolls = 1000) {
        std::u16string name(path.begin(), path.end());
        EvtResetForTest();  // the recording's end left the program quitting
        CallLog::context = nullptr;
        CallLog::onStart = [this] {
            for (uint32_t type : kWatched) EvtRegisterHandler(type, &CallLog::Handler, 0);
            if (signalAtStart_) EvtSignalCheckpoint(EvtGetContext(), 3);
        };
        if (!EvtCreatePlaybackContext(&CallLog::Start, name.c_str())) return false;
        for (int i = 0; i < maxPolls && Running(); ++i) Poll(1);
        return true;
    }

    TempFolder folder_;
    bool signalAtStart_ = false;
};

// Finds the first record of `type` after the header and returns its offset.
size_t FindRecord(const std::vector<uint8_t>& file, uint8_t firstByte) {
    size_t at = 8;
    while (at < file.size()) {
        if (file[at] == firstByte) return at;
        const uint32_t type = file[at] & 0x7F;
        const uint32_t fixed = EvtFixedPayloadSize(type);
        at += fixed == EvtSizeVariable ? 3 + (file[at + 1] | file[at + 2] << 8) : 1 + fixed;
    }
    return std::string::npos;
}

TEST_F(EvtRecordTest, FileHoldsTheHeaderAndRecordsOfTheirExactSizes) {
    const std::string path = folder_.Native("session.rec");
    RecordSession(path);
    const std::vector<uint8_t> file = ReadRecording(path);
    ASSERT_GE(file.size(), 8u);
    const uint8_t header[8] = {'r', 't', 'v', 'e', 0x50, 0x8F, 0, 0};  // 36688
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.begin() + 8), std::vector<uint8_t>(header, header + 8));

    // The start event: 0x84, u16 size 16, then the head.
    ASSERT_EQ(file[8], 0x84);
    EXPECT_EQ(file[9] | file[10] << 8, 16);

    // A key-down is 13 bytes: 0x94 and its 12-byte payload.
    const size_t key = FindRecord(file, 0x94);
    ASSERT_NE(key, std::string::npos);
    const uint8_t keyDown[13] = {0x94, 42, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + key, file.begin() + key + 13),
              std::vector<uint8_t>(keyDown, keyDown + 13));
    // A posted message with 5 data bytes takes 1 + 2 + 17 bytes; the key pumped at
    // the start of the run follows it.
    const size_t post = FindRecord(file, 0x9E);
    ASSERT_NE(post, std::string::npos);
    EXPECT_EQ(post + 20, key);
    const uint8_t postBytes[20] = {0x9E, 17, 0, 8, 0, 0, 0, 3, 0, 0, 0, 5, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
    EXPECT_EQ(std::vector<uint8_t>(file.begin() + post, file.begin() + post + 20),
              std::vector<uint8_t>(postBytes, postBytes + 20));
    EXPECT_EQ(file[key + 13], 0x82) << "after-run, 4 bytes";
    EXPECT_EQ(file[key + 18], 0xA4) << "then the check value, 8 bytes";
    EXPECT_EQ(file.back(), 0x86) << "the recording ends with the shut-down event";
}

TEST_F(EvtRecordTest, PlaybackRepeatsTheRecordedHandlerCalls) {
    const std::string path = folder_.Native("session.rec");
    RecordSession(path);
    std::vector<Call> recorded = CallLog::calls;
    CallLog::calls.clear();
    FakeExe::now += 123456;  // a different real time: handlers must still see the recorded one

    ASSERT_TRUE(Play(path));
    EXPECT_FALSE(Running());
    EXPECT_EQ(FakeExe::quits, 2u);
    // Replayed events carry the replayed bit; the live marks are the recorded ones.
    for (Call& c : recorded) c.flags |= EvtDispatchReplayed;
    recorded.back().flags = 0;  // the replay dispatches its own shut-down
    ASSERT_EQ(CallLog::Types(), [&] {
        std::vector<uint32_t> t;
        for (const Call& c : recorded) t.push_back(c.type);
        return t;
    }());
    EXPECT_EQ(CallLog::calls, recorded);
}

TEST_F(EvtRecordTest, PlaybackFilesAreRefusedWithTheirMessage) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;  // empty: no file at all
        std::string message;
    } cases[] = {
        {"missing", {}, "Failed to open playback file '@'"},
        {"short", {'r', 't', 'v', 'e', 0x50}, "Invalid playback file '@'"},
        {"magic", {'e', 'v', 't', 'r', 0x50, 0x8F, 0, 0}, "Invalid playback file '@'"},
        {"build", {'r', 't', 'v', 'e', 0x4F, 0x8F, 0, 0},
         "Incorrect build id for playback file '@': found 36687, expected 36688"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder_.Native(c.name);
        if (!c.bytes.empty()) WriteRecording(path, c.bytes);
        std::string message = c.message;
        message.replace(message.find('@'), 1, path);
        LogLines log;
        const uint32_t quits = FakeExe::quits;
        EXPECT_FALSE(Play(path));
        EXPECT_EQ(log.Count(message), 1);
        EXPECT_FALSE(Running());
        EXPECT_EQ(FakeExe::quits, quits + 1) << "a refused playback ends the program cleanly";
        EXPECT_TRUE(CallLog::calls.empty());
        EvtResetForTest();
    }
}

TEST_F(EvtRecordTest, HeaderOnlyFileEndsOnTheSecondRunWithoutStart) {
    const std::string path = folder_.Native("empty.rec");
    WriteRecording(path, {'r', 't', 'v', 'e', 0x50, 0x8F, 0, 0});
    ASSERT_TRUE(Play(path, 1));
    EXPECT_TRUE(Running()) << "the first run finds nothing to read";
    Poll(1);
    EXPECT_FALSE(Running());
    EXPECT_TRUE(CallLog::calls.empty()) << "no start event: start events come only from the recording";
}

TEST_F(EvtRecordTest, InvalidRecordTypeEndsTheParseAfterWhatCameBefore) {
    const std::string path = folder_.Native("session.rec");
    RecordSession(path);
    std::vector<uint8_t> file = ReadRecording(path);
    const size_t key = FindRecord(file, 0x94);
    file[key] = 0x80 | 37;
    WriteRecording(path, file);
    CallLog::calls.clear();
    LogLines log;
    ASSERT_TRUE(Play(path));
    EXPECT_EQ(log.Count("Event log file invalid"), 1);
    EXPECT_FALSE(Running());
    // What came before the bad key record was replayed; nothing after it.
    EXPECT_EQ(CallLog::Types(),
              (std::vector<uint32_t>{EvtTypeStart, EvtTypeBeforeRun, EvtTypePost, EvtTypeShutdown}));
}

TEST_F(EvtRecordTest, CheckpointRecordWaitsForItsSignal) {
    const std::string path = folder_.Native("checkpoint.rec");
    std::u16string name(path.begin(), path.end());
    EvtSetFramePeriod(0);
    StartContext(kWatched, name.c_str());
    Poll(0);
    EvtSignalCheckpoint(CallLog::context, 3);  // recorded where it happened
    Poll(10);
    Poll(10);
    EvtQuit();
    Poll(0);
    CallLog::calls.clear();

    struct Case {
        bool early;
    } cases[] = {{false}, {true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.early ? "signalled early" : "signalled late");
        CallLog::calls.clear();
        // Early: the replayed start signals the bit before the checkpoint record is reached.
        signalAtStart_ = c.early;
        Play(path, 20);
        if (!c.early) {
            EXPECT_TRUE(Running()) << "still waiting at the checkpoint";
            const uint32_t word = 1;
            EXPECT_EQ(EvtPost(CallLog::context, 0, {5, &word, 4}), 1u) << "dropped in a replay, yet accepted";
            ExeSetThreadProps(CallLog::context->props);
            EvtQuit();  // a replay ends with its recording, never on request
            ExeSetThreadProps(nullptr);
            for (int i = 0; i < 5; ++i) Poll(1);
            EXPECT_TRUE(Running());
            const size_t before = CallLog::calls.size();
            EvtSignalCheckpoint(CallLog::context, 3);
            for (int i = 0; i < 20 && Running(); ++i) Poll(1);
            EXPECT_GT(CallLog::calls.size(), before);
        }
        EXPECT_FALSE(Running());
        EXPECT_EQ(CallLog::calls.back().type, EvtTypeShutdown);
        for (const Call& call : CallLog::calls) EXPECT_NE(call.type, EvtTypePost);
    }
}

TEST_F(EvtRecordTest, PassingTheLimitAbandonsTheRecording) {
    const std::string path = folder_.Native("big.rec");
    std::u16string name(path.begin(), path.end());
    StartContext({}, name.c_str());
    Poll(0);
    std::vector<uint8_t> data(60000, 1);
    // 90 posts of 60000 bytes pass 0x500000.
    for (int i = 0; i < 90; ++i) {
        ASSERT_EQ(EvtPost(CallLog::context, 1, {1, data.data(), 60000}), 1u);
        Poll(1);
    }
    EvtQuit();
    Poll(0);
    EXPECT_FALSE(std::filesystem::exists(path)) << "no file after the limit was passed";
}

// Mutated recordings must replay or stop cleanly, never reach a fatal check.
TEST_F(EvtRecordTest, MutatedRecordingsPlayBackSafely) {
    const std::string path = folder_.Native("session.rec");
    RecordSession(path);
    const std::vector<uint8_t> original = ReadRecording(path);
    std::mt19937 random(1234);
    LogLines log;  // keeps the expected complaints out of the output
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> file = original;
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            const size_t at = 8 + random() % (file.size() - 8);
            switch (random() % 4) {
                case 0: file[at] = static_cast<uint8_t>(random()); break;
                case 1: file[at] ^= static_cast<uint8_t>(1u << (random() % 8)); break;
                case 2: file.resize(at); break;
                default: file.insert(file.begin() + static_cast<long>(at), static_cast<uint8_t>(random())); break;
            }
            if (file.size() <= 8) break;
        }
        WriteRecording(path, file);
        EvtResetForTest();
        CallLog::calls.clear();
        Play(path, 200);
        if (Running()) {
            EvtQuit();  // a checkpoint that never comes: quit ends the replay
            for (int i = 0; i < 5 && Running(); ++i) Poll(1);
        }
        ASSERT_FALSE(Running()) << "round " << round;
        log.Take();
    }
}

}  // namespace
