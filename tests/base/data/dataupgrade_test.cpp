/*
 * Drives DataUpgrade with a table of fake steps in which the entry at index v turns version v data
 * into version v + 1. Each step copies its input, appends the digit of the version it produces,
 * and records in a shared Log that it ran and which array it was given. The tests compare the
 * returned version, the output text and the log, which shows how far the chain got, in what order
 * and through which arrays. The context must point to a Log whenever a step can run.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/data/dataupgrade.h"
#include "support/fatal.h"

namespace {

// Each step appends its version's digit to the record, so the output names the path.
struct Log {
    std::string calls;
    const TArray<uint8_t>* outputs[16] = {};
    int failAt = -1;
};

template <int kVersion>
int Step(uint32_t size, const void* data, void* context, TArray<uint8_t>* out) {
    auto* log = static_cast<Log*>(context);
    EXPECT_EQ(out->Count(), 0u);
    log->calls += static_cast<char>('0' + kVersion);
    log->outputs[kVersion] = out;
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (uint32_t i = 0; i < size; ++i) out->Add(bytes[i]);
    // The bytes are already in the array when a failure is returned, so keeping a failed step's
    // output would show up as an extra digit.
    out->Add(static_cast<uint8_t>('0' + kVersion + 1));
    return log->failAt == kVersion ? 0 : 1;
}

std::string Text(const TArray<uint8_t>& a) { return {a.begin(), a.end()}; }

const DataUpgradeStep kChain[] = {nullptr, Step<1>, Step<2>, Step<3>, Step<4>,
                                  Step<5>, Step<6>, Step<7>};

}  // namespace

TEST(DataUpgrade, SameVersionCopiesTheInput) {
    TArray<uint8_t> out;
    out.Add('x');
    EXPECT_EQ(DataUpgrade(2, "v4", 4, 4, kChain, 8, nullptr, &out), 4u);
    EXPECT_EQ(Text(out), "v4");
}

TEST(DataUpgrade, OutputsAlternateStartingWithTheCallersArray) {
    TArray<uint8_t> out;
    Log log;
    EXPECT_EQ(DataUpgrade(1, "1", 1, 4, kChain, 8, &log, &out), 4u);
    EXPECT_EQ(log.calls, "123");
    EXPECT_EQ(Text(out), "1234");
    EXPECT_EQ(log.outputs[1], &out);
    EXPECT_NE(log.outputs[2], &out);  // the scratch array
    EXPECT_EQ(log.outputs[3], &out);
}

TEST(DataUpgrade, MissingStepStopsWithThatVersionsData) {
    DataUpgradeStep gap[8];
    for (int v = 0; v < 8; ++v) gap[v] = kChain[v];
    gap[3] = nullptr;
    TArray<uint8_t> out;
    Log log;
    EXPECT_EQ(DataUpgrade(1, "1", 1, 8, gap, 8, &log, &out), 3u);
    EXPECT_EQ(log.calls, "12");
    EXPECT_EQ(Text(out), "123");
}

TEST(DataUpgrade, FailedStepLeavesNoTrace) {
    for (int failAt : {1, 2, 3}) {
        TArray<uint8_t> out;
        Log log;
        log.failAt = failAt;
        EXPECT_EQ(DataUpgrade(1, "1", 1, 5, kChain, 8, &log, &out), static_cast<uint32_t>(failAt));
        // With failAt 2, step 1 has made "12" and step 2 fails, so version 2 and "12" must remain.
        EXPECT_EQ(Text(out), std::string("1234").substr(0, failAt)) << failAt;
    }
}

// A record newer than the target, or a target beyond the table, never reads past it.
TEST(DataUpgrade, VersionsOutsideTheTableHaveNoStep) {
    TArray<uint8_t> out;
    Log log;
    EXPECT_EQ(DataUpgrade(1, "9", 9, 6, kChain, 8, &log, &out), 9u);
    EXPECT_EQ(Text(out), "9");
    // Steps 5, 6 and 7 run; index 8 is past the table's 8 entries, so the result is version 8, not
    // 12.
    EXPECT_EQ(DataUpgrade(1, "5", 5, 12, kChain, 8, &log, &out), 8u);
    EXPECT_EQ(Text(out), "5678");
    EXPECT_EQ(DataUpgrade(1, "5", 7, 3, kChain, 8, &log, &out), 7u);
    EXPECT_EQ(log.calls, "567");
}

TEST(DataUpgrade, InputInsideTheOutputIsMisuse) {
    TArray<uint8_t> out;
    out.Add('1');
    EXPECT_FATAL(DataUpgrade(1, out.Data(), 1, 2, kChain, 8, nullptr, &out),
                 "DataUpgrade input lies in its output array");
}
