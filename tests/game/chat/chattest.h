// The chat tests' fixture: the character client's fixture (its own property set and
// character context) with a frame engine that records every notification, the chat
// lines of CommCliShowText read back as their string id and words, and helpers that
// build connection events as the connection layer posts them; an event context for
// the modules that register handlers.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/conn/gcevent.h"
#include "game/char/chtest.h"
#include "game/comm/commcli.h"
#include "peer/gamethread.h"
#include "text/text/textformat.h"

namespace chattest {

using chtest::C;
using chtest::Local;

struct Shown {
    uint32_t code;
    uint32_t channel = 0;        // CommNotifyShowText
    TextStringId id = 0;         // the line's string id
    std::u16string words;        // the whole encoded line
    const void* payload = nullptr;
};

inline std::vector<Shown>& Seen() {
    static std::vector<Shown> seen;
    return seen;
}

inline TextStringId LeadingId(const char16_t* text) {
    TextReader reader{text, TextEnd(text), false};
    TextStringId id = 0;
    uint64_t key = 0;
    bool hasKey = false;
    return reader.ReadStringRef(&id, &key, &hasKey) ? id : ~0u;
}

inline void Record(uint32_t code, const void* payload) {
    Shown s;
    s.code = code;
    s.payload = payload;
    if (code == CommNotifyShowText) {
        const auto* notice = static_cast<const CommShowTextNotice*>(payload);
        s.channel = notice->channel;
        s.id = LeadingId(notice->text);
        s.words = notice->text;
    }
    Seen().push_back(s);
}

// The lines shown, as {channel, string id}.
inline std::vector<std::pair<uint32_t, TextStringId>> Lines() {
    std::vector<std::pair<uint32_t, TextStringId>> lines;
    for (const Shown& s : Seen())
        if (s.code == CommNotifyShowText) lines.push_back({s.channel, s.id});
    return lines;
}

inline bool Holds(const Shown& s, const std::u16string& literal) { return s.words.find(literal) != std::u16string::npos; }

// A connection event's view over bytes the test keeps.
struct Event {
    uint32_t code;
    std::vector<uint8_t> bytes;
    GcEventView View() const { return GcEventView{code, 0, uint32_t(bytes.size()), bytes.data()}; }

    Event& U32(uint32_t v) {
        for (int k = 0; k < 4; ++k) bytes.push_back(uint8_t(v >> (8 * k)));
        return *this;
    }
    // The text in exactly `units` units (cut, 0-filled); units 0: the text and its terminator.
    Event& Text(const std::u16string& text, uint32_t units = 0) {
        const size_t n = units ? units : text.size() + 1;
        for (size_t k = 0; k < n; ++k) {
            const char16_t c = k < text.size() ? text[k] : 0;
            bytes.push_back(uint8_t(c));
            bytes.push_back(uint8_t(c >> 8));
        }
        return *this;
    }
};

class ChatTest : public chtest::CharTest {
protected:
    void SetUp() override {
        CharTest::SetUp();
        Seen().clear();
        recorder_.notify = &Record;
        GameSetFrameOps(&recorder_);
    }
    // Runs f as the event context's own code (handlers are registered there), then
    // goes back to the fixture's property set.
    void InContext(const std::function<void()>& f) {
        game_.Run(f);
        ExeSetThreadProps(set_);
    }
    // Names player n for the character client.
    static void Player(PlayerNumber n, const char16_t* name) {
        ChCliPlayerRecord* r = ChCliPlayerGrow(C(), n, "test");
        ChCliTextSet(&r->name, name);
    }

    GameFrameOps recorder_{};
    PeerGameThread game_;
};

}  // namespace chattest
