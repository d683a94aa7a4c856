// TIdTable<T>: records owned by small ids, id 0 never used, the most recently freed
// id reused first; lookups of any id are safe (null for a hole or past the end).
// T has a `uint32_t id` member that the table sets. No lock: the owner guards it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

template <class T>
class TIdTable {
public:
    T* Get(uint32_t id) const { return id < slots_.size() ? slots_[id].get() : nullptr; }
    T* Add(std::unique_ptr<T> record) {
        uint32_t id;
        if (!freed_.empty()) {
            id = freed_.back();
            freed_.pop_back();
        } else {
            id = static_cast<uint32_t>(slots_.size());
            slots_.emplace_back();
        }
        record->id = id;
        slots_[id] = std::move(record);
        return slots_[id].get();
    }
    // The id must be live.
    void Remove(uint32_t id) {
        slots_[id].reset();
        freed_.push_back(id);
    }
    // The next live record after *iterator (0 starts); null, with *iterator 0, at the end.
    T* Next(uint32_t* iterator) const {
        for (uint32_t id = *iterator + 1; id < slots_.size(); ++id) {
            if (slots_[id]) {
                *iterator = id;
                return slots_[id].get();
            }
        }
        *iterator = 0;
        return nullptr;
    }
    void Clear() {
        slots_.clear();
        slots_.resize(1);
        freed_.clear();
    }

private:
    std::vector<std::unique_ptr<T>> slots_{1};
    std::vector<uint32_t> freed_;
};
