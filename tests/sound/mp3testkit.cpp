// Test content for the MP3 tests: generated PCM, in-process encoding, the oracle
// decoder, our decoder in a loop, and the frame writer.
#include "sound/mp3testkit.h"

#include <lame/lame.h>
#include <mpg123.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>

#include "sound/mp3/mp3.h"
#include "sound/mp3/mp3tables.h"

// Produces test signals and MP3 streams, and turns streams back into samples so that two decoders
// can be measured against each other. One route runs generated PCM through the encoder; the other
// skips it and draws scalefactors and spectral lines from a seeded generator. On that second route
// each granule and channel is coded into a GranuleOut first, and header, side information and main
// data are written afterwards, because the side information carries sizes known only once the
// coding is done. The functions share nothing but constant code maps built on first use, and a
// stream that cannot be made raises std::runtime_error.
std::vector<int16_t> MakePcm(Signal signal, uint32_t rate, uint32_t channels, double seconds, uint32_t seed) {
    // The cast drops a fractional last frame, so 0.0001 s at 44100 Hz (4.41 frames) gives 4
    // frames.
    const uint32_t frames = uint32_t(seconds * rate);
    std::vector<int16_t> pcm(size_t(frames) * channels);
    // One seed repeats the same signal with one standard library. The algorithm behind
    // normal_distribution is left to the implementation, so exact samples may differ between
    // libraries.
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    const double pi = 3.14159265358979323846;
    double phase = 0.0;
    for (uint32_t i = 0; i < frames; ++i) {
        const double t = double(i) / rate;
        double v = 0.0;
        switch (signal) {
            case Signal::Sweep: {
                // Logarithmic sweep from 60 Hz to just below the upper band edge.
                const double f0 = 60.0, f1 = rate * 0.45;
                // The frequency grows by equal ratios in equal times: at 44100 Hz it runs from 60
                // to 19845 Hz and passes about 1091 Hz, their geometric mean, halfway through.
                const double f = f0 * std::pow(f1 / f0, t / seconds);
                // Phase is summed step by step because the frequency changes with every sample;
                // sin(2 * pi * f * t) with a moving f would run through the wrong frequencies.
                phase += 2.0 * pi * f / rate;
                v = 0.6 * std::sin(phase);
                break;
            }
            case Signal::Noise: v = 0.2 * gauss(rng); break;
            case Signal::Clicks: {
                // Sharp clicks on near silence: the encoder switches to short blocks.
                const uint32_t period = rate / 9;
                // Nine clicks a second: at 44100 Hz one starts every 4900 samples.
                const uint32_t at = i % period;
                // A click is 40 samples of alternating sign under a decay: 0.9, then about -0.76,
                // and so on. The faint noise between clicks keeps the gaps from being exact zeros.
                v = at < 40 ? 0.9 * std::exp(-double(at) / 6.0) * (at & 1 ? -1 : 1) : 0.001 * gauss(rng);
                break;
            }
            // A full-scale 440 Hz square. Lossy coding makes its edges overshoot full scale, so a
            // decoder has to saturate instead of wrapping.
            case Signal::ClipSquare: v = std::fmod(t * 440.0, 1.0) < 0.5 ? 1.0 : -1.0; break;
            case Signal::Silence: v = 0.0; break;
        }
        // Gaussian noise has no upper bound, so the value is limited before scaling; otherwise the
        // narrowing to 16 bits could wrap. Samples stay within -32767 to 32767.
        const double clipped = std::max(-1.0, std::min(1.0, v));
        pcm[size_t(i) * channels] = int16_t(std::lrint(clipped * 32767.0));
        if (channels == 2) {
            // Uses v before clipping and draws from the same generator as the left channel. For
            // noise and clicks, a stereo left channel therefore differs from the mono signal of
            // the same seed. Silence stays exactly zero on both sides.
            double r = signal == Signal::Silence ? 0.0 : 0.5 * v + 0.05 * gauss(rng);
            r = std::max(-1.0, std::min(1.0, r));
            pcm[size_t(i) * 2 + 1] = int16_t(std::lrint(r * 32767.0));
        }
    }
    return pcm;
}

