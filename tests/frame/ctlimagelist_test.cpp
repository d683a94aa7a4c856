/*
 * Exercises an image-list control created without a cell and then with one. Without a list it
 * measures 0 by 0, and choosing a cell or setting a null record is fatal. With a list it takes the
 * list's cell size, and this must still work after the test has closed its own handle.
 */
#include "frame/ctlimagelist/ctlimagelist.h"

#include <gtest/gtest.h>

#include "frame/ctldef/ctldef.h"
#include "frame/imagelist/frimagelist.h"
#include "frame/rect/frrect.h"
#include "support/fatal.h"
#include "support/rootfixture.h"

namespace {

class CtlImageList : public FrameRootTest {};

TEST_F(CtlImageList, MeasuresItsCellSizeAndKeepsItsOwnReference) {
    const ImgSize size{24, 16};
    HFrameImageList list = FrImageListCreateBlank(ImgFormatArgb8888, 7, 0, &size, 0);
    const FrameId empty = FrameCreate(0, 0, 0, &CtlImageListProc, nullptr, nullptr);
    float measured[2];
    FrameMeasure(measured, empty, 0, 0);
    EXPECT_FLOAT_EQ(measured[0], 0);
    EXPECT_FLOAT_EQ(measured[1], 0);
    EXPECT_EQ(CtlQueryMsg65(empty), CtlImageListNoCell);
    EXPECT_FATAL(CtlSendMsg66(empty, 0), "");
    EXPECT_FATAL(FrameSendMsg(empty, CtlMsgImageListSet, nullptr, nullptr), "");

    CtlImageListCell value{list, 3};
    const FrameId f = FrameCreate(0, 0, 0, &CtlImageListProc, &value, nullptr);
    HandleClose(list);   // the control holds its own reference
    FrameMeasure(measured, f, 0, 0);
    EXPECT_FLOAT_EQ(measured[0], 24);
    EXPECT_FLOAT_EQ(measured[1], 16);
    CtlSendMsg66(f, 5);
    HFrameImageList got = nullptr;
    uint32_t cell = 0;
    // Get hands back a handle that the caller must close, hence the HandleClose below. The cell is
    // 5, from the message just sent, not the 3 given at creation.
    CtlImageListGet(f, &got, &cell);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(cell, 5u);
    float gotSize[2];
    FrImageListGetCellSize(gotSize, got);
    EXPECT_FLOAT_EQ(gotSize[0], 24);
    HandleClose(got);
    CtlImageListGet(f, nullptr, nullptr);
    FrameDestroy(f);
    EXPECT_EQ(FrameSetMouseFlags(empty, 0, 0), 0u);
}

}  // namespace
