// Image generation of the simulated cameras: the one place that decides what a
// frame shows. Each stream owns one FrameSource and calls it from its
// acquisition thread only.
#pragma once

#include "processing.h"
#include "toolfeatures.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace simcam {

// What the camera's image settings are when a frame starts.
struct ImageSettings {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t offsetX = 0;
    uint32_t offsetY = 0;
    uint32_t pixelFormat = 0; // PFNC code
    double exposureTimeUs = 0.0;
    double gainDb = 0.0;
    uint64_t frameId = 0;
};

// Bytes a frame of these dimensions occupies in the pixel format; 0 for a format
// the cameras do not produce.
size_t frameSize(uint32_t width, uint32_t height, uint32_t pixelFormat);
// Significant bits of one pixel (8, 10, 12, 16 or 24); 0 when unknown.
uint32_t pixelBits(uint32_t pixelFormat);

class FrameSource
{
public:
    // The camera's tool features decide the processing (and the scene: the test
    // pattern); without them the frames show the plain scene.
    explicit FrameSource(std::shared_ptr<ToolFeatures> tools = nullptr) : m_tools(std::move(tools)) {}

    // Fills dst (frameSize bytes of settings) with the frame: the synthetic scene
    // through the camera's processing, or with the test pattern "GreyDiagonalRamp" a
    // ramp of known values: the 8-bit value of the pixel at (x, y) is
    // (x + offsetX + y + offsetY + 4 * frameId) mod 256; deeper formats carry it in
    // their top 8 bits; RGB8 repeats it in all three channels; Bayer formats carry
    // the same ramp as a raw mosaic. An exposure time of 0 counts as the reference.
    void fill(const ImageSettings &settings, uint8_t *dst);

private:
    std::shared_ptr<ToolFeatures> m_tools;
    FrameRenderer m_renderer;
    ProcessingSettings m_processing;
};

} // namespace simcam
