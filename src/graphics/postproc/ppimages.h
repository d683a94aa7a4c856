// Post-processing's ten built-in pass materials, in the material file format: one
// Direct3D 9 technique "high" of a vs_1_1 and a ps_1_1 program each (assembled from
// the texts in shaders/ into the token arrays beside them, tools/ppshaders), with
// the pass's samplers and blending, and a one-stage program showing texture 0 for
// back ends that cannot run the programs. Made on first use; game thread only.
#pragma once
#include <cstdint>
#include <vector>

enum PostProcImage : uint32_t {
    PostProcImageMotionBlur,
    PostProcImageCopy,
    PostProcImageDownsample,
    PostProcImageBlurX,
    PostProcImageBlurY,
    PostProcImageAdditive,
    PostProcImageScreen,
    PostProcImageSaturation,
    PostProcImageTint,
    PostProcImageDistortion,
    PostProcImageCount,
};

// The material data of an image.
const std::vector<uint8_t>& PostProcImageData(PostProcImage image);
// The textures an image's material takes: the scene or a glow, or both.
uint32_t PostProcImageTextureCount(PostProcImage image);

// An image's two programs as token streams (vertex, then pixel), for checks.
struct PostProcImagePrograms {
    const uint32_t* vertex;
    uint32_t vertexWords;
    const uint32_t* pixel;
    uint32_t pixelWords;
};
PostProcImagePrograms PostProcImageProgramsOf(PostProcImage image);
