#include <gtest/gtest.h>

#include <vector>

#include <opencv2/imgproc.hpp>

#include "tracking/body_search.h"

namespace velkor {
namespace {

struct Field {
    int w, h;
    std::vector<int> img;
    std::vector<cv::Point> cands;
    Field(int w_, int h_) : w(w_), h(h_), img(w_ * h_, 0) {}
    void cand(int x, int y, int v) {
        img[y * w + x] = v;
        cands.emplace_back(x, y);
    }
    cv::Mat grow(int num_pix) {
        cv::Mat dst;
        brightRegionBlock(img.data(), cands, dst, w, h, num_pix);
        return dst;
    }
};

TEST(BrightRegionBlock, GrowthRules) {
    {
        // Equally bright candidates in a row: the seed is x = 2 (first largest block). The first
        // pass sees only the seed, so x = 0 ... 5 join and every farther one, reaching the
        // threshold while isolated, is discarded for good whatever the budget.
        Field f(20, 3);
        for (int x = 0; x < 20; ++x) f.cand(x, 1, 100);
        const cv::Mat dst = f.grow(100);
        EXPECT_EQ(cv::countNonZero(dst), 6);
        EXPECT_EQ(dst.at<uchar>(1, 5), 255);
        EXPECT_EQ(dst.at<uchar>(1, 6), 0);
    }
    {
        // Falling brightness: seed x = 2 at threshold 98; the first pass adds x = 0 and 1, the
        // second x = 3, after which 4 > 3 pixels end the growth.
        Field f(20, 3);
        for (int x = 0; x < 20; ++x) f.cand(x, 1, 100 - x);
        const cv::Mat dst = f.grow(3);
        EXPECT_EQ(cv::countNonZero(dst), 4);
        EXPECT_EQ(dst.at<uchar>(1, 3), 255);
        EXPECT_EQ(dst.at<uchar>(1, 4), 0);
    }
}

TEST(BrightRegionBlock, BudgetZeroKeepsOnlyTheSeed) {
    Field f(10, 10);
    f.cand(2, 2, 50);
    f.cand(3, 2, 200);
    f.cand(4, 2, 60);
    const cv::Mat dst = f.grow(0);
    EXPECT_EQ(cv::countNonZero(dst), 1);
    EXPECT_EQ(dst.at<uchar>(2, 3), 255);
}

TEST(BrightRegionBlock, IsolatedCandidateIsDiscardedForGood) {
    Field f(30, 5);
    f.cand(2, 2, 200);  // seed
    f.cand(3, 2, 150);
    f.cand(4, 2, 100);
    f.cand(10, 2, 150);  // as bright as the second, but 6 columns from the region when it is reached
    f.cand(7, 2, 90);    // later the region reaches next to it
    const cv::Mat dst = f.grow(100);
    EXPECT_EQ(dst.at<uchar>(2, 4), 255);
    EXPECT_EQ(dst.at<uchar>(2, 7), 255);
    EXPECT_EQ(dst.at<uchar>(2, 10), 0);
}

TEST(BrightRegionBlock, EmptyCandidatesGiveAnEmptyImage) {
    Field f(8, 6);
    const cv::Mat dst = f.grow(10);
    ASSERT_EQ(dst.size(), cv::Size(8, 6));
    EXPECT_EQ(cv::countNonZero(dst), 0);
}

TEST(BrightRegionBlock, SeedIsTheBrightestBlockNotTheBrightestPixel) {
    Field f(12, 12);
    f.cand(2, 2, 255);  // lone bright pixel
    for (int y = 7; y <= 9; ++y)
        for (int x = 7; x <= 9; ++x) f.cand(x, y, 120);  // block sum 9 x 120 beats 255
    const cv::Mat dst = f.grow(0);
    ASSERT_EQ(cv::countNonZero(dst), 1);
    // The first candidate with the largest 4 x 4 block (columns x-2..x+1, rows y-2..y+1).
    EXPECT_EQ(dst.at<uchar>(8, 8), 255);
}

cv::Mat blobAt(cv::Point c, cv::Size size) {
    cv::Mat img = cv::Mat::zeros(size, CV_8UC1);
    cv::circle(img, c, 5, 200, cv::FILLED);
    cv::GaussianBlur(img, img, cv::Size(0, 0), 3.0);
    return img;
}

TEST(GaussianMatching, SearchSquareIsEightByEight) {
    const cv::Size size(60, 60);
    const cv::Mat mask(size, CV_8UC1, cv::Scalar(255));
    struct Case {
        cv::Point blob;
        cv::Point expected;
    };
    const Case cases[] = {
        {{30, 30}, {30, 30}},
        {{27, 28}, {27, 28}},  // offset -3, -2 is examined
        {{34, 34}, {33, 33}},  // offset +4 is not: the nearest examined position wins
        {{26, 26}, {26, 26}},  // offset -4 is examined
    };
    for (const Case& c : cases) {
        cv::Point m(-1, -1);
        ASSERT_EQ(gaussianMatching(blobAt(c.blob, size), mask, 5.0, 25, {30, 30}, 9, m), 0);
        EXPECT_EQ(m, c.expected) << c.blob;
    }
}

TEST(GaussianMatching, OnlyMaskPositionsCount) {
    const cv::Size size(60, 60);
    const cv::Mat input = blobAt({30, 30}, size);
    cv::Mat mask = cv::Mat::zeros(size, CV_8UC1);
    mask.at<uchar>(32, 28) = 255;
    cv::Point m(-1, -1);
    ASSERT_EQ(gaussianMatching(input, mask, 5.0, 25, {30, 30}, 9, m), 0);
    EXPECT_EQ(m, cv::Point(28, 32));

    // No position on the mask: nothing found, the point is left as it was.
    m = cv::Point(7, 8);
    EXPECT_EQ(gaussianMatching(input, cv::Mat::zeros(size, CV_8UC1), 5.0, 25, {30, 30}, 9, m), -1);
    EXPECT_EQ(m, cv::Point(7, 8));
    // An all-zero input has no defined score anywhere.
    EXPECT_EQ(gaussianMatching(cv::Mat::zeros(size, CV_8UC1), mask, 5.0, 25, {30, 30}, 9, m), -1);
}

TEST(GaussianMatching, NearTheImageEdgeStaysInside) {
    const cv::Size size(20, 20);
    const cv::Mat input = blobAt({1, 1}, size);
    const cv::Mat mask(size, CV_8UC1, cv::Scalar(255));
    cv::Point m(-1, -1);
    ASSERT_EQ(gaussianMatching(input, mask, 5.0, 25, {0, 0}, 9, m), 0);
    EXPECT_GE(m.x, 0);
    EXPECT_GE(m.y, 0);
    EXPECT_LE(m.x, 3);
    EXPECT_LE(m.y, 3);
}

}  // namespace
}  // namespace velkor
