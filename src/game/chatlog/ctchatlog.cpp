/*
 * Holds the chat lines in a ring and the recent whisper senders in a list with a map over it. The
 * log exists between CtChatLogCreate and CtChatLogDestroy; outside that span adding, reading and
 * alerting do nothing. Its event handler hands connection events to CtChatLogOnConnEvent, while
 * readers walk the ring with a cursor of their own through CtChatLogNext.
 */
#include "game/chatlog/ctchatlog.h"

#include <array>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>

#include "base/core/edassert.h"
#include "base/time/exetime.h"
#include "client/conn/gcevent.h"
#include "client/pref/pref.h"
#include "game/host/soundops.h"
#include "platform/event/evt.h"

namespace {

struct Line {
    uint32_t channel;
    std::u16string text;
};

struct Alert {
    std::u16string name;
    uint32_t time;
};

struct Log {
    std::array<std::unique_ptr<Line>, CtLogLines> ring;
    // The place to be written next. Its wrap comes from the 8-bit type, so the ring size has to be
    // 256 for the two to agree.
    uint8_t next = 0;
    std::list<Alert> order;  // oldest whisper first
    // Points into the list above, so an entry must leave both together. Moving a list node keeps
    // its iterator valid.
    std::unordered_map<std::u16string, std::list<Alert>::iterator> alerts;
};

std::unique_ptr<Log>& TheLog() {
    static std::unique_ptr<Log> log;
    return log;
}

void ChatLogOnEvent(const EvtDispatchInfo* info, const void* payload) {
    GcEventView event;
    if (GcEventRead(info, payload, &event)) CtChatLogOnConnEvent(event);
}

}  // namespace

void CtChatLogCreate() {
    // Removes an earlier log and its handler, so events are not handled twice.
    CtChatLogDestroy();
    TheLog() = std::make_unique<Log>();
    EvtRegisterHandler(EvtTypePost, &ChatLogOnEvent, 0);
}

void CtChatLogDestroy() {
    if (!TheLog()) return;
    EvtUnregisterHandler(EvtTypePost, &ChatLogOnEvent);
    TheLog().reset();
}

uint32_t CtChatLogAdd(const char16_t* text, uint32_t channel) {
    ED_ASSERT_MSG(text && channel < CtChannelCount, "CtChatLogAdd: null text or channel above 14");
    if (!CtIsChannelAllowed(channel) || !TheLog()) return 0;
    Log& log = *TheLog();
    log.ring[log.next] = std::make_unique<Line>(Line{channel, text});
    ++log.next;  // wraps from 255 to 0
    return log.next;
}

const char16_t* CtChatLogNext(uint32_t* cursor, uint32_t* channel) {
    if (!TheLog()) return nullptr;
    const Log& log = *TheLog();
    while (*cursor < CtLogLines) {
        // Starts at the place to be overwritten next, which is the oldest once the ring is full.
        // After three lines it passes the empty places from 3 up, then returns 0, 1 and 2.
        const auto& line = log.ring[(log.next + *cursor) % CtLogLines];
        ++*cursor;
        if (line) {
            *channel = line->channel;
            return line->text.c_str();
        }
    }
    *channel = CtChannelNone;
    return nullptr;
}

uint32_t CtChatLogChannelFlag(uint32_t channel) {
    ED_ASSERT_MSG(channel < CtChannelCount, "CtChatLogChannelFlag: channel above 14");
    switch (channel) {
    case 0: return 4;
    case 1:
    case 11: return 9;
    case 3: return 8;
    case 6: return 6;
    case 9: return 7;
    case 12: return 10;
    default: return CtFlagNone;
    }
}

uint32_t CtChatLogIsChannelHidden(uint32_t channel) {
    const uint32_t flag = CtChatLogChannelFlag(channel);
    // A channel without a flag cannot be hidden; the others are hidden while their preference is
    // set.
    return flag == CtFlagNone ? 0 : PrefGetFlag(flag) != 0;
}

uint32_t CtIsChannelAllowed(uint32_t channel) { return channel != CtChannelHiddenFrom; }

void CtChatLogAlert(const char16_t* sender) {
    if (!sender || !TheLog()) return;
    Log& log = *TheLog();
    const uint32_t now = ExeTimeGetMs();
    // The list is ordered by time, so the search ends at the first sender still within the quiet
    // time.
    while (!log.order.empty() && !ExeTimeBefore(now, log.order.front().time + CtAlertQuietMs)) {
        // The map entry goes first, because its key is read from the list node removed next.
        log.alerts.erase(log.order.front().name);
        log.order.pop_front();
    }
    const std::u16string name(sender);
    auto found = log.alerts.find(name);
    if (found == log.alerts.end()) {
        if (log.order.size() >= CtAlertMaxSenders) {
            log.alerts.erase(log.order.front().name);
            log.order.pop_front();
        }
        GameSound().create(CtAlertSoundFile, CtAlertSoundFlags);
        log.order.push_back(Alert{name, now});
        log.alerts.emplace(name, std::prev(log.order.end()));
        return;
    }
    // A repeated whisper makes no sound and starts the quiet time anew. The move to the end keeps
    // the list in time order, which the loop above depends on.
    found->second->time = now;
    log.order.splice(log.order.end(), log.order, found->second);
}
