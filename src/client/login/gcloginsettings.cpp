// The server-stored settings block (command kind 7) and the content update that may
// arrive at any time.
#include <algorithm>
#include <cstring>

#include "base/core/edassert.h"
#include "client/auth/gcauth.h"
#include "client/auth/gcauthmsg.h"
#include "client/conn/gcconn.h"
#include "client/conn/gcevent.h"
#include "client/login/gclogin_internal.h"
#include "text/rules/acct.h"

namespace {

class StoreSettingsCmd : public GcCmd {
public:
    // Takes its own copy of the bytes, so the caller's buffer need not outlive the call.
    StoreSettingsCmd(uint32_t size, const void* bytes)
        : GcCmd(GcCmdKindStoreSettings, GcServerAuth),
          bytes_(static_cast<const uint8_t*>(bytes), static_cast<const uint8_t*>(bytes) + size) {}

    void Send() override {
        // The total size is announced first, then the pieces follow in order. For 1000 bytes that
        // is a start message, a piece of 512 and one of 488; an empty block sends the start
        // message alone.
        const GcAuthOutSettingsStart start{33, sequence, uint32_t(bytes_.size())};
        GcAuthSendPacked(sizeof start, &start);
        for (size_t at = 0; at < bytes_.size(); at += GcSettingsPiece) {
            GcAuthOutSettingsPiece piece{};
            piece.sequence = sequence;
            piece.count = uint32_t(std::min<size_t>(GcSettingsPiece, bytes_.size() - at));
            std::memcpy(piece.bytes, bytes_.data() + at, piece.count);
            GcAuthSendPacked(sizeof piece, &piece);
        }
    }
    void Complete() override {
        // While this is 0, GcCmdStoreSettings skips an upload of identical bytes; a failure code
        // makes it send the same block again.
        GcSessionState().settingsStatus = int32_t(result);
        GcPostEvent(GcEvtStoreSettings, 0, &result, sizeof result);
    }

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace

uint32_t GcCmdStoreSettings(uint32_t size, const void* bytes) {
    GcSession& s = GcSessionState();
    if (s.settingsStatus == -1) return 0;
    ED_ASSERT_MSG(size <= GcSettingsMax, "Settings block beyond 1024 bytes");
    ED_ASSERT(bytes || !size);
    // The size test before memcmp matters because bytes may be null for an empty block.
    if (s.settingsStatus == 0 && s.settings.size() == size && (!size || !std::memcmp(s.settings.data(), bytes, size)))
        return 1;
    new StoreSettingsCmd(size, bytes);
    const auto* b = static_cast<const uint8_t*>(bytes);
    s.settings.assign(b, b + size);
    GcCmdPump();
    return 1;
}

// Carries no sequence and needs no waiting login: it replaces the session's masks and features
// directly, adjusting with the account kind of the last login. The event goes out last and has no
// payload, so receivers read the new state through the getters.
uint32_t GcLoginOnContent(const void* record, void*) {
    const auto* r = static_cast<const GcAuthInContent*>(record);
    GcSession& s = GcSessionState();
    uint32_t featureBytes;
    std::memcpy(s.content, r->contentMask, 8);
    std::memcpy(s.content2, r->secondMask, 8);
    std::memcpy(&featureBytes, &r->featureBytes, 4);
    std::memcpy(s.adjusted, s.content, 8);
    std::memcpy(s.adjusted2, s.content2, 8);
    AcctFlagsAdjust(s.adjusted, s.adjusted2, s.accountKind);
    GcLoginReadFeatures(r->features, featureBytes, &s.features);
    GcLoginSortFeatures(&s.features);
    GcPostEvent(GcEvtContentUpdate, 0, nullptr, 0);
    return 1;
}
