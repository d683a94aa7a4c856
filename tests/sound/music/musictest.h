// Music on the silent device behind a recorder, with three short music files encoded
// by libmp3lame; frames advance the test clock while the decode thread works.
#pragma once
#include "../core/sndcoretest.h"
#include "../recorddevice.h"
#include "sound/category/sndcategory.h"
#include "sound/decode/snddecode.h"
#include "sound/music/sndmusic.h"

class MusicTest : public SoundCoreTest {
protected:
    void SetUp() override {
        SoundCoreTest::SetUp();
        recorder = std::make_unique<RecordDevice>(mute.get(), &g_testNow);
        g_testDevice = recorder.get();
        EncodeParams p;
        p.rate = 22050;
        p.mode = Mode::Mono;
        p.kbps = 48;
        for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
            Write(name, EncodeMp3(MakePcm(Signal::Sweep, 22050, 1, 2.0, name[0]), p));
    }
    void TearDown() override {
        SoundCoreTest::TearDown();
        recorder.reset();
    }
    HMusic Request(const char* file, uint32_t flags = kSndFlagMusicFromFile) {
        SndCreateRecord r;
        r.flags = flags | kSndGroupMusic;
        return SndMusicCreate(Name(file).c_str(), &r);
    }
    // One 10-ms frame, and a pass of the decode thread at that time.
    void Tick(uint32_t ms = 10) {
        Frame(ms);
        SndDecodeWake();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    template <typename Fn>
    bool TickUntil(Fn done, int frames = 1500) {
        for (int i = 0; i < frames && !done(); ++i) Tick();
        return done();
    }
    // The current music is that file of the test's folder (scripts join names with
    // either separator).
    bool Current(const char* file) {
        const SndMusicView v = SndMusicInspect();
        if (!v.name) return false;
        std::u16string name(v.name);
        for (char16_t& c : name) c = c == u'\\' ? u'/' : c;
        return name == Name(file);
    }
    bool Playing(const char* file) { return Current(file) && SndMusicInspect().state == 2; }
    // The sound of the n-th play on the device.
    DevSound PlayedSound(size_t n) {
        const auto played = recorder->Played();
        return n < played.size() ? played[n].sound : nullptr;
    }

    std::unique_ptr<RecordDevice> recorder;
};
