/*
 * Turns counters from the file-content client into a progress reading, measured against a baseline
 * taken when tracking begins. DnTrackBegin resets one process-wide tracker, and each DnTrackGet
 * then advances two parts of it: a smoother that moves the displayed value and a meter that
 * derives the byte rate from recent samples. The same call passes a periodic flush to the archive.
 * The download front end reaches the tracker through a small table of functions, which
 * DnTrackInstall must register first. The state has no lock, so calls must not overlap.
 */
#include "client/dntrack/dntrack.h"

#include <algorithm>
#include <cstdio>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "client/download/dnapi.h"
#include "client/startup/dnarchive.h"
#include "text/txtemb/consttxtemb.h"

namespace {

constexpr uint32_t kWaiting = 0x1;
constexpr uint32_t kNoBackground = 0x2;
constexpr uint32_t kFlushPeriodMs = 4999;
constexpr uint32_t kRateSlots = 8;

struct Sample {
    uint32_t bytes;
    uint32_t time;
};

struct Tracker {
    uint32_t flags = 0;
    FcStats baseline{};
    // Smoother.
    uint32_t lastReleased = 0;
    uint32_t lastTime = 0;
    // Files released in bursts, which are left out of the target calculation.
    int64_t allowance = 0;
    // Bytes already turned into steps of value; the received bytes beyond this are still to be
    // spent.
    int64_t accounted = 0;
    uint32_t value = 0;
    // Rate meter.
    Sample samples[kRateSlots]{};
    // The samples form a ring: newest is the last one written and, once there is one, next is the
    // slot after it, which is the oldest.
    uint32_t newest = kRateSlots - 1;
    uint32_t next = kRateSlots - 1;  // equal to newest while no sample was taken
    uint32_t flushTime = 0;
    DnStatsSource stats = nullptr;
    DnFlushSink flush = nullptr;
};

Tracker& T() {
    static Tracker t;
    return t;
}

void Flush(uint32_t flag) {
    if (T().flush) T().flush(flag);
    else DnArchiveFlush(flag);
}

bool Waiting(const FcStats& s) { return (T().flags & kWaiting) || s.waiting; }

// Below 32 downloaded files the measured average is blended with the assumed 15360, weighted by
// the count. With 8 files averaging 23040 bytes, (7680 * 8 + 491520) / 32 gives 17280; 491520 is
// 15360 * 32, so no files would give 15360. Files finished without a download do not count.
int64_t AverageFileSize(const Tracker& t, const FcStats& s) {
    const FcStats& b = t.baseline;
    const int64_t received = static_cast<int64_t>(s.totalBytes - b.totalBytes);
    const int64_t downloaded = (static_cast<int64_t>(s.finished) - b.finished) -
                               (static_cast<int64_t>(s.finishedNoDownload) - b.finishedNoDownload);
    if (downloaded <= 0) return DnAverageFileSize;
    int64_t avg = (received - s.received) / downloaded;
    if (downloaded < 32) avg = ((avg - DnAverageFileSize) * downloaded + 491520) / 32;
    return avg;
}

// The value never falls between two DnTrackBegin calls. It stands still while waiting, climbs to
// at most 4095 as bytes arrive, and jumps to 4096 when every created file is released, where it
// stays even if more files are created.
uint32_t SmootherStep(Tracker& t, const FcStats& s, uint32_t now) {
    if (Waiting(s)) return t.value;
    if (s.created == s.released) t.value = DnTrackFull;
    if (t.value == DnTrackFull) return t.value;
    const FcStats& b = t.baseline;
    const int64_t received = static_cast<int64_t>(s.totalBytes - b.totalBytes);
    const int64_t avg = AverageFileSize(t, s);
    const uint32_t arriving = (s.created != s.finished && s.transmittedSize != 0) ? 1 : 0;
    ED_ASSERT_MSG(s.created >= s.finished + arriving, "DnTrackGet: more files finished than created");
    const int64_t remaining = static_cast<int64_t>(s.created - s.finished - arriving) * avg +
                              (s.created != s.finished + arriving ? 131072 : 0) + s.transmittedSize - s.received;
    // Files released faster than one per 10 ms tick count as a burst and do not
    // hold the value back.
    const int64_t ticks = static_cast<int64_t>(now - t.lastTime) / 10;
    const int64_t releasedSince = static_cast<int64_t>(s.released) - t.lastReleased;
    if (ticks < releasedSince) t.allowance += releasedSince - ticks;
    t.lastTime = now;
    t.lastReleased = s.released;
    // The target is the rounded share of files released, counting the one in progress. With 100
    // created, 49 released and no allowance or baseline, (50 * 4096 + 50) / 100 gives 2048.
    const int64_t w = static_cast<int64_t>(s.created) - t.allowance - b.released;
    const int64_t target =
        w == 0 ? DnTrackFull : ((static_cast<int64_t>(s.released) - t.allowance - b.released + 1) * 4096 + w / 2) / w;
    if (t.value != 4095) {
        // Each step costs an equal share of the bytes not yet accounted for. With 4095000 bytes in
        // total and 2500 received, a step costs 1000, so the value goes from 0 to 2 and 500 bytes
        // wait for a later call. The target stops the climb when bytes run ahead of released
        // files.
        while (t.value < 4095) {
            const int64_t step = (received + remaining - t.accounted - t.value + 4094) / (4095 - t.value);
            if (received - t.accounted < step || t.value >= target) break;
            ++t.value;
            t.accounted += step;
        }
    }
    return t.value;
}

// A sample is stored only when the total has grown, so the ring holds arrivals, not polls. The
// rate covers up to seven intervals between eight samples.
uint32_t RateStep(Tracker& t, uint32_t received, uint32_t now) {
    if (received > t.samples[t.newest].bytes) {
        t.newest = (t.newest + 1) % kRateSlots;
        t.samples[t.newest] = {received, now};
        t.next = (t.newest + 1) % kRateSlots;
    }
    if (t.next == t.newest) return 0;
    uint64_t time = 0, bytes = 0, count = 0;
    for (uint32_t i = t.next; i != t.newest; i = (i + 1) % kRateSlots) {
        const Sample& a = t.samples[i];
        // A slot with zero bytes was never filled. Skipping it means one sample gives no interval
        // and a rate of 0; the second sample gives the first rate.
        if (a.bytes == 0) continue;
        const Sample& following = t.samples[(i + 1) % kRateSlots];
        ++count;
        time += following.time - a.time;
        bytes += following.bytes - a.bytes;
    }
    if (count == 0) return 0;
    // Data that stops arriving lowers the rate once the pause is longer than two
    // average intervals.
    const uint64_t idle = now - t.samples[t.newest].time;
    const uint64_t limit = time * 2 / count;
    // Example: three intervals totalling 600 ms with 60000 bytes give 100000 bytes per second. The
    // limit is 400 ms, so after a 1000 ms pause the time becomes 1200 ms and the rate 50000.
    if (idle > limit) time += idle - limit;
    if (time == 0) return 0;
    return static_cast<uint32_t>((time / 2 + bytes * 1000) / time);
}

const DnProgressOps kOps = {
    [] { DnTrackClearWaiting(); },
    [] { return DnTrackNoBackground(); },
    [] { return T().baseline.totalBytes; },
};

}  // namespace

