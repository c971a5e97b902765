#pragma once
// Row access shared by the display conversion and the image writers.

#include "image.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace trelvik {

// The rows of a mono or Bayer image as 8-bit samples. 8-bit rows are the source's
// own; deeper and packed rows are reduced into a per-thread ring of three rows.
// Row indexes outside the image are mirrored (-1 is row 1).
class MosaicRows
{
public:
    MosaicRows(const ImageView &src, const PixelLayout &layout);

    // False when the scratch rows cannot be allocated.
    bool valid() const;
    const std::uint8_t *row(std::int64_t y);

    const PixelLayout &layout() const { return layout_; }
    std::size_t width() const { return width_; }
    std::size_t height() const { return height_; }

private:
    std::uint8_t *scratch();

    ImageView src_;
    PixelLayout layout_;
    std::size_t width_;
    std::size_t height_;
    std::int64_t loaded_[3] = {-1, -1, -1};
};

// Demosaics rows [firstRow, endRow) bilinearly; row y goes to out + (y - firstRow) * width * 4.
void demosaicToBgra(MosaicRows &rows, std::uint8_t *out, std::int64_t firstRow,
                    std::int64_t endRow);

} // namespace trelvik
