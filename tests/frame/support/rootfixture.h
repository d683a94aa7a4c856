// Fixture of the frame tests that need the root only: a 1000 x 1000 screen with its
// positions applied, and mouse and key routing as at start; everything is taken down
// and the ids recycled after each test.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "frame/api/frapi.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"

class FrameRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        FrRootCreate();
        FrSetScreenSize(1000, 1000);
        FrProcessPositionQueue();
        FrMouseReset();
        FrKeyReset();
    }
    void TearDown() override {
        FrRootDestroy();
        FrMouseReset();
        FrKeyReset();
        FrRecycleIds();
    }
    // The left button's pointer record at a point of the 1000-unit screen.
    static FrPointer Left(float x, float y, uint32_t held = 0) { return {0, 0, x / 1000.0f, y / 1000.0f, held, 0}; }
    static std::vector<float> Outer(FrameId f) {
        FrProcessPositionQueue();
        float r[4];
        FrameGetOuterRect(r, f);
        return {r[0], r[1], r[2], r[3]};
    }
};
