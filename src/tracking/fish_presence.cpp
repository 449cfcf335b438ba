/*
 * Counts how many pixels of a region stand out from the background, from a label image or a mask,
 * and tests that count against the fish size.
 */
#include "tracking/fish_presence.h"

#include <algorithm>
#include <cmath>

namespace velkor {

namespace {
constexpr double kShareOfFish = 0.1;
constexpr int kFewestPixels = 2;
}  // namespace

bool regionCanBeFish(const RegionEvidence& evidence) {
    // The need stays fractional: a size of 255 gives 25.5, so 26 pixels pass and 25 fail. For a
    // size of 12 the share is 1.2 and the floor of two decides.
    const double need = std::max(static_cast<double>(kFewestPixels), kShareOfFish * evidence.size_fish);
    return evidence.pixels > 0 && evidence.above_threshold >= need;
}

RegionEvidence regionEvidence(const short* labels, int label, const cv::Mat& diff, int size_fish,
                              int bin_threshold) {
    RegionEvidence e;
    e.size_fish = size_fish;
    for (int y = 0; y < diff.rows; ++y) {
        const short* l = labels + static_cast<size_t>(y) * static_cast<size_t>(diff.cols);
        const uchar* d = diff.ptr<uchar>(y);
        for (int x = 0; x < diff.cols; ++x)
            if (l[x] == label) {
                ++e.pixels;
                if (d[x] > bin_threshold) ++e.above_threshold;
            }
    }
    return e;
}

RegionEvidence regionEvidence(const cv::Mat& mask, const cv::Mat& diff, int size_fish, int bin_threshold) {
    RegionEvidence e;
    e.size_fish = size_fish;
    // Evidence with zero pixels is returned here, which regionCanBeFish rejects.
    if (mask.size() != diff.size()) return e;
    for (int y = 0; y < diff.rows; ++y) {
        const uchar* m = mask.ptr<uchar>(y);
        const uchar* d = diff.ptr<uchar>(y);
        for (int x = 0; x < diff.cols; ++x)
            if (m[x]) {
                ++e.pixels;
                if (d[x] > bin_threshold) ++e.above_threshold;
            }
    }
    return e;
}

}  // namespace velkor
