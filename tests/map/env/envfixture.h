// Environments read from chunks our writer makes: the writer starts with one entry
// per table (the defaults' stored form) and tests add entries, regions and tags.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map/env/envchunk.h"
#include "map/env/envhost.h"
#include "map/env/environment.h"
#include "support/loglines.h"

inline TArray<uint8_t> EnvTestBytes(const EnvChunkWriter& w) {
    TArray<uint8_t> out;
    EnvChunkWrite(w, &out);
    return out;
}

inline Environment* EnvTestRead(const EnvChunkWriter& w, const char16_t* deps = nullptr) {
    TArray<uint8_t> bytes = EnvTestBytes(w);
    return EnvReadData(bytes.Count(), bytes.Data(), deps);
}

// A map rectangle of two blocks a side around the origin.
constexpr MapRect kEnvTestRect{-6144, -6144, 6144, 6144};

class EnvTest : public ::testing::Test {
protected:
    void SetUp() override {
        names = EnvNameCount();
        EnvSetFogScale(1.0f);
    }
    void TearDown() override {
        for (Environment* e : envs) EnvDestroy(e);
        EnvSetHostOps(nullptr);
        EnvSetFogScale(1.0f);
        EXPECT_EQ(EnvNameCount(), names) << "name references not paired";
    }
    // Read and activated; destroyed at the end of the test.
    // Without a list the names "sky.dds", "sun.dds" and "third.dds".
    Environment* Make(const EnvChunkWriter& w, const char16_t* deps = nullptr) {
        static const std::u16string kThree = EnvDependencyList({u"sky.dds", u"sun.dds", u"third.dds"});
        LogLines log(2);
        Environment* e = EnvTestRead(w, deps ? deps : kThree.c_str());
        if (!e) {
            for (const std::string& line : log.Take()) ADD_FAILURE() << line;
            std::abort();
        }
        EnvActivate(e, kEnvTestRect, nullptr, nullptr);
        envs.push_back(e);
        return e;
    }
    void Update(Environment* e, float x, float y) { EnvUpdate(e, nullptr, 0.0f, {x, y, 0}, {1, 0, 0}); }
    std::vector<Environment*> envs;
    uint32_t names = 0;
};
