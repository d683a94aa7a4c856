// The page record of multi-page screens: links written by moving forward, the back
// chain, replacing a page, and the checks on invalid pages.
#include "ui/ctl/uistate.h"

#include <gtest/gtest.h>

#include "support/fatal.h"

TEST(UiInterfaceStateTest, EmptyRecordRefusesEveryPage) {
    UiInterfaceState s(0);
    EXPECT_FALSE(s.IsValid(0));
    EXPECT_FALSE(s.IsValid(-1));
    EXPECT_FATAL(s.SetState(0), nullptr);
    EXPECT_FATAL(s.GetNext(), nullptr);
    EXPECT_FATAL(s.GetPrevOf(0), nullptr);
    EXPECT_FATAL(s.SetNextOf(0, 1), nullptr);
    EXPECT_FATAL(s.SetPrevOf(0, 1), nullptr);
    EXPECT_FATAL(UiInterfaceState(0, 0), nullptr);
}

TEST(UiInterfaceStateTest, ForwardRecordsTheWayBackAndBackKeepsTheNextLink) {
    UiInterfaceState s(5, 0);
    EXPECT_EQ(s.GetState(), 0);
    EXPECT_EQ(s.GetNext(), -1);
    EXPECT_EQ(s.GetPrev(), -1);
    s.SetNext(2);
    EXPECT_EQ(s.Forward(), 2);
    EXPECT_EQ(s.GetPrevOf(2), 0);
    EXPECT_EQ(s.Back(), 0);
    EXPECT_EQ(s.GetNextOf(0), 2);
    // And forward again returns to the page left.
    EXPECT_EQ(s.Forward(), 2);
    // Nowhere to go: the screens test first; moving anyway is fatal.
    EXPECT_EQ(s.GetNext(), -1);
    EXPECT_FATAL(s.Forward(), nullptr);
}

TEST(UiInterfaceStateTest, ReplaceSplicesThePageIntoTheBackChain) {
    UiInterfaceState s(5, 0);
    s.SetNext(2);
    s.Forward();
    EXPECT_EQ(s.Replace(3), 1u);
    EXPECT_EQ(s.GetState(), 3);
    EXPECT_EQ(s.GetNextOf(0), 3);
    EXPECT_EQ(s.GetPrevOf(3), 0);
    EXPECT_EQ(s.Back(), 0);
    EXPECT_EQ(s.Forward(), 3);

    // Replacing the current page changes nothing.
    EXPECT_EQ(s.Replace(3), 0u);
    EXPECT_EQ(s.GetNextOf(0), 3);
    EXPECT_EQ(s.GetPrevOf(3), 0);

    // From the first page (no back link) the new page gets no back link either.
    UiInterfaceState t(4, 1);
    t.SetNextOf(2, 3);
    EXPECT_EQ(t.Replace(2), 1u);
    EXPECT_EQ(t.GetPrevOf(2), -1);
    EXPECT_EQ(t.GetNextOf(2), 3);
    EXPECT_EQ(t.GetNextOf(1), -1);
}

TEST(UiInterfaceStateTest, LinksToItselfAreFatalAndClearKeepsTheCurrentPage) {
    UiInterfaceState s(3, 1);
    for (int32_t page : {0, 1, 2}) {
        EXPECT_FATAL(s.SetNextOf(page, page), nullptr);
        EXPECT_FATAL(s.SetPrevOf(page, page), nullptr);
    }
    EXPECT_FATAL(s.SetState(3), nullptr);
    EXPECT_FATAL(s.SetState(-1), nullptr);
    s.SetNextOf(0, 2);
    s.SetPrevOf(2, 0);
    s.SetNextOf(1, -1);
    s.ClearLinks();
    EXPECT_EQ(s.GetState(), 1);
    for (int32_t page : {0, 1, 2}) {
        EXPECT_EQ(s.GetNextOf(page), -1);
        EXPECT_EQ(s.GetPrevOf(page), -1);
    }
}
