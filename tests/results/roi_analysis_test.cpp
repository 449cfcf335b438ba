/*
 * Tests how frames are classed against a region of interest: head outside, head inside, or head
 * inside and pointing at a chosen wall within a given angle. A table of single classifications
 * comes first. fillSixFrames then sets up a session whose frames have known classes, and
 * analyseRoi runs over it with and without a target range. The remaining tests cover the text
 * forms of the results, the file names, the parsing of typed angles and indices, and the class
 * colours.
 */
#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "results/roi_analysis.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

// Columns 100 ... 150 and rows 100 ... 140 count as inside (right and bottom bounds inclusive).
const cv::Rect kRoi(100, 100, 50, 40);

// One call of classifyFrame with its expected class. angle is the tolerance A in degrees; D in the
// names is how far the fish's direction is turned away from the wall.
struct ClassCase {
    const char* name;
    int wall;
    double angle;
    cv::Point head;
    cv::Point tail;
    int expected;
};

TEST(ClassifyFrame, TableOfCases) {
    // Image y grows downwards, so pointing up means a head y below the tail's. With head (130,
    // 119) and tail (120, 120) the fish goes 10 right and 1 up, about 84 degrees off the top wall.
    // The rows with tiny offsets pin the rounding of the computed angle: straight up still passes
    // at A = -0.000001, and the right diagonal needs more than 45.000001. A more exact formula
    // would flip such rows. A head on its tail has no direction, so even 180 does not make it
    // heading.
    const ClassCase cases[] = {
        {"left of the ROI", kWallTop, 30, {99, 120}, {99, 130}, kHeadOutside},
        {"right edge plus one pixel is inside", kWallTop, 30, {150, 120}, {150, 130}, kHeadInsideHeading},
        {"right edge plus two pixels is outside", kWallTop, 30, {151, 120}, {151, 130}, kHeadOutside},
        {"bottom edge plus one pixel is inside", kWallBottom, 30, {120, 140}, {120, 130}, kHeadInsideHeading},
        {"bottom edge plus two pixels is outside", kWallBottom, 30, {120, 141}, {120, 130}, kHeadOutside},
        {"above the ROI", kWallTop, 30, {120, 99}, {120, 110}, kHeadOutside},
        {"top-left corner is inside", kWallTop, 30, {100, 100}, {100, 110}, kHeadInsideHeading},

        {"top, straight up, A = 0", kWallTop, 0, {120, 110}, {120, 130}, kHeadInsideHeading},
        {"top, straight up, A slightly negative",
         kWallTop,
         -0.000001,
         {120, 110},
         {120, 130},
         kHeadInsideHeading},
        {"top, straight up, A below the rounding", kWallTop, -0.000003, {120, 110}, {120, 130}, kHeadInside},
        {"bottom, straight down, A = 0", kWallBottom, 0, {120, 130}, {120, 110}, kHeadInsideHeading},
        {"right, level, A = 0", kWallRight, 0, {130, 120}, {110, 120}, kHeadInsideHeading},
        {"left, level, A = 0", kWallLeft, 0, {110, 120}, {130, 120}, kHeadInsideHeading},

        {"top, diagonal, A = 45", kWallTop, 45, {120, 110}, {110, 120}, kHeadInsideHeading},
        {"bottom, diagonal, A = 45", kWallBottom, 45, {120, 130}, {130, 120}, kHeadInsideHeading},
        {"right, diagonal, A = 45", kWallRight, 45, {130, 120}, {120, 130}, kHeadInside},
        {"left, diagonal, A = 45", kWallLeft, 45, {110, 120}, {120, 110}, kHeadInside},
        {"top, diagonal, A just under 45", kWallTop, 44.999999, {120, 110}, {110, 120}, kHeadInsideHeading},
        {"right, diagonal, A just over 45", kWallRight, 45.000001, {130, 120}, {120, 130}, kHeadInside},
        {"right, diagonal, A = 45.000002", kWallRight, 45.000002, {130, 120}, {120, 130}, kHeadInsideHeading},

        {"head on the tail, top", kWallTop, 180, {120, 120}, {120, 120}, kHeadInside},
        {"head on the tail, bottom", kWallBottom, 180, {120, 120}, {120, 120}, kHeadInside},
        {"head on the tail, right", kWallRight, 180, {120, 120}, {120, 120}, kHeadInside},
        {"head on the tail, left", kWallLeft, 180, {120, 120}, {120, 120}, kHeadInside},

        {"top, head below the tail", kWallTop, 180, {120, 130}, {120, 110}, kHeadInside},
        {"right, head left of the tail", kWallRight, 180, {110, 120}, {130, 120}, kHeadInside},
        {"top, nearly level: D about 84 > 30", kWallTop, 30, {130, 119}, {120, 120}, kHeadInside},
        {"top, nearly level: D about 84 <= 85", kWallTop, 85, {130, 119}, {120, 120}, kHeadInsideHeading},
        {"left, steep: D about 84 > 30", kWallLeft, 30, {119, 110}, {120, 120}, kHeadInside},
        {"bottom, 30 degrees off", kWallBottom, 30.5, {125, 130}, {120, 121}, kHeadInsideHeading},
        {"right, 1 in 7: D 8.13010224 <= A",
         kWallRight,
         8.1301026,
         {127, 120},
         {120, 121},
         kHeadInsideHeading},
        {"left, 1 in 31: D 1.84761035 > A", kWallLeft, 1.8476102, {110, 120}, {141, 121}, kHeadInside},
    };
    for (const ClassCase& c : cases) {
        EXPECT_EQ(classifyFrame(kRoi, c.wall, c.angle, c.head, c.tail), c.expected) << c.name;
    }
}