std::vector<uint8_t> EncodeMp3(const std::vector<int16_t>& pcm, const EncodeParams& p) {
    // Every mode but Mono takes two channels, and the PCM must already be interleaved to match.
    const uint32_t channels = p.mode == Mode::Mono ? 1 : 2;
    lame_global_flags* gf = lame_init();
    if (!gf) throw std::runtime_error("lame_init");
    lame_set_in_samplerate(gf, int(p.rate));
    // Without an explicit output rate LAME may choose a lower one for small bit rates and
    // resample, and the stream would no longer have the rate asked for.
    lame_set_out_samplerate(gf, int(p.rate));
    lame_set_num_channels(gf, int(channels));
    lame_set_mode(gf, p.mode == Mode::Mono ? MONO : p.mode == Mode::Stereo ? STEREO
                      : p.mode == Mode::Dual ? DUAL_CHANNEL : JOINT_STEREO);
    lame_set_bWriteVbrTag(gf, p.vbrTag ? 1 : 0);
    lame_set_quality(gf, 5);
    if (p.vbr) {
        lame_set_VBR(gf, vbr_default);
        lame_set_VBR_quality(gf, 4.0f);
    } else {
        lame_set_VBR(gf, vbr_off);
        lame_set_brate(gf, int(p.kbps));
    }
    if (p.crc) lame_set_error_protection(gf, 1);
    if (p.forceShort) lame_set_force_short_blocks(gf, 1);
    if (p.freeFormat) lame_set_free_format(gf, 1);
    // This call fixes the configuration, so every setter has to come before it. It returns a
    // negative value for a combination LAME refuses.
    if (lame_init_params(gf) < 0) {
        lame_close(gf);
        throw std::runtime_error("lame_init_params");
    }
    const uint32_t frames = uint32_t(pcm.size() / channels);
    // LAME's worst case is 1.25 bytes per sample plus 7200; the further 16384 leave room for the
    // flush. One second at 44100 Hz gets 55125 + 23584 = 78709 bytes.
    std::vector<uint8_t> out(size_t(frames) * 5 / 4 + 7200 + 16384);
    int n;
    if (channels == 2) {
        // The length is counted per channel, not in total samples. The cast is there because this
        // entry point takes a non-const pointer.
        n = lame_encode_buffer_interleaved(gf, const_cast<short*>(pcm.data()), int(frames), out.data(), int(out.size()));
    } else {
        n = lame_encode_buffer(gf, pcm.data(), pcm.data(), int(frames), out.data(), int(out.size()));
    }
    if (n < 0) throw std::runtime_error("lame_encode_buffer");
    // The encoder still holds samples that did not fill a frame. Their bytes go directly behind
    // the n already written, with only the remaining room offered.
    int m = lame_encode_flush(gf, out.data() + n, int(out.size()) - n);
    if (m < 0) throw std::runtime_error("lame_encode_flush");
    out.resize(size_t(n + m));
    if (p.vbrTag) {
        // The encoder left room for its summary frame at the start; it is known now.
        std::vector<uint8_t> tag(8192);
        // The tag holds totals, so it can be fetched only after the flush and before the encoder
        // is closed. Copying it over the reserved frame leaves the length and the offsets of all
        // later frames unchanged.
        const size_t bytes = lame_get_lametag_frame(gf, tag.data(), tag.size());
        if (bytes == 0 || bytes > out.size()) throw std::runtime_error("lame_get_lametag_frame");
        std::memcpy(out.data(), tag.data(), bytes);
    }
    lame_close(gf);
    return out;
}

