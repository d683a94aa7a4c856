/*
 * Completes a texture's mip chain as a resumable state machine: decode the file, get an "ARGB
 * 8888" working copy, scale the missing levels one per step, convert those back to the file's
 * format and write the result. Step does one piece and returns false once the job is over, whether
 * it succeeded or failed. ImgAtexBloat either loops over Step with a local job or runs it once on
 * the caller's job. The source bytes are read by the Load step and the output is written by Save.
 */
#include "graphics/image/grimagebloat.h"

#include "base/core/mem.h"
#include "base/diag/log.h"
#include "graphics/image/grimage.h"
#include "image/atex/imgatex.h"
#include "image/bytes/imgbytes.h"
#include "image/calc/imgcalc.h"

// The job's record; the steps run in order: load, working image, each level built,
// each level converted back, save.
struct ImgAtexBloatJob {
    enum Step : uint32_t { Load, Work, Build, Convert, Save };
    Step step = Load;
    ImgImage* image = nullptr;  // the decoded texture
    ImgImage* work = nullptr;   // "ARGB 8888"; the image itself when already in it
    ImgFormat format = ImgFormatNone;
    ImgSize size{};
    uint32_t fileLevels = 0, totalLevels = 0, nextBuild = 0, nextConvert = 0;

    ~ImgAtexBloatJob() {
        // The two pointers are the same for an "ARGB 8888" file, so the test keeps one block from
        // being freed twice.
        if (work && work != image) GrImageFree(work);
        GrImageFree(image);
    }
};

namespace {

// One step; false when the job has finished (with *result set).
bool Step(ImgAtexBloatJob& job, uint32_t length, const void* bytes, TArray<uint8_t>* out, uint32_t* result) {
    switch (job.step) {
    case ImgAtexBloatJob::Load:
        if (!GrImageLoadMemory(length, bytes, &job.image, nullptr, &job.format, &job.size, &job.fileLevels)) {
            *result = 0;  // "DnBloat: load failed"
            return false;
        }
        job.totalLevels = GrImageMipCount(&job.size);
        // Both counters start at the first level the file lacks, so levels it brought are neither
        // rebuilt nor converted back.
        job.nextBuild = job.nextConvert = job.fileLevels;
        job.step = ImgAtexBloatJob::Work;
        return true;
    case ImgAtexBloatJob::Work:
        // Sharing the image saves a copy and lets the built levels land directly in what is saved.
        if (job.format == ImgFormatArgb8888) {
            job.work = job.image;
        } else if (!GrImageDecodedFits(ImgFormatArgb8888, &job.size, false)) {
            LogPrintfA(2, "GrImageBloatAtex: a %ux%u image is too large to expand", job.size.width, job.size.height);
            *result = 0;
            return false;
        } else {
            job.work = GrImageAlloc(ImgFormatArgb8888, &job.size, 0, nullptr);
            GrImageBlt(job.work, nullptr, ImgFormatArgb8888, job.image, nullptr, job.format, &job.size, job.fileLevels, 0);
        }
        job.step = ImgAtexBloatJob::Build;
        return true;
    case ImgAtexBloatJob::Build:
        // One level per call, each scaled from the level above: with 1 level in the file and a
        // chain of 9, n runs from 1 to 8 and one more call moves on.
        if (job.nextBuild < job.totalLevels) {
            uint32_t n = job.nextBuild++;
            ImgSize from = ImgCalcLevelSize(&job.size, n - 1), to = ImgCalcLevelSize(&job.size, n);
            GrImageScale(job.work[n], nullptr, ImgFormatArgb8888, &to, job.work[n - 1], nullptr, ImgFormatArgb8888,
                         &from, 1.0f);
            return true;
        }
        job.step = job.format == ImgFormatArgb8888 ? ImgAtexBloatJob::Save : ImgAtexBloatJob::Convert;
        return true;
    case ImgAtexBloatJob::Convert:
        if (job.nextConvert < job.totalLevels) {
            uint32_t n = job.nextConvert++;
            ImgSize at = ImgCalcLevelSize(&job.size, n);
            // A single level is converted, so the level's own size and a count of 1 are passed
            // with offset level tables.
            GrImageBlt(job.image + n, nullptr, job.format, job.work + n, nullptr, ImgFormatArgb8888, &at, 1, 0);
            return true;
        }
        job.step = ImgAtexBloatJob::Save;
        return true;
    case ImgAtexBloatJob::Save:
        *result = GrImageSaveMemory(out, u"atex", job.image, nullptr, job.format, &job.size, job.totalLevels);
        return false;  // "DnBloat: save failed" when the result is 0
    }
    *result = 0;
    return false;
}

}  // namespace

uint32_t ImgAtexBloat(uint32_t length, const void* bytes, TArray<uint8_t>* out, ImgAtexBloatJob** job) {
    uint32_t result = 0;
    if (!job) {
        ImgAtexBloatJob local;
        while (Step(local, length, bytes, out, &result)) {
        }
        return result;
    }
    if (!*job) *job = new ImgAtexBloatJob;
    // Returns 1 for work remaining; a save may return non-zero too, so a caller knows the end by
    // *job being null.
    if (Step(**job, length, bytes, out, &result)) return 1;
    delete *job;
    *job = nullptr;
    return result;
}

uint32_t GrImageBloatAtex(uint32_t length, const void* bytes, TArray<uint8_t>* out, ImgAtexBloatJob** job) {
    // The length is tested first because the tag read takes four bytes. The tag is checked on
    // every call, so the data must stay readable until the job ends.
    if (length <= 3 || !bytes || ImgRdLe32(static_cast<const uint8_t*>(bytes)) != ImgAtexTagAtex) {
        if (job && *job) {
            delete *job;
            *job = nullptr;
        }
        return 0;
    }
    return ImgAtexBloat(length, bytes, out, job);
}

// The context slot holds the job between calls and must be null before the first one.
bool GrImageBloatExpander(uint32_t, uint32_t size, const void* data, TArray<uint8_t>* expanded, void** context) {
    return GrImageBloatAtex(size, data, expanded, reinterpret_cast<ImgAtexBloatJob**>(context)) != 0;
}
