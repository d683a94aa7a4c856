// Fixture of the list and drop-list tests: the frame root of FrameRootTest over a
// string file whose string 0 is its first literal parameter, so that Text(u"Beta")
// is an encoded text that decodes to "Beta"; Settle() lets the pending decodes arrive.
#pragma once
#include <gtest/gtest.h>

#include "frame/api/frapi.h"
#include "frame/content/frcontent.h"
#include "frame/key/frkey.h"
#include "frame/mouse/frmouse.h"
#include "frame/rect/frrect.h"
#include "frame/text/frtext.h"
#include "text/strings/strfile_fixture.h"

class CtlListTextTest : public texttest::StringFileTest {
protected:
    void SetUp() override {
        StringFileTest::SetUp();
        SetFiles(0, 1, 16);
        PutBlock(0, 0, {strfile::Utf16Text(u"%str1%")}, 16);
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
        StringFileTest::TearDown();
    }
    static const char16_t* Text(const char16_t* shown) { return TextEncodeStringArgs(0, TextParamStr1, shown); }
    void Settle() {
        EXPECT_TRUE(Pump([] { return FrTextPendingDecodes() == 0; }));
        FrProcessPositionQueue();
        FrContentUpdate(0);
    }
};
