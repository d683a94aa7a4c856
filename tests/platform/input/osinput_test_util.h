// Helpers of the input tests: a fake window system with a scripted input context,
// and the events one pump of the input queue produces.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/event/evt_internal.h"
#include "platform/event/evtinput.h"
#include "platform/event/evtinput_internal.h"
#include "platform/event/evtqueue.h"
#include "platform/input/imeinput.h"
#include "platform/input/osinput_internal.h"
#include "platform/input/oswindow.h"

// Stands in for the window system beneath the input layer and turns what one pump queues into
// values a test can compare. InputEnv resets the fake, installs its function table and starts the
// layers; a test then posts messages or scripts the static fields, and PumpEvents runs one
// conversion and returns the queued records as bytes. The fake's state is static because the table
// holds plain function pointers, so it carries over from test to test unless Reset clears it.
struct FakeWindow {
    static inline std::vector<OsWindow> destroyed;
    static inline bool captured = false;
    static inline uint32_t captures = 0;
    static inline OsPoint cursor = {};
    static inline OsPoint origin = {100, 50};  // the client area's screen position
    static inline OsRect clip = {100, 50, 900, 650};
    static inline bool relative = false;
    static inline bool failCursor = false;
    // Counts down by one per pump: 2 yields a message on each of two pumps, the second one also
    // setting the quit flag, after which the pump is idle at 0.
    static inline uint32_t quitAfter = 0;  // pump: messages before the quit message
    static inline std::u16string composition, result;
    static inline uint32_t cursorInComposition = 0;
    static inline bool hasContext = true;

    // The origin and clip rectangles are not restored here, so a test that changes them has to put
    // them back itself.
    static void Reset() {
        destroyed.clear();
        captured = false;
        captures = 0;
        cursor = {};
        relative = false;
        failCursor = false;
        quitAfter = 0;
        composition.clear();
        result.clear();
        cursorInComposition = 0;
        hasContext = true;
    }
    static uint32_t Pump(uint32_t* quit) {
        if (!quitAfter) return 0;
        if (--quitAfter == 0) *quit = 1;
        return 1;
    }
    static void Destroy(OsWindow w) { destroyed.push_back(w); }
    // Only turning capture on is counted, so a second capture without a release shows in the count
    // although the flag stays true.
    static void Capture(OsWindow, bool on) {
        if (on) ++captures;
        captured = on;
    }
    static bool Leave(OsWindow) { return true; }
    // The position is written even when failure is reported, so a caller has to go by the return
    // value. The same switch makes Clip fail.
    static bool GetCursor(OsPoint* p) {
        *p = cursor;
        return !failCursor;
    }
    static void SetCursor(OsPoint p) { cursor = p; }
    static bool Clip(OsRect* r) {
        *r = clip;
        return !failCursor;
    }
    static void Relative(bool on) { relative = on; }
    // Adds what ToClient subtracts: client point (10, 20) becomes (110, 70) with the default
    // origin.
    static bool ToScreen(OsWindow, OsPoint* p) {
        p->x += origin.x;
        p->y += origin.y;
        return true;
    }
    static bool ToClient(OsWindow, OsPoint* p) {
        p->x -= origin.x;
        p->y -= origin.y;
        return true;
    }
    static bool No(uint32_t) { return false; }
    static uint32_t UsChar(uint32_t scan) { return OsInputUsScanToChar(scan); }
    static void Inject(uint32_t vk) { OsInputPostMessage(1, OsMsgKeyDown, vk, 0); }
    // Any selector other than OsImeResultString reads the composition. Text is appended to what
    // the array already holds, and without a context neither output is touched.
    static bool ImeRead(OsWindow, uint32_t which, TArray<char16_t>* text, uint32_t* cursorOut) {
        if (!hasContext) return false;
        const std::u16string& s = which == OsImeResultString ? result : composition;
        for (char16_t c : s) text->Add(c);
        *cursorOut = cursorInComposition;
        return true;
    }
    static void ImeNotify(uint32_t, uint32_t, uint32_t) {}
    static void ImeEnable(OsWindow, bool) {}

