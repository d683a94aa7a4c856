// The fixture of tests that use the transform stacks and view records: the stacks
// at their program-start state and no view record left behind.
#pragma once
#include "graphics/support/gfxtest.h"
#include "graphics/view/grview.h"
#include "graphics/xform/grtrans_internal.h"

class GrStackTest : public GfxTest {
protected:
    void SetUp() override {
        GfxTest::SetUp();
        GrTransRestart();
    }
    void TearDown() override {
        GrViewShutdown();
        GrTransRestart();
        GfxTest::TearDown();
    }
};