// Six frames: 0 untracked (head and tail at the origin), 1 outside, 2 inside pointing up,
// 3 inside pointing right, 4 inside pointing up, 5 untracked.
void fillSixFrames(testing::ViewedSession& s) {
    s.video.num_frames = 6;
    // Frames 0 and 5 keep these origin points and get no marks, which is how untracked frames look
    // to the analysis.
    for (int f = 0; f < 6; ++f) s.arena().results.heads[f] = s.arena().results.tails[f] = cv::Point(0, 0);
    // Entry 0 is a filler so that the index equals the frame number; the loop below starts at 1.
    // Frame 4 moves 20 up and 1 left, about 3 degrees off the top wall and so within 30, while
    // frame 3 is level and 90 degrees off.
    const cv::Point heads[] = {{0, 0}, {300, 300}, {120, 110}, {130, 120}, {125, 105}};
    const cv::Point tails[] = {{0, 0}, {300, 310}, {120, 130}, {110, 120}, {126, 125}};
    for (int f = 1; f <= 4; ++f) {
        s.arena().results.heads[f] = heads[f];
        s.arena().results.tails[f] = tails[f];
        s.arena().results.head_marked.insert(f);
        s.arena().results.tail_marked.insert(f);
    }
    // The second ROI reaches from -5 to 5 and so holds the origin, where the untracked frames have
    // their points. The ROI lists run in parallel, one entry per ROI, and have to keep the same
    // length.
    s.rois.ROIs = {kRoi, cv::Rect(-5, -5, 10, 10)};
    s.rois.ROI_realsize = {cv::Rect(10, 20, 30, 40), cv::Rect(0, 0, 5, 5)};
    s.rois.ROI_targetline = {kWallTop, kWallRight};
    s.rois.ROI_targetangle = {30.0, 30.0};
    s.rois.ROI_whenhot.resize(2);
}

TEST(AnalyseRoi, ClassifiesEveryFrameOfTheVideoWithoutTargetRange) {
    testing::ViewedSession s;
    fillSixFrames(s);
    const RoiAnalysis a = analyseRoi(s.video, s.rois, s.arena().results, s.view.targetFrames(), 0);
    EXPECT_EQ(a.status, RoiAnalysisStatus::Analysed);
    EXPECT_FALSE(a.complete);  // frames 0 and 5 were never tracked, yet the analysis runs
    const std::map<int, int> expected{{0, 0}, {1, 0}, {2, 2}, {3, 1}, {4, 2}, {5, 0}};
    EXPECT_EQ(a.whenhot, expected);
    // The two counts do not overlap: frame 3 is inside without heading, and frames 2 and 4 count
    // as heading alone.
    EXPECT_EQ(a.inside_count, 1);
    EXPECT_EQ(a.heading_count, 2);
    EXPECT_EQ(a.num_frames, 6);
}

