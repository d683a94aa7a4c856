#include "graphics/support/alloccount.h"

#include <cstddef>

namespace {

thread_local bool t_counting = false;
thread_local uint64_t t_count = 0;

void Note() {
    if (t_counting) ++t_count;
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer owns malloc; it reports every allocation to an installed hook.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
namespace {
void MallocHook(const volatile void*, size_t) { Note(); }
void FreeHook(const volatile void*) {}
// The sanitizer takes the two hooks only as a pair.
[[maybe_unused]] const bool g_installed = __sanitizer_install_malloc_and_free_hooks(&MallocHook, &FreeHook) != 0;
}  // namespace
#else
// Without a sanitizer the C library's allocator is wrapped by this executable.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* malloc(size_t size) {
    Note();
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    Note();
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    Note();
    return __libc_realloc(block, size);
}
}
#endif

AllocCounter::AllocCounter() {
    t_count = 0;
    t_counting = true;
}

AllocCounter::~AllocCounter() { t_counting = false; }

uint64_t AllocCounter::Count() const { return t_count; }
