// A fresh property set (so a fresh text context) on the fuzzing thread for one
// input, gone with everything it held when the input is done.
#pragma once
#include "base/time/exetime.h"
#include "base/time/prop.h"

class FuzzThreadContext {
public:
    FuzzThreadContext() : previous_(ExeGetThreadProps()), set_(PropThreadCreate(PropFlagInteractive)) {
        ExeSetThreadProps(set_);
    }
    ~FuzzThreadContext() {
        ExeSetThreadProps(previous_);
        PropThreadDestroy(set_);
    }
    FuzzThreadContext(const FuzzThreadContext&) = delete;
    FuzzThreadContext& operator=(const FuzzThreadContext&) = delete;

private:
    PropSet* previous_;
    PropSet* set_;
};
