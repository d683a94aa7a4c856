/*
 * Wraps a text button that opens a web address described by a small record of a kind and its
 * values. LinkSet turns a set message into a record, checks it with UiWebLinkValid and remakes the
 * tooltip text. The address is built by UiWebLinkAddress, which takes a fixed entry directly or
 * joins a page name from UiWebLinkPageName to the wiki's row. Each frame's WebLink is held in its
 * parameter slot from attach to detach, and g_links maps frame ids to the same objects so that
 * UiCtlWebLinkGet and UiCtlWebLinkTip can answer outside the message path.
 */
#include "ui/ctl/uictlweblink.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <unordered_map>
#include <vector>

#include "base/containers/array.h"
#include "base/core/edassert.h"
#include "base/core/str.h"
#include "base/diag/log.h"
#include "frame/ctltextbtn/ctltextbtn.h"
#include "frame/rect/frrect.h"
#include "frame/relation/frrelation.h"
#include "platform/os/osurl.h"
#include "text/mission/constmission.h"
#include "text/text/text.h"
#include "ui/pregame/uiart.h"

namespace {

// The limits are exclusive and the maxima inclusive: quest 1439 and map 876 pass, quest 1440 and
// map 877 do not.
constexpr uint32_t kLinkQuestLimit = 1440, kLinkMapMax = 876, kLinkSkillLimit = 3410, kLinkProfessionMax = 10;
constexpr uint32_t kLinkDefaultEntry = 4;
constexpr uint32_t kLinkExplorableKind = 2;
constexpr uint32_t kLinkButtonStyle = 768, kLinkButtonText = 3;
constexpr uint32_t kLinkTallStyle = 1024;
constexpr uint32_t kLinkNotifyLanguage = 58;

UiWebLinkTipSetter g_linkTipSetter = nullptr;

struct WebLink;
std::unordered_map<FrameId, WebLink*> g_links;

struct WebLink {
    uint32_t createWord = 1;
    UiWebLinkRecord link;
    std::string tip;
};

WebLink* LinkObject(const FrameMsg* msg) {
    return msg->param ? static_cast<WebLink*>(*msg->param) : nullptr;
}

std::string LinkPrintf(const char* format, uint32_t value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// The text is kept even when no setter is installed, for UiCtlWebLinkTip. The setter receives a
// pointer into w.tip, which the next remake overwrites.
void LinkRemakeTip(FrameId frame, WebLink& w) {
    w.tip = UiWebLinkTipText(UiWebLinkAddress(w.link));
    if (g_linkTipSetter) g_linkTipSetter(frame, w.tip.c_str());
}

// The kind decides how arg is read: a guild name as a string pointer, a map as a pointer to an
// array as large as values, and the rest as a number carried in the pointer itself. A refused
// value does not keep the old link; it is replaced by a default record.
void LinkSet(FrameId frame, WebLink& w, uint32_t kind, const void* arg) {
    UiWebLinkRecord next;
    next.kind = kind;
    if (kind == UiWebLinkGuild) {
        next.guild = arg ? std::u16string(static_cast<const char16_t*>(arg)) : std::u16string();
    } else if (kind == UiWebLinkMap) {
        if (arg) std::memcpy(next.values, arg, sizeof next.values);
    } else {
        next.values[0] = uint32_t(reinterpret_cast<uintptr_t>(arg));
    }
    if (!UiWebLinkValid(next)) next = UiWebLinkRecord{};
    w.link = std::move(next);
    LinkRemakeTip(frame, w);
}

}  // namespace

// A record without a link is valid and logs nothing, while an unknown kind is refused. Entries run
// from 1 to OsUrlRows - 1, so entry 0 is refused too.
bool UiWebLinkValid(const UiWebLinkRecord& link) {
    const uint32_t v = link.values[0];
    bool ok = true;
    switch (link.kind) {
    case UiWebLinkEntry:
        ok = v >= 1 && v < OsUrlRows;
        break;
    case UiWebLinkQuest:
        ok = v < kLinkQuestLimit;
        break;
    case UiWebLinkGuild:
        ok = !link.guild.empty();
        break;
    case UiWebLinkMap:
        ok = v <= kLinkMapMax && link.values[1] <= 1;
        break;
    case UiWebLinkSkill:
        ok = v < kLinkSkillLimit;
        break;
    case UiWebLinkProfession:
        ok = v <= kLinkProfessionMax;
        break;
    case UiWebLinkNone:
        return true;
    default:
        ok = false;
        break;
    }
    if (!ok) LogPrintfA(2, "UiCtlWebLink::SetLink(): value %u out of range for link kind %u; no link", v, link.kind);
    return ok;
}

// Expects a record that passed UiWebLinkValid, since the map branch uses the mission entry
// directly. Map 148 with a second value of 0 gives Game_link:Outpost_148; with 1 the mission's
// kind picks Explorable or Mission. Kinds without a page name give an empty string.
std::string UiWebLinkPageName(const UiWebLinkRecord& link) {
    switch (link.kind) {
    case UiWebLinkQuest:
        return LinkPrintf("Game_link:Quest_%u", link.values[0]);
    case UiWebLinkGuild: {
        std::u16string name = link.guild;
        std::replace(name.begin(), name.end(), u' ', u'_');
        // A UTF-16 unit needs at most three UTF-8 bytes, so a name of 8 units gets 8 * 3 + 1 = 25
        // bytes with the terminator.
        std::vector<char> utf8(name.size() * 3 + 1);
        StrToUtf8(utf8.data(), name.c_str(), uint32_t(utf8.size()));
        // The name alone is encoded: the wiki's namespace separator stays as it is.
        const uint32_t length = uint32_t(std::strlen(utf8.data()));
        std::vector<char> encoded(OsUrlEncodedSize(length));
        OsUrlEncode(encoded.data(), utf8.data(), uint32_t(encoded.size()));
        return "Guild:" + std::string(encoded.data());
    }
    case UiWebLinkMap:
        if (link.values[1] == 0) return LinkPrintf("Game_link:Outpost_%u", link.values[0]);
        return LinkPrintf(ConstGetMission(link.values[0])->kind == kLinkExplorableKind ? "Game_link:Explorable_%u"
                                                                                       : "Game_link:Mission_%u",
                          link.values[0]);
    case UiWebLinkSkill:
        return LinkPrintf("Game_link:Skill_%u", link.values[0]);
    case UiWebLinkProfession:
        return LinkPrintf("Game_link:Skills_for_profession_%u", link.values[0]);
    default:
        return {};
    }
}

std::string UiWebLinkAddress(const UiWebLinkRecord& link) {
    char address[UiWebLinkAddressMax];
    if (link.kind == UiWebLinkNone) return {};
    if (link.kind == UiWebLinkEntry) {
        OsUrlGet(link.values[0], sizeof address, address);
    } else {
        const std::string page = UiWebLinkPageName(link);
        OsUrlBuild(OsUrlRowWiki, page.c_str(), sizeof address, address);
    }
    if (!address[0]) LogPrintfA(2, "UiCtlWebLink::BuildAddress(): empty address for link kind %u", link.kind);
    return address;
}

std::string UiWebLinkTipText(const std::string& address) {
    std::string tip = address;
    static constexpr char kHttp[] = "http://";
    constexpr size_t kHttpLength = sizeof kHttp - 1;
    if (tip.size() >= kHttpLength && StrCmpINA(tip.c_str(), kHttp, uint32_t(kHttpLength)) == 0) tip.erase(0, kHttpLength);
    const size_t wiki = tip.find("wiki.");
    if (wiki != std::string::npos) {
        const size_t slash = tip.find('/', wiki);
        if (slash != std::string::npos) tip.resize(slash);
    }
    return tip;
}

uint32_t UiIsWikiAddress(const char* address) { return address && std::strstr(address, "wiki.") ? 1 : 0; }

uint32_t UiCtlWebLinkProc(const FrameMsg* msg, void* arg, void* out) {
    const FrameId frame = msg->frame;
    WebLink* w = LinkObject(msg);
    switch (msg->msg) {
    case FrameMsgAttach: {
        // Stored before the child is created, so a message that arrives meanwhile finds its
        // object.
        w = new WebLink();
        *msg->param = w;
        g_links[frame] = w;
        FrameCreate(frame, kLinkButtonStyle, 0, &CtlTextBtnProc, nullptr, nullptr);
        CtlTextBtnSetText(FrameGetChild(frame, 0), TextEncodeString(kLinkButtonText));
        LinkSet(frame, *w, UiWebLinkEntry, reinterpret_cast<void*>(uintptr_t{kLinkDefaultEntry}));
        FrameRegisterNotify(frame, kLinkNotifyLanguage);
        return 0;
    }
    case FrameMsgDetach:
        // The map entry goes before the object does, and the cleared slot makes later messages
        // stop at the null check below.
        g_links.erase(frame);
        delete w;
        if (msg->param) *msg->param = nullptr;
        return 0;
    default:
        break;
    }
    if (!w) return 0;
    const FrameId button = FrameGetChild(frame, 0);
    switch (msg->msg) {
    case FrameMsgNotifyParent: {
        const auto& n = *static_cast<const FrameNotifyRecord*>(arg);
        if (n.frame != button) return 0;
        if (n.code == 6) {
            // Built from the record at this moment, not from the shortened tip; an empty address
            // opens nothing.
            const std::string address = UiWebLinkAddress(w->link);
            if (!address.empty()) UiOpenUrlString(address.c_str());
        } else if (n.code == 8) {
            FrameNotifyParent(frame, UiWebLinkNotifyValue, n.arg, nullptr);
        }
        return 0;
    }
    case FrameMsgSized: {
        const auto& s = *static_cast<const FrameSizedMsg*>(arg);
        if (button) FrameSetRect(button, 0, 0, s.width, s.height);
        return 0;
    }
    case FrameMsgMeasure: {
        const auto& m = *static_cast<const FrameMeasureMsg*>(arg);
        float size[2] = {0, 0};
        if (button) FrameMeasure(size, button, m.width, m.height);
        if (msg->style & kLinkTallStyle) size[1] += 8;
        if (m.desired) {
            m.desired[0] = size[0];
            m.desired[1] = size[1];
        }
        return 0;
    }
    case kLinkNotifyLanguage:
        LinkRemakeTip(frame, *w);
        return 0;
    case UiWebLinkMsgSetEntry:
    case UiWebLinkMsgSetQuest:
    case UiWebLinkMsgSetGuild:
    case UiWebLinkMsgSetMap:
    case UiWebLinkMsgSetSkill:
    case UiWebLinkMsgSetProfession:
        // The kind is the distance from the first set message, so the set messages and the kinds
        // must keep the same order.
        LinkSet(frame, *w, msg->msg - UiWebLinkMsgSetEntry, arg);
        return 0;
    case UiWebLinkMsgGetText: {
        auto* text = static_cast<TArray<char16_t>*>(out);
        // The count includes the terminator, so a missing button gives an array of one unit.
        const uint32_t length = button ? CtlTextBtnGetLength(button) : 0;
        text->SetCount(length + 1, true);
        if (button) CtlTextBtnGetText(button, text->Data(), length + 1);
        return 0;
    }
    case UiWebLinkMsgGetWord:
        if (out) *static_cast<uint32_t*>(out) = w->createWord;
        return w->createWord;
    case UiWebLinkMsgSetText:
        if (button) CtlTextBtnSetText(button, static_cast<const char16_t*>(arg));
        return 0;
    default:
        return 0;
    }
}

// The pointer leads into the frame's own object: it must not be used after the detach, and a later
// set message changes what it shows.
const UiWebLinkRecord* UiCtlWebLinkGet(FrameId frame) {
    const auto it = g_links.find(frame);
    return it == g_links.end() ? nullptr : &it->second->link;
}

std::string UiCtlWebLinkTip(FrameId frame) {
    const auto it = g_links.find(frame);
    return it == g_links.end() ? std::string() : it->second->tip;
}

// Tips already handed out are not sent again; a new setter is first called at a link's next
// remake, and null stops the calls.
void UiWebLinkSetTipSetter(UiWebLinkTipSetter setter) { g_linkTipSetter = setter; }
