#pragma once
// One image set of the defect-pixel assistant (dark or bright): its exact running mean
// and the defect mask of the last threshold pass, with the set's two thresholds.

#include "zrcrunningmean.h"

#include <QImage>

#include <cstdint>
#include <vector>

class DefectPixelParams
{
public:
    // Frees the mask and the remainders; the thresholds stay.
    void clear();
    // The set's running mean (ZrCRunningMean::update); emptying the set frees the mask.
    bool update(QImage &mean, const QImage &image, int direction);
    // The mask of `mean`: 255 where a pixel differs from the mean of its box of up to
    // 20 x 20 pixels (9 up and left, 10 down and right, clipped at the borders, taken as
    // a mean of row means) by more than the absolute threshold (absolute true) or the
    // relative threshold in percent of that local mean; 0 elsewhere. False for a null or
    // not 8-bit greyscale mean, or when memory runs out.
    bool localThreshold(const QImage &mean, bool absolute);

    uint32_t count() const { return _mean.count(); }
    const ZrCRunningMean &runningMean() const { return _mean; }
    // Packed rows of the last pass's image, width bytes each; empty before the first pass.
    const std::vector<uint8_t> &mask() const { return _mask; }

    int absoluteThreshold = 16; // grey levels
    int relativeThreshold = 12; // percent

private:
    ZrCRunningMean _mean;
    std::vector<uint8_t> _mask;
    // The horizontal pass's row means, the vertical pass's column sums and one row of
    // local means, kept between passes.
    std::vector<uint8_t> _rowMeans;
    std::vector<uint32_t> _columnSums;
    std::vector<uint8_t> _localRow;
};