TEST(AnalyseRoi, TargetRangeLimitsTheFramesButNotTheFrameCount) {
    testing::ViewedSession s;
    fillSixFrames(s);
    // Both ends belong to the range, so 2 to 3 gives two classified frames, while num_frames stays
    // at the video's 6.
    s.view.target_frame_set = true;
    s.view.sttime = 2;
    s.view.lsttime = 3;
    const RoiAnalysis a = analyseRoi(s.video, s.rois, s.arena().results, s.view.targetFrames(), 0);
    EXPECT_EQ(a.whenhot, (std::map<int, int>{{2, 2}, {3, 1}}));
    EXPECT_EQ(a.inside_count, 1);
    EXPECT_EQ(a.heading_count, 1);
    EXPECT_EQ(a.num_frames, 6);

    // A start past the end is a valid range without frames: the analysis succeeds with nothing in
    // it.
    s.view.sttime = 4;
    s.view.lsttime = 3;
    const RoiAnalysis empty = analyseRoi(s.video, s.rois, s.arena().results, s.view.targetFrames(), 0);
    EXPECT_EQ(empty.status, RoiAnalysisStatus::Analysed);
    EXPECT_TRUE(empty.whenhot.empty());
    EXPECT_EQ(empty.inside_count + empty.heading_count, 0);
}

TEST(AnalyseRoi, UntrackedFramesAreInsideAnRoiHoldingTheOrigin) {
    testing::ViewedSession s;
    fillSixFrames(s);
    const RoiAnalysis a = analyseRoi(s.video, s.rois, s.arena().results, s.view.targetFrames(), 1);
    // Head and tail coincide at the origin, so there is no direction, and the class stays at
    // inside instead of heading.
    EXPECT_EQ(a.whenhot.at(0), kHeadInside);
    EXPECT_EQ(a.whenhot.at(5), kHeadInside);
    EXPECT_EQ(a.whenhot.at(2), kHeadOutside);
}

TEST(AnalyseRoi, RejectsAnIndexThatNamesNoRoi) {
    testing::ViewedSession s;
    fillSixFrames(s);
    // With two ROIs the valid indices are 0 and 1; 2 is the first one past the end, and INT_MIN is
    // the extreme that typed text might lead to.
    for (int n : {-1, 2, INT_MIN}) {
        const RoiAnalysis a = analyseRoi(s.video, s.rois, s.arena().results, s.view.targetFrames(), n);
        EXPECT_EQ(a.status, RoiAnalysisStatus::NoSuchRoi) << n;
        EXPECT_TRUE(a.whenhot.empty()) << n;
    }
}

TEST(RoiAnalysisText, FileAndClipboardListTheRangeWithZeroForFramesWithoutAClass) {
    testing::ViewedSession s;
    fillSixFrames(s);
    // Frames 1 and 4 have no class here and are written as 0. The file text ends its lines with
    // \r\n, the clipboard text with \n.
    s.rois.ROI_whenhot[0] = {{2, 2}, {3, 1}};
    FrameRange range;
    range.first = 1;
    range.last = 4;
    EXPECT_EQ(roiAnalysisFileText(s.rois, 0, range), "1\t0\r\n2\t2\r\n3\t1\r\n4\t0\r\n");
    EXPECT_EQ(roiAnalysisClipboardText(s.rois, 0, range), "1\t0\n2\t2\n3\t1\n4\t0\n");
    // The second ROI has just the empty map made by resize, so its four frames are listed as 0.
    EXPECT_EQ(roiAnalysisFileText(s.rois, 1, range), "1\t0\r\n2\t0\r\n3\t0\r\n4\t0\r\n");

    range.last = 0;
    EXPECT_EQ(roiAnalysisFileText(s.rois, 0, range), "");
    range.last = 4;
    // A stopped range gives no text even though 1 to 4 would be a valid span.
    range.stop = true;
    EXPECT_EQ(roiAnalysisClipboardText(s.rois, 0, range), "");
}

