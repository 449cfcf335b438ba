/*
 * Checks the geometric decisions made when searching a frame: which region is taken as the fish,
 * where the search window goes, and which point of the body is the tail. Each is tested alone on
 * small hand-made inputs, with the tables placing values on both sides of each limit.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "tracking/frame_search.h"

namespace velkor {
namespace {

// A candidate holds its size, its score and its position, and the result is its place in the list
// counted from 1. A runner-up competes only if its score is above 80 % of the best. Then, if the
// sizes are similar, the distance to the centre decides; otherwise the larger region wins, as with
// 120 against 60, although the smaller one scores higher.
TEST(ChooseFishRegion, Candidates) {
    const cv::Point centre(50, 50);
    struct Case {
        const char* name;
        std::vector<RegionCandidate> regions;
        int size_fish;
        int label;
    };
    const Case cases[] = {
        {"no region selects label 1", {}, 100, 1},
        {"one region", {{80, 10, {0, 0}}}, 100, 1},
        {"clear best score wins", {{80, 30, {50, 50}}, {70, 90, {0, 0}}}, 100, 2},
        // 0.8 x 100 = 80: a runner-up of 80 is not above it, 81 is.
        {"runner-up at 80 % stays out", {{80, 100, {0, 0}}, {70, 80, {50, 50}}}, 100, 1},
        {"similar sizes: nearer to the centre", {{80, 100, {0, 0}}, {70, 81, {49, 50}}}, 100, 2},
        {"similar sizes: equal distance, runner-up wins", {{80, 100, {40, 50}}, {70, 81, {60, 50}}}, 100, 2},
        {"similar sizes: best nearer", {{80, 100, {51, 50}}, {70, 81, {0, 0}}}, 100, 1},
        {"sizes differ: larger wins", {{120, 81, {50, 50}}, {60, 100, {0, 0}}}, 100, 1},
        // Ratio exactly 1.5 is not similar.
        {"ratio 1.5 decides by size", {{90, 100, {0, 0}}, {60, 95, {50, 50}}}, 100, 1},
        // Largest below 0.3 x S: all scores 0, the largest region is taken.
        {"largest too small", {{29, 10, {0, 0}}, {28, 200, {50, 50}}}, 100, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(chooseFishRegion(c.regions, c.size_fish, centre), c.label) << c.name;
}

// The window is centred by subtracting half its size: (150, 75) gives (100, 50). A negative corner
// becomes 0. A window reaching past the frame is moved to 300 - 100 - 1 = 199 and 150 - 50 - 1 =
// 99.
TEST(SearchWindow, PlacementAndClamp) {
    const int w0 = 300, h0 = 150;
    const cv::Size win(100, 50);
    struct Case {
        cv::Point centre;
        cv::Rect placed;
        cv::Rect used;
    };
    const Case cases[] = {
        {{150, 75}, {100, 50, 100, 50}, {100, 50, 100, 50}},
        {{40, 20}, {0, 0, 100, 50}, {0, 0, 100, 50}},
        {{260, 130}, {199, 99, 100, 50}, {199, 99, 100, 50}},
        // Placed touching the last column and row; the clamp moves it off them.
        {{250, 125}, {200, 100, 100, 50}, {199, 99, 100, 50}},
        {{249, 124}, {199, 99, 100, 50}, {199, 99, 100, 50}},
        {{200, 100}, {150, 75, 100, 50}, {150, 75, 100, 50}},
        {{245, 120}, {195, 95, 100, 50}, {195, 95, 100, 50}},
        {{250, 124}, {200, 99, 100, 50}, {199, 99, 100, 50}},
    };
    for (const Case& c : cases) {
        const cv::Rect placed = placeSearchWindow(c.centre, win, w0, h0);
        EXPECT_EQ(placed, c.placed) << c.centre;
        EXPECT_EQ(clampSearchWindow(placed, w0, h0), c.used) << c.centre;
    }
    EXPECT_EQ(clampSearchWindow({200, 100, 100, 50}, w0, h0), cv::Rect(199, 99, 100, 50));
}

TEST(TailPoint, FarthestCornerFromTheHead) {
    cv::Mat body = cv::Mat::zeros(40, 60, CV_8UC1);
    cv::rectangle(body, cv::Rect(10, 10, 30, 8), 255, cv::FILLED);
    cv::Point tail(-1, -1);
    ASSERT_TRUE(tailPoint(body, {12, 12}, tail));
    // The filled body spans x 10 to 39 and y 10 to 17, so the corner farthest from the head is
    // (39, 17); two pixels of tolerance are allowed.
    EXPECT_GE(tail.x, 37);
    EXPECT_GE(tail.y, 15);

    // Reset so that the last check shows a failed search leaves the caller's point untouched.
    tail = cv::Point(-1, -1);
    EXPECT_FALSE(tailPoint(cv::Mat::zeros(20, 20, CV_8UC1), {5, 5}, tail));
    EXPECT_EQ(tail, cv::Point(-1, -1));
}

}  // namespace
}  // namespace velkor
