/*
 * Decides pixel by pixel whether a frame departs from its background, first by a cheap grey-level
 * test, then by comparing the surrounding patches with their overall brightness divided out.
 * normDistSub computes the difference image and passes it to normDistSubWithDiff, which marks and
 * counts, turning to patchDistanceExact for near ties. The caller allocates output and should
 * clear it first if the border matters, since only interior pixels are written. No state is kept
 * between calls.
 */
#include "tracking/foreground.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

namespace {

// The distance between the unit-length patches, element by element as the definition reads.
// Used only where the fast form below cannot settle the comparison with certainty.
double patchDistanceExact(const cv::Mat& fg, const cv::Mat& bg, int x, int y, int r) {
    double pp = 0.0, qq = 0.0;
    for (int dy = -r; dy <= r; ++dy) {
        const uchar* p = fg.ptr<uchar>(y + dy);
        const uchar* q = bg.ptr<uchar>(y + dy);
        for (int dx = -r; dx <= r; ++dx) {
            pp += double(p[x + dx]) * p[x + dx];
            qq += double(q[x + dx]) * q[x + dx];
        }
    }
    // Both norms must be above 0, or the divisions below yield NaN; the caller checks its sums
    // first.
    const double np = std::sqrt(pp), nq = std::sqrt(qq);
    double d2 = 0.0;
    for (int dy = -r; dy <= r; ++dy) {
        const uchar* p = fg.ptr<uchar>(y + dy);
        const uchar* q = bg.ptr<uchar>(y + dy);
        for (int dx = -r; dx <= r; ++dx) {
            const double e = p[x + dx] / np - q[x + dx] / nq;
            d2 += e * e;
        }
    }
    return std::sqrt(d2);
}

}  // namespace

int normDistSubWithDiff(const cv::Mat& foreground, const cv::Mat& background, const cv::Mat& diff,
                        cv::Mat& output, int vsize, double threshSimple, double thresh, int need_npixels,
                        cv::Rect* marked) {
    const cv::Size size = foreground.size();
    const bool usable = foreground.type() == CV_8UC1 && background.type() == CV_8UC1 &&
                        diff.type() == CV_8UC1 && output.type() == CV_8UC1 && background.size() == size &&
                        diff.size() == size && output.size() == size;
    // An even vsize acts as the next odd one: 4 gives r = 2, hence a 5 x 5 patch.
    const int r = vsize / 2;
    long long counter = 0;
    // The box starts inverted, so max_x still at -1 means that nothing was marked.
    int min_x = size.width, min_y = size.height, max_x = -1, max_y = -1;
    if (usable && vsize > 0) {
        // |p/|p| - q/|q||^2 = 2 - 2 pq / (|p| |q|) with the three sums exact in integers. Only
        // pixels whose fast distance lies within a hair of thresh are recomputed the long way,
        // so every decision equals the element-by-element one.
        constexpr double kMargin = 1e-9;
        for (int y = r; y < size.height - r; ++y) {
            const uchar* a = diff.ptr<uchar>(y);
            uchar* out = output.ptr<uchar>(y);
            for (int x = r; x < size.width - r; ++x) {
                bool fore = false;
                if (a[x] > threshSimple) {
                    long long pp = 0, qq = 0, pq = 0;
                    for (int dy = -r; dy <= r; ++dy) {
                        const uchar* p = foreground.ptr<uchar>(y + dy) + x;
                        const uchar* q = background.ptr<uchar>(y + dy) + x;
                        for (int dx = -r; dx <= r; ++dx) {
                            const int pv = p[dx], qv = q[dx];
                            pp += pv * pv;
                            qq += qv * qv;
                            pq += pv * qv;
                        }
                    }
                    // An all-black patch has no direction to compare, so its pixel stays
                    // background however large the grey difference.
                    if (pp > 0 && qq > 0) {
                        const double cosine = double(pq) / std::sqrt(double(pp) * double(qq));
                        // Rounding can lift the cosine just above 1, and the clamp keeps the root
                        // real. Patches (3, 4) and (4, 3) give a cosine of 24/25 and a distance of
                        // about 0.283; (3, 4) and (6, 8) give 0.
                        const double d = std::sqrt(std::max(0.0, 2.0 - 2.0 * cosine));
                        if (d >= thresh + kMargin)
                            fore = true;
                        else if (d > thresh - kMargin)
                            fore = patchDistanceExact(foreground, background, x, y, r) >= thresh;
                    }
                }
                if (fore) {
                    out[x] = 255;
                    ++counter;
                    min_x = std::min(min_x, x);
                    max_x = std::max(max_x, x);
                    min_y = std::min(min_y, y);
                    // Rows are visited in ascending order, so the latest marked row is the
                    // largest.
                    max_y = y;
                } else {
                    out[x] = 0;
                }
            }
        }
    }
    if (marked)
        *marked = max_x < 0 ? cv::Rect() : cv::Rect(min_x, min_y, max_x - min_x + 1, max_y - min_y + 1);
    // With need_npixels at 0 or below this succeeds even with nothing marked, and the box is then
    // empty.
    return counter >= need_npixels ? 0 : -1;
}

int normDistSub(const cv::Mat& foreground, const cv::Mat& background, cv::Mat& output, int vsize,
                double threshSimple, double thresh, int need_npixels) {
    // cv::absdiff would throw on such a pair, so the result for zero marked pixels is returned
    // before it.
    if (foreground.size() != background.size() || foreground.type() != background.type())
        return 0 >= need_npixels ? 0 : -1;
    cv::Mat diff;
    cv::absdiff(background, foreground, diff);
    return normDistSubWithDiff(foreground, background, diff, output, vsize, threshSimple, thresh,
                               need_npixels);
}

void cvtMat2uchar(const cv::Mat& img, unsigned char* uchar_img) {
    for (int y = 0; y < img.rows; ++y) {
        // Rows of a cv::Mat may be padded, while the destination is packed and must hold rows *
        // cols bytes.
        std::memcpy(uchar_img + static_cast<size_t>(y) * img.cols, img.ptr<uchar>(y), img.cols);
    }
}

}  // namespace velkor
