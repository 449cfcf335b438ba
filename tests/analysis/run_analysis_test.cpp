/*
 * Checks the pieces around an analysis run: the name of the summary file, the text of the joints
 * file, the joints computed for one frame, and the choice of stored joints that still match the
 * tracking results. The joints are measured against a rendered larva whose true midline is known,
 * so the tolerances are in pixels of real error.
 */
#include <gtest/gtest.h>

#include "analysis/run_analysis.h"
#include "synth/larva_video.h"
#include "workset/frame_source.h"

namespace velkor {
namespace {

TEST(SummaryPath, SitsBesideTheMeasuresFile) {
    // A trailing _measures is replaced; otherwise _summary goes before the extension. A dot in a
    // folder name or at the start of the file name does not begin an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"/d/clip.avi_measures.csv", "/d/clip.avi_summary.csv"},
        {"/d/run.csv", "/d/run_summary.csv"},
        {"/d/run", "/d/run_summary"},
        {"/d.x/run", "/d.x/run_summary"},
        {"/d/.hidden", "/d/.hidden_summary"},
        {"table.txt", "table_summary.txt"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(summaryPathFor(in), out) << in;
}

TEST(JointsFile, FrameThenEveryJointOneDecimalCrLf) {
    const std::map<int, std::vector<cv::Point2d>> joints = {
        {3, {{10.04, 20.0}, {12.55, 21.25}}},
        {7, {{-1.0, 0.0}, {2.0, 3.0}}},
    };
    // 21.25 is exact in binary, so it is a true tie and rounds to the even digit, 21.2; 12.55 is
    // stored slightly above its decimal value and gives 12.6.
    EXPECT_EQ(jointsFileText(joints, '\t'), "3\t10.0\t20.0\t12.6\t21.2\r\n7\t-1.0\t0.0\t2.0\t3.0\r\n");
    EXPECT_EQ(jointsFileText(joints, ',').substr(0, 12), "3,10.0,20.0,");
}

// The joints under either tail rule run from the head to the tail given; under the tip rule they
// follow the larva's true midline, and a bright larva on a dark floor gives the same points.
TEST(FrameJoints, FollowTheTracedMidlineUnderTheTipRule) {
    LarvaVideoOptions o;
    o.frames = 1;
    o.bouts.clear();
    // A resting bend makes the midline curved, so a straight line from head to tip would not do as
    // an answer.
    o.rest_bend_deg = 90;
    const LarvaVideo plan = planLarvaVideo(o);
    const LarvaPose& truth = plan.truth[0];
    const cv::Mat frame = renderLarvaFrame(o, 0), floor = larvaFloorGrey(o);
    const cv::Point head(truth.head), tip(truth.tip);
    const MidlineRule rule{TailRule::Tip, plan.area, FishContrast::Dark};
    const Joints traced = frameJoints(frame, floor, head, tip, 11, rule);
    ASSERT_EQ(traced.status, JointsStatus::Midline);
    ASSERT_EQ(traced.points.size(), 11u);
    EXPECT_EQ(traced.points.front(), cv::Point2d(head));
    EXPECT_EQ(traced.points.back(), cv::Point2d(tip));
    for (std::size_t k = 1; k + 1 < traced.points.size(); ++k)
        EXPECT_LE(cv::norm(traced.points[k] - truth.midline[k]), 5.0) << k;
    // ~ turns each grey v into 255 - v in both frame and floor, so the differences keep their size
    // and only change sign.
    const Joints bright = frameJoints(cv::Mat(~frame), cv::Mat(~floor), head, tip, 11,
                                      {TailRule::Tip, plan.area, FishContrast::Bright});
    for (std::size_t k = 0; k < traced.points.size(); ++k)
        EXPECT_LE(cv::norm(bright.points[k] - traced.points[k]), 1.0) << k;
    cv::Mat grey;
    toGrey(frame, grey);
    // frameMidline takes the grey image and frameJoints the frame itself; called without a rule,
    // frameJoints must agree with the BodyEnd rule.
    EXPECT_EQ(frameMidline(grey, floor, head, tip, plan.area, 11, TailRule::BodyEnd),
              frameJoints(frame, floor, head, tip, 11).points);
    // A midline that cannot be given comes back as an empty list, so callers must check before
    // using the points.
    EXPECT_TRUE(frameMidline(grey, floor, head, tip, plan.area, 21, TailRule::Tip).empty());
}

TEST(CurrentJoints, OnlyFramesWhoseHeadAndTailAreUnchanged) {
    TrackResults r = TrackResults::empty(4);
    for (int f = 0; f < 3; ++f) {
        r.heads[f] = {10 + f, 10};
        r.tails[f] = {30 + f, 10};
        r.head_marked.insert(f);
    }
    JointsByFrame stored;
    // Each stored entry carries the head and tail its joints were computed from, which is what
    // allows a later correction to be noticed.
    for (int f = 0; f < 4; ++f)
        stored[f] = {{10 + f, 10}, {30 + f, 10}, {{10.0 + f, 10.0}, {30.0 + f, 10.0}}};
    r.tails[1] = {40, 12};  // corrected after the joints were computed
    const auto current = currentJoints(stored, r);
    ASSERT_EQ(current.size(), 2u);  // frame 1 is stale and frame 3 was never tracked
    EXPECT_TRUE(current.count(0));
    EXPECT_TRUE(current.count(2));
}

}  // namespace
}  // namespace velkor
