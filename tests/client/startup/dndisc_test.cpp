// Archive start-up with windows on SDL's display-less driver: installing from two
// discs (wrong disc and wrong chapter refused, the prompt answered by OK or by a disc
// arriving, closing the window cancels), a damaged archive going through the repair
// window, and the single-instance check. The pump hook plays the user and the drive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "base/core/str.h"
#include "client/startup/dnarchive.h"
#include "client/startup/dndlg.h"
#include "client/startup/dnerrorbox.h"
#include "client/startup/dnplay.h"
#include "base/file/fileseam.h"
#include "base/time/exetime_internal.h"
#include "oslayer/sdl/sdldraw.h"
#include "platform/archive/archivedirect.h"
#include "platform/archive/archivefs.h"
#include "platform/exec/exe_test_util.h"
#include "platform/file/file.h"
#include "platform/os/osinstance.h"
#include "platform/os/osinstance_internal.h"
#include "platform/update/osupdate.h"
#include "text/txtemb/consttxtemb.h"

namespace {

std::function<void(DnDlg*)> g_play;
std::u16string g_source;
std::vector<uint32_t> g_chapters;
std::vector<std::string> g_boxes;

const DnDiscOps kDiscOps = {
    [] { return g_source; },
    [](uint32_t chapter) { g_chapters.push_back(chapter); },
    [](uint32_t) {},
};

const DnArchiveOps kArchiveOps = {
    [](uint32_t) {},
    [](const char* text) { g_boxes.push_back(text); },
    nullptr,  // the repair window
};

// The process as the self-update sees it: its path, and the programs it starts.
std::u16string g_program;
std::vector<std::vector<std::string>> g_started;
const OsPatchHost kPatchHost = {
    [](char16_t* out, uint32_t size) { StrCopy(out, g_program.c_str(), size); },
    [](TArray<TArray<char>>*) {},
    [](const char*, const char* const* argv) {
        std::vector<std::string> line;
        for (; *argv; ++argv) line.push_back(*argv);
        g_started.push_back(line);
        return true;
    },
};

constexpr auto Shows = DnShows;
constexpr auto Press = DnPress;

std::string Prompt(uint32_t disc) {
    char text[128];
    std::snprintf(text, sizeof text, ConstGetEmbeddedText(25), disc);
    return text;
}

class DnDiscTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SdlDrawStartup("dummy"));
        FileInstallSeam();  // the disc descriptions are read through the file layer
        std::filesystem::create_directories(folder_.Native("disc/src"));
        const std::string source = folder_.Native("disc/src/");  // '/' between the steps
        g_source.assign(source.begin(), source.end());
        g_chapters.clear();
        g_boxes.clear();
        g_play = nullptr;
        DnSetPumpHookForTest([](DnDlg* d) {
            if (g_play) g_play(d);
        });
        DnArchiveSetDiscOps(&kDiscOps);
        DnArchiveSetOps(&kArchiveOps);
        DnArchiveSetPathForTest(folder_.Native("Vl.dat").c_str());
        // The update lock and the program's copies live in the test's folder.
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        hadRuntime_ = runtime != nullptr;
        if (runtime) runtime_ = runtime;
        setenv("XDG_RUNTIME_DIR", folder_.Native("").c_str(), 1);
        g_program = Wide("Velmora");
        g_started.clear();
        OsPatchSetHost(&kPatchHost);
    }
    void TearDown() override {
        while (DnArchiveOpenCount()) DnArchiveClose();
        ExeFileWaitClosed(Wide("Vl.dat").c_str());
        DnArchiveSetPathForTest(nullptr);
        DnArchiveSetOps(nullptr);
        DnArchiveSetDiscOps(nullptr);
        DnSetPumpHookForTest(nullptr);
        g_play = nullptr;
        FileSeamInstall(nullptr);
        SdlDrawShutdown();
        OsPatchRelease();
        OsPatchSetHost(nullptr);
        if (hadRuntime_) setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        else unsetenv("XDG_RUNTIME_DIR");
    }
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(folder_.Native(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(folder_.Native(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The program's files: its own name and every copy of it.
    std::vector<std::string> ProgramFiles() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(folder_.Native("")))
            if (e.path().filename().string().rfind("Velmora", 0) == 0) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::u16string Wide(const std::string& name) const { return folder_.Wide(name); }
    void MakeArchive(const std::string& name, const std::vector<std::pair<uint32_t, std::string>>& files) {
        uint32_t error = 0;
        ArchiveDirect* direct = ArchiveDirectOpen(Wide(name).c_str(), true, &error, nullptr);
        ASSERT_NE(direct, nullptr) << error;
        for (const auto& [id, text] : files) ArchiveDirectWrite(direct, id, 0, text.data(), uint32_t(text.size()));
        ArchiveDirectClose(direct);
    }
    // The disc in the drive: its "CDROM.ini" (UTF-16 with its mark; a key's values by
    // index, comma-separated).
    void Insert(uint32_t disc, uint32_t chapter) {
        const std::string text = "[CDROM]\r\nBytes=" + std::to_string(disc == 1 ? 3000 : 1000) +
                                 ",4000\r\nDisc=" + std::to_string(disc) + ",2\r\nChapter=" + std::to_string(chapter) +
                                 "\r\n";
        std::ofstream out(folder_.Native("disc/CDROM.ini"), std::ios::binary);
        out.put(char(0xFF)).put(char(0xFE));
        for (char c : text) out.put(c).put(0);
    }
    std::string Local(uint32_t id) {
        ArchiveFs* fs = DnArchiveGetFs();
        ArchiveHeld held = nullptr;
        if (!ExeFileOpenEntry(fs, id, 0, FileFlagRead, &held)) return "";
        uint32_t size = 0;
        const auto* data = static_cast<const char*>(ExeFileGetEntryData(fs, id, 0, held, &size));
        std::string out(data ? data : "", data ? size : 0);
        if (data) ExeFileReleaseData(data);
        ExeFileReleaseEntry(fs, &held);
        return out;
    }

    TempFolder folder_;
    bool hadRuntime_ = false;
    std::string runtime_;
};

TEST_F(DnDiscTest, TwoDiscsInstallInOrderRefusingTheWrongDiscAndTheWrongChapter) {
    MakeArchive("disc/src/Vl.dat", {{0x100, "first disc"}, {0x101, "also first"}});
    MakeArchive("disc/src/Vl2.dat", {{0x200, "second disc"}});
    ASSERT_EQ(DnArchiveOpen(true), 1u);
    Insert(2, 7);  // the first disc read sets the chapter: 7
    std::vector<std::string> prompts;
    int step = 0;
    g_play = [&](DnDlg* d) {
        for (uint32_t disc : {1u, 2u})
            if (Shows(d, Prompt(disc))) {
                prompts.push_back(Prompt(disc));
                switch (step++) {
                case 0: Insert(1, 8); Press(d, OsKeyEnter); break;           // another chapter
                case 1: Insert(1, 7); d->Message({OsInputDeviceChange, 0, 0, 1, 0, nullptr}); break;
                case 2: Insert(2, 7); Press(d, OsKeySpace); break;
                default: OsWindowClose(d); break;  // a disc refused for good
                }
            }
    };
    EXPECT_EQ(DnArchiveInstallFromDiscs(), 1u);
    EXPECT_EQ(prompts, (std::vector<std::string>{Prompt(1), Prompt(1), Prompt(2)}));
    EXPECT_EQ(g_chapters, (std::vector<uint32_t>{7}));
    EXPECT_EQ(Local(0x100), "first disc");
    EXPECT_EQ(Local(0x101), "also first");
    EXPECT_EQ(Local(0x200), "second disc");
}

// The bar shows each disc's share of all discs' bytes, refreshed at most every 500 ms.
TEST_F(DnDiscTest, TheBarShowsTheShareOfAllDiscsBytes) {
    static uint32_t s_now = 1000;
    ExeTimeSetRawSourceForTest([] { return s_now; });
    MakeArchive("disc/src/Vl.dat", {{0x100, std::string(3000, 'a')}});
    MakeArchive("disc/src/Vl2.dat", {{0x200, std::string(1000, 'b')}});
    ASSERT_EQ(DnArchiveOpen(true), 1u);
    Insert(1, 3);
    std::vector<uint32_t> shown;
    bool hold = false;  // one pump with the clock standing still
    g_play = [&](DnDlg* d) {
        if (Shows(d, Prompt(2))) {
            Insert(2, 3);
            Press(d, OsKeyEnter);
            return;
        }
        const int32_t bar = d->Find(2);
        if (bar >= 0) shown.push_back(d->Controls()[size_t(bar)].value);
        s_now += hold ? 0 : 501;
        hold = !hold;
    };
    EXPECT_EQ(DnArchiveInstallFromDiscs(), 1u);
    ExeTimeSetRawSourceForTest(nullptr);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
    EXPECT_NE(std::find(shown.begin(), shown.end(), 75u), shown.end()) << "the first disc is 3000 of 4000 bytes";
    EXPECT_EQ(shown.back(), 100u);
    EXPECT_EQ(g_chapters, (std::vector<uint32_t>{3}));
}

TEST_F(DnDiscTest, ClosingTheWindowDuringThePromptCancels) {
    ASSERT_EQ(DnArchiveOpen(true), 1u);
    bool prompted = false;
    g_play = [&](DnDlg* d) {
        if (Shows(d, Prompt(1))) {
            prompted = true;
            OsWindowClose(d);
        }
    };
    EXPECT_EQ(DnArchiveInstallFromDiscs(), 0u);
    EXPECT_TRUE(prompted);
    EXPECT_TRUE(g_chapters.empty());
}

TEST_F(DnDiscTest, WithoutAnInstallationSourceThereIsNothingToDo) {
    g_source.clear();
    bool windowShown = false;
    g_play = [&](DnDlg*) { windowShown = true; };
    EXPECT_EQ(DnArchiveInstallFromDiscs(), 1u);
    EXPECT_FALSE(windowShown);
}

TEST_F(DnDiscTest, ADamagedArchiveGoesThroughTheRepairWindowAndOpens) {
    // A stream whose bytes are damaged on disk is found by a read; the next open repairs.
    MakeArchive("Vl.dat", {{7, std::string(4000, 's')}, {8, "kept"}});
    uint32_t error = 0;
    ArchiveDirect* direct = ArchiveDirectOpen(Wide("Vl.dat").c_str(), true, &error, nullptr);
    ASSERT_NE(direct, nullptr);
    TArray<ArchiveStreamRecord> records;
    ArchiveDirectList(direct, &records);
    ArchiveDirectClose(direct);
    uint64_t at = 0;
    for (const auto& r : records)
        if (r.smallestId == 7 && r.stream == 0) at = r.position;
    {
        std::fstream f(folder_.Native("Vl.dat"), std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(std::streamoff(at + 100));
        const char c = char(f.get() ^ 0x20);
        f.seekp(std::streamoff(at + 100));
        f.put(c);
    }
    direct = ArchiveDirectOpen(Wide("Vl.dat").c_str(), true, &error, nullptr);
    ASSERT_NE(direct, nullptr);
    TArray<uint8_t> data;
    EXPECT_FALSE(ArchiveDirectRead(direct, 7, 0, &data));
    ArchiveDirectClose(direct);

    int repairPumps = 0;
    g_play = [&](DnDlg* d) {
        if (Shows(d, ConstGetEmbeddedText(7))) ++repairPumps;
    };
    ASSERT_EQ(DnArchiveOpen(true), 1u);
    EXPECT_GT(repairPumps, 0);
    EXPECT_TRUE(g_boxes.empty());
    EXPECT_EQ(Local(8), "kept");
    EXPECT_EQ(Local(7), "") << "the damaged stream is dropped";
}

TEST_F(DnDiscTest, ASecondCopyIsAlreadyRunning) {
    MakeArchive("Vl.dat", {{1, "x"}});
    EXPECT_EQ(DnCheckSingleInstance(), 1u);
    EXPECT_EQ(DnArchiveOpenCount(), 1u);
    EXPECT_TRUE(g_boxes.empty());
    // The lock is this process's: a second check finds another copy without a window.
    EXPECT_EQ(DnCheckSingleInstance(), 0u);
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0].rfind("Already Running\n\nVelmora is unable to start because another copy", 0), 0u);
    EXPECT_EQ(DnArchiveOpenCount(), 2u) << "counted with the flag clear";
    OsSingleInstanceReleaseForTest();
}

// The whole self-update hand-over at start-up: the old program wrote the update copy
// and ended; the copy writes itself over the program, starts it and stops before the
// archive; the program empties the copy, deletes the numbered leftovers and goes on.
TEST_F(DnDiscTest, AnUpdateCopyHandsOverToTheProgramAndStops) {
    MakeArchive("Vl.dat", {{1, "x"}});
    Write("Velmora", "old program");
    Write("Velmora.tmp", "new program");
    Write("Velmora.000", "locked once");
    g_program = Wide("Velmora.tmp");
    EXPECT_EQ(DnCheckSingleInstance(), 0u);
    EXPECT_EQ(DnArchiveOpenCount(), 1u) << "counted with the flag clear";
    EXPECT_EQ(Read("Velmora"), "new program");
    ASSERT_EQ(g_started.size(), 1u);
    EXPECT_EQ(g_started[0], (std::vector<std::string>{folder_.Native("Velmora")}));
    DnArchiveClose();
    OsPatchRelease();  // the copy's process ends

    g_program = Wide("Velmora");
    EXPECT_EQ(DnCheckSingleInstance(), 1u);
    EXPECT_EQ(g_started.size(), 1u) << "the program starts nothing";
    EXPECT_EQ(Read("Velmora.tmp"), "") << "the copy is emptied";
    EXPECT_EQ(ProgramFiles(), (std::vector<std::string>{"Velmora", "Velmora.tmp"}));
    OsSingleInstanceReleaseForTest();
}

}  // namespace
