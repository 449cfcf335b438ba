#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <opencv2/imgproc.hpp>

#include "tracking/head.h"
#include "tracking/morphology.h"

namespace velkor {
namespace {

TEST(Kernels, AreTheDrawnCircles) {
    const uchar k4[9] = {0, 255, 0, 255, 0, 255, 0, 255, 0};
    const uchar k5[9] = {0, 255, 0, 255, 255, 255, 0, 255, 0};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(kernelK4().data[i], k4[i]) << i;
        EXPECT_EQ(kernelK5().data[i], k5[i]) << i;
    }
}

// The hand-written passes against OpenCV's own, on grey and 0/255 images of awkward sizes, read
// through a view with padded rows (which, unlike OpenCV, they take as an image of its own) and
// written over their own source.
TEST(Morphology, MatchesOpenCvWithTheSameKernels) {
    cv::RNG rng(7);
    const cv::Size sizes[] = {{1, 1}, {1, 9}, {9, 1}, {2, 2}, {3, 5}, {17, 4}, {64, 33}, {213, 160}};
    for (const cv::Size size : sizes) {
        for (const bool binary : {false, true}) {
            cv::Mat padded(size.height + 2, size.width + 5, CV_8UC1);
            rng.fill(padded, cv::RNG::UNIFORM, 0, 256);
            if (binary) cv::threshold(padded, padded, 160, 255, cv::THRESH_BINARY);
            const cv::Mat view = padded(cv::Rect(2, 1, size.width, size.height)), src = view.clone();
            const std::string what = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                     (binary ? " binary" : " grey");

            cv::Mat want, got;
            cv::erode(src, want, kernelK4());
            erodeK4(view, got);
            EXPECT_EQ(cv::norm(want, got, cv::NORM_INF), 0) << "erode K4 " << what;
            cv::erode(src, want, kernelK5());
            erodeK5(view, got);
            EXPECT_EQ(cv::norm(want, got, cv::NORM_INF), 0) << "erode K5 " << what;
            cv::morphologyEx(src, want, cv::MORPH_CLOSE, kernelK4(), cv::Point(-1, -1), 3);
            closeK4(view, got);
            EXPECT_EQ(cv::norm(want, got, cv::NORM_INF), 0) << "close K4 " << what;

            cv::Mat in_place = src.clone();
            closeK4(in_place, in_place);
            EXPECT_EQ(cv::norm(want, in_place, cv::NORM_INF), 0) << "close K4 in place " << what;
            in_place = src.clone();
            cv::erode(src, want, kernelK4());
            erodeK4(in_place, in_place);
            EXPECT_EQ(cv::norm(want, in_place, cv::NORM_INF), 0) << "erode K4 in place " << what;

            cv::erode(src, want, kernelSquare());
            erodeSquare(view, got);
            EXPECT_EQ(cv::norm(want, got, cv::NORM_INF), 0) << "erode square " << what;
        }
    }
}

TEST(FindHead, Shapes) {
    struct Case {
        const char* name;
        void (*draw)(cv::Mat&);
        cv::Point head;
    };
    const Case cases[] = {
        {"filled disc",
         [](cv::Mat& m) {
             cv::circle(m, {20, 15}, 7, 255, cv::FILLED);
         },
         {20, 15}},
        // A one-pixel line vanishes in the first peel: the centroid of the whole line.
        {"thin line",
         [](cv::Mat& m) {
             cv::line(m, {5, 10}, {30, 10}, 255);
         },
         {17, 10}},
        // Eight pixels in a 2 x 4 block: one peel empties it, so the block's own centroid.
        {"small block", [](cv::Mat& m) { m(cv::Rect(10, 10, 4, 2)).setTo(255); }, {11, 10}},
        // A 3 x 3 block peels to its centre pixel.
        {"3 x 3 block", [](cv::Mat& m) { m(cv::Rect(4, 4, 3, 3)).setTo(255); }, {5, 5}},
        {"blob touching the corner", [](cv::Mat& m) { m(cv::Rect(0, 0, 5, 5)).setTo(255); }, {1, 1}},
        // Nothing can be peeled off a blob that fills the image: the centroid of all of it.
        {"whole image filled", [](cv::Mat& m) { m.setTo(255); }, {19, 14}},
    };
    for (const Case& c : cases) {
        cv::Mat img = cv::Mat::zeros(30, 40, CV_8UC1);
        c.draw(img);
        const cv::Mat before = img.clone();
        cv::Point head(-1, -1);
        ASSERT_EQ(findHead(img, head), 0) << c.name;
        EXPECT_EQ(head, c.head) << c.name;
        EXPECT_EQ(cv::countNonZero(img != before), 0) << c.name;
    }
}

TEST(FindHead, DiscWithATailPutsTheHeadInTheDisc) {
    cv::Mat img = cv::Mat::zeros(40, 60, CV_8UC1);
    cv::circle(img, {15, 20}, 6, 255, cv::FILLED);
    cv::line(img, {15, 20}, {55, 22}, 255, 2);
    cv::Point head;
    ASSERT_EQ(findHead(img, head), 0);
    EXPECT_LE(cv::norm(head - cv::Point(15, 20)), 2.0);
}

// A large head with a body 0.8 times as wide, as the generated fish has, at any angle: the round
// peel ends on the head's centre (the cross peel ends in the body when it lies aslant).
TEST(FindHead, RoundPeelFindsALargeHeadWhateverTheBodysAngle) {
    constexpr int kRadius = 20;
    const cv::Point centre(100, 100);
    for (const double degrees : {0.0, 20.0, 45.0, 70.0, 135.0}) {
        cv::Mat img = cv::Mat::zeros(240, 240, CV_8UC1);
        const double a = degrees * CV_PI / 180.0;
        const cv::Point2d along(std::cos(a), std::sin(a)), across(-along.y, along.x);
        const cv::Point2d from(centre), to = from + along * (5.0 * kRadius);
        const double half_width = 0.8 * kRadius;
        const cv::Point body[] = {from + across * half_width, to + across * half_width,
                                  to - across * half_width, from - across * half_width};
        cv::fillConvexPoly(img, body, 4, 255);
        cv::circle(img, centre, kRadius, 255, cv::FILLED);
        cv::Point head;
        ASSERT_EQ(findHead(img, head, Peel::Round), 0) << degrees;
        EXPECT_LE(cv::norm(head - centre), 0.15 * kRadius) << degrees;
    }
}

TEST(FindHead, EmptyImageFailsAndKeepsTheHead) {
    cv::Mat img = cv::Mat::zeros(10, 10, CV_8UC1);
    cv::Point head(3, 4);
    EXPECT_EQ(findHead(img, head), -1);
    EXPECT_EQ(head, cv::Point(3, 4));
}

TEST(FindCoG, WeightsByValueAndTruncates) {
    cv::Mat img = cv::Mat::zeros(5, 5, CV_8UC1);
    img.at<uchar>(1, 1) = 100;
    img.at<uchar>(1, 4) = 50;  // x = (100 + 200) / 150 = 2, y = 1
    img.at<uchar>(3, 0) = 1;   // x = 300 / 151 = 1, y = (150 + 3) / 151 = 1
    int x = -1, y = -1;
    ASSERT_EQ(findCoG(img, x, y, 5, 5), 0);
    EXPECT_EQ(x, 1);
    EXPECT_EQ(y, 1);
    EXPECT_EQ(getBinAreaMat(img), 3);
    EXPECT_EQ(findCoG(cv::Mat::zeros(4, 4, CV_8UC1), x, y, 4, 4), -1);
}

}  // namespace
}  // namespace velkor
