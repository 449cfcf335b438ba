/*
 * Covers the path from a video source to the composed view. fetchFrameForView() is first tried
 * against a scripted source that counts its reads; then renderMainView() joins fetching,
 * makeViewInputs() and composeMainView() on a real numbered video. A frame that cannot be fetched
 * stays empty, and the view turns that into black at the video's size with the overlays still
 * drawn.
 */
#include <gtest/gtest.h>

#include "workset/video_source.h"
#include "display/main_view.h"
#include "display/view_fetch.h"
#include "support/test_video.h"
#include "support/viewed_session.h"

namespace velkor {
namespace {

// A source that yields an empty image until its good_from-th read.
struct FlakySource : FrameSource {
    explicit FlakySource(int from) : good_from(from) {}
    int good_from;
    int reads = 0;
    std::string name_ = "flaky";
    const std::string& name() const override { return name_; }
    int frameCount() const override { return 1; }
    cv::Size frameSize() const override { return {2, 2}; }
    double fps() const override { return 30.0; }
    std::shared_ptr<FrameSource> openCopy(VideoOpenResult*) const override { return nullptr; }
    FetchResult fetchFrame(int, cv::Mat& out) override {
        ++reads;
        // Clearing the output first keeps an image from an earlier read from passing for a
        // successful one.
        out.release();
        if (reads >= good_from) out = cv::Mat(2, 2, CV_8UC3, cv::Scalar(1, 2, 3));
        FetchResult r;
        r.status = out.empty() ? FetchStatus::Unreadable : FetchStatus::Ok;
        return r;
    }
};

TEST(FetchFrameForView, RetriesAnEmptyReadABoundedNumberOfTimes) {
    struct Case {
        int good_from;
        bool got;
        int reads;
    } cases[] = {{1, true, 1}, {3, true, 3}, {4, false, 3}, {1000000, false, 3}};
    for (const auto& c : cases) {
        FlakySource source(c.good_from);
        // The output starts out filled, so the check that it is empty on failure also shows that
        // old contents do not survive.
        cv::Mat out(5, 5, CV_8UC3);
        EXPECT_EQ(fetchFrameForView(source, 0, out), c.got) << c.good_from;
        EXPECT_EQ(source.reads, c.reads) << c.good_from;
        EXPECT_EQ(out.empty(), !c.got) << c.good_from;
    }
}

// The main view as the window builds it: the current frame fetched with the bounded retry when
// the original is shown and a video is open, then composed.
cv::Mat renderMainView(const testing::ViewedSession& s, const DisplayChecks& checks) {
    cv::Mat frame;
    // The fetch result is not looked at, because an empty frame already tells composeMainView() to
    // show black.
    if (checks.showoriginal && s.video.cap) fetchFrameForView(*s.video.cap, s.video.iframe_now, frame);
    return composeMainView(
        makeViewInputs(s.video, s.arena().aquarium, s.rois, s.arena().results, s.view, checks, frame));
}

class RenderMainViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Writes 12 frames, numbered 0 to 11, of 208 × 120 pixels; the tests below depend on both
        // the count and the size.
        ASSERT_TRUE(testing::writeNumberedVideo(dir_.file("v.avi"), 12, 208, 120));
        auto video = std::make_shared<VideoSource>();
        ASSERT_TRUE(video->openVideo(dir_.file("v.avi")).ok());
        s_.resetForVideo(video, dir_.file("v.avi"));
    }
    // Declared before s_, so it is destroyed after the session that was given the open video.
    testing::TempDir dir_;
    testing::ViewedSession s_;
};

TEST_F(RenderMainViewTest, ShowsTheCurrentFrame) {
    // The order jumps back to the first frame, on to the last and back again, so reading merely
    // the next frame each time would fail.
    for (int f : {5, 0, 11, 6}) {
        s_.video.iframe_now = f;
        const cv::Mat shown = renderMainView(s_, DisplayChecks{});
        EXPECT_EQ(testing::readFrameNumber(shown), f);
    }
}

TEST_F(RenderMainViewTest, AFrameThatCannotBeReadShowsBlackWithoutHanging) {
    DisplayChecks checks;
    checks.showrefpoint = true;
    s_.arena().aquarium.reference_point_set = true;
    s_.arena().aquarium.refpoint = {20, 20};
    // Frame 12 is one past the last, 500 is far past it and -1 lies before the start. The green
    // reference point shows that overlays are still drawn on the black image.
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

    // This source was never opened, but the pointer is not null, so renderMainView() does try to
    // fetch and has to end up with black.
    s_.video.cap = std::make_shared<VideoSource>();
    EXPECT_EQ(cv::countNonZero(renderMainView(s_, DisplayChecks{}).reshape(1)), 0);
}

}  // namespace
}  // namespace velkor