OracleResult OracleDecode(const std::vector<uint8_t>& mp3) {
    OracleResult result;
    int err = MPG123_OK;
    mpg123_handle* mh = mpg123_new(nullptr, &err);
    if (!mh) throw std::runtime_error("mpg123_new");
    // With gapless handling on, mpg123 may trim encoder delay and padding, which would shift its
    // output against a decoder that keeps them.
    mpg123_param(mh, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    // Clears the accepted formats so that only those added below remain. They are all signed
    // 16-bit, which the cast of the read buffer relies on.
    mpg123_format_none(mh);
    for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
        mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(mh);
    // The whole stream is fed at once, so a later request for more data can only mean that the
    // input is used up.
    mpg123_feed(mh, mp3.data(), mp3.size());
    std::vector<uint8_t> buf(1 << 16);
    for (;;) {
        size_t done = 0;
        int rc = mpg123_read(mh, buf.data(), buf.size(), &done);
        // Samples are taken before the return code is looked at, because a call that reports the
        // need for more data can still deliver the last bytes.
        if (done) {
            const int16_t* s = reinterpret_cast<const int16_t*>(buf.data());
            result.pcm.insert(result.pcm.end(), s, s + done / 2);
        }
        // Reported before the samples of a format arrive. Rate and channels hold the latest
        // format, and stay 0 if no frame was ever recognised.
        if (rc == MPG123_NEW_FORMAT) {
            long rate;
            int channels, encoding;
            mpg123_getformat(mh, &rate, &channels, &encoding);
            result.rate = uint32_t(rate);
            result.channels = uint32_t(channels);
            continue;
        }
        if (rc == MPG123_OK) continue;
        break;  // needs more data, done, or an error: the stream is over
    }
    mpg123_delete(mh);
    return result;
}

OurResult OurDecode(const std::vector<uint8_t>& mp3) {
    OurResult result;
    Mp3Initialize();
    auto stream = std::make_unique<Mp3Stream>();
    // A stream that does not open gives opened == false and no samples instead of an exception, so
    // callers can test for refusal.
    if (!Mp3Open(stream.get(), mp3.data(), uint32_t(mp3.size()), &result.format)) return result;
    result.opened = true;
    // The result is used as a byte count, with 2 as the size of a 16-bit sample.
    const uint32_t room = Mp3GetFrameSamples(result.format.samplesPerSec, result.format.channels, 2);
    std::vector<uint8_t> block(room);
    for (;;) {
        // The decoder moves cursor forward and lowers left, so both start afresh for each block;
        // the distance cursor has moved is the size of the output.
        uint8_t* cursor = block.data();
        uint32_t left = room;
        const int rc = Mp3DecodeBlock(stream.get(), &cursor, &left);
        if (rc == 0) break;
        // 0 ends the loop and 1 delivers a block. Any other result means the room for one frame
        // was not enough, and the test stops there.
        if (rc != 1) throw std::runtime_error("frame larger than one frame of room");
        const uint32_t bytes = uint32_t(cursor - block.data());
        result.frameBytes.push_back(bytes);
        const int16_t* s = reinterpret_cast<const int16_t*>(block.data());
        result.pcm.insert(result.pcm.end(), s, s + bytes / 2);
    }
    return result;
}

PcmDiff ComparePcm(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
    PcmDiff diff;
    // Only the common length is compared. A missing tail does not show in the result, and an empty
    // input gives zero for both figures, so lengths need a check of their own.
    const size_t n = std::min(a.size(), b.size());
    double sum = 0.0;
    for (size_t i = 0; i < n; ++i) {
        // The samples are widened first: the largest distance, 32767 - (-32768) = 65535, does not
        // fit 16 bits.
        const int d = std::abs(int(a[i]) - int(b[i]));
        diff.maxDiff = std::max(diff.maxDiff, d);
        sum += double(d) * d;
    }
    diff.rms = n ? std::sqrt(sum / double(n)) : 0.0;
    return diff;
}

// ---- the frame writer ----

namespace {

// Collects bits with the most significant first, as MPEG audio stores them. The last byte is
// filled with zero bits, so Count, not the number of bytes, tells where the content ends.
class BitWriter {
public:
    // Writes the low `bits` bits of value and ignores higher ones. Put(5, 3) on an empty writer
    // starts a byte and sets 101 at its top, giving 0xA0.
    void Put(uint32_t value, uint32_t bits) {
        for (uint32_t i = bits; i-- > 0;) {
            if ((count_ & 7) == 0) bytes_.push_back(0);
            if ((value >> i) & 1) bytes_.back() |= uint8_t(0x80 >> (count_ & 7));
            ++count_;
        }
    }
    uint32_t Count() const { return count_; }
    std::vector<uint8_t> Bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    uint32_t count_ = 0;
};

// Codes of one big-value table by value pair (x | y << 4).
std::map<uint32_t, std::pair<uint32_t, uint32_t>> CodeMap(uint32_t table) {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> map;
    const Mp3HuffList& list = kMp3HuffLists[table];
    // Turns the decoder's own table round, from value to code. A wrong entry may therefore go
    // unnoticed by our decoder alone and show only against the oracle.
    for (uint32_t i = 0; i < list.count; ++i) map[list.codes[i].value] = {list.codes[i].code, list.codes[i].length};
    return map;
}

// Collects what one granule and channel contributes to a frame. Coding fills part23, bigValues and
// mainBits; the caller sets the other fields, and the side information is written from them later.
struct GranuleOut {
    // Side information fields.
    uint32_t part23 = 0, bigValues = 0, globalGain = 0, sfCompress = 0;
    bool switched = false;
    uint32_t blockType = 0, mixed = 0, subblockGain[3] = {0, 0, 0};
    // Each count is one less than the bands it covers: 7 and 7 put the region borders at long
    // bands 8 and 16.
    uint32_t region0 = 7, region1 = 7;
    std::vector<uint8_t> mainBits;  // its part of the main data, as a bit list
};

// Main data of one granule and channel: scalefactors, then the lines with table 15.
void EncodeGranule(GranuleOut* g, const std::vector<std::pair<uint32_t, uint32_t>>& scalefactors,
                   const std::vector<int>& lines) {
    static const auto codes = CodeMap(15);
    BitWriter w;
    for (const auto& [value, bits] : scalefactors) w.Put(value, bits);
    uint32_t last = 0;
    for (uint32_t i = 0; i < lines.size(); ++i)
        if (lines[i]) last = i + 1;
    // Lines are coded in pairs, so the count rounds up: a last nonzero line at index 4 gives last
    // = 5 and 3 pairs. All zeros give no pairs.
    g->bigValues = (last + 1) / 2;
    for (uint32_t i = 0; i < g->bigValues * 2; i += 2) {
        const int x = lines[i], y = i + 1 < lines.size() ? lines[i + 1] : 0;
        // Magnitudes must not exceed 15, or they would spill into the other half of the key. For x
        // = -3 and y = 2 the key is 3 | 2 << 4 = 35.
        const auto& code = codes.at(uint32_t(std::abs(x)) | (uint32_t(std::abs(y)) << 4));
        w.Put(code.first, code.second);
        // The table codes magnitudes only. Signs follow the code, x before y, with 1 for negative
        // and no bit at all for a zero.
        if (x) w.Put(x < 0, 1);
        if (y) w.Put(y < 0, 1);
    }
    // Counts scalefactor bits as well as Huffman bits. The side information has 12 bits for it, so
    // one granule and channel must stay below 4096 bits.
    g->part23 = w.Count();
    const std::vector<uint8_t> bytes = w.Bytes();
    // Unpacked to one bit per element because the next channel's data follows without alignment to
    // a byte.
    for (uint32_t i = 0; i < w.Count(); ++i) g->mainBits.push_back((bytes[i >> 3] >> (7 - (i & 7))) & 1);
}

std::vector<int> RandomLines(std::mt19937& rng, uint32_t count, uint32_t width) {
    std::vector<int> lines(576, 0);
    std::uniform_int_distribution<int> value(-15, 15);
    for (uint32_t i = 0; i < count && i < 576; ++i) {
        // The envelope falls from 1.0 towards 0.2, louder at the bottom like real spectra: a draw
        // of 15 halfway up becomes 9. No line exceeds 15, the limit the coding relies on.
        const double envelope = 1.0 - 0.8 * double(i) / count;
        lines[i] = int(std::lrint(value(rng) * envelope));
    }
    (void)width;
    return lines;
}

}  // namespace

std::vector<uint8_t> WriteFrames(WrittenKind kind, uint32_t frames, uint32_t seed) {
    std::mt19937 rng(seed);
    const bool lsf = kind == WrittenKind::IntensityLsf || kind == WrittenKind::IntensityLsfHalfStep ||
                     kind == WrittenKind::IntensityLsfSlen3 || kind == WrittenKind::IntensityLsfSlen4Wide ||
                     kind == WrittenKind::IntensityLsfSlen4Halved;
    const bool intensity = kind != WrittenKind::MixedBlocks;
    const Mp3BandTable& bands = kMp3Bands[lsf ? 3 : 0];
    // MPEG-1 at 320 kbit/s (1044 bytes) or MPEG-2 at 160 kbit/s (522 bytes), 44.1 / 22.05 kHz.
    const uint32_t frameBytes = lsf ? 522 : 1044;
    const uint32_t sideBytes = lsf ? 17 : 32;
    const uint32_t granules = lsf ? 1 : 2;
    // The low bit turns intensity stereo on and the high bit mid/side, so 3 means both.
    const uint32_t modeExt = kind == WrittenKind::IntensityMsMpeg1 ? 3 : 1;
    std::vector<uint8_t> out;
    for (uint32_t f = 0; f < frames; ++f) {
        GranuleOut g[2][2];
        for (uint32_t gr = 0; gr < granules; ++gr) {
            for (uint32_t ch = 0; ch < 2; ++ch) {
                GranuleOut& o = g[gr][ch];
                o.globalGain = 165 + (rng() % 10);
                std::vector<std::pair<uint32_t, uint32_t>> sf;
                std::vector<int> lines;
                if (intensity) {
                    // The right channel ends below the intensity bands; its
                    // scalefactors there are the positions.
                    const uint32_t isStart = 8 + rng() % 6;
                    // The left channel sends no scalefactors: sfCompress stays 0, which stands for
                    // lengths of zero bits.
                    if (ch == 0) {
                        lines = RandomLines(rng, 260, 0);
                    } else {
                        lines = RandomLines(rng, bands.longBounds[isStart], 0);
                        if (kind == WrittenKind::IntensityLsfSlen4Wide || kind == WrittenKind::IntensityLsfSlen4Halved) {
                            // Quarter-step positions whose exponents are even, and their
                            // halves; below the intensity bands the scalefactors scale the
                            // right channel's own lines and stay alike.
                            static const uint32_t kWide[8] = {0, 3, 4, 7, 8, 11, 12, 15};
                            // Both kinds must sound alike. Pick 5 is position 11 in quarter steps,
                            // exponent 6, or position 5 in half steps, exponent 3: 6/4 equals 3/2.
                            const bool halved = kind == WrittenKind::IntensityLsfSlen4Halved;
                            // For an intensity channel of MPEG-2 the low bit selects the step and
                            // the rest the lengths: 344 >> 1 = 172 = 4 * 36 + 4 * 6 + 4, hence 4,
                            // 4, 4.
                            o.sfCompress = halved ? 345 : 344;
                            for (uint32_t sfb = 0; sfb < 21; ++sfb) {
                                // Drawn once per band whichever kind is written, so the same seed
                                // leads both kinds to the same picks and the same lines.
                                const uint32_t pick = rng() % 8;
                                if (sfb < isStart) sf.push_back({pick % 7, 4});
                                else sf.push_back({halved ? pick : kWide[pick], 4});
                            }
                        } else if (kind == WrittenKind::IntensityLsfSlen3) {
                            o.sfCompress = 259;  // slen 3, 3, 3: position 7 is the largest
                            for (uint32_t sfb = 0; sfb < 21; ++sfb) sf.push_back({rng() % 8, 3});
                        } else if (lsf) {
                            o.sfCompress = kind == WrittenKind::IntensityLsfHalfStep ? 345 : 344;  // slen 4, 4, 4
                            for (uint32_t sfb = 0; sfb < 21; ++sfb) sf.push_back({rng() % 7, 4});
                        } else {
                            o.sfCompress = 13;  // slen 3, 3
                            // In MPEG-1 position 7 marks a band without intensity, so the draw
                            // mixes bands of both sorts.
                            for (uint32_t sfb = 0; sfb < 21; ++sfb) sf.push_back({rng() % 8, 3});
                        }
                    }
                } else {
                    // Channel 0 mixed, channel 1 short, with scalefactors of one bit.
                    o.switched = true;
                    o.blockType = 2;
                    o.mixed = ch == 0;
                    o.sfCompress = 5;  // slen 1, 1
                    for (uint32_t w = 0; w < 3; ++w) o.subblockGain[w] = rng() % 3;
                    // A mixed block has 8 long bands and 9 short ones of three windows, 35 values;
                    // a short block has 12 * 3 = 36.
                    const uint32_t count = (o.mixed ? 8 : 0) + (o.mixed ? 9 : 12) * 3;
                    for (uint32_t i = 0; i < count; ++i) sf.push_back({rng() % 2, 1});
                    lines = RandomLines(rng, 300, 0);
                }
                EncodeGranule(&o, sf, lines);
            }
        }
        BitWriter w;
        w.Put(0xFFF, 12);
        w.Put(lsf ? 0 : 1, 1);  // version
        w.Put(1, 2);            // Layer III
        w.Put(1, 1);            // no CRC
        w.Put(14, 4);           // 320 or 160 kbit/s
        w.Put(0, 2);            // 44.1 or 22.05 kHz
        w.Put(0, 2);            // padding, private
        w.Put(intensity ? 1 : 0, 2);
        w.Put(intensity ? modeExt : 0, 2);
        w.Put(0, 4);
        // Side information; every frame's main data starts in the frame itself.
        w.Put(0, lsf ? 8 : 9);
        w.Put(0, lsf ? 2 : 3);
        // Zero means no granule reuses scalefactors of the one before, which is why they are
        // written in full each time.
        if (!lsf) w.Put(0, 8);  // scfsi
        for (uint32_t gr = 0; gr < granules; ++gr) {
            for (uint32_t ch = 0; ch < 2; ++ch) {
                const GranuleOut& o = g[gr][ch];
                w.Put(o.part23, 12);
                w.Put(o.bigValues, 9);
                w.Put(o.globalGain, 8);
                w.Put(o.sfCompress, lsf ? 9 : 4);
                w.Put(o.switched, 1);
                // Both branches take 22 bits. A switched block has only two table numbers and no
                // region counts, as its region border is fixed by the format.
                if (o.switched) {
                    w.Put(o.blockType, 2);
                    w.Put(o.mixed, 1);
                    w.Put(15, 5);
                    w.Put(15, 5);
                    for (uint32_t k = 0; k < 3; ++k) w.Put(o.subblockGain[k], 3);
                } else {
                    w.Put(15, 5);
                    w.Put(15, 5);
                    w.Put(15, 5);
                    w.Put(o.region0, 4);
                    w.Put(o.region1, 3);
                }
                if (!lsf) w.Put(0, 1);  // preflag
                w.Put(0, 1);            // scalefac_scale
                w.Put(0, 1);            // count1 table
            }
        }
        // Catches a field of the wrong width. MPEG-1: 20 bits and four times 59 make 256, or 32
        // bytes; MPEG-2: 10 and twice 63 make 136, or 17 bytes.
        if (w.Count() != (4 + sideBytes) * 8) throw std::runtime_error("side information size");
        for (uint32_t gr = 0; gr < granules; ++gr)
            for (uint32_t ch = 0; ch < 2; ++ch)
                for (uint8_t bit : g[gr][ch].mainBits) w.Put(bit, 1);
        if (w.Count() > frameBytes * 8) throw std::runtime_error("main data larger than the frame");
        std::vector<uint8_t> frame = w.Bytes();
        // The rest of the frame is zero filler. The length must agree with the header, since a
        // decoder looks for the next frame there.
        frame.resize(frameBytes, 0);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

namespace {

// Main data of one granule and channel with up to three tables split at r1 and r2.
void EncodeRegions(GranuleOut* g, const std::vector<std::pair<uint32_t, uint32_t>>& scalefactors,
                   const std::vector<int>& lines, uint32_t r1, uint32_t r2, const uint32_t tables[3]) {
    static const auto codes15 = CodeMap(15);
    static const auto codes13 = CodeMap(13);
    BitWriter w;
    for (const auto& [value, bits] : scalefactors) w.Put(value, bits);
    uint32_t last = 0;
    for (uint32_t i = 0; i < lines.size(); ++i)
        if (lines[i]) last = i + 1;
    g->bigValues = (last + 1) / 2;
    for (uint32_t i = 0; i < g->bigValues * 2; i += 2) {
        // i is the first line of a pair, so r1 and r2 must be even or a pair would straddle a
        // border. The pair at r1 - 2 still uses tables[0], the one at r1 uses tables[1].
        const uint32_t table = tables[i < r1 ? 0 : i < r2 ? 1 : 2];
        // Any number but 13 is coded with table 15, so callers may pass only these two. Both reach
        // magnitude 15 without escape bits.
        const auto& codes = table == 13 ? codes13 : codes15;
        const int x = lines[i], y = i + 1 < lines.size() ? lines[i + 1] : 0;
        const auto& code = codes.at(uint32_t(std::abs(x)) | (uint32_t(std::abs(y)) << 4));
        w.Put(code.first, code.second);
        if (x) w.Put(x < 0, 1);
        if (y) w.Put(y < 0, 1);
    }
    g->part23 = w.Count();
    const std::vector<uint8_t> bytes = w.Bytes();
    for (uint32_t i = 0; i < w.Count(); ++i) g->mainBits.push_back((bytes[i >> 3] >> (7 - (i & 7))) & 1);
}

// The index serves twice: as the sampling rate field of the header and, with the family, to select
// the band table.
struct BlockRate {
    uint32_t rate, family, index;  // family 0 MPEG-1, 1 MPEG-2, 2 MPEG 2.5
};
constexpr BlockRate kBlockRates[] = {{44100, 0, 0}, {48000, 0, 1}, {32000, 0, 2}, {22050, 1, 0}, {24000, 1, 1},
                                     {16000, 1, 2}, {11025, 2, 0}, {12000, 2, 1}, {8000, 2, 2}};

}  // namespace

std::vector<uint8_t> WriteBlockFrames(const BlockFrames& p, uint32_t frames, uint32_t seed) {
    std::mt19937 rng(seed);
    const BlockRate* rate = nullptr;
    for (const BlockRate& r : kBlockRates)
        if (r.rate == p.rate) rate = &r;
    // An empty pattern is refused here because its size is the divisor when block types are
    // picked.
    if (!rate || p.pattern.empty()) throw std::runtime_error("block frames: rate or pattern");
    const bool mpeg1 = rate->family == 0;
    // Three rates per family: 12000 Hz is family 2, index 1, and so table 7.
    const Mp3BandTable& bands = kMp3Bands[rate->family * 3 + rate->index];
    const uint32_t channels = p.mono ? 1 : 2;
    // 320 kbit/s for MPEG-1, 160 kbit/s for the lower rates.
    const uint32_t frameBytes = (mpeg1 ? 144u * 320000u : 72u * 160000u) / p.rate;
    const uint32_t sideBytes = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
    const uint32_t granules = mpeg1 ? 2 : 1;
    std::vector<uint8_t> out;
    // Runs on across frames, so a pattern longer than one frame continues in the next instead of
    // starting over.
    uint32_t granuleCount = 0;
    for (uint32_t f = 0; f < frames; ++f) {
        GranuleOut g[2][2];
        uint32_t tables[2][2][3] = {};
        for (uint32_t gr = 0; gr < granules; ++gr, ++granuleCount) {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                GranuleOut& o = g[gr][ch];
                const uint32_t kind = p.pattern[(granuleCount + ch) % p.pattern.size()];
                o.globalGain = 165 + (rng() % 10);
                o.switched = kind != 0;
                // Kinds 1 to 3 are the block types themselves. The field has two bits, so 4 is
                // turned into type 2 and the mixed flag.
                o.blockType = kind == 4 ? 2 : kind;
                o.mixed = kind == 4;
                for (uint32_t w = 0; w < 3; ++w) o.subblockGain[w] = rng() % 3;
                // Scalefactors of one bit each: MPEG-1 slen 1, 1; lower rates slen 1, 1, 1, 1.
                o.sfCompress = mpeg1 ? 5 : 101;
                uint32_t count = 21;
                // A mixed block at the lower rates has 6 long bands before its 27 short values,
                // not 8, hence 33.
                if (o.blockType == 2) count = o.mixed ? (mpeg1 ? 35 : 33) : 36;
                std::vector<std::pair<uint32_t, uint32_t>> sf;
                for (uint32_t i = 0; i < count; ++i) sf.push_back({rng() % 2, 1});
                // 576 is the end of the spectrum. Switched blocks leave r2 there and so never
                // reach the third table.
                uint32_t r1 = 576, r2 = 576;
                uint32_t* t = tables[gr][ch];
                t[0] = 15;
                // The middle region differs from its neighbours so that a decoder with a misplaced
                // border reads codes with the wrong table.
                t[1] = p.oneTable ? 15 : 13;
                t[2] = 15;
                if (!o.switched) {
                    r1 = bands.longBounds[o.region0 + 1];
                    r2 = bands.longBounds[o.region0 + o.region1 + 2];
                } else {
                    // Short bounds count the lines of one window, so three windows make the border
                    // three times as far.
                    r1 = o.mixed ? 36 : o.blockType == 2 ? bands.shortBounds[3] * 3u : bands.longBounds[8];
                }
                EncodeRegions(&o, sf, RandomLines(rng, 200, 0), r1, r2, t);
            }
        }
        BitWriter w;
        w.Put(0x7FF, 11);
        // An 11-bit sync leaves two bits for the version, which MPEG 2.5 needs: 3 is MPEG-1, 2 is
        // MPEG-2 and 0 is MPEG 2.5.
        w.Put(mpeg1 ? 3 : rate->family == 1 ? 2 : 0, 2);
        w.Put(1, 2);   // Layer III
        w.Put(1, 1);   // no CRC
        w.Put(14, 4);  // 320 or 160 kbit/s
        w.Put(rate->index, 2);
        w.Put(0, 2);  // padding, private
        w.Put(p.mono ? 3 : p.midSide ? 1 : 0, 2);
        w.Put(p.midSide ? 2 : 0, 2);
        w.Put(0, 4);
        w.Put(0, mpeg1 ? 9 : 8);  // every frame's main data starts in the frame itself
        w.Put(0, mpeg1 ? (channels == 1 ? 5 : 3) : (channels == 1 ? 1 : 2));
        if (mpeg1) w.Put(0, 4 * channels);  // scfsi
        for (uint32_t gr = 0; gr < granules; ++gr) {
            for (uint32_t ch = 0; ch < channels; ++ch) {
                const GranuleOut& o = g[gr][ch];
                const uint32_t* t = tables[gr][ch];
                w.Put(o.part23, 12);
                w.Put(o.bigValues, 9);
                w.Put(o.globalGain, 8);
                w.Put(o.sfCompress, mpeg1 ? 4 : 9);
                w.Put(o.switched, 1);
                if (o.switched) {
                    w.Put(o.blockType, 2);
                    w.Put(o.mixed, 1);
                    w.Put(t[0], 5);
                    w.Put(t[1], 5);
                    for (uint32_t k = 0; k < 3; ++k) w.Put(o.subblockGain[k], 3);
                } else {
                    for (uint32_t k = 0; k < 3; ++k) w.Put(t[k], 5);
                    w.Put(o.region0, 4);
                    w.Put(o.region1, 3);
                }
                if (mpeg1) w.Put(0, 1);  // preflag
                w.Put(0, 1);             // scalefac_scale
                w.Put(0, 1);             // count1 table
            }
        }
        // Mono has its own sizes: MPEG-1 gives 9 + 5 + 4 + 2 * 59 = 136 bits, or 17 bytes, and the
        // lower rates 8 + 1 + 63 = 72, or 9 bytes.
        if (w.Count() != (4 + sideBytes) * 8) throw std::runtime_error("side information size");
        for (uint32_t gr = 0; gr < granules; ++gr)
            for (uint32_t ch = 0; ch < channels; ++ch)
                for (uint8_t bit : g[gr][ch].mainBits) w.Put(bit, 1);
        if (w.Count() > frameBytes * 8) throw std::runtime_error("main data larger than the frame");
        std::vector<uint8_t> frame = w.Bytes();
        frame.resize(frameBytes, 0);
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}
