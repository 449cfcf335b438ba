#include "calibration/auto_threshold.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace velkor {

namespace {

constexpr int kTopThreshold = 254;
constexpr double kNoiseMargin = 6.0;        // spreads above the noise level
constexpr double kSpreadFloor = 0.5;        // a clean synthetic difference has no spread at all
constexpr double kScatterAllowance = 1.25;  // counted pixels per pixel of the largest region
constexpr double kContrastShare = 0.4;      // share of the fish's contrast the edge must reach
constexpr int kMinRegion = 3;               // fewer connected pixels do not stand out as a fish
constexpr int kGroupGap = 3;                // pixels this close belong to one region

using Histogram = std::array<long long, 256>;

// The smallest value v with at least q of the total at or below v.
int quantile(const Histogram& h, long long total, double q) {
    const double need = q * static_cast<double>(total);
    long long seen = 0;
    for (int v = 0; v < 256; ++v) {
        seen += h[static_cast<size_t>(v)];
        if (static_cast<double>(seen) >= need && seen > 0) return v;
    }
    return 255;
}

struct Regions {
    cv::Mat binary;
    cv::Mat solid;   // pixels of 8-connected regions of at least kMinRegion pixels
    cv::Mat labels;  // groups of solid pixels
    int largest_label = 0;
    int largest = 0;
    int counted = 0;
};

// Labels the pixels above threshold in groups: regions lying within a few pixels of each other
// form one group, so a fish whose eyes, body and faint tail fall apart at a threshold still
// counts as one. Specks smaller than kMinRegion join no group, so that dense noise cannot
// chain into one large group.
void label(const cv::Mat& diff, int threshold, Regions& r) {
    r.binary = diff > threshold;
    r.counted = cv::countNonZero(r.binary);
    r.largest = 0;
    r.largest_label = 0;
    if (r.counted == 0) return;
    cv::Mat regions, stats, centroids;
    const int m = cv::connectedComponentsWithStats(r.binary, regions, stats, centroids, 8, CV_32S);
    std::vector<uchar> keep(static_cast<size_t>(m), 0);
    for (int k = 1; k < m; ++k)
        keep[static_cast<size_t>(k)] = stats.at<int>(k, cv::CC_STAT_AREA) >= kMinRegion ? 255 : 0;
    r.solid.create(diff.size(), CV_8UC1);
    for (int y = 0; y < diff.rows; ++y) {
        const int* l = regions.ptr<int>(y);
        uchar* out = r.solid.ptr<uchar>(y);
        for (int x = 0; x < diff.cols; ++x) out[x] = keep[static_cast<size_t>(l[x])];
    }
    cv::Mat grouped;
    const cv::Size reach(2 * kGroupGap + 1, 2 * kGroupGap + 1);
    cv::dilate(r.solid, grouped, cv::getStructuringElement(cv::MORPH_RECT, reach));
    const int n = cv::connectedComponents(grouped, r.labels, 8, CV_32S);
    std::vector<int> area(static_cast<size_t>(n), 0);
    for (int y = 0; y < diff.rows; ++y) {
        const int* l = r.labels.ptr<int>(y);
        const uchar* b = r.solid.ptr<uchar>(y);
        for (int x = 0; x < diff.cols; ++x)
            if (b[x]) ++area[static_cast<size_t>(l[x])];
    }
    for (int k = 1; k < n; ++k)
        if (area[static_cast<size_t>(k)] > r.largest) {
            r.largest = area[static_cast<size_t>(k)];
            r.largest_label = k;
        }
}

// The 90th percentile of the difference over one labelled region: its strong core, little moved
// by a single outlier pixel.
int regionContrast(const cv::Mat& diff, const Regions& r) {
    Histogram h{};
    long long total = 0;
    for (int y = 0; y < diff.rows; ++y) {
        const int* l = r.labels.ptr<int>(y);
        const uchar* d = diff.ptr<uchar>(y);
        for (int x = 0; x < diff.cols; ++x)
            if (l[x] == r.largest_label && r.solid.ptr<uchar>(y)[x]) {
                ++h[d[x]];
                ++total;
            }
    }
    return total > 0 ? quantile(h, total, 0.9) : 0;
}

}  // namespace

CountedSize countedSize(const cv::Mat& diff, const cv::Rect& aquarium, int threshold) {
    CountedSize c;
    const cv::Rect area = aquarium & cv::Rect(0, 0, diff.cols, diff.rows);
    if (area.empty()) return c;
    Regions r;
    label(diff(area), threshold, r);
    c.counted = r.counted;
    c.largest_region = r.largest;
    return c;
}

bool sizeLooksImplausible(int counted, int aquarium_area, int largest_region) {
    if (counted <= 0) return false;
    if (static_cast<double>(counted) > 0.05 * aquarium_area) return true;
    return counted > 3.0 * std::max(largest_region, 1);
}

AutoThreshold autoThreshold(const cv::Mat& grey, const cv::Mat& background, const cv::Rect& aquarium) {
    AutoThreshold a;
    a.threshold = kTopThreshold;
    const cv::Rect area = aquarium & cv::Rect(0, 0, grey.cols, grey.rows);
    if (grey.empty() || grey.size() != background.size() || grey.type() != CV_8UC1 ||
        background.type() != CV_8UC1 || area.empty())
        return a;

    cv::Mat diff;
    cv::absdiff(grey(area), background(area), diff);
    Histogram h{};
    for (int y = 0; y < diff.rows; ++y) {
        const uchar* d = diff.ptr<uchar>(y);
        for (int x = 0; x < diff.cols; ++x) ++h[d[x]];
    }
    const long long total = static_cast<long long>(area.area());
    const int median = quantile(h, total, 0.5);
    Histogram dev{};
    for (int v = 0; v < 256; ++v) dev[static_cast<size_t>(std::abs(v - median))] += h[static_cast<size_t>(v)];
    const int mad = quantile(dev, total, 0.5);
    a.noise_level = median;
    a.noise_spread = 1.4826 * mad;
    const double spread = std::max(a.noise_spread, kSpreadFloor);
    a.noise_threshold = std::min(kTopThreshold, static_cast<int>(std::ceil(median + kNoiseMargin * spread)));

    // Raise the threshold until what lies outside the largest region is a small share of the
    // count: noise scatters into many small specks, a fish stays one region.
    int t = a.noise_threshold;
    Regions r;
    label(diff, t, r);
    while (t < kTopThreshold && r.counted > kScatterAllowance * r.largest) {
        t = std::min(kTopThreshold, t + std::max(1, t / 16));
        label(diff, t, r);
    }
    a.fish_found = r.largest >= kMinRegion;
    if (!a.fish_found) {
        a.threshold = a.noise_threshold;
        a.counted = r.counted;
        a.largest_region = r.largest;
        return a;
    }
    a.fish_contrast = regionContrast(diff, r);
    const int edge = static_cast<int>(std::lround(kContrastShare * a.fish_contrast));
    if (edge > t) {
        t = std::min(kTopThreshold, edge);
        label(diff, t, r);
    }
    a.threshold = t;
    a.counted = r.counted;
    a.largest_region = r.largest;
    return a;
}

}  // namespace velkor
