#pragma once
// The exact integer running mean of an image set, shared by the calibration assistants:
// one mean byte (the set's 8-bit mean image) and one remainder byte per pixel, so that
// mean x count + remainder is the exact sum of the set's pixel values and an image can be
// taken out again. The remainder byte bounds a set to MaxImages images.

#include <QImage>

#include <cstdint>
#include <vector>

class ZrCRunningMean
{
public:
    // The most images a set holds: remainders stay below the count, in one byte.
    static constexpr uint32_t MaxImages = 256;

    // The formats whose pixels the mean takes: 8-bit indexed or grey (the raw byte, no
    // colour table) and 32-bit RGB ((b + g + r) div 3).
    static bool isSupported(const QImage &image);

    // Adds (direction +1) or removes (-1) `image` to or from the mean; `mean` is an 8-bit
    // greyscale image of the same size, changed in place (any content while the set is
    // empty). False, nothing changed, when the sizes or formats do not fit, a set of
    // MaxImages images gets another one, or memory runs out. A removal must give back
    // exactly an image that was added. The count reaching 0 empties the set; `mean` stays.
    bool update(QImage &mean, const QImage &image, int direction);
    void clear();

    uint32_t count() const { return _count; }
    // Packed rows, width bytes each; empty while the set is empty.
    const std::vector<uint8_t> &remainders() const { return _remainders; }

private:
    std::vector<uint8_t> _remainders;
    uint32_t _count = 0;
};
