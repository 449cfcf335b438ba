#pragma once

#include <opencv2/core.hpp>

namespace velkor {

// The binary preview of one grey frame: diff = |grey - background|, binary = diff inside the
// mask rectangle (0 outside; a rectangle of non-positive extent keeps nothing) thresholded at
// bin_threshold (255 where strictly greater). A background without the frame's size and type
// leaves diff and binary empty.
enum class PreviewStatus { Made, BackgroundMismatch };
PreviewStatus binaryPreview(const cv::Mat& grey, const cv::Mat& background, const cv::Rect& mask,
                            int bin_threshold, cv::Mat& diff, cv::Mat& binary);

struct SizeStatistics {
    int size_fish = 0;
    int min_fish = 2147483647;
    int max_fish = -2147483647 - 1;
    double ave_fish = 0.0;  // 0.0 / 0.0 (not a number) when no pixel counts
};

// Counts the pixels where binary is above 128 and gathers the smallest, largest and mean
// difference value over them, visiting the frame in row-major order.
SizeStatistics sizeStatistics(const cv::Mat& diff, const cv::Mat& binary);

// Otsu's threshold of the difference image over the pixels inside rect (clipped to the image);
// -1 when rect holds no pixel.
int otsuThresholdInRect(const cv::Mat& diff, const cv::Rect& rect);

}  // namespace velkor
