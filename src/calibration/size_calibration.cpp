/*
 * Turns a frame and its background into a difference image and a mask of fish pixels, then
 * measures that mask. binaryPreview fills diff and binary, which sizeStatistics reads pixel by
 * pixel as a pair; otsuThresholdInRect works from a difference image alone and derives a threshold
 * from it.
 */
#include "calibration/size_calibration.h"

#include <limits>

#include <opencv2/imgproc.hpp>

namespace velkor {

PreviewStatus binaryPreview(const cv::Mat& grey, const cv::Mat& background, const cv::Rect& mask,
                            int bin_threshold, cv::Mat& diff, cv::Mat& binary) {
    // Released before the checks, so a caller that reuses both images across calls does not find
    // the previous ones after a mismatch.
    diff.release();
    binary.release();
    if (grey.empty() || grey.type() != CV_8UC1 || background.size() != grey.size() ||
        background.type() != CV_8UC1)
        return PreviewStatus::BackgroundMismatch;
    cv::absdiff(grey, background, diff);
    binary = cv::Mat::zeros(grey.size(), CV_8UC1);
    const cv::Rect inside = mask & cv::Rect(0, 0, grey.cols, grey.rows);
    if (mask.width > 0 && mask.height > 0 && !inside.empty()) diff(inside).copyTo(binary(inside));
    cv::threshold(binary, binary, bin_threshold, 255, cv::THRESH_BINARY);
    return PreviewStatus::Made;
}

SizeStatistics sizeStatistics(const cv::Mat& diff, const cv::Mat& binary) {
    SizeStatistics st;
    long long count = 0;
    double sum = 0.0;
    // Images of different sizes skip the count, which leaves size 0, the starting extremes and a
    // mean that is not a number.
    if (diff.size() == binary.size()) {
        for (int y = 0; y < binary.rows; ++y) {
            const uchar* b = binary.ptr<uchar>(y);
            const uchar* d = diff.ptr<uchar>(y);
            for (int x = 0; x < binary.cols; ++x) {
                if (b[x] > 128) {
                    ++count;
                    const int v = d[x];
                    sum += v;
                    if (st.max_fish < v) st.max_fish = v;
                    if (st.min_fish > v) st.min_fish = v;
                }
            }
        }
    }
    st.size_fish = static_cast<int>(count);
    st.ave_fish = count > 0 ? sum / static_cast<double>(count) : std::numeric_limits<double>::quiet_NaN();
    return st;
}

int otsuThresholdInRect(const cv::Mat& diff, const cv::Rect& rect) {
    const cv::Rect inside = rect & cv::Rect(0, 0, diff.cols, diff.rows);
    if (inside.empty() || diff.type() != CV_8UC1) return -1;
    cv::Mat crop = diff(inside).clone();
    cv::Mat unused;
    // With THRESH_OTSU the 0 passed as threshold is ignored and the return value is the computed
    // one; the thresholded picture is not needed.
    return static_cast<int>(cv::threshold(crop, unused, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU));
}

}  // namespace velkor
