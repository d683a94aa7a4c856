/*
 * Forwards file calls to a table of operations held in one atomic pointer. FileSeamOpen turns a
 * missing table into an error code, while the calls that take a handle go through Ops, which
 * asserts that a table is there.
 */
#include "base/file/fileseam.h"

#include <atomic>

#include "base/core/edassert.h"

namespace {
std::atomic<const FileSeamOps*> g_ops{nullptr};

const FileSeamOps& Ops() {
    const FileSeamOps* ops = g_ops.load(std::memory_order_acquire);
    ED_ASSERT_MSG(ops, "no file layer installed");
    return *ops;
}
}  // namespace

// The release store pairs with the acquire loads, so a thread that sees the table also sees its
// contents.
void FileSeamInstall(const FileSeamOps* ops) { g_ops.store(ops, std::memory_order_release); }

Handle FileSeamOpen(const char16_t* name, uint32_t flags, uint32_t* error) {
    ED_ASSERT(name);
    const FileSeamOps* ops = g_ops.load(std::memory_order_acquire);
    uint32_t code = 0;
    Handle file = ops ? ops->open(name, flags, &code) : nullptr;
    if (!ops) code = FileSeamErrorNoLayer;
    // Success reports 0, whatever code the operation left.
    if (error) *error = file ? 0 : code;
    return file;
}

// A file can only have been opened with operations installed.
const void* FileSeamReadAll(Handle file, uint32_t* bytes) { return Ops().readAll(file, bytes); }
const char16_t* FileSeamLoadText(Handle file, uint32_t* bytes) { return Ops().loadText(file, bytes); }
void FileSeamFreeBuffer(Handle file, const void* data) { Ops().freeBuffer(file, data); }
bool FileSeamWrite(Handle file, const void* data, uint32_t bytes) { return Ops().write(file, data, bytes); }
