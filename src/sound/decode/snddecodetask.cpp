/*
 * Implements the work the decode thread steps: a timed volume fade, a whole-file decode and two
 * ring streams. The whole decode gathers PCM over its steps and makes its device sound at the end,
 * while a ring stream makes and fills its sound in the first step and then tops it up behind the
 * play cursor. Both store done last, after sound, size and format, because the polling thread
 * reads those without a lock. Constructors run on the creating thread, the steps on the decode
 * thread. The functions at the end create the tasks and choose between streaming and whole
 * decoding.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "base/diag/log.h"
#include "sound/decode/snddecode_internal.h"
#include "sound/device/snddevice.h"
#include "sound/filter/sndfilter.h"
#include "sound/musiclib/sndmusiclib.h"
#include "sound/options/sndsettings.h"

namespace {

constexpr uint32_t kFramePcmMax = 4608;  // 1152 samples x 2 channels x 2 bytes
// With 4608-byte chunks the ring holds 700416 bytes, just under four seconds of 16-bit stereo at
// 44.1 kHz.
constexpr uint32_t kRingChunks = 152;
// Keeps the write position from catching up with the play cursor; equal positions count as a full
// ring.
constexpr uint32_t kCursorGap = 32;

class CFadeOut final : public CDecodeTask {
public:
    CFadeOut(DevSoundObject* s, uint32_t durationMs, int32_t startLevel)
        : duration_(durationMs), start_(SndDecodeNow()), startLevel_(startLevel) {
        sound = s;
    }
    uint32_t Period() const override { return 50; }
    int Step() override {
        // Unsigned subtraction stays right when the millisecond clock wraps. Time runs from
        // construction, so a late first step does not lengthen the fade.
        const uint32_t elapsed = SndDecodeNow() - start_;
        // 250 ms into a 1000 ms fade gives 0.75; a zero duration goes to 0 on the first step.
        float v = duration_ ? 1.0f - float(elapsed) / float(duration_) : 0.0f;
        v = std::clamp(v, 0.0f, 1.0f);
        // The start level is already below zero; the sum must not pass silence.
        const int32_t level = std::max(SndVolumeToLevel(v) + startLevel_, kSndLevelSilent);
        SndDecodeDevice()->SetVolume(sound, level);
        return v != 0.0f;
    }

private:
    uint32_t duration_;
    uint32_t start_;
    int32_t startLevel_;
};

class CWholeDecode final : public CDecodeTask {
public:
    CWholeDecode(SndFileData data, uint32_t f, CSndFilter* flt) : data_(std::move(data)) {
        flags = f;
        filter = flt;
        const uint32_t size = uint32_t(data_->size());
        opened_ = Mp3Open(&mp3_, data_->data(), size, &format) != 0;
        SndReadTrim(data_->data(), size, &leading_, &trailing_);
        // Reserves sixteen times the compressed size to avoid repeated growth, in 64 bits and
        // capped: 1 MiB reserves 16 MiB, 5 MiB stops at 64.
        pcm_.reserve(std::min<uint64_t>(uint64_t(size) * 16, kSndDecodeMaxPcm));
        // The compressed size bounds the duration in milliseconds.
        if (opened_ && filter) filter->Init(&format, size);
    }
    bool IsWholeDecode() const override { return true; }
    uint32_t Period() const override { return 1; }
    int Step() override {
        if (!opened_) return Finish(false, "no MPEG audio found");
        const uint32_t frames = std::max<uint32_t>(uint32_t(SndPresetValue(kSndPresetFramesPerStep)), 1);
        for (uint32_t i = 0; i < frames; ++i) {
            if (pcm_.size() + kFramePcmMax > kSndDecodeMaxPcm) return Finish(false, "decoded audio too long");
            const size_t used = pcm_.size();
            pcm_.resize(used + kFramePcmMax);
            uint8_t* out = pcm_.data() + used;
            uint32_t room = kFramePcmMax;
            const int result = Mp3DecodeBlock(&mp3_, &out, &room);
            // Gives back the room the decoder left unused. This comes before the end test so that
            // bytes from the last call are kept.
            pcm_.resize(used + (kFramePcmMax - room));
            if (result == 0) return Finish(true, nullptr);
        }
        return 1;
    }

private:
    int Finish(bool decoded, const char* why) {
        if (decoded) Trim();
        if (!decoded || pcm_.empty()) {
            LogPrintfA(2, "SndDecodeTask: %s", why ? why : "no audio decoded");
        } else {
            sound = SndDecodeDevice()->CreateSound(flags, format, uint32_t(pcm_.size()), pcm_.data());
            bufferSize = uint32_t(pcm_.size());
            if (filter) SndFilterProcessChain(filter, pcm_.data(), bufferSize);
        }
        // Freed now because the finished task may wait a while for its poll and collection.
        pcm_ = {};
        data_.reset();
        done.store(1, std::memory_order_release);
        return 0;
    }
    // Counts are sample frames, so the cut keeps whole frames of every channel.
    void Trim() {
        const uint64_t frame = format.blockAlign ? format.blockAlign : 1;
        // 1105 leading frames of 4 bytes cut 4420 bytes. Counts beyond the audio are clamped and
        // leave an empty buffer, which Finish() reports as no audio.
        const uint64_t front = std::min<uint64_t>(leading_ * frame, pcm_.size());
        pcm_.erase(pcm_.begin(), pcm_.begin() + ptrdiff_t(front));
        const uint64_t back = std::min<uint64_t>(trailing_ * frame, pcm_.size());
        pcm_.resize(pcm_.size() - size_t(back));
    }

    SndFileData data_;
    Mp3Stream mp3_;
    bool opened_ = false;
    uint32_t leading_ = 0, trailing_ = 0;
    std::vector<uint8_t> pcm_;
};

// A ring the device loops while the task keeps it filled ahead of the play cursor.
class CRingStream : public CDecodeTask {
public:
    bool IsStream() const override { return true; }
    uint32_t Period() const override { return 166; }
    int Step() override {
        if (ownerClosed.load(std::memory_order_acquire)) return 0;
        return opened_ ? Refill() : Open();
    }

protected:
    // Sets the format, the chunk and the ring size; false when there is nothing to play.
    virtual bool Prepare() = 0;
    // Fills the destination; false once the data has ended (the rest is silence).
    virtual bool Read(void* dst, uint32_t bytes) = 0;

    uint32_t chunk_ = 0;

private:
    int Open() {
        opened_ = true;
        if (!Prepare() || chunk_ == 0 || bufferSize == 0) {
            done.store(1, std::memory_order_release);
            return 0;
        }
        CSndDevice* device = SndDecodeDevice();
        sound = device->CreateSound(flags, format, bufferSize, nullptr);
        if (sound) {
            void *p1 = nullptr, *p2 = nullptr;
            uint32_t n1 = 0, n2 = 0;
            if (device->LockSound(sound, 0, bufferSize, &p1, &n1, &p2, &n2)) {
                // The whole ring is filled before done is set, so the caller gets a sound with its
                // audio in place, and the next write belongs at offset 0 again.
                Read(p1, n1);
                Read(p2, n2);
                write_ = 0;
                device->UnlockSound(sound, p1, n1, p2, n2);
            } else {
                device->ReleaseSound(sound);
                sound = nullptr;
            }
        }
        done.store(1, std::memory_order_release);
        return sound != nullptr;
    }

    int Refill() {
        CSndDevice* device = SndDecodeDevice();
        uint32_t play = 0;
        if (!device->GetPlayPosition(sound, &play)) return 1;
        int64_t space = int64_t(play) - int64_t(write_);
        // The space runs from the write position forward to the play cursor, across the ring's end
        // if needed. In a ring of 700416 with play at 20000 and write at 691200 it is 29216; less
        // the gap, that holds six whole 4608-byte chunks, so 27648 bytes are written and the write
        // position wraps to 18432.
        if (space < 0) space += bufferSize;
        if (space <= int64_t(chunk_ + kCursorGap)) return 1;
        const uint32_t n = uint32_t((space - kCursorGap) / chunk_ * chunk_);
        if (n > bufferSize) return 1;
        void *p1 = nullptr, *p2 = nullptr;
        uint32_t n1 = 0, n2 = 0;
        if (!device->LockSound(sound, write_, n, &p1, &n1, &p2, &n2)) return 0;
        bool more = Read(p1, n1);
        // Read() must stand first: when the data ended in the first part, the second part still
        // needs its silence.
        more = Read(p2, n2) && more;
        device->UnlockSound(sound, p1, n1, p2, n2);
        // After the data ends the task keeps writing silence until a write reaches the end of the
        // ring, since the part ahead still holds old audio; only then does it end the loop.
        if (more || write_ + n < bufferSize) {
            write_ = (write_ + n) % bufferSize;
            return 1;
        }
        device->EndLoop(sound);
        return 0;
    }

    bool opened_ = false;
    uint32_t write_ = 0;
};

class CFileStream final : public CRingStream {
public:
    CFileStream(SndFileData data, uint32_t f, CSndFilter* flt) : data_(std::move(data)) {
        flags = f | kSndFlagStream;
        filter = flt;
    }

private:
    bool Prepare() override {
        if (!Mp3Open(&mp3_, data_->data(), uint32_t(data_->size()), &format)) {
            LogPrintfA(2, "SndDecodeTask: no MPEG audio found");
            return false;
        }
        chunk_ = Mp3GetFrameSamples(format.samplesPerSec, format.channels, format.bitsPerSample / 8);
        bufferSize = chunk_ * kRingChunks;
        if (filter) filter->Init(&format, uint32_t(data_->size()));
        return true;
    }

    bool Read(void* dst, uint32_t bytes) override {
        uint8_t* out = static_cast<uint8_t*>(dst);
        uint8_t* const begin = out;
        bool more = !ended_;
        while (bytes && !ended_) {
            // Requests need not end on a block, so the rest of each block waits in carry_. For
            // 10000 bytes from 4608-byte blocks, the third gives 784 and keeps 3824 for the next
            // call.
            if (carryUsed_ == carryFill_) {
                uint8_t* p = carry_;
                uint32_t room = kFramePcmMax;
                const int result = Mp3DecodeBlock(&mp3_, &p, &room);
                carryUsed_ = 0;
                carryFill_ = kFramePcmMax - room;
                // 0 ends the pass over the data; any other result but 1 does so only when it
                // produced no bytes.
                if (result == 0 || (result != 1 && carryFill_ == 0)) {
                    const bool loops = (flags & (kSndFlagLoop | kSndFlagLoopAlt)) != 0;
                    if (loops && !restartedEmpty_ &&
                        Mp3Open(&mp3_, data_->data(), uint32_t(data_->size()), nullptr)) {
                        restartedEmpty_ = true;  // a restart that decodes nothing must not spin
                        continue;
                    }
                    ended_ = true;
                    more = false;
                    break;
                }
                restartedEmpty_ = false;
            }
            const uint32_t take = std::min(bytes, carryFill_ - carryUsed_);
            std::memcpy(out, carry_ + carryUsed_, take);
            carryUsed_ += take;
            out += take;
            bytes -= take;
        }
        // The filter sees decoded bytes only, not the silence added below.
        if (filter && out != begin) SndFilterProcessChain(filter, begin, uint32_t(out - begin));
        if (bytes) std::memset(out, 0, bytes);
        return more;
    }

    SndFileData data_;
    Mp3Stream mp3_;
    bool ended_ = false;
    bool restartedEmpty_ = false;
    uint8_t carry_[kFramePcmMax];
    uint32_t carryUsed_ = 0, carryFill_ = 0;
};

// The outside music library's PCM: four seconds of ring, a hundredth of it per chunk.
class CLibraryStream final : public CRingStream {
public:
    explicit CLibraryStream(uint32_t token) : token_(token) { flags = kSndFlagStream; }

private:
    bool Prepare() override {
        SndFormat f = {};
        if (!ArtistryStreamFormat(token_, &f)) return false;
        if (f.blockAlign == 0 || f.avgBytesPerSec == 0 || f.channels == 0 || f.samplesPerSec == 0) return false;
        format = f;
        const uint64_t ring = uint64_t(f.avgBytesPerSec) * 4000 / 1000;
        if (ring > kSndStreamMaxBytes * 2) return false;
        bufferSize = uint32_t(ring - ring % f.blockAlign);
        chunk_ = SndLibraryChunkBytes(bufferSize, f.blockAlign);
        return true;
    }

    bool Read(void* dst, uint32_t bytes) override {
        // A lock that did not wrap leaves a second part of 0 bytes; a read of 0 bytes from the
        // library would look like the end of the data.
        if (!bytes) return !ended_;
        const uint32_t got = ended_ ? 0 : ArtistryStreamRead(token_, dst, bytes);
        if (got == 0) {
            ended_ = true;
            std::memset(dst, 0, bytes);
            return false;
        }
        // A short read is padded and the stream goes on; only a read of 0 ends it.
        if (got < bytes) std::memset(static_cast<uint8_t*>(dst) + got, 0, bytes - got);
        return true;
    }

    uint32_t token_;
    bool ended_ = false;
};

}  // namespace

CDecodeTask* SndMakeFadeOut(DevSoundObject* sound, uint32_t durationMs, int32_t startLevel) {
    return new CFadeOut(sound, durationMs, startLevel);
}
CDecodeTask* SndMakeWholeDecode(SndFileData data, uint32_t flags, CSndFilter* filter) {
    return new CWholeDecode(std::move(data), flags, filter);
}
CDecodeTask* SndMakeFileStream(SndFileData data, uint32_t flags, CSndFilter* filter) {
    return new CFileStream(std::move(data), flags, filter);
}
CDecodeTask* SndMakeLibraryStream(uint32_t token) { return new CLibraryStream(token); }

uint32_t SndLibraryChunkBytes(uint32_t ringBytes, uint32_t blockAlign) {
    // Whole sample frames only: a chunk between frames would shift every later write.
    const uint32_t chunk = ringBytes / 100;
    // A ring of 1000 bytes with 4-byte frames gives 10, cut to 8. A ring too small for a whole
    // frame per chunk gets one frame; blockAlign must not be 0.
    const uint32_t aligned = chunk - chunk % blockAlign;
    return aligned ? aligned : blockAlign;
}

void SndReadTrim(const uint8_t* data, uint32_t size, uint32_t* leading, uint32_t* trailing) {
    *leading = *trailing = 0;
    if (!data || size < kSndTrimHeaderBytes || std::memcmp(data, "AMP", 3) != 0) return;
    // Built byte by byte as little-endian, because the counts sit at the odd offsets 3 and 7: E8
    // 03 00 00 reads as 1000.
    auto u32 = [&](uint32_t at) {
        return uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
               uint32_t(data[at + 3]) << 24;
    };
    *leading = u32(3);
    *trailing = u32(7);
}

bool SndShouldStream(const uint8_t* data, uint32_t size, uint32_t flags) {
    if (size <= kSndStreamThreshold) return false;
    uint32_t leading = 0, trailing = 0;
    SndReadTrim(data, size, &leading, &trailing);
    const bool trimmed = leading != 0 || trailing != 0;
    // CFileStream does not apply the trim counts and CWholeDecode does, so a trimmed sound that
    // loops is decoded whole, while a trimmed one-shot above 262144 bytes still streams.
    return !trimmed || (flags & (kSndFlagLoop | kSndFlagLoopAlt)) == 0;
}
