/*
 * Checks the production search against slower references that must reach the same decisions. Scene
 * draws a seeded sequence of frames; the first test feeds each frame to FrameSearch and
 * PlainSearch, the second compares the two region growers on random blobs, and the third writes
 * scenes to video and compares a tracking run with a FrameSearch given whole grey frames. Scene
 * and both searches carry state, so frames must be drawn once and searched in order.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "workset/video_source.h"
#include "plain_search.h"
#include "support/test_video.h"
#include "tracking/frame_search.h"
#include "tracking/tracking.h"

namespace velkor {
namespace {

// A light, textured tank with a dark fish that hugs the walls, turns sharply, jumps far enough
// to leave the search window or lie across its edge, sometimes disappears, and shares the tank
// with a dark decoy of changing size.
class Scene {
public:
    // The box leaves a margin of a twentieth on each side: 640x480 gives a box at 32,24 of 576x432
    // and a head radius of 10. Blurring the noise turns it into soft texture around grey 185, much
    // lighter than the fish.
    Scene(cv::Size size, unsigned seed) : size_(size), rng_(seed) {
        box_ = cv::Rect(size.width / 20, size.height / 20, size.width * 9 / 10, size.height * 9 / 10);
        cv::Mat noise(size, CV_32F);
        rng_.fill(noise, cv::RNG::NORMAL, 0, 30);
        cv::GaussianBlur(noise, noise, cv::Size(0, 0), 3.0);
        noise.convertTo(tank_, CV_8U, 1.0, 185.0);
        radius_ = std::max(4, size.width / 60);
        pos_ = cv::Point2d(box_.x + box_.width / 3.0, box_.y + box_.height / 2.0);
    }

    const cv::Rect& box() const { return box_; }
    // Worked out from the head radius, not measured on the drawing: a radius of 10 gives 700.
    int fishArea() const { return static_cast<int>(7.0 * radius_ * radius_); }

    // Background as the reader hands it over: zero outside the box.
    cv::Mat background() const { return boxed(tank_); }

    // Each call advances the generator, the position and the heading, so calling it twice for one
    // index gives two different frames.
    cv::Mat next(int i) {
        // Frames 10, 21, 32 and 43 put the fish at a random place in the box, wherever it was
        // before.
        if (i % 11 == 10) {
            pos_ = cv::Point2d(rng_.uniform(box_.x, box_.x + box_.width),
                               rng_.uniform(box_.y, box_.y + box_.height));
        } else {
            // About one frame in three turns the fish by 1.6 to 3.1 radians, roughly 92 to 178
            // degrees, to either side.
            if (rng_.uniform(0.0, 1.0) < 0.35)
                angle_ += rng_.uniform(1.6, 3.1) * (rng_.uniform(0, 2) ? 1 : -1);
            // In a 576-pixel box a step can reach 82 pixels, more than the 50 from head to tail
            // end.
            const double step = rng_.uniform(0.0, box_.width / 7.0);
            pos_ += cv::Point2d(std::cos(angle_), std::sin(angle_)) * step;
        }
        // Walls stop the fish, so it often rests against them.
        pos_.x = std::clamp(pos_.x, double(box_.x), double(box_.x + box_.width - 1));
        pos_.y = std::clamp(pos_.y, double(box_.y), double(box_.y + box_.height - 1));

        // Frames 12, 25 and 38 show the bare tank, equal to the background. The fish has already
        // moved by then, so it reappears away from where it was last seen.
        if (i % 13 == 12) return boxed(tank_);
        cv::Mat img = tank_.clone();
        // With a head radius of 10 the decoy's radius runs from 2 to 31, from far smaller than the
        // head to three times its size.
        const int decoy = 2 + (i * 7) % (3 * radius_);
        cv::circle(img, cv::Point(box_.x + box_.width * 3 / 4, box_.y + box_.height / 4 + 4 * i % 50), decoy,
                   70, cv::FILLED);
        {
            const cv::Point2d dir(std::cos(angle_), std::sin(angle_));
            const cv::Point2d side(-dir.y, dir.x);
            const cv::Point2d tail = pos_ - dir * (5.0 * radius_);
            // The body tapers from 1.6 radii wide at the head to 2 pixels at the tail end.
            const cv::Point body[] = {pos_ + side * (0.8 * radius_), pos_ - side * (0.8 * radius_),
                                      tail - side, tail + side};
            cv::fillConvexPoly(img, body, 4, 80);
            // The head is drawn last and darkest, 35 against 80 for the body and 70 for the decoy.
            cv::circle(img, pos_, radius_, 35, cv::FILLED);
        }
        // Signed 16-bit values hold the negative noise; converting back to 8 bits clamps the sum
        // to 0 to 255.
        cv::Mat noise(size_, CV_16S);
        rng_.fill(noise, cv::RNG::NORMAL, 0, 3);
        cv::Mat noisy;
        img.convertTo(noisy, CV_16S);
        noisy += noise;
        noisy.convertTo(img, CV_8U);
        return boxed(img);
    }

private:
    // Returns a new image, leaving the tank untouched, and cuts off whatever part of the fish
    // sticks out past a wall.
    cv::Mat boxed(const cv::Mat& img) const {
        cv::Mat out = cv::Mat::zeros(size_, CV_8UC1);
        img(box_).copyTo(out(box_));
        return out;
    }

    cv::Size size_;
    // Texture, motion and noise all draw from this one generator, so adding or moving a draw
    // changes every later frame.
    cv::RNG rng_;
    cv::Rect box_;
    cv::Mat tank_;
    int radius_;
    cv::Point2d pos_;
    double angle_ = 0.5;
};

TEST(SearchExactness, NeighbourhoodPassesDecideAsWholeWindowPasses) {
    struct Case {
        cv::Size size;
        bool use_binval;
        unsigned seed;
    };
    const Case cases[] = {
        {{640, 480}, false, 1}, {{640, 480}, true, 2}, {{1280, 720}, false, 3}, {{1280, 720}, true, 4}};
    for (const Case& c : cases) {
        Scene scene(c.size, c.seed);
        FrameSearch::Settings settings;
        settings.boxarea = scene.box();
        settings.aquabox = scene.box();
        settings.size_fish = scene.fishArea();
        settings.use_binval = c.use_binval;
        settings.bin_threshold = 25;
        const cv::Mat background = scene.background();
        FrameSearch fast(background, settings);
        testing::PlainSearch plain(background, settings);
        int found = 0, window_frames = 0;
        for (int i = 0; i < 45; ++i) {
            const cv::Mat grey = scene.next(i);
            // Read before the search, which may change the mode for the next frame.
            window_frames += fast.windowMode();
            // Both start from the same values, so positions left alone on a lost frame compare
            // equal.
            FishPosition a{{-1, -1}, {-1, -1}}, b{{-1, -1}, {-1, -1}};
            const bool fa = fast.search(grey, a);
            const bool fb = plain.search(grey, b);
            // Once the two disagree on a find, their states part and later comparisons mean
            // little, so the test stops.
            ASSERT_EQ(fa, fb) << c.size << " frame " << i;
            EXPECT_EQ(a.head, b.head) << c.size << " frame " << i;
            EXPECT_EQ(a.tail, b.tail) << c.size << " frame " << i;
            found += fa;
        }
        // The scene must exercise both searches.
        EXPECT_GT(found, 25) << c.size;
        EXPECT_GT(window_frames, 20) << c.size;
        EXPECT_GE(45 - window_frames, 3) << c.size;
    }
}

TEST(SearchExactness, DarkCoreGrowthDecidesAsPassByPassGrowth) {
    // Blobs of candidates with few or many value levels, dark gaps and budgets from tiny to
    // larger than the blob: the order of decisions and the stop after the budget are exercised.
    struct Case {
        int levels;
        int num_pix;
        int step;  // between levels; wide steps span more values than a count by value covers
    };
    // Three levels at step 127 give only 0, 127 and 254, so many pixels tie; 200 levels at step 97
    // reach 19303. A blob has at most 89 x 69 = 6141 pixels, so the budget of 100000 cannot run
    // out.
    const Case cases[] = {{3, 1, 127},     {3, 40, 127}, {256, 5, 1},   {256, 200, 1},
                          {40, 100000, 6}, {8, 600, 36}, {200, 150, 97}};
    cv::RNG rng(11);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 20; ++trial) {
            const int w = rng.uniform(20, 90), h = rng.uniform(20, 70);
            cv::Mat blob = cv::Mat::zeros(h, w, CV_8UC1);
            for (int k = 0; k < 4; ++k)
                cv::ellipse(blob, cv::Point(rng.uniform(0, w), rng.uniform(0, h)),
                            cv::Size(rng.uniform(2, w / 3), rng.uniform(2, h / 3)), rng.uniform(0, 180), 0,
                            360, 255, cv::FILLED);
            std::vector<int> img(static_cast<size_t>(w) * h);
            std::vector<cv::Point> points;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    // Pixels outside the blob get values too, but only those inside it are listed
                    // as candidates.
                    img[static_cast<size_t>(y) * w + x] = rng.uniform(0, c.levels) * c.step;
                    if (blob.at<uchar>(y, x)) points.emplace_back(x, y);
                }
            cv::Mat fast, plain;
            brightRegionBlock(img.data(), points, fast, w, h, c.num_pix);
            testing::plainBrightRegionBlock(img.data(), points, plain, w, h, c.num_pix);
            ASSERT_EQ(cv::countNonZero(fast != plain), 0) << c.levels << " levels, budget " << c.num_pix;
        }
    }
}

// A run converts of each decoded frame only what that frame's search reads. On recorded scenes
// of both codecs and sizes it must decide every frame as searching the whole grey of each frame
// does.
TEST(SearchExactness, TrackingRunsDecideAsSearchesOfWholeFrames) {
    struct Case {
        cv::Size size;
        const char* fourcc;
        unsigned seed;
    };
    const Case cases[] = {
        {{640, 480}, "avc1", 5}, {{1280, 720}, "avc1", 6}, {{640, 480}, "MJPG", 7}, {{1280, 720}, "MJPG", 8}};
    constexpr int kFrames = 45;
    testing::TempDir dir;
    for (const Case& c : cases) {
        Scene scene(c.size, c.seed);
        const std::string path = dir.file(std::string("scene_") + c.fourcc + std::to_string(c.size.width) +
                                          (c.fourcc[0] == 'M' ? ".avi" : ".mp4"));
        {
            // The inner scope destroys the writer, which finishes the file before it is opened for
            // reading.
            cv::VideoWriter writer(
                path, cv::CAP_FFMPEG,
                cv::VideoWriter::fourcc(c.fourcc[0], c.fourcc[1], c.fourcc[2], c.fourcc[3]), 30.0, c.size);
            ASSERT_TRUE(writer.isOpened()) << path;
            cv::Mat bgr;
            for (int i = 0; i < kFrames; ++i) {
                cv::cvtColor(scene.next(i), bgr, cv::COLOR_GRAY2BGR);
                writer.write(bgr);
            }
        }
        auto source = std::make_shared<VideoSource>();
        ASSERT_TRUE(source->openVideo(path).ok());
        TrackingJob job;
        job.source = source;
        job.frame_size = c.size;
        job.num_frames = source->frameCount();
        job.background = scene.background();
        job.boxarea = scene.box();
        ArenaJob arena;
        arena.aquabox = scene.box();
        arena.size_fish = scene.fishArea();
        // The run and the reference below get the same box, fish size and background, so only the
        // way frames are read differs.
        job.arenas = {arena};
        std::vector<TrackedFrame> run;
        TrackingObserver observer;
        observer.tracked = [&run](const TrackedFrame& t) { run.push_back(t); };
        std::atomic<bool> never{false};
        ASSERT_EQ(tracking(job, never, observer), TrackingStatus::EndOfVideo);
        ASSERT_EQ(static_cast<int>(run.size()), kFrames) << path;

        FrameSearch::Settings settings;
        settings.boxarea = settings.aquabox = scene.box();
        settings.size_fish = scene.fishArea();
        FrameSearch whole(job.background, settings);
        const cv::Point centre(scene.box().x + scene.box().width / 2, scene.box().y + scene.box().height / 2);
        // Until a first find, a lost frame is expected to report the centre of the box, 320,240 at
        // 640x480.
        FishPosition previous{centre, centre};
        int lost = 0, window_frames = 0;
        cv::Mat bgr, grey;
        for (int i = 0; i < kFrames; ++i) {
            // Both codecs are lossy, so the reference reads the decoded frames again instead of
            // using the scene's own images.
            ASSERT_TRUE(source->fetchFrame(i, bgr).ok());
            toGrey(bgr, grey);
            cv::Mat boxed = cv::Mat::zeros(grey.size(), CV_8UC1);
            grey(scene.box()).copyTo(boxed(scene.box()));
            FishPosition p;
            window_frames += whole.windowMode();
            const bool found = whole.search(boxed, p);
            // A lost frame repeats the last reported position: frame 12, if lost, must carry the
            // head and tail of frame 11.
            if (!found) p = previous;
            const TrackedFrame& t = run[static_cast<size_t>(i)];
            ASSERT_EQ(t.lost, !found) << path << " frame " << i;
            EXPECT_EQ(t.head, p.head) << path << " frame " << i;
            EXPECT_EQ(t.tail, p.tail) << path << " frame " << i;
            previous = p;
            lost += !found;
        }
        // Both searches, and the switches between them, must have been exercised.
        EXPECT_GE(lost, 3) << path;
        EXPECT_GE(window_frames, 10) << path;
    }
}

}  // namespace
}  // namespace velkor
