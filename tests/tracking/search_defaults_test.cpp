/*
 * Runs one FrameSearch over 36 generated tank frames and checks that it still gives a stored table
 * of head and tail positions, exact to the pixel. runSearch crops the background and the frames to
 * the same box, feeds the frames in order and collects one row for each, which the test compares
 * with the table. The search keeps state between frames, so one changed decision can shift later
 * rows too.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "synth/fish_video.h"
#include "tracking/frame_search.h"
#include "workset/video_source.h"

namespace velkor {
namespace {

// Rows are brace-initialised in this order, in the table and in runSearch; swapping two int fields
// would still compile but mix up coordinates.
struct Expected {
    int frame;
    bool found;
    int hx, hy, tx, ty;
};

// A small run on generated frames (uncompressed, so the result does not depend on a codec):
// a fast fish whose course bends sharply, lost for two frames in between.
std::vector<Expected> runSearch() {
    FishVideoOptions o;
    o.width = 160;
    o.height = 120;
    o.frames = 36;
    o.speed = 6.0;
    o.frames_without_fish = {14, 15};
    FishVideoOptions empty = o;
    empty.noise_sigma = 0;
    cv::Mat background;
    toGrey(renderEmptyTank(empty), background);

    FrameSearch::Settings settings;
    // The search box spans x 4 to 153 and y 3 to 114; the aquarium, x 8 to 151 and y 6 to 113,
    // lies inside it.
    settings.boxarea = cv::Rect(4, 3, 150, 112);
    settings.aquabox = cv::Rect(8, 6, 144, 108);
    settings.size_fish = planFishVideo(o).truth[0].area;
    // Outside the box the background and each frame are both zero, so no difference shows there.
    cv::Mat boxed = cv::Mat::zeros(background.size(), CV_8UC1);
    background(settings.boxarea).copyTo(boxed(settings.boxarea));
    FrameSearch search(boxed, settings);

    std::vector<Expected> out;
    cv::Mat grey;
    for (int i = 0; i < o.frames; ++i) {
        toGrey(renderFishFrame(o, i), grey);
        cv::Mat frame = cv::Mat::zeros(grey.size(), CV_8UC1);
        grey(settings.boxarea).copyTo(frame(settings.boxarea));
        // The table holds the same -1 for the lost frames 14 and 15, so a position written on a
        // lost frame would fail.
        FishPosition p{{-1, -1}, {-1, -1}};
        const bool found = search.search(frame, p);
        out.push_back({i, found, p.head.x, p.head.y, p.tail.x, p.tail.y});
    }
    return out;
}

// Recorded from the search before its tuning numbers were named; any change to a default or to
// how the search uses it shows up here.
TEST(SearchDefaults, GiveTheEstablishedPositions) {
    const Expected expected[] = {
        {0, true, 38, 70, 32, 54},    {1, true, 41, 75, 31, 59},    {2, true, 44, 79, 31, 65},
        {3, true, 46, 81, 33, 72},    {4, true, 53, 84, 35, 78},    {5, true, 57, 85, 39, 84},
        {6, true, 62, 85, 45, 88},    {7, true, 69, 85, 50, 90},    {8, true, 74, 83, 57, 91},
        {9, true, 81, 79, 64, 91},    {10, true, 87, 76, 71, 89},   {11, true, 93, 72, 78, 85},
        {12, true, 98, 67, 85, 82},   {13, true, 103, 61, 91, 76},  {14, false, -1, -1, -1, -1},
        {15, false, -1, -1, -1, -1},  {16, true, 116, 47, 108, 60}, {17, true, 117, 45, 109, 59},
        {18, true, 121, 38, 112, 56}, {19, true, 123, 38, 115, 54}, {20, true, 123, 34, 120, 54},
        {21, true, 124, 34, 144, 38}, {22, true, 125, 33, 139, 23}, {23, true, 121, 36, 136, 23},
        {24, true, 118, 38, 132, 25}, {25, true, 115, 40, 129, 28}, {26, true, 112, 47, 126, 32},
        {27, true, 106, 50, 121, 37}, {28, true, 102, 56, 117, 42}, {29, true, 96, 61, 111, 48},
        {30, true, 91, 66, 106, 54},  {31, true, 85, 72, 101, 60},  {32, true, 80, 74, 96, 65},
        {33, true, 73, 79, 91, 70},   {34, true, 67, 83, 86, 75},   {35, true, 63, 85, 81, 80},
    };
    const std::vector<Expected> got = runSearch();
    // The loop indexes the table by the rows got, so a length mismatch must stop the test here.
    ASSERT_EQ(got.size(), std::size(expected));
    for (size_t i = 0; i < got.size(); ++i) {
        const Expected& e = expected[i];
        const Expected& g = got[i];
        EXPECT_EQ(g.found, e.found) << "frame " << e.frame;
        EXPECT_EQ(cv::Point(g.hx, g.hy), cv::Point(e.hx, e.hy)) << "frame " << e.frame;
        EXPECT_EQ(cv::Point(g.tx, g.ty), cv::Point(e.tx, e.ty)) << "frame " << e.frame;
    }
}

}  // namespace
}  // namespace velkor
