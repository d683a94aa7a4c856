// The topics inside the character client: a new context routes each topic's
// messages to its state, a reset empties them but for what stays across servers,
// and message 249 forgets an agent's profession.
#include <gtest/gtest.h>

#include "game/char/chcontext.h"
#include "game/char/chidentity.h"
#include "game/chtopics/chtopics.h"
#include "game/chexplore/chexplore.h"
#include "game/chmorale/chmorale.h"
#include "game/chmsg/topictest.h"
#include "game/chnotice/chnotice.h"
#include "game/chprogress/chprogress.h"
#include "game/chquest/chquest.h"
#include "game/chscore/chscore.h"
#include "game/chtext/chtext.h"

namespace {

using namespace chtopic;

class ChTopics : public ContextTest {
protected:
    ChTopics() : feed_({}, nullptr) {
        // The channel's registration came after the context installed its routes.
        ChCliMessagesInstall();
        ChCliTopicsInstall();
    }
    Feed feed_;
};

TEST_F(ChTopics, EachTopicsMessagesReachItsStateAndAResetEmptiesThem) {
    feed_.Send(73, {5u, W(1.0f), W(2.0f), 0u, 3u, 0u, std::u16string(u""), std::u16string(u""),
                    std::u16string(u""), 0u});
    feed_.Send(139, {32u, 16u, 0u});
    feed_.Send(157, {9u, 70u});
    feed_.Send(184, {9u, 1u, 2u, 0u});
    feed_.Send(192, {std::vector<uint32_t>{1, 2, 3}});
    feed_.Send(93, {std::u16string(u"ab")});
    feed_.Send(244, {1u, 2u, 3u, std::u16string(u"")});
    feed_.Send(251, {std::vector<uint32_t>{7}});
    feed_.Send(148, {4u, 5u});
    EXPECT_NE(ChCliQuestFind(ChCliQuestTopic(), 5), nullptr);
    EXPECT_EQ(ChCliExploreTopic().cells.Count(), 16u);
    EXPECT_EQ(ChCliGetMorale(ChCliMoraleTopic(), 9), 70u);
    EXPECT_EQ(ChCliScoreTopic().data.Count(), 3u);
    EXPECT_EQ(ChCliTextTopic().bufferA.Count(), 3u);
    EXPECT_EQ(ChCliGetKeyValue(4), 5u);

    feed_.Send(249, {9u});
    EXPECT_EQ(ChCliGetPrimaryProfession(ChCliMoraleTopic(), 9), ChCliProfessionNone);

    ChCliReset();
    EXPECT_EQ(ChCliQuestTopic().log.Count(), 0u);
    EXPECT_EQ(ChCliExploreTopic().cells.Count(), 0u);
    EXPECT_EQ(ChCliGetMorale(ChCliMoraleTopic(), 9), 0u);
    EXPECT_EQ(ChCliScoreTopic().data.Count(), 0u);
    EXPECT_EQ(ChCliTextTopic().bufferA.Count(), 0u);
    EXPECT_EQ(ChCliProgressTopic().tracks.Count(), 2u);  // kept across servers
    EXPECT_EQ(ChCliNoticeTopic().bits251.Count(), 1u);   // kept across servers
    ChCliReset();
    EXPECT_EQ(ChCliProgressTopic().tracks.Count(), 2u);
}

TEST_F(ChTopics, ANewlyAnnouncedLocalCharacterDropsTheFlagEntries) {
    feed_.Send(188, {3u, 0u, std::u16string(u"f")});
    ASSERT_EQ(ChCliNoticeTopic().flags.Count(), 1u);
    ChCliTopicsNewLocal();
    EXPECT_EQ(ChCliNoticeTopic().flags.Count(), 0u);
}

}  // namespace
