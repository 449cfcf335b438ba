#include <gtest/gtest.h>

#include "display/main_view.h"
#include "display/view_fetch.h"
#include "support/test_video.h"

namespace velkor {
namespace {

// A source that yields an empty image until its good_from-th read.
struct FlakySource {
    int good_from;
    int reads = 0;
    bool fetch(int, cv::Mat& out) {
        ++reads;
        out.release();
        if (reads >= good_from) out = cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
        return !out.empty();
    }
};

TEST(FetchFrameForView, RetriesAnEmptyReadABoundedNumberOfTimes) {
    struct Case {
        int good_from;
        bool got;
        int reads;
    } cases[] = {{1, true, 1}, {3, true, 3}, {4, false, 3}, {1000000, false, 3}};
    for (const auto& c : cases) {
        FlakySource source{c.good_from};
        cv::Mat out(5, 5, CV_8UC3);
        EXPECT_EQ(fetchFrameForView(source, 0, out), c.got) << c.good_from;
        EXPECT_EQ(source.reads, c.reads) << c.good_from;
        EXPECT_EQ(out.empty(), !c.got) << c.good_from;
    }
}

// The main view as the window builds it: the current frame fetched with the bounded retry when
// the original is shown and a video is open, then composed.
cv::Mat renderMainView(const TrackingSession& s, const DisplayChecks& checks) {
    cv::Mat frame;
    if (checks.showoriginal && s.video.cap && s.video.cap->isOpened())
        fetchFrameForView(*s.video.cap, s.video.iframe_now, frame);
    return composeMainView(makeViewInputs(s.video, s.aquarium, s.rois, s.results, s.view, checks, frame));
}

class RenderMainViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testing::writeNumberedVideo(dir_.file("v.avi"), 12, 208, 120));
        auto video = std::make_shared<VideoSource>();
        ASSERT_TRUE(video->open(dir_.file("v.avi")));
        s_.resetForVideo(video, dir_.file("v.avi"));
    }
    testing::TempDir dir_;
    TrackingSession s_;
};

TEST_F(RenderMainViewTest, ShowsTheCurrentFrame) {
    for (int f : {5, 0, 11, 6}) {
        s_.video.iframe_now = f;
        const cv::Mat shown = renderMainView(s_, DisplayChecks{});
        EXPECT_EQ(testing::readFrameNumber(shown), f);
    }
}

TEST_F(RenderMainViewTest, AFrameThatCannotBeReadShowsBlackWithoutHanging) {
    DisplayChecks checks;
    checks.showrefpoint = true;
    s_.aquarium.reference_point_set = true;
    s_.aquarium.refpoint = {20, 20};
    for (int f : {12, 500, -1}) {
        s_.video.iframe_now = f;
        const cv::Mat shown = renderMainView(s_, checks);
        ASSERT_EQ(shown.size(), cv::Size(208, 120)) << f;
        EXPECT_EQ(shown.at<cv::Vec3b>(100, 100), cv::Vec3b(0, 0, 0)) << f;
        EXPECT_EQ(shown.at<cv::Vec3b>(20, 20), cv::Vec3b(0, 255, 0)) << f;
    }
}

TEST_F(RenderMainViewTest, UncheckedOriginalOrAClosedVideoIsNotRead) {
    DisplayChecks checks;
    checks.showoriginal = false;
    s_.video.iframe_now = 4;
    EXPECT_EQ(cv::countNonZero(renderMainView(s_, checks).reshape(1)), 0);

    s_.video.cap = std::make_shared<VideoSource>();
    EXPECT_EQ(cv::countNonZero(renderMainView(s_, DisplayChecks{}).reshape(1)), 0);
}

}  // namespace
}  // namespace velkor
