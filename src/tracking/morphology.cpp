#include "tracking/morphology.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <opencv2/imgproc.hpp>

namespace velkor {

namespace {
cv::Mat makeCircleKernel(int thickness) {
    cv::Mat k = cv::Mat::zeros(3, 3, CV_8UC1);
    cv::circle(k, cv::Point(1, 1), 1, cv::Scalar(255), thickness, cv::LINE_8);
    return k;
}

// One pass of a 3 x 3 plus-sign kernel, with or without its centre, taking the minimum
// (erosion) or the maximum (dilation). A neighbour outside the image counts as the value that
// never wins. src and dst must not share pixels.
template <bool kMin, bool kCentre>
void crossPass(const cv::Mat& src, cv::Mat& dst) {
    CV_Assert(src.type() == CV_8UC1);
    const int w = src.cols, h = src.rows;
    dst.create(h, w, CV_8UC1);
    if (w == 0 || h == 0) return;
    constexpr uchar kNeutral = kMin ? 255 : 0;
    auto op = [](uchar a, uchar b) { return kMin ? std::min(a, b) : std::max(a, b); };
    thread_local std::vector<uchar> neutral_row;
    if (neutral_row.size() < static_cast<size_t>(w)) neutral_row.assign(static_cast<size_t>(w), kNeutral);
    for (int y = 0; y < h; ++y) {
        const uchar* s = src.ptr<uchar>(y);
        const uchar* up = y > 0 ? src.ptr<uchar>(y - 1) : neutral_row.data();
        const uchar* down = y + 1 < h ? src.ptr<uchar>(y + 1) : neutral_row.data();
        uchar* d = dst.ptr<uchar>(y);
        auto at = [&](int x) {
            uchar v = op(up[x], down[x]);
            if (kCentre) v = op(v, s[x]);
            if (x > 0) v = op(v, s[x - 1]);
            if (x + 1 < w) v = op(v, s[x + 1]);
            return v;
        };
        d[0] = at(0);
        // The inner columns have both side neighbours, a loop the compiler turns into vector code.
        for (int x = 1; x + 1 < w; ++x) {
            uchar v = op(op(up[x], down[x]), op(s[x - 1], s[x + 1]));
            if (kCentre) v = op(v, s[x]);
            d[x] = v;
        }
        if (w > 1) d[w - 1] = at(w - 1);
    }
}

// An erosion with the 3 x 3 square: the minimum of each row's three, then of three rows. A
// neighbour outside the image never wins. src and dst must not share pixels.
void squareErosionPass(const cv::Mat& src, cv::Mat& dst) {
    CV_Assert(src.type() == CV_8UC1);
    const int w = src.cols, h = src.rows;
    dst.create(h, w, CV_8UC1);
    if (w == 0 || h == 0) return;
    thread_local cv::Mat rows;
    rows.create(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y) {
        const uchar* s = src.ptr<uchar>(y);
        uchar* r = rows.ptr<uchar>(y);
        if (w == 1) {
            r[0] = s[0];
            continue;
        }
        r[0] = std::min(s[0], s[1]);
        // Both side neighbours inside: a loop the compiler turns into vector code.
        for (int x = 1; x + 1 < w; ++x) r[x] = std::min(s[x], std::min(s[x - 1], s[x + 1]));
        r[w - 1] = std::min(s[w - 1], s[w - 2]);
    }
    for (int y = 0; y < h; ++y) {
        const uchar* mid = rows.ptr<uchar>(y);
        const uchar* up = y > 0 ? rows.ptr<uchar>(y - 1) : mid;
        const uchar* down = y + 1 < h ? rows.ptr<uchar>(y + 1) : mid;
        uchar* d = dst.ptr<uchar>(y);
        for (int x = 0; x < w; ++x) d[x] = std::min(mid[x], std::min(up[x], down[x]));
    }
}

// A pass into dst, through a scratch image when dst shares src's pixels.
template <void (*kPass)(const cv::Mat&, cv::Mat&)>
void passInto(const cv::Mat& src, cv::Mat& dst) {
    if (src.empty() || dst.datastart != src.datastart) return kPass(src, dst);
    thread_local cv::Mat scratch;
    kPass(src, scratch);
    scratch.copyTo(dst);
}
}  // namespace

const cv::Mat& kernelK4() {
    static const cv::Mat k = makeCircleKernel(1);
    return k;
}

const cv::Mat& kernelK5() {
    static const cv::Mat k = makeCircleKernel(cv::FILLED);
    return k;
}

const cv::Mat& kernelSquare() {
    static const cv::Mat k = cv::Mat::ones(3, 3, CV_8UC1) * 255;
    return k;
}

void clearImage(cv::Mat& image) {
    if (image.empty()) return;
    if (image.isContinuous())
        std::memset(image.data, 0, image.total() * image.elemSize());
    else
        image.setTo(0);
}

void erodeK4(const cv::Mat& src, cv::Mat& dst) { passInto<crossPass<true, false>>(src, dst); }

void erodeK5(const cv::Mat& src, cv::Mat& dst) { passInto<crossPass<true, true>>(src, dst); }

void erodeSquare(const cv::Mat& src, cv::Mat& dst) { passInto<squareErosionPass>(src, dst); }

void fillHoles(cv::Mat& mask, int max_area) {
    if (mask.empty() || max_area <= 0) return;
    thread_local cv::Mat background, labels, stats, centroids;
    cv::compare(mask, 0, background, cv::CMP_EQ);
    const int n = cv::connectedComponentsWithStats(background, labels, stats, centroids, 4, CV_32S);
    std::vector<uchar> hole(static_cast<size_t>(n), 0);
    bool any = false;
    for (int k = 1; k < n; ++k) {
        const int* s = stats.ptr<int>(k);
        const bool inside = s[cv::CC_STAT_LEFT] > 0 && s[cv::CC_STAT_TOP] > 0 &&
                            s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] < mask.cols &&
                            s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] < mask.rows;
        hole[static_cast<size_t>(k)] = inside && s[cv::CC_STAT_AREA] <= max_area;
        any = any || hole[static_cast<size_t>(k)];
    }
    if (!any) return;
    for (int y = 0; y < mask.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uchar* m = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (hole[static_cast<size_t>(l[x])]) m[x] = 255;
    }
}

void closeK4(const cv::Mat& src, cv::Mat& dst) {
    thread_local cv::Mat a, b;
    crossPass<false, false>(src, a);
    crossPass<false, false>(a, b);
    crossPass<false, false>(b, a);
    crossPass<true, false>(a, b);
    crossPass<true, false>(b, a);
    // src is read only by the first pass, so the last may write over it.
    crossPass<true, false>(a, dst);
}

}  // namespace velkor
