// What the suites heard through OpenAL Soft's loopback output share: a fresh archive as
// the default, files put into it, and sound started the way the client's start-up
// starts it (switch choice, the category and EAX files by archive id, initialise).
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/main/main.h"
#include "client/main/mainhost.h"
#include "oslayer/openal/alrender.h"
#include "platform/file/file.h"
#include "platform/file/filelayer.h"
#include "sound/core/sndcore.h"
#include "sound/host/sndhost.h"
#include "sound/options/sndsettings.h"
#include "support/tempdir.h"

class LoopbackSoundTest : public ::testing::Test {
protected:
    static constexpr uint32_t kLoopbackRate = 44100;
    static constexpr uint32_t kCategoryFile = 175192;
    static constexpr uint32_t kEaxFile = 175191;

    // The archive, with the two profile files; the loopback output at 44.1 kHz.
    void OpenArchive(const std::string& categories, const std::string& environments);
    // The start-up's sequence, through the table sound fills for it.
    void StartSound(const SndCoreOps* ops);
    void StopSound();
    void Put(uint32_t id, const std::string& bytes);
    void Put(uint32_t id, const std::vector<uint8_t>& bytes) { Put(id, std::string(bytes.begin(), bytes.end())); }

    TempDir dir;
    std::string path;
    HArchive archive = nullptr;
    void (*shutdown)() = nullptr;
};

inline void LoopbackSoundTest::OpenArchive(const std::string& categories, const std::string& environments) {
    FileInstallSeam();
    SndSettingsResetState();
    path = dir.Native("sound.dat");
    const std::u16string wide(path.begin(), path.end());
    uint32_t error = 0;
    archive = ArchiveOpen(wide.c_str(), FileFlagWrite, &error, nullptr);
    ASSERT_NE(archive, nullptr) << error;
    ArchiveSetDefault(archive);
    Put(kCategoryFile, categories);
    Put(kEaxFile, environments);
    AlLoopbackSet(kLoopbackRate);
}

inline void LoopbackSoundTest::StartSound(const SndCoreOps* ops) {
    SndCoreSetOps(ops);
    MainHostOps host{};
    SndFillMainHostOps(&host);
    const MainSoundChoice choice = MainChooseSound();
    if (choice.option) host.sndSetOption(choice.option, 1);
    host.sndSetOutput(choice.output);
    host.sndLoadCategories(kCategoryFile);
    host.sndLoadEax(kEaxFile);
    host.sndInitialize(0);
    shutdown = host.sndShutdown;
}

inline void LoopbackSoundTest::StopSound() {
    if (shutdown) shutdown();
    SndCoreSetOps(nullptr);
}

inline void LoopbackSoundTest::Put(uint32_t id, const std::string& bytes) {
    HFile file = FileOpenInArchive(archive, id, 0, FileFlagWrite, nullptr);
    ASSERT_NE(file, nullptr);
    FileWrite(file, bytes.data(), uint32_t(bytes.size()));
    HandleClose(file);
}

// After the devices are gone: the real output again and the archive closed.
#define LOOPBACK_CLOSE_ARCHIVE()                                   \
    do {                                                           \
        AlLoopbackSet(0);                                          \
        SndSettingsResetState();                                   \
        HandleClose(archive);                                      \
        const std::u16string wide_(path.begin(), path.end());      \
        ExeFileWaitClosed(wide_.c_str());                          \
    } while (0)
