/*
 * Checks the pictures drawn from tracked heads: the heat grid and its image, the trajectory image,
 * the speed plot, and the saving of a PNG. A shared fixture builds 300 known head positions, a
 * grey background and an aquarium, so the expected counts can be worked out by hand. Images are
 * compared through their PNG encoding, and the saving test holds the file on disk to the same
 * bytes.
 */
#include "analysis/pictures.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "support/test_video.h"

namespace velkor {
namespace {

namespace fs = std::filesystem;

// PNG is lossless, so comparing the encoded bytes of two images compares their size and every
// pixel at once.
std::vector<uchar> png(const cv::Mat& image) {
    std::vector<uchar> bytes;
    cv::imencode(".png", image, bytes);
    return bytes;
}

// Binary mode keeps line-end bytes as they are on disk. A file that cannot be opened gives an
// empty string, not an error.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A head circling inside the aquarium (100, 50, 300, 200), with every tenth head outside it.
class PicturesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int f = 0; f < 300; ++f) {
            const double a = f * 0.07;
            heads[f] = cv::Point(250 + cvRound(120 * std::cos(a)), 150 + cvRound(80 * std::sin(a)));
            // Frames 9, 19, ..., 299 land at x 29 to 69 and y 10, left of and above the aquarium:
            // 30 heads outside, 270 inside.
            if (f % 10 == 9) heads[f] = cv::Point(20 + f % 50, 10);
            frames.push_back(f);
        }
        background = cv::Mat(300, 480, CV_8UC1, cv::Scalar(180));
    }
    FramePoints heads;
    std::vector<int> frames;
    const cv::Rect aquarium{100, 50, 300, 200};
    cv::Mat background;
};

TEST_F(PicturesTest, HeatGridCountsEveryFrameOnceAndSetsOutsideHeadsApart) {
    for (int bin : {kHeatBinPx, 7, 1}) {
        SCOPED_TRACE(bin);
        const HeatGrid grid = headHeatGrid(heads, frames, aquarium, bin);
        EXPECT_EQ(grid.outside, 30);
        EXPECT_EQ(grid.used, 270);
        EXPECT_EQ(cv::sum(grid.counts)[0], 270.0);
        // Rounded up so that a partial last bin is kept: for bin 7, 306 / 7 gives 43 columns,
        // where 300 / 7 would give 42 and lose the last 6 pixels.
        EXPECT_EQ(grid.counts.cols, (300 + bin - 1) / bin);
        EXPECT_EQ(grid.counts.rows, (200 + bin - 1) / bin);
    }
}

TEST_F(PicturesTest, HeatGridBinsFromTheAquariumCorner) {
    // Offsets count from (100, 50): x 109 is offset 9, still column 0, and x 110 starts column 1.
    // The last pixel inside, (399, 249), has offsets 299 and 199, so column 29, row 19.
    const FramePoints h = {{0, {100, 50}}, {1, {109, 59}}, {2, {110, 59}}, {3, {399, 249}}, {4, {400, 249}}};
    const HeatGrid grid = headHeatGrid(h, {0, 1, 2, 3, 4, 5}, aquarium, 10);
    EXPECT_EQ(grid.counts.at<int>(0, 0), 2);
    EXPECT_EQ(grid.counts.at<int>(0, 1), 1);
    EXPECT_EQ(grid.counts.at<int>(19, 29), 1);
    EXPECT_EQ(grid.used, 4);
    EXPECT_EQ(grid.outside, 1);  // x = 400 is one past the aquarium; frame 5 has no head
}

TEST_F(PicturesTest, PicturesAreDeterministic) {
    const std::vector<cv::Rect> rois = {cv::Rect(120, 70, 60, 40)};
    const cv::Mat a = trajectoryImage(background, heads, frames, aquarium, rois);
    const cv::Mat b = trajectoryImage(background, heads, frames, aquarium, rois);
    ASSERT_EQ(a.type(), CV_8UC3);
    ASSERT_EQ(a.size(), background.size());
    EXPECT_EQ(png(a), png(b));
    EXPECT_NE(png(a), png(trajectoryImage(background, heads, {0, 1, 2}, aquarium, rois)));
    // The path is drawn in colour over the grey background.
    const cv::Vec3b on_path = a.at<cv::Vec3b>(150 + 0, 250 + 120);
    // The pixel read is the head of frame 0, at x 370, y 150; a grey pixel would have three equal
    // channels.
    EXPECT_FALSE(on_path[0] == on_path[1] && on_path[1] == on_path[2]);

    const HeatGrid grid = headHeatGrid(heads, frames, aquarium);
    EXPECT_EQ(png(heatMapImage(grid)), png(heatMapImage(grid)));
    EXPECT_EQ(heatMapImage(grid).rows, 200);
}

TEST_F(PicturesTest, SpeedPlotHasTheAskedSize) {
    Measures m;
    for (int f = 0; f < 50; ++f) {
        FrameMeasure fm;
        fm.frame = f;
        fm.usable = f != 20;
        if (fm.usable) fm.speed_mm_s = 10.0 + f % 7;
        m.frames.push_back(fm);
    }
    const cv::Mat plot = speedPlotImage(m, 25.0, cv::Size(400, 240));
    EXPECT_EQ(plot.size(), cv::Size(400, 240));
    EXPECT_EQ(png(plot), png(speedPlotImage(m, 25.0, cv::Size(400, 240))));
    // countNonZero takes one channel only, so reshape(1) lays the channels out as single values;
    // more than 500 of them must differ from white.
    EXPECT_GT(cv::countNonZero(plot.reshape(1) != 255), 500);
}

TEST_F(PicturesTest, SavePngRenamesIntoPlaceAndLeavesNoTemporary) {
    testing::TempDir dir;
    const cv::Mat image = trajectoryImage(background, heads, frames, aquarium, {});
    const std::string path = dir.file("trajectory.png");
    ASSERT_EQ(savePng(path, image), PngStatus::Saved);
    const std::string first = fileBytes(path);
    ASSERT_EQ(savePng(path, image), PngStatus::Saved);
    EXPECT_EQ(fileBytes(path), first);
    const std::vector<uchar> encoded = png(image);
    // Holds only while savePng encodes with the default settings that imencode uses in png().
    EXPECT_EQ(first, std::string(encoded.begin(), encoded.end()));
    EXPECT_EQ(cv::norm(cv::imread(path, cv::IMREAD_COLOR), image, cv::NORM_INF), 0.0);

    EXPECT_EQ(savePng(dir.file("empty.png"), cv::Mat()), PngStatus::EmptyImage);
    EXPECT_EQ(savePng(dir.file("no/such/folder/x.png"), image), PngStatus::WriteFailed);
    // A folder in the target's place: the rename fails and the temporary goes.
    fs::create_directory(dir.file("taken.png"));
    // The inner folder keeps taken.png from being empty, so it cannot be cleared away as an empty
    // folder would be.
    fs::create_directory(dir.file("taken.png/inside"));
    EXPECT_EQ(savePng(dir.file("taken.png"), image), PngStatus::RenameFailed);
    int entries = 0;
    for (const auto& e : fs::directory_iterator(dir.path())) {
        ++entries;
        EXPECT_EQ(e.path().string().find(".tmp-"), std::string::npos) << e.path();
    }
    // Just trajectory.png and taken.png: the failed saves add nothing, and the iterator does not
    // descend into taken.png.
    EXPECT_EQ(entries, 2);
}

}  // namespace
}  // namespace velkor
