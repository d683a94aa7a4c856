// Scripts for the tests, written from text by the project's assembler: run bare (code
// and context without a playing sound) or as scripted sounds of the core.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../core/sndcoretest.h"
#include "sound/script/sndscript.h"
#include "sound/script/sndscriptasm.h"

inline std::vector<uint8_t> Assembled(const std::string& text) {
    std::vector<uint8_t> file;
    std::string error;
    EXPECT_TRUE(SndScriptAssemble(text, &file, &error)) << error;
    return file;
}

// A context over the script, as a scripted sound at the origin with these flags has it.
struct BareScript {
    BareScript(const std::string& text, uint32_t flags = 0, const char16_t* name = nullptr) {
        const std::vector<uint8_t> file = Assembled(text);
        code = SndScriptCodeLoad(name, file.data(), uint32_t(file.size()));
        const float at[3] = {0, 0, 0};
        context = SndScriptContextCreate(code, at, 0.0f, flags);
    }
    ~BareScript() {
        HandleClose(context);
        HandleClose(code);
    }
    SndScriptView View() const { return SndScriptInspect(context); }
    uint32_t Run() { return SndScriptRun(context); }

    HSndScriptCode code = nullptr;
    HSndScriptContext context = nullptr;
};

class ScriptCoreTest : public SoundCoreTest {
protected:
    // Starts the core with the test's sound decoded in the cache under the name scripts
    // beside it use, so that their plays start at once.
    void StartWarm() {
        Start();
        BareScript warm("name mono.mp3\npush 0\nplay\npush 1\nwait", 0, Name("warm.scr").c_str());
        warm.Run();
        HSound h = warm.View().soundHandles[0];
        EXPECT_TRUE(Until([&] { return SndGetState(h) != SndState::Waiting; }));
    }
    // Updates without time passing while the file and decode threads work.
    template <typename Fn>
    bool Until(Fn done) {
        for (int i = 0; i < 3000 && !done(); ++i) {
            SndUpdate();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    void WriteScript(const std::string& file, const std::string& text) { Write(file, Assembled(text)); }
    // The script's context in a folder beside the test's sounds.
    BareScript* Bare(const std::string& text, uint32_t flags = 0) {
        const std::u16string name = Name("bare.scr");
        bare.reset(new BareScript(text, flags, name.c_str()));
        return bare.get();
    }
    void TearDown() override {
        bare.reset();
        SoundCoreTest::TearDown();
    }
    std::unique_ptr<BareScript> bare;
};
