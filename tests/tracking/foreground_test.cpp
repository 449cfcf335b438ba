/*
 * Checks the foreground test that compares patches of a frame with the same patches of the
 * background. normDistSub is run on random scenes against a slow per-pixel reference, then on
 * hand-made images where the answer is known in advance. Both sides work on patches scaled to unit
 * length, so a change of brightness alone does not count as foreground. A last test covers copying
 * an image region into a plain array.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "tracking/foreground.h"

namespace velkor {
namespace {

// The test written out the long way, for comparison with the library's fast form.
cv::Mat referenceForeground(const cv::Mat& fg, const cv::Mat& bg, int vsize, double simple, double thresh) {
    // Pixels closer than r to an edge have no full patch and keep this zero; for vsize 5 that is a
    // border of two pixels.
    cv::Mat out = cv::Mat::zeros(fg.size(), CV_8UC1);
    const int r = vsize / 2;
    for (int y = r; y < fg.rows - r; ++y) {
        for (int x = r; x < fg.cols - r; ++x) {
            double pp = 0, qq = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    pp += std::pow(fg.at<uchar>(y + dy, x + dx), 2.0);
                    qq += std::pow(bg.at<uchar>(y + dy, x + dx), 2.0);
                }
            double d2 = 0;
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    // Dividing by the patch's length leaves only its pattern. If a patch is all
                    // zero this is 0/0, which gives NaN; the later >= is then false and the pixel
                    // stays background.
                    const double e = fg.at<uchar>(y + dy, x + dx) / std::sqrt(pp) -
                                     bg.at<uchar>(y + dy, x + dx) / std::sqrt(qq);
                    d2 += e * e;
                }
            const int a = std::abs(fg.at<uchar>(y, x) - bg.at<uchar>(y, x));
            // The limits differ at equality: a distance equal to thresh passes, but a grey
            // difference equal to simple does not, so with simple 10 a pixel must differ by at
            // least 11.
            if (std::sqrt(d2) >= thresh && a > simple) out.at<uchar>(y, x) = 255;
        }
    }
    return out;
}

// Values stay between 90 and 150, so no patch is all zero and there is room to brighten without
// saturating.
cv::Mat texturedBackground(int w, int h) {
    cv::Mat bg(h, w, CV_8UC1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            bg.at<uchar>(y, x) = static_cast<uchar>(120 + 30 * std::sin(x * 0.7) * std::cos(y * 0.5));
    return bg;
}

TEST(NormDistSub, AgreesWithTheElementwiseDefinition) {
    cv::RNG rng(3);
    for (int trial = 0; trial < 6; ++trial) {
        cv::Mat bg = texturedBackground(40, 30);
        cv::Mat fg = bg.clone();
        cv::circle(fg, cv::Point(rng.uniform(5, 35), rng.uniform(5, 25)), rng.uniform(2, 6),
                   cv::Scalar(rng.uniform(0, 90)), cv::FILLED);
        cv::Mat noise(fg.size(), CV_8UC1);
        rng.fill(noise, cv::RNG::UNIFORM, 0, 25);
        fg += noise;
        // Zeroed first because the border is compared as well.
        cv::Mat out = cv::Mat::zeros(fg.size(), CV_8UC1);
        const int ret = normDistSub(fg, bg, out, 5, 10.0, 0.08, 1);
        const cv::Mat expected = referenceForeground(fg, bg, 5, 10.0, 0.08);
        EXPECT_EQ(cv::countNonZero(out != expected), 0) << "trial " << trial;
        // With one pixel needed, the return value is 0 if any foreground exists and -1 if none
        // does.
        EXPECT_EQ(ret, cv::countNonZero(expected) >= 1 ? 0 : -1);
    }
}

TEST(NormDistSub, UniformChangesAndEdges) {
    const cv::Mat bg = texturedBackground(30, 20);
    cv::Mat brighter;
    // The brightest value becomes 225, below saturation. Pixels differ by 45 or more, well over
    // the limit of 10, so only the patch distance can keep this frame out of the foreground.
    bg.convertTo(brighter, CV_8UC1, 1.5);  // every patch keeps its unit-length form
    cv::Mat zero_bg = cv::Mat::zeros(bg.size(), CV_8UC1);
    cv::Mat dark_square = bg.clone();
    dark_square(cv::Rect(0, 0, 30, 20)).setTo(10);

    struct Case {
        const char* name;
        cv::Mat fg, bg;
        int need;
        int result;
        bool any;
    };
    const Case cases[] = {
        {"identical frame", bg, bg, 1, -1, false},
        {"uniformly brighter frame", brighter, bg, 1, -1, false},
        {"nothing needed", bg, bg, 0, 0, false},
        {"all-zero background patches", bg, zero_bg, 1, -1, false},
        {"flat dark frame on texture", dark_square, bg, 1, 0, true},
    };
    for (const Case& c : cases) {
        cv::Mat out = cv::Mat::zeros(c.fg.size(), CV_8UC1);
        EXPECT_EQ(normDistSub(c.fg, c.bg, out, 5, 10.0, 0.08, c.need), c.result) << c.name;
        EXPECT_EQ(cv::countNonZero(out) > 0, c.any) << c.name;
        // The outermost two rows and columns are never written.
        EXPECT_EQ(
            cv::countNonZero(out.rowRange(0, 2)) + cv::countNonZero(out.rowRange(out.rows - 2, out.rows)) +
                cv::countNonZero(out.colRange(0, 2)) + cv::countNonZero(out.colRange(out.cols - 2, out.cols)),
            0)
            << c.name;
    }
}

TEST(CvtMat2uchar, CopiesRowsOfARegionView) {
    cv::Mat big(6, 8, CV_8UC1);
    for (int i = 0; i < 48; ++i) big.data[i] = static_cast<uchar>(i);
    // The view's rows are 8 bytes apart in memory but 3 wide. It starts at 1 x 8 + 2 = 10 and its
    // second row at 18, so a single straight copy of 6 bytes would give 10 to 15 instead.
    const cv::Mat view = big(cv::Rect(2, 1, 3, 2));
    unsigned char out[6] = {};
    cvtMat2uchar(view, out);
    const unsigned char expected[6] = {10, 11, 12, 18, 19, 20};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(out[i], expected[i]);
}

}  // namespace
}  // namespace velkor