void DnTrackInstall() { DnSetProgressOps(&kOps); }

void DnTrackBegin(bool waiting, bool noBackground) {
    Tracker& t = T();
    DnFlushBatch();  // the front end's batch counts from here
    Flush(0);
    // This must follow the batch flush above, which may clear the waiting flag on behalf of an
    // earlier set and would wipe the one set here.
    t.flags = (waiting ? kWaiting : 0) | (noBackground ? kNoBackground : 0);
    FcArchivePump();
    t.baseline = {};
    (t.stats ? t.stats : FcGetStats)(&t.baseline);
    const uint32_t now = ExeTimeGetMs();
    t.lastReleased = t.baseline.released;
    t.lastTime = now;
    t.allowance = 0;
    t.accounted = 0;
    t.value = 0;
    t.flushTime = now;
    // The new time base also empties the ring, since zero bytes marks an unused slot.
    for (Sample& s : t.samples) s = {0, now};
    t.newest = kRateSlots - 1;
    t.next = kRateSlots - 1;
}

void DnTrackEnd() {
    Flush(1);
    T().flags = 0;
}

bool DnTrackNoBackground() { return (T().flags & kNoBackground) != 0; }

void DnTrackClearWaiting() { T().flags &= ~kWaiting; }

void DnTrackGet(uint32_t status, const FcStats& s, DnTrackReading* out) {
    Tracker& t = T();
    *out = {};
    out->filesRemaining = -1;
    if (!DnIsEnabled()) {
        const bool waiting = (t.flags & kWaiting) != 0;
        out->percent = waiting ? 0 : 100;
        out->value = waiting ? 0 : DnTrackFull;
        out->stage = DnStageLoading;
    } else {
        const uint32_t now = ExeTimeGetMs();
        // Unsigned subtraction keeps the elapsed time right when the millisecond clock wraps.
        if (now - t.flushTime > kFlushPeriodMs) {
            t.flushTime = now;
            Flush(0);
        }
        out->value = SmootherStep(t, s, now);
        // Rounding down keeps 4095 at 99 percent, so 100 appears only when the value is full.
        out->percent = out->value * 100 / 4096;
        out->rate = RateStep(t, s.totalBytes - t.baseline.totalBytes, now);
        ED_ASSERT_MSG(status <= 4, "DnTrackGet: unknown status");
        if (status == 2 || status == 3) {
            out->bytes = s.totalBytes - t.baseline.totalBytes;
            // The stage follows the file counters in order: files unfinished, then finished but
            // unreleased. With all released, the value is short of full only while waiting, which
            // shows as connecting.
            if (s.created != s.finished) out->stage = DnStageDownloading;
            else if (s.finished != s.released) out->stage = DnStageDecompressing;
            else out->stage = out->value == DnTrackFull ? DnStageLoading : DnStageConnecting;
            out->filesRemaining = Waiting(s) ? -1 : static_cast<int32_t>(s.created - s.released);
        } else if (status == 4) {
            out->stage = DnStageFailed;
        } else {
            out->stage = DnStageConnecting;
        }
    }
    // The masked product leaves the whole percent in the top seven bits, so small moves of the
    // value do not change the key. Stage, at most 5, fits between bit 22 and bit 25.
    out->changeKey = ((out->value * 819200u) & 0xFE000000u) + out->stage * 0x400000u + out->bytes + out->rate +
                     static_cast<uint32_t>(out->filesRemaining);
}

