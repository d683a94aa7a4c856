#include "sound/filter/sndfilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/filter/sndlevel.h"
#include "support/fatal.h"

namespace {

SndFormat Mono(uint32_t rate) { return {kSndFormatPcm, 1, rate, rate * 2, 2, 16, 0}; }

// One window of samples at 44.1 kHz: 44 samples.
std::vector<int16_t> Square(uint32_t samples, uint32_t rate) {
    std::vector<int16_t> v(samples);
    for (uint32_t i = 0; i < samples; ++i) v[i] = (i * 1000 / rate) % 2 == 0 && (i * 2000 / rate) % 2 == 0 ? 32767 : -32768;
    return v;
}

struct FilterHolder {
    CSndLevelFilter* f;
    explicit FilterHolder(uint32_t slots, uint32_t rate = 44100) {
        f = static_cast<CSndLevelFilter*>(SndFilterCreate(0));
        SndFormat format = Mono(rate);
        f->Init(&format, slots);
    }
    ~FilterHolder() { SndFilterRelease(f); }
    // Feeds whole windows of one value; `windows` windows are closed afterwards.
    void Feed(int16_t value, uint32_t windows) {
        std::vector<int16_t> block(f->WindowLength() * windows + 1, value);
        // The +1 sample opens the next window so that the last one is closed.
        f->Process(block.data(), uint32_t(block.size() * 2) - 2);
        f->Process(&value, 2);
    }
};

TEST(SndFilter, CreateAndWindow) {
    EXPECT_FATAL(SndFilterCreate(1), "SndFilterCreate(): unknown kind");
    CSndFilter* filter = SndFilterCreate(0);
    EXPECT_EQ(filter->refs, 1u);
    EXPECT_FATAL(filter->Init(nullptr, 10), "CSndFilter::Init(): null format");
    SndFilterAddRef(filter);
    EXPECT_EQ(filter->refs, 2u);
    SndFilterRelease(filter);
    struct Case { uint32_t rate, window; } cases[] = {{44100, 44}, {22050, 22}, {48000, 48}, {8000, 8}, {11025, 11}};
    for (const Case& c : cases) {
        SndFormat format = Mono(c.rate);
        filter->Init(&format, 1000);
        EXPECT_EQ(static_cast<CSndLevelFilter*>(filter)->WindowLength(), c.window) << c.rate;
    }
    SndFilterRelease(filter);
}

TEST(SndFilter, SquareRisesWithinLimitsAndSilenceFallsToZero) {
    FilterHolder h(4000);
    std::vector<int16_t> square = Square(44100, 44100);  // 1 kHz full scale, one second
    float previousVelocity = 0.0f, maxLevel = 0.0f;
    bool reachedTop = false;
    // Feed one window at a time and watch each window's velocity change.
    for (uint32_t start = 0; start + 44 <= square.size(); start += 44) {
        h.f->Process(square.data() + start, 44 * 2);
        const float v = h.f->Velocity();
        const float change = v - previousVelocity;
        if (v != 0.0f || h.f->Level() < 0.4f) {
            EXPECT_GE(change, -0.00004f - 1e-9f);
            EXPECT_LE(change, 0.00009f + 1e-9f);
        }
        previousVelocity = v;
        maxLevel = std::max(maxLevel, h.f->Level());
        reachedTop |= h.f->Level() == 0.4f;
    }
    EXPECT_LE(maxLevel, 0.4f);
    EXPECT_TRUE(reachedTop);
    // Silence: the level falls by windows and ends at exactly 0 with velocity 0.
    std::vector<int16_t> silence(44 * 3000, 0);
    float last = h.f->Level();
    for (uint32_t start = 0; start < silence.size(); start += 44) {
        h.f->Process(silence.data() + start, 44 * 2);
        EXPECT_LE(h.f->Level(), last + 1e-7f);
        last = h.f->Level();
    }
    EXPECT_EQ(h.f->Level(), 0.0f);
    EXPECT_EQ(h.f->Velocity(), 0.0f);
}

TEST(SndFilter, ReadsFollowTheRing) {
    {
        // Before any Process: the level, 0.
        FilterHolder h(1000);
        SndFilterSetSteps(h.f, 10);
        float value = -1.0f;
        h.f->GetValue(&value);
        EXPECT_EQ(value, 0.0f);
    }
    struct Case {
        uint32_t slots, written, firstStep;
        uint32_t expectFirst, expectSecond;  // ring indices, or ~0u for 0
    } cases[] = {
        {1000, 211, 10, 200, 210},    // a read 10 ms after one that gave ring[200]
        {1000, 205, 10, 200, ~0u},    // the reader reaches the writer: 0
        {1000, 200, 10, ~0u, ~0u},    // level with the writer from the start
        {150, 120, 10, 50, 60},       // small rings start at 200 mod slots
    };
    for (const Case& c : cases) {
        FilterHolder h(c.slots);
        // A ramp of levels: loud enough to rise, so every slot differs.
        std::vector<int16_t> loud(h.f->WindowLength() * c.written + 1, 20000);
        h.f->Process(loud.data(), uint32_t(loud.size() * 2));
        ASSERT_EQ(h.f->WriteIndex(), c.written % c.slots) << c.slots;
        SndFilterSetSteps(h.f, c.firstStep);
        float first = -1.0f, second = -1.0f;
        h.f->GetValue(&first);
        h.f->GetValue(&second);
        EXPECT_EQ(first, c.expectFirst == ~0u ? 0.0f : h.f->Slot(c.expectFirst)) << c.slots << " " << c.written;
        EXPECT_EQ(second, c.expectSecond == ~0u ? 0.0f : h.f->Slot(c.expectSecond)) << c.slots << " " << c.written;
    }
}

TEST(SndFilter, ResetAndChains) {
    FilterHolder h(1000);
    std::vector<int16_t> loud(44 * 300 + 1, 20000);
    SndFilterProcessChain(h.f, loud.data(), uint32_t(loud.size() * 2));
    SndFilterSetSteps(h.f, 50);
    float v;
    h.f->GetValue(&v);
    EXPECT_EQ(h.f->ReadIndex(), 250u);
    SndFilterResetChain(h.f);
    EXPECT_EQ(h.f->ReadIndex(), 200u);
    // Step 0 reads the current level.
    SndFilterSetSteps(h.f, 0);
    h.f->GetValue(&v);
    EXPECT_EQ(v, h.f->Level());
}

}  // namespace
