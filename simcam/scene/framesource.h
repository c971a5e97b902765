// Image generation of the simulated cameras: the one place that decides what a
// frame shows. Each stream owns one FrameSource and calls it from its
// acquisition thread only.
#pragma once

#include "processing.h"
#include "toolfeatures.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
    // The largest still picture kept, the memory for the element's patches, and the
    // longest cycle.
    static constexpr size_t StillBudget = size_t(32) << 20;
    static constexpr size_t PatchBudget = size_t(4) << 20;
    static constexpr uint32_t MaxCycle = 64;

    // The camera's tool features decide the processing (and the scene: the test
    // pattern); without them the frames show the plain scene.
    explicit FrameSource(std::shared_ptr<ToolFeatures> tools = nullptr);
    ~FrameSource();
    FrameSource(const FrameSource &) = delete;
    FrameSource &operator=(const FrameSource &) = delete;

    // Fills dst (frameSize bytes of settings) with the frame: the synthetic scene
    // through the camera's processing, or with the test pattern "GreyDiagonalRamp" a
    // ramp of known values: the 8-bit value of the pixel at (x, y) is
    // (x + offsetX + y + offsetY + 4 * frameId) mod 256; deeper formats carry it in
    // their top 8 bits; RGB8 repeats it in all three channels; Bayer formats carry
    // the same ramp as a raw mosaic. An exposure time of 0 counts as the reference.
    //
    // The scene is a hardware sensor's stand-in, so a frame should cost about one copy
    // of memory that stays in the cache. While nothing that decides the picture changes,
    // a frame is one still picture (the scene without the moving element, with the
    // noise of frame index 0) with a small patch laid over it where the element is: the
    // patches cycle through cycle() prerendered phases, forth and back (frame ids 0, 1,
    // ..., n-1, n-2, ..., 1, 0, 1, ...; the phase's frame is what the renderer makes for
    // that frame index with the still noise), each rendered the first time it is shown.
    // Any change of a setting that decides the picture starts a new cycle. Frames too
    // big for the budget are rendered afresh each time, as is the ramp (exact for every
    // frame id).
    void fill(const ImageSettings &settings, uint8_t *dst);

    // Makes ready what a fill with these settings needs (the scene, the tables, the still
    // picture), so that the first frame is a copy. A stream calls it before its acquisition
    // thread starts: a sensor-size scene takes far longer to build than a frame, and a
    // stop right after the start would otherwise wait for it.
    void prepare(const ImageSettings &settings);

    // Phases of the cycle the last fill used; 0 when that frame was rendered afresh.
    uint32_t cycle() const { return m_cycle; }

    // Phases kept for frames of frameBytes whose element's patch takes patchBytes
    // (0: nothing moves, one still picture); 0 when they do not fit.
    static uint32_t cycleLength(size_t frameBytes, size_t patchBytes);
    // The renderer's frame index that a frame id shows in a cycle of this length.
    static uint64_t phaseOf(uint64_t frameId, uint32_t cycle);

private:
    // Everything that decides the picture but the frame index, as plain words.
    using PictureKey = std::array<uint64_t, 34>;
    static PictureKey keyOf(const FrameRequest &request, const ProcessingSettings &processing);
    // The request of these settings (with the still noise), the processing taken from the
    // tools.
    FrameRequest request(const ImageSettings &settings);
    // Plans the picture and renders its still picture if it has none; false when frames
    // are rendered afresh (m_cycle 0) or the still picture could not be rendered.
    bool readyStill(const FrameRequest &request, size_t frameBytes);
    void plan(const FrameRequest &request, size_t frameBytes);
    // Renders the patch of a phase into its slot.
    bool renderPatch(FrameRequest request, uint32_t phase, uint8_t *slot);

    std::shared_ptr<ToolFeatures> m_tools;
    FrameRenderer m_renderer;
    ProcessingSettings m_processing;

    // The prerendered picture of m_key: the still frame (m_frameBytes), then m_cycle
    // patch slots of m_patchBytes. A patch covers m_patchRows rows from m_patchFirst on;
    // either whole rows (one block at m_patchOffset in a frame), or m_patchRowBytes of
    // each row from column m_patchX[phase] on. m_ready[i] once slot i holds its phase.
    PictureKey m_key{};
    bool m_planned = false;
    std::unique_ptr<uint8_t[]> m_store;
    size_t m_capacity = 0;
    std::vector<uint8_t> m_rows; // the patch's rows of a whole frame, while rendering one
    size_t m_frameBytes = 0;
    size_t m_frameRowBytes = 0;
    uint32_t m_cycle = 0;
    bool m_wholeRows = false;
    uint32_t m_patchFirst = 0;
    uint32_t m_patchRows = 0;
    uint32_t m_patchWidth = 0;
    size_t m_patchOffset = 0;
    size_t m_patchRowBytes = 0;
    size_t m_patchBytes = 0;
    bool m_stillReady = false;
    std::array<bool, MaxCycle> m_ready{};
    std::array<size_t, MaxCycle> m_patchX{}; // byte offset of the patch within a row
};

} // namespace simcam