    static const OsWindowOps* Ops() {
        // The entries are matched by position, so their order has to follow the fields of
        // OsWindowOps. Being static, the table outlives the call that hands out its address.
        static const OsWindowOps ops = {&Pump,     &Destroy,  &Capture, &Leave,  &GetCursor, &SetCursor,
                                        &Clip,     &Relative, &ToScreen, &ToClient, &No,     &No,
                                        &No,       &UsChar,   &Inject,  &ImeRead, &ImeNotify, &ImeEnable,
                                        nullptr};
        return &ops;
    }
};

// One event as a pump queued it.
struct InputEvent {
    uint32_t type;
    std::vector<uint8_t> payload;
    // Payloads are compared as bytes, so floats must match in representation: 0.0 and -0.0 count
    // as different.
    bool operator==(const InputEvent&) const = default;
};

inline std::vector<uint8_t> PayloadBytes(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(p, p + size);
}
inline InputEvent KeyEvent(uint32_t type, uint32_t key, uint32_t flags, uint32_t mods) {
    const EvtKeyPayload p = {key, flags, mods};
    return {type, PayloadBytes(&p, sizeof p)};
}
inline InputEvent MouseEvent(uint32_t type, uint32_t button, uint32_t flags, float x, float y, uint32_t held,
                             uint32_t mods = 0) {
    const EvtMousePayload p = {button, flags, x, y, held, mods};
    return {type, PayloadBytes(&p, sizeof p)};
}
inline InputEvent WordEvent(uint32_t type, uint32_t word) { return {type, PayloadBytes(&word, 4)}; }

// Runs the input conversion once and returns what it queued.
inline std::vector<InputEvent> PumpEvents() {
    // A fresh queue for each call keeps earlier events out of the result. Payloads are copied out
    // because the queue ends with this function.
    EvtQueue queue;
    EvtInputPump(&queue);
    std::vector<InputEvent> events;
    EvtQueueReader reader(&queue);
    EvtRecordView record;
    while (reader.Next(&record)) events.push_back({record.type, PayloadBytes(record.payload, record.size)});
    return events;
}

inline intptr_t Lp(int32_t low, int32_t high) {
    // Masking each half keeps a negative coordinate from spilling into the other: Lp(-1, 2) gives
    // 0x0002FFFF.
    return static_cast<intptr_t>((static_cast<uint32_t>(low) & 0xFFFF) | ((static_cast<uint32_t>(high) & 0xFFFF) << 16));
}
// A key message's lparam: scan code, extended bit, previous-state bit.
inline intptr_t KeyLp(uint32_t scan, bool extended = false, bool wasDown = false) {
    // The lowest bit is a repeat count of one. KeyLp(0x1E, false, true) gives 0x401E0001.
    return static_cast<intptr_t>(1u | (scan << 16) | (extended ? 1u << 24 : 0) | (wasDown ? 1u << 30 : 0));
}

// The input layer over the fake window, for a fixture or beside another one.
struct InputEnv {
    // The table goes in before the resets and the IME start, so window calls made by them reach
    // the fake; Stop takes it out last for the same reason.
    static void Start() {
        FakeWindow::Reset();
        OsInputSetWindowOps(FakeWindow::Ops());
        OsInputResetForTest();
        EvtInputResetForTest();
        ImeStartup();
    }
    static void Stop() {
        ImeShutdown(0);
        OsInputResetForTest();
        EvtInputResetForTest();
        OsInputSetWindowOps(nullptr);
    }
    static void Post(uint32_t message, uintptr_t wparam = 0, intptr_t lparam = 0) {
        OsInputPostMessage(1, message, wparam, lparam);
    }
    static void Size(int32_t w, int32_t h) { Post(OsMsgSize, 0, Lp(w, h)); }
};

class InputTest : public ::testing::Test, protected InputEnv {
protected:
    void SetUp() override { Start(); }
    void TearDown() override { Stop(); }
};

inline void PrintTo(const InputEvent& e, std::ostream* os) {
    *os << "{type " << e.type << ":";
    // The cast prints a byte as a number instead of a character, and std::dec keeps hex from
    // leaking into later output on the same stream.
    for (uint8_t b : e.payload) *os << ' ' << std::hex << int(b) << std::dec;
    *os << "}";
}
