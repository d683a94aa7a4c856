// Closes the handles a test keeps, last first, when it goes.
#pragma once
#include <vector>

#include "base/time/handle.h"

class HandleKeeper {
public:
    HandleKeeper() = default;
    HandleKeeper(const HandleKeeper&) = delete;
    HandleKeeper& operator=(const HandleKeeper&) = delete;
    ~HandleKeeper() { CloseAll(); }

    Handle Keep(Handle h) {
        handles_.push_back(h);
        return h;
    }
    // Closes one kept handle now.
    void Close(Handle h) {
        for (auto it = handles_.begin(); it != handles_.end(); ++it) {
            if (*it == h) {
                handles_.erase(it);
                break;
            }
        }
        HandleClose(h);
    }
    void CloseAll() {
        while (!handles_.empty()) {
            Handle h = handles_.back();
            handles_.pop_back();
            HandleClose(h);
        }
    }

private:
    std::vector<Handle> handles_;
};
