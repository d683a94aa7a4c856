/*
 * Turns one image level into file bytes in the caller's array, either JPEG-compressed or copied
 * unchanged. The JPEG path checks its arguments, lets libjpeg compress row by row into a heap
 * buffer, and copies the finished buffer out. A library error jumps back into the encoding
 * routine, which reports it as false, and the writer then returns 0.
 */
#include "image/jpeg/imgjpeg.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "base/diag/log.h"

namespace {

// libjpeg reports errors by calling error_exit, which must not return.
struct JpegError {
    // Must stay the first member: OnJpegError casts libjpeg's pointer to this manager back to the
    // whole JpegError to reach `jump`.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
    char message[JMSG_LENGTH_MAX];
    info->err->format_message(info, message);
    LogPrintfA(2, "ImgJpegWrite: %s", message);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}

// Replaces libjpeg's default handler, which prints to stderr.
void OnJpegMessage(j_common_ptr) {}

// Everything libjpeg touches between setjmp and longjmp lives here, outside the
// function that calls setjmp, so no local is left indeterminate after a jump.
struct JpegJob {
    jpeg_compress_struct info;
    JpegError error;
    // Null with a zero size makes jpeg_mem_dest allocate the buffer itself.
    unsigned char* buffer = nullptr;
    unsigned long bytes = 0;
};

bool Encode(JpegJob* job, const uint8_t* pixels, const ImgSize* size) {
    // The handlers and the jump target must be in place before jpeg_create_compress, which can
    // already report errors.
    job->info.err = jpeg_std_error(&job->error.manager);
    job->error.manager.error_exit = OnJpegError;
    job->error.manager.output_message = OnJpegMessage;
    if (setjmp(job->error.jump)) {
        jpeg_destroy_compress(&job->info);
        return false;
    }
    jpeg_create_compress(&job->info);
    jpeg_mem_dest(&job->info, &job->buffer, &job->bytes);
    job->info.image_width = size->width;
    job->info.image_height = size->height;
    job->info.input_components = 4;
    job->info.in_color_space = JCS_EXT_BGRX;  // "XRGB 8888" in memory: blue, green, red, unused
    // Needs in_color_space set beforehand, and resets the compression settings, so the quality has
    // to follow it.
    jpeg_set_defaults(&job->info);
    jpeg_set_quality(&job->info, ImgJpegQuality, TRUE);
    jpeg_start_compress(&job->info, TRUE);
    const size_t stride = size_t{size->width} * 4;
    // jpeg_write_scanlines advances next_scanline itself; the row address is derived from it.
    while (job->info.next_scanline < job->info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + job->info.next_scanline * stride);
        jpeg_write_scanlines(&job->info, &row, 1);
    }
    jpeg_finish_compress(&job->info);
    jpeg_destroy_compress(&job->info);
    return true;
}

}  // namespace

uint32_t ImgJpegWrite(const ImgImage* image, const ImgPalette*, ImgFormat format, const ImgSize* size,
                      uint32_t levelCount, TArray<uint8_t>* out) {
    if (format != ImgFormatXrgb8888 || levelCount != 1 || !image || !size || !out) return 0;
    // One zero side alone passes here and is refused by libjpeg as an empty image.
    if (size->width == 0 && size->height == 0) return 0;
    JpegJob job{};
    const bool ok = Encode(&job, static_cast<const uint8_t*>(image[0]), size);
    if (ok && job.bytes < 0x7FFFFFFF) {
        out->Resize(uint32_t(job.bytes), uint32_t(job.bytes));
        std::memcpy(out->Data(), job.buffer, job.bytes);
    }
    std::free(job.buffer);
    return ok && job.bytes < 0x7FFFFFFF ? 1 : 0;
}

uint32_t ImgRawWrite(const ImgImage* image, const ImgPalette*, ImgFormat format, const ImgSize* size,
                     uint32_t levelCount, TArray<uint8_t>* out) {
    if (levelCount != 1 || !image || !size || !out || format >= ImgFormatCount) return 0;
    if (ImgFmtFlags(format) & ImgFormatFlagPalettized) return 0;
    // Multiplied in 64 bits before the limit test: 640 x 480 at 16 bits gives 614400 bytes.
    const uint64_t bytes = uint64_t(size->width) * size->height * ImgFmtBitsPerPixel(format) / 8;
    if (bytes >= 0x7FFFFFFF) return 0;
    out->Resize(uint32_t(bytes), uint32_t(bytes));
    // A zero-byte level gives an empty array and still counts as success.
    if (bytes) std::memcpy(out->Data(), image[0], bytes);
    return 1;
}