int64_t DnTrackAverageFileSize(const FcStats& stats) { return AverageFileSize(T(), stats); }

void DnTrackSetStatsSource(DnStatsSource source) { T().stats = source; }
void DnTrackSetFlushSink(DnFlushSink sink) { T().flush = sink; }

// A megabyte here is 1000 KB, so 1536000 bytes give 1 and a tenths digit of 5. The rate is rounded
// to the nearest KB.
void DnTrackStatusText(uint32_t stage, uint32_t bytes, uint32_t rate, char* out, uint32_t capacity) {
    const uint32_t kb = (rate + 512) / 1024;
    switch (stage) {
    case DnStageDownloading:
        if (bytes < 1024000)
            std::snprintf(out, capacity, ConstGetEmbeddedText(18), bytes / 1024, kb);
        else
            std::snprintf(out, capacity, ConstGetEmbeddedText(17), bytes / 1024000, (bytes / 102400) % 10, kb);
        return;
    case DnStageDecompressing: std::snprintf(out, capacity, "%s", ConstGetEmbeddedText(19)); return;
    case DnStageLoading: std::snprintf(out, capacity, "%s", ConstGetEmbeddedText(20)); return;
    case DnStageFailed: std::snprintf(out, capacity, "%s", ConstGetEmbeddedText(21)); return;
    default: std::snprintf(out, capacity, "%s", ConstGetEmbeddedText(14)); return;
    }
}

void DnTrackFilesText(int32_t filesRemaining, char* out, uint32_t capacity) {
    if (capacity == 0) return;
    if (filesRemaining < 0) {
        out[0] = 0;
        return;
    }
    // Only a count of exactly 1 takes the singular text; 0 uses the plural.
    std::snprintf(out, capacity, ConstGetEmbeddedText(filesRemaining == 1 ? 22 : 23),
                  static_cast<unsigned>(filesRemaining));
}
