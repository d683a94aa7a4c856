#include "peer/soundcontent.h"

#include <lame/lame.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "sound/script/sndscriptasm.h"

namespace {

constexpr int kRate = 22050;
constexpr double kSeconds = 4.0;

std::vector<uint8_t> Profile(const std::string& text) {
    std::vector<uint8_t> out = {0xFF, 0xFE};
    for (char c : text) out.push_back(uint8_t(c)), out.push_back(0);
    return out;
}

// A quiet wind: low-passed noise whose strength swells twice a loop and is equal at
// both ends, so the loop repeats without a jump in loudness.
std::vector<short> Wind() {
    const size_t frames = size_t(kRate * kSeconds);
    std::vector<short> pcm(frames);
    uint32_t seed = 0x5EED;
    double low = 0;
    for (size_t i = 0; i < frames; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const double white = double(int32_t(seed) >> 16) / 32768.0;
        low += 0.04 * (white - low);
        const double swell = 0.6 + 0.4 * std::sin(2 * M_PI * 2.0 * double(i) / double(frames));
        pcm[i] = short(std::lround(std::clamp(low * swell * 2.0, -1.0, 1.0) * 32767.0));
    }
    return pcm;
}

// A slow tune of soft sine notes with gentle attacks and releases, twenty seconds long.
std::vector<short> Tune() {
    static const double kNotes[] = {220.0, 261.6, 329.6, 293.7, 246.9, 261.6, 196.0, 220.0,
                                    329.6, 392.0, 349.2, 329.6, 293.7, 261.6, 246.9, 220.0};
    const size_t noteFrames = size_t(kRate * 1.25);
    std::vector<short> pcm;
    pcm.reserve(noteFrames * std::size(kNotes));
    for (double hz : kNotes) {
        for (size_t i = 0; i < noteFrames; ++i) {
            const double t = double(i) / kRate;
            const double envelope = std::min(1.0, t / 0.08) * std::min(1.0, (1.25 - t) / 0.3);
            const double v = std::sin(2 * M_PI * hz * t) + 0.3 * std::sin(2 * M_PI * hz * 2 * t);
            pcm.push_back(short(std::lround(v * envelope * 6000.0)));
        }
    }
    return pcm;
}

// A short bright chime: two sine partials dying away within half a second.
std::vector<short> Chime() {
    const size_t frames = size_t(kRate * 0.5);
    std::vector<short> pcm(frames);
    for (size_t i = 0; i < frames; ++i) {
        const double t = double(i) / kRate;
        const double v = std::sin(2 * M_PI * 880.0 * t) + 0.5 * std::sin(2 * M_PI * 1320.0 * t);
        pcm[i] = short(std::lround(v * std::exp(-t * 9.0) * std::min(1.0, t / 0.005) * 8000.0));
    }
    return pcm;
}

// Samples a Layer III decoder's filter banks put before the encoder's own delay.
constexpr uint32_t kSoundDecoderDelay = 529;

// With `trimmed`, the sound files' trim header goes first: "AMP", then the samples to
// drop at the front (the encoder's and the decoder's delay) and at the back (the
// last frame's padding), little-endian, so a loop repeats without a gap at its seam.
std::vector<uint8_t> EncodeMono(const std::vector<short>& pcm, bool trimmed = false) {
    lame_global_flags* gf = lame_init();
    if (!gf) return {};
    lame_set_in_samplerate(gf, kRate);
    lame_set_out_samplerate(gf, kRate);
    lame_set_num_channels(gf, 1);
    lame_set_mode(gf, MONO);
    lame_set_bWriteVbrTag(gf, 0);
    lame_set_brate(gf, 48);
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        return {};
    }
    std::vector<uint8_t> out(pcm.size() * 5 / 4 + 7200 + 7200);
    int n = lame_encode_buffer(gf, pcm.data(), pcm.data(), int(pcm.size()), out.data(), int(out.size()));
    int tail = n < 0 ? -1 : lame_encode_flush(gf, out.data() + n, int(out.size()) - n);
    const uint64_t decoded = uint64_t(lame_get_frameNum(gf)) * uint64_t(lame_get_framesize(gf));
    const uint64_t leading = uint64_t(lame_get_encoder_delay(gf)) + kSoundDecoderDelay;
    lame_close(gf);
    if (n < 0 || tail < 0) return {};
    out.resize(size_t(n + tail));
    if (!trimmed) return out;
    const uint64_t trailing = decoded > leading + pcm.size() ? decoded - leading - pcm.size() : 0;
    std::vector<uint8_t> header = {'A', 'M', 'P'};
    for (uint64_t count : {leading, trailing})
        for (uint32_t shift = 0; shift < 32; shift += 8) header.push_back(uint8_t(count >> shift));
    out.insert(out.begin(), header.begin(), header.end());
    return out;
}

}  // namespace

// Starts the tune as music when none plays (the outside library first, the file when
// it declines), and looks again every two seconds.
const char PeerSoundMusicScriptText[] =
    "; the map's music\n"
    "name #380003\n"
    "top:\n"
    "    hasmusic\n"
    "    jumpnonzero idle\n"
    "    push 0\n"
    "    push 0\n"
    "    push 0\n"
    "    push 0\n"
    "    music\n"
    "idle:\n"
    "    push 2000\n"
    "    wait\n"
    "    jump top\n";

std::map<uint32_t, std::vector<uint8_t>> PeerSoundFiles() {
    std::map<uint32_t, std::vector<uint8_t>> files;
    files[PeerSoundCategoryFileId] =
        Profile("[default]\r\nVolume=0\r\nMinSounds=8\r\nMaxSounds=16\r\n"
                "[ambient]\r\nVolume=-300\r\nMinSounds=2\r\nMaxSounds=4\r\n");
    files[PeerSoundEaxFileId] = Profile("[open]\r\n[forest]\r\nRoomEffect=-1200\r\nDecayTime=1.8\r\n");
    files[PeerSoundAmbientFileId] = EncodeMono(Wind(), true);
    std::string error;
    SndScriptAssemble(PeerSoundMusicScriptText, &files[PeerSoundMusicScriptFileId], &error);
    files[PeerSoundMusicFileId] = EncodeMono(Tune());
    files[PeerSoundItemDropFileId] = EncodeMono(Chime());
    return files;
}
