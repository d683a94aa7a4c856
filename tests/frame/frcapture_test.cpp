// Frame captures: a session recorded with a window of 640 x 480 is played back in a
// folder holding "Capture", and every drawn frame becomes a numbered bitmap that an
// outside reader (ImageMagick's identify) reads as 640 x 480; without the folder, or
// while recording, nothing is written.
#include "frame/capture/frcapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "frame/api/frapi.h"
#include "frame/loop/frloop.h"
#include "frame/start/frstart.h"
#include "graphics/device/grdev_internal.h"
#include "graphics/support/recbackend.h"
#include "platform/event/evt_test_util.h"
#include "platform/event/evtinput_internal.h"
#include "base/file/fileseam.h"
#include "platform/file/file.h"
#include "support/tempdir.h"

namespace {

namespace fs = std::filesystem;

HGrDevice g_device = nullptr;
bool g_pumpSize = false;
uint32_t g_drawn = 0;
uint32_t g_captureOn = 0;

void PumpWindow(EvtQueue* posted) {
    if (!g_pumpSize) return;
    g_pumpSize = false;
    const uint32_t size[2] = {640, 480};
    posted->Push(EvtTypeWindowSize, sizeof size, size);
}

uint32_t CountDrawn(const FrameMsg* msg, void*, void*) {
    if (msg->msg == 62) ++g_drawn;
    return 0;
}

void OnShutdown(const EvtDispatchInfo*, const void*) { FrShutdown(); }

void StartGame(const EvtDispatchInfo* info, const void* payload) {
    CallLog::Start(info, payload);
    FrInitialize(g_device);
    g_captureOn = FrCaptureIsOn();
    FrameRegisterNotify(FrameCreate(0, 0, 0, &CountDrawn, nullptr, nullptr), 62);
    EvtRegisterHandler(EvtTypeShutdown, &OnShutdown, 0);
}

std::string Identify(const std::string& path) {
    std::string command = "identify -format '%w %h' '" + path + "' 2>&1";
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
        pclose(pipe);
    }
    return out;
}

class FrameCapture : public EvtTest {
protected:
    void SetUp() override {
        EvtTest::SetUp();
        EvtInputResetForTest();  // no window size seen by an earlier test
        FileInstallSeam();  // bitmaps are written through the file layer, as the program has it
        EvtSetInputHooks(&PumpWindow, nullptr);
        GrDevForgetApi();
        g_device = GrDeviceCreate(3, 0, nullptr);
        ASSERT_NE(g_device, nullptr);
        FrLoopReset();
        cwd_ = fs::current_path();
        record_ = std::u16string(dir_.path.begin(), dir_.path.end()) + u"/session.rec";
    }
    void TearDown() override {
        fs::current_path(cwd_);
        FileSeamInstall(nullptr);
        EvtTest::TearDown();
        EvtSetInputHooks(nullptr, nullptr);
        HandleClose(g_device);
        g_device = nullptr;
        GrDevForgetApi();
        FrRecycleIds();
        FrLoopReset();
    }
    // Records a start, three frames 50 ms apart and the end, from the folder `where`.
    void Record(const fs::path& where) {
        fs::current_path(where);
        g_pumpSize = true;
        EvtSetFramePeriod(20);
        EvtCreateContext(&StartGame, 0, nullptr, record_.c_str());
        for (uint32_t step : {0u, 50u, 50u, 50u}) Poll(step);
        EvtQuit();
        Poll(0);
        ASSERT_FALSE(Running());
    }
    // Plays the recording back from the folder `where` to its end.
    void Play(const fs::path& where) {
        fs::current_path(where);
        EvtResetForTest();
        g_drawn = 0;
        ASSERT_TRUE(EvtCreatePlaybackContext(&StartGame, record_.c_str()));
        for (int i = 0; i < 1000 && Running(); ++i) Poll(1);
        ASSERT_FALSE(Running());
    }
    static uint32_t Bitmaps(const fs::path& folder) {
        uint32_t n = 0;
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder, ignored))
            n += entry.path().extension() == ".bmp";
        return n;
    }

    RecBackEnd rec_;
    TempDir dir_;
    fs::path cwd_;
    std::u16string record_;
};

TEST_F(FrameCapture, PlaybackWritesEachDrawnFrameIntoTheCaptureFolder) {
    const fs::path with = fs::path(dir_.path) / "with";
    fs::create_directories(with / "Capture");
    Record(with);
    EXPECT_EQ(g_captureOn, 0u);   // recording is not playback
    EXPECT_EQ(Bitmaps(with), 0u);

    Play(with);
    EXPECT_EQ(g_captureOn, 1u);
    ASSERT_GE(g_drawn, 2u);
    EXPECT_EQ(Bitmaps(with / "Capture"), g_drawn);
    for (const char* name : {"00000000.bmp", "00000001.bmp"})
        EXPECT_EQ(Identify((with / "Capture" / name).string()), "640 480") << name;
    // Mode bank 1 was set to the capture size and selected.
    EXPECT_EQ(GrDevGetMode(g_device), 1u);
    EXPECT_EQ(GrDevGetModeValue(g_device, 1, GrDevValueWidth), 640u);
    EXPECT_EQ(GrDevGetModeValue(g_device, 1, GrDevValueHeight), 480u);
    EXPECT_EQ(FrCaptureIsOn(), 0u);   // the images went with the shut-down
}

TEST_F(FrameCapture, WithoutTheFolderPlaybackWritesNothing) {
    const fs::path without = fs::path(dir_.path) / "without";
    fs::create_directories(without);
    Record(without);
    Play(without);
    EXPECT_EQ(g_captureOn, 0u);
    EXPECT_GE(g_drawn, 2u);
    EXPECT_EQ(Bitmaps(dir_.path), 0u);
}

}  // namespace