TEST(RoiAnalysisText, DefaultFileNameUsesTheVideoNameUpToItsFirstFullStop) {
    const cv::Rect mm(10, 20, 30, 40);
    // The folder is cut off first and the name then ends at its first full stop, so
    // run.2014.05.mp4 gives run, and the stop in the folder v1.0 does not matter. A name starting
    // with a full stop leaves nothing, and NO_DATA takes its place.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/clip01.avi", "clip01_ROI_10_20_30_40.txt"},   {"clip01.avi", "clip01_ROI_10_20_30_40.txt"},
        {"/data/run.2014.05.mp4", "run_ROI_10_20_30_40.txt"}, {"/data/v1.0/clip", "clip_ROI_10_20_30_40.txt"},
        {"/data/.clip.avi", "NO_DATA_ROI_10_20_30_40.txt"},   {"", "NO_DATA_ROI_10_20_30_40.txt"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(defaultRoiAnalysisName(path, mm), name) << path;
    EXPECT_EQ(defaultRoiAnalysisName("/d/a.avi", cv::Rect(-3, 0, 7, 8)), "a_ROI_-3_0_7_8.txt");
}

TEST(RoiSelectorText, LeadingNumbersAreReadAndEverythingElseIsZero) {
    // Reading stops at the first character that cannot continue a number, so "1,5" gives 1 and
    // "2e", an exponent without digits, gives 2. Words and hex forms that strtod would accept,
    // such as nan, inf and 0x10, count as zero.
    const std::pair<const char*, double> angles[] = {
        {"30.0", 30.0}, {"  22.5", 22.5}, {"45deg", 45.0}, {"-5", -5.0},  {"+7.25", 7.25}, {"1e1", 10.0},
        {"2e", 2.0},    {"2e+x", 2.0},    {".5", 0.5},     {"5.", 5.0},   {"1,5", 1.0},    {"abc", 0.0},
        {"", 0.0},      {"nan", 0.0},     {"inf", 0.0},    {"0x10", 0.0}, {"-", 0.0},      {".", 0.0},
    };
    for (const auto& [text, value] : angles) EXPECT_DOUBLE_EQ(roiAngleFromText(text), value) << text;

    // The typed number counts from 1 and the result from 0. Text without a number reads as 0 and
    // becomes -1, an index analyseRoi rejects. Too large a number is held at INT_MAX before the 1
    // is taken off.
    const std::pair<const char*, int> indices[] = {
        {"1", 0}, {" 3", 2}, {"2x", 1}, {"-2", -3}, {"abc", -1}, {"", -1}, {"99999999999", INT_MAX - 1},
    };
    for (const auto& [text, n] : indices) EXPECT_EQ(roiIndexFromText(text), n) << text;

    // Up to 15 significant digits without trailing zeros, which shows 0.1 as typed instead of its
    // nearest binary value.
    const std::pair<double, const char*> shown[] = {
        {30.0, "30"}, {22.5, "22.5"}, {0.1, "0.1"}, {1.0 / 3.0, "0.333333333333333"}, {-4.0, "-4"},
    };
    for (const auto& [angle, text] : shown) EXPECT_EQ(roiAngleText(angle), text) << angle;
}

TEST(RoiClassColor, BlackRedYellow) {
    // OpenCV orders the channels blue, green, red, so (0, 0, 255) is red and (0, 255, 255) yellow.
    EXPECT_EQ(roiClassColor(kHeadOutside), cv::Scalar(0, 0, 0));
    EXPECT_EQ(roiClassColor(kHeadInside), cv::Scalar(0, 0, 255));
    EXPECT_EQ(roiClassColor(kHeadInsideHeading), cv::Scalar(0, 255, 255));
}

}  // namespace
}  // namespace velkor
