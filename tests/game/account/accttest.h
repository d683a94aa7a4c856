// The account client's tests play the game server through a keyed connection of
// the game channel (every message passes the unpacker and the account routes), on a
// context with a simulated clock, with a frame engine that records what is posted.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/time/exetime.h"
#include "base/time/exetime_internal.h"
#include "base/time/prop.h"
#include "base/time/time.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/catalog/catwire.h"
#include "client/conn/gcgame.h"
#include "game/account/acctcli.h"
#include "game/host/frameops.h"
#include "game/host/posted.h"

namespace accttest {

using Posted = GamePosted;

inline uint32_t PayloadWords(uint32_t code) {
    switch (code) {
    case AcctNotifyFeature: return 3;
    case AcctNotifyPromotionRunning:
    case AcctNotifyFlagSet: return 4;
    case AcctNotifyPromotionWarning: return 3;
    case AcctNotifySkillSet: return 2;
    case AcctNotifyPromotionRemoved:
    case AcctNotifyFlagCleared:
    case AcctNotifyUpgradeRemoved:
    case AcctNotifySkillCleared: return 1;
    default: return 0;  // none, a text, a record of pointers or a value in the pointer
    }
}

inline std::vector<Posted>& Log() {
    static std::vector<Posted> log;
    return log;
}
inline std::vector<const void*>& Payloads() {
    static std::vector<const void*> payloads;
    return payloads;
}
inline std::vector<std::u16string>& Texts() {
    static std::vector<std::u16string> texts;
    return texts;
}
inline void OnNotify(uint32_t code, const void* payload) {
    if (code == AcctNotifyUpgradeSet) {  // the record lives for the call only
        const auto* notice = static_cast<const AcctUpgradeNotice*>(payload);
        EXPECT_NE(notice->text, nullptr);
        Log().push_back({code, {notice->upgrade, notice->firstWord}});
        return;
    }
    if (code == AcctNotifyNotice) Texts().emplace_back(static_cast<const char16_t*>(payload));
    Posted p{code, {}};
    const auto* w = static_cast<const uint32_t*>(payload);
    for (uint32_t k = 0; k < PayloadWords(code) && w; ++k) p.words.push_back(w[k]);
    Log().push_back(p);
    Payloads().push_back(payload);
}
inline const GameFrameOps kFrame{&OnNotify};

class AcctTest : public ::testing::Test {
protected:
    static uint32_t Raw() { return 1000; }
    void SetUp() override {
        GcGameTablesRegister();
        ExeTimeSetRawSourceForTest(&Raw);
        TimeUseSimulatedClock();
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        TimeStartSimulated(0, TimeSeconds2001ToFileTime(100000));
        Log().clear();
        Payloads().clear();
        Texts().clear();
        GameSetFrameOps(&kFrame);
        AcctCliGetActivePromotion();  // makes the context, which installs the routes
        feed_ = std::make_unique<CatFeed>();
    }
    void TearDown() override {
        feed_.reset();
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
        TimeUseRealClock();
        ExeTimeSetRawSourceForTest(nullptr);
        GameSetFrameOps(nullptr);
        CatGameRoutesReset();
        GcGameTablesRelease();
    }
    void Send(const CatWire& w) { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); }
    std::vector<Posted> Take() {
        std::vector<Posted> p;
        p.swap(Log());
        Payloads().clear();
        return p;
    }
    static void Advance(uint32_t seconds) { TimeAdvanceSimulated(seconds * 1000); }

    std::unique_ptr<CatFeed> feed_;
    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

}  // namespace accttest
