// MemberOffset: the byte offset of a data member, taken from a member pointer so
// intrusive containers can name their link member even in classes with virtual
// functions (where offsetof is not portable). Pure, thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

template <class T, class M>
inline int32_t MemberOffset(M T::* member) {
    // The Itanium C++ ABI, which every compiler we build with follows, stores a
    // data member pointer as the member's byte offset.
    static_assert(sizeof(member) == sizeof(ptrdiff_t), "data member pointers are offsets");
    ptrdiff_t offset;
    std::memcpy(&offset, &member, sizeof offset);
    return static_cast<int32_t>(offset);
}
