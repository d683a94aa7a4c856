// The source-list rows of the item tables: sub-lists are held as a first index and
// a count into a shared pool and become pointers when the module builds its rows.
#pragma once
#include <cstddef>
#include <cstdint>

struct BookSource {
    uint32_t id, kind, flag, text, value, first, count;
};
struct ItemRowSource {
    float price;
    uint32_t quantity, flags, first, count;
};
struct PreviewEquipment {
    uint32_t model, second;
};
struct TextIdRow {
    uint32_t text;
};

// Every sub-list of the rows lies inside its pool.
template <class Row, size_t N, class Entry, size_t M>
constexpr bool ListsInPool(const Row (&rows)[N], const Entry (&)[M]) {
    for (const Row& row : rows)
        if (row.first > M || row.count > M - row.first) return false;
    return true;
}
