// The file layer's reference-counted buffers: one heap block each, the header in
// front of the data, so a data pointer leads back to its buffer.
#include "base/core/edassert.h"
#include "base/core/mem.h"
#include "platform/file/filelayer_internal.h"

namespace {

void Free(FileBuffer* buffer) {
    // A running request still uses the data in this block. It also holds a reference, which
    // FileIoCompletion drops only after setting the state to idle.
    ED_ASSERT(buffer->state == FileBufIdle);
    MemFree(buffer);
}

// References and holds on the data are counted apart, and the block goes when both are zero: with
// one of each, FileBufferRelease leaves it alive and FileBufferUnhold frees it.
void FreeIfUnused(FileBuffer* buffer) {
    if (buffer->refs == 0 && buffer->holds == 0) Free(buffer);
}

}  // namespace

FileBuffer* FileBufferCreate(uint32_t size, uint32_t trailerLength) {
    ED_ASSERT_MSG(size <= FileMaxContent, "Buffer too large");
    ED_ASSERT(trailerLength <= size);
    // Two extra bytes for the closing zeros: size 10 puts data at 0 to 9 and zeros at 10 and 11.
    auto* buffer = static_cast<FileBuffer*>(MEM_ALLOC(sizeof(FileBuffer) + size + 2, 0));
    *buffer = FileBuffer{};
    buffer->refs = 1;
    buffer->trailerLength = trailerLength;
    buffer->size = size;
    buffer->capacity = size;
    buffer->Data()[size] = 0;
    buffer->Data()[size + 1] = 0;
    return buffer;
}

// Makes an independent copy of the tail; an offset equal to the size gives an empty buffer.
FileBuffer* FileBufferSub(FileBuffer* buffer, uint32_t offset) {
    ED_ASSERT(offset <= buffer->size);
    FileBuffer* sub = FileBufferCreate(buffer->size - offset, 0);
    MemCopy(sub->Data(), buffer->Data() + offset, sub->size);
    return sub;
}

void FileBufferShrink(FileBuffer* buffer, uint32_t size, uint32_t trailerLength) {
    ED_ASSERT_MSG(size <= buffer->size && trailerLength <= size, "Buffer cannot grow");
    // The block is not reallocated and capacity stays, so data pointers already given out remain
    // valid.
    buffer->size = size;
    buffer->trailerLength = trailerLength;
    buffer->Data()[size] = 0;
    buffer->Data()[size + 1] = 0;
}

void FileBufferAddRef(FileBuffer* buffer) {
    // A buffer kept only by a hold may gain references again.
    ED_ASSERT(buffer->refs > 0 || buffer->holds > 0);
    ++buffer->refs;
}

void FileBufferRelease(FileBuffer* buffer) {
    ED_ASSERT_MSG(buffer->refs > 0, "Buffer released too often");
    --buffer->refs;
    FreeIfUnused(buffer);
}

FileBuffer* FileBufferOf(const void* data) {
    ED_ASSERT(data);
    // Works only for the exact start of the data, since the header lies directly before it.
    return reinterpret_cast<FileBuffer*>(const_cast<uint8_t*>(static_cast<const uint8_t*>(data))) - 1;
}

void FileBufferHold(FileBuffer* buffer) { ++buffer->holds; }

void FileBufferUnhold(FileBuffer* buffer) {
    ED_ASSERT_MSG(buffer->holds > 0, "Data released too often");
    --buffer->holds;
    FreeIfUnused(buffer);
}

void ExeFileReleaseData(const void* data) {
    // Takes the layer's lock itself, so it must not be called with that lock held.
    FileLockGuard guard;
    FileBufferUnhold(FileBufferOf(data));
}
