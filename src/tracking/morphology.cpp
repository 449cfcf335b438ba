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

// A pass into dst, through a scratch image when dst shares src's pixels.
template <bool kMin, bool kCentre>
void crossInto(const cv::Mat& src, cv::Mat& dst) {
    if (src.empty() || dst.datastart != src.datastart) return crossPass<kMin, kCentre>(src, dst);
    thread_local cv::Mat scratch;
    crossPass<kMin, kCentre>(src, scratch);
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

void clearImage(cv::Mat& image) {
    if (image.empty()) return;
    if (image.isContinuous())
        std::memset(image.data, 0, image.total() * image.elemSize());
    else
        image.setTo(0);
}

void erodeK4(const cv::Mat& src, cv::Mat& dst) { crossInto<true, false>(src, dst); }

void erodeK5(const cv::Mat& src, cv::Mat& dst) { crossInto<true, true>(src, dst); }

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
