// The key-binding page of the options window (DlgKey): the player picks an action,
// sees the keys bound to it, captures a key in a field and binds or unbinds it; the
// key map takes effect and is stored at once, with defaults and an undo back to the
// map the page opened with. The binding rules live in OptKeyModel so they can be
// driven without frames. One page at a time; game thread only.
#pragma once
#include <cstdint>
#include <vector>

#include "frame/api/frapi.h"
#include "text/keys/constkey.h"

inline constexpr int32_t OptKeyNone = -1;
inline constexpr uint32_t OptKeyIgnored = 116;

struct OptKeyModel {
    uint32_t map[ConstKeyCount];
    int32_t captured = OptKeyNone;
    uint32_t snapshot[ConstKeyCount];
    uint32_t action = ConstActionFirst;

    // From the stored key map; undo starts at this map.
    void Open();
    std::vector<uint32_t> KeysOf(uint32_t action) const;
    bool CanBind() const;
    // Each change stores the map (and so installs it).
    void Bind();
    void Unbind(uint32_t key);
    void Default();
    void Undo();
    bool DefaultEnabled() const;
    bool UndoEnabled() const;
};

// What the capture field does with a key press.
enum class OptKeyFieldAct { Capture, Pass, Clear, Ignore };
OptKeyFieldAct OptKeyFieldKeyDown(bool showsKey, uint32_t key);

// Field notification to the page: a key captured {k}, or -1 cleared.
inline constexpr uint32_t OptKeyNotifyCaptured = 12;
enum : uint32_t {
    OptKeyChildActions = 2,
    OptKeyChildDescription = 3,
    OptKeyChildBound = 5,
    OptKeyChildCaptureText = 7,
    OptKeyChildField = 8,
    OptKeyChildBind = 9,
    OptKeyChildUnbind = 10,
    OptKeyChildDefault = 11,
    OptKeyChildUndo = 12,
};
uint32_t DlgKeyProc(const FrameMsg* msg, void* arg, void* out);
uint32_t OptKeyFieldProc(const FrameMsg* msg, void* arg, void* out);
// The open page's model (null while none is open).
OptKeyModel* OptKeyGetModel();
