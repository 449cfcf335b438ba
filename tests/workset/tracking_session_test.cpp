/*
 * Pins down what a fresh tracking session holds and which parts of it a new video replaces. The
 * second test fills a session with values unlike the defaults, resets it for a 30-frame video of
 * 320 by 240, and then checks two groups: state that belongs to one video is back at its start,
 * and settings that outlast a video are untouched. The session and its view are reset by separate
 * calls, both needed for the whole state.
 */
#include <gtest/gtest.h>

#include "workset/video_source.h"
#include "support/test_video.h"
#include "support/viewed_session.h"
#include "workset/tracking_session.h"

namespace velkor {
namespace {

TEST(TrackingSession, StartsWithTheDocumentedValues) {
    testing::ViewedSession s;
    EXPECT_EQ(s.arena().calibration.size_fish, 300);
    EXPECT_EQ(s.arena().calibration.bin_threshold, 1);
    EXPECT_EQ(s.arena().aquarium.boxarea_realsize, cv::Point(150, 150));
    EXPECT_EQ(s.arena().aquarium.boxarea, cv::Rect(0, 0, 0, 0));
    EXPECT_FALSE(s.video.video_set);
    EXPECT_FALSE(s.background.background_set);
    EXPECT_TRUE(s.arena().results.heads.empty());
    ASSERT_EQ(s.rois.ROI_color.size(), 5u);
    EXPECT_EQ(s.rois.ROI_color[0], cv::Scalar(0, 0, 255));
    EXPECT_EQ(s.rois.ROI_color[4], cv::Scalar(0, 190, 150));
    EXPECT_EQ(s.view.trackbarImg.size(), cv::Size(623, 15));
    EXPECT_EQ(s.view.trackbarImg.type(), CV_8UC3);
    // countNonZero takes a single channel, so reshape(1) lays the three channels side by side: 623
    // x 15 x 3 = 28035 values are compared, and none may differ from 255.
    EXPECT_EQ(cv::countNonZero(s.view.trackbarImg.reshape(1) != 255), 0);
}

TEST(TrackingSession, NewVideoResetsPerVideoStateAndKeepsTheRest) {
    testing::TempDir dir;
    const std::string path = dir.file("fish01.avi");
    ASSERT_TRUE(testing::writeNumberedVideo(path, 30, 320, 240));
    auto video = std::make_shared<VideoSource>();
    ASSERT_TRUE(video->openVideo(path).ok());

    testing::ViewedSession s;
    // From here to the reset, each field is given a value that differs from its default, so that
    // kept and reset fields can be told apart afterwards.
    s.background.bcgdImg = cv::Mat(240, 320, CV_8UC1, cv::Scalar(7));
    s.background.background_set = true;
    s.arena().aquarium.boxarea_realsize = cv::Point(300, 200);
    s.arena().aquarium.refpoint = cv::Point(4, 5);
    s.arena().calibration.ave_fish = 12.5;
    s.arena().calibration.size_fish = 42;
    // Frame 99 lies beyond the 30 frames of the new video. It must disappear, not stay behind the
    // new entries.
    s.arena().results.heads[99] = cv::Point(1, 1);
    s.arena().results.head_marked.insert(99);
    s.arena().results.suspecious_frame = {3, 3};
    s.rois.ROIs.push_back(cv::Rect(1, 2, 3, 4));
    s.rois.ROI_color.push_back(kExtraRoiColor);
    s.view.target_frame_set = true;
    s.view.trackbarImg.setTo(cv::Scalar(0, 0, 255));

    s.resetForVideo(video, path);
    s.view.resetForVideo();

    EXPECT_EQ(s.video.num_frames, 30);
    EXPECT_EQ(s.video.filename_nopath, "fish01.avi");
    EXPECT_EQ(s.arena().aquarium.boxarea, cv::Rect(0, 0, 320, 240));
    EXPECT_EQ(s.arena().aquarium.aquabox, s.arena().aquarium.boxarea);
    ASSERT_EQ(s.arena().results.heads.size(), 30u);
    ASSERT_EQ(s.arena().results.tails.size(), 30u);
    // With 30 distinct frames in ascending order and 29 the last, this leaves room for no gap as
    // long as no frame is negative.
    EXPECT_EQ(s.arena().results.heads.rbegin()->first, 29);
    for (const auto& [frame, point] : s.arena().results.heads) EXPECT_EQ(point, cv::Point(0, 0)) << frame;
    EXPECT_TRUE(s.arena().results.head_marked.empty());
    EXPECT_TRUE(s.arena().results.suspecious_frame.empty());
    EXPECT_TRUE(s.rois.ROIs.empty());
    // The five default colours and the one added above stay, although the regions themselves are
    // cleared.
    EXPECT_EQ(s.rois.ROI_color.size(), 6u);
    EXPECT_FALSE(s.view.target_frame_set);
    // Two fields of the same calibration part ways: size_fish returns from 42 to its default,
    // while ave_fish keeps its 12.5 below.
    EXPECT_EQ(s.arena().calibration.size_fish, 300);
    EXPECT_EQ(cv::countNonZero(s.view.trackbarImg.reshape(1) != 255), 0);

    // The background stays even though it belongs to the earlier video; the reset neither clears
    // the flag nor touches the image.
    EXPECT_TRUE(s.background.background_set);
    EXPECT_EQ(s.background.bcgdImg.at<uchar>(0, 0), 7);
    EXPECT_EQ(s.arena().aquarium.boxarea_realsize, cv::Point(300, 200));
    EXPECT_EQ(s.arena().aquarium.refpoint, cv::Point(4, 5));
    EXPECT_EQ(s.arena().calibration.ave_fish, 12.5);
}

}  // namespace
}  // namespace velkor
