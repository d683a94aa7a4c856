// The item client's tests play the game server: the game channel registered as the
// client starts it, a keyed connection fed the server's plaintext (every message
// goes through the unpacker and the item routes), requests sent on that same
// connection, and doubles for the frame engine, the item views and the downloads
// that record what the item client asked of them.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/diag/log.h"
#include "base/time/exetime.h"
#include "base/time/prop.h"
#include "client/catalog/catalog.h"
#include "client/catalog/catfeed.h"
#include "client/catalog/catwire.h"
#include "client/conn/gcgame.h"
#include "game/host/frameops.h"
#include "game/host/itemviewops.h"
#include "game/item/item.h"
#include "game/item/item_internal.h"

namespace ittest {

// Words in the payload record of each code the item client posts.
inline uint32_t PayloadWords(uint32_t code) {
    switch (code) {
    case 0x100000EC:
    case 0x100000EB:
    case 0x100000EE: return 4;
    case 0x100000E0:
    case 0x100000EF:
    case 0x100000ED:
    case 0x100000E4:
    case 0x100000E2:
    case 0x10000100: return 3;
    case 0x100000E1:
    case 0x100000E3:
    case 0x100000E6:
    case 0x100000E8:
    case 0x100000E9:
    case 0x100000EA:
    case 0x100000E7:
    case 0x100000F1:
    case 0x10000106: return 2;
    case 0x100000FA:
    case 0x10000105: return 5;
    case 0x100000FB:
    case 0x100000FC:
    case 0x100000FD:
    case 0x10000107:
    case 0x10000108: return 0;
    default: return 1;
    }
}

struct Posted {
    uint32_t code;
    std::vector<uint32_t> words;
    bool operator==(const Posted&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Posted& p) {
    os << std::hex << "0x" << p.code << " {";
    for (uint32_t w : p.words) os << " " << std::dec << w;
    return os << " }";
}

struct Record {
    std::vector<Posted> posted;
    std::vector<std::string> views;  // calls of the item-view table
    std::vector<std::vector<uint32_t>> requests;  // file ids, then the flags
    std::vector<bool> idle;  // true: a callback registered, false: cancelled
    void (*idleCallback)() = nullptr;
};
inline Record& Rec() {
    static Record record;
    return record;
}

inline void OnNotify(uint32_t code, const void* payload) {
    const auto* w = static_cast<const uint32_t*>(payload);
    Posted p{code, {}};
    for (uint32_t k = 0; k < PayloadWords(code) && w; ++k) p.words.push_back(w[k]);
    Rec().posted.push_back(p);
}

inline const GameFrameOps kFrame{&OnNotify};
inline const GameItemViewOps kViews{
    [](AgentId a, uint32_t item) { Rec().views.push_back("create " + std::to_string(a) + " " + std::to_string(item)); },
    [](AgentId a) { Rec().views.push_back("destroy " + std::to_string(a)); },
    [](AgentId a) { Rec().views.push_back("refresh " + std::to_string(a)); },
    [](AgentId a, uint32_t v) { Rec().views.push_back("timer " + std::to_string(a) + " " + std::to_string(v)); },
    [](AgentId a, uint32_t h) { Rec().views.push_back("holder " + std::to_string(a) + " " + std::to_string(h)); },
    [](uint32_t v, uint32_t a) { Rec().views.push_back("value " + std::to_string(v) + " " + std::to_string(a)); },
    [](uint32_t item) { Rec().views.push_back("changed " + std::to_string(item)); },
    [](uint32_t count, const uint32_t* ids, TArray<uint32_t>* out) {
        for (uint32_t k = 0; k < count; ++k) out->Add(ids[k] + 1), out->Add(ids[k] + 2);
    },
    nullptr,  // the composite players' files: none
};
inline const ItCliDownloadOps kDownloads{
    [](uint32_t count, const uint32_t* ids, uint32_t flags) {
        std::vector<uint32_t> r(ids, ids + count);
        r.push_back(flags);
        Rec().requests.push_back(r);
    },
    [](void (*callback)(), bool) {
        Rec().idle.push_back(true);
        Rec().idleCallback = callback;
    },
    [](void (*)()) {
        Rec().idle.push_back(false);
        Rec().idleCallback = nullptr;
    },
};

using Wire = CatWire;

// The nine fields of the general information (352 and 353) after the id.
inline Wire& General(Wire& w, uint32_t item, uint32_t file, uint32_t type, uint32_t flags = 0) {
    return w.U32(item).U32(file).U8(type).U8(0).U16(0).U16(0).U8(0).U32(flags).U32(0);
}

class ItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        GcGameTablesRegister();
        previous_ = ExeGetThreadProps();
        set_ = PropThreadCreate(PropFlagInteractive);
        ExeSetThreadProps(set_);
        Rec() = Record();
        GameSetFrameOps(&kFrame);
        GameSetItemViewOps(&kViews);
        ItCliSetDownloadOps(&kDownloads);
        feed_ = std::make_unique<CatFeed>();
        ItCliSetConnection(feed_->Conn());
    }
    void TearDown() override {
        ItCliSetConnection(nullptr);
        feed_.reset();
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
        ItCliSetDownloadOps(nullptr);
        GameSetItemViewOps(nullptr);
        GameSetFrameOps(nullptr);
        CatGameRoutesReset();
        GcGameTablesRelease();
    }

    void Send(const Wire& w) { ASSERT_EQ(feed_->Deliver(w.Bytes().data(), w.Bytes().size()), 1u); }
    // Item `id` of `type` with general information only.
    void NewItem(uint32_t id, uint32_t type = 2, uint32_t flags = 0) {
        Wire w(352);
        Send(General(w, id, 1000 + id, type, flags));
    }
    void Inventory(uint32_t owner, uint32_t notOwn = 0) { Send(Wire(325).U16(owner).U8(notOwn)); }
    void NewBag(uint32_t owner, uint32_t kind, uint32_t index, uint32_t bagId, uint32_t slots, uint32_t item = 0) {
        Send(Wire(320).U16(owner).U8(kind).U8(index).U16(bagId).U8(slots).U32(item));
    }
    void Place(uint32_t owner, uint32_t item, uint32_t bagId, uint32_t slot, uint32_t id = 319) {
        Send(Wire(id).U16(owner).U32(item).U16(bagId).U8(slot));
    }
    std::vector<Posted> Take() {
        std::vector<Posted> p;
        p.swap(Rec().posted);
        return p;
    }
    std::vector<uint8_t> Sent() { return feed_->Sent(); }
    ItemClient::CItem* Item(uint32_t id) { return ItCliItemFind(ItCliGetContext(), id); }

    std::unique_ptr<CatFeed> feed_;
    PropSet* previous_ = nullptr;
    PropSet* set_ = nullptr;
};

}  // namespace ittest
