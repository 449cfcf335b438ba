/*
 * Runs the region labeller on small hand-made and random images and checks the label of each pixel
 * and the data kept for each region. Exec writes the labels into the image's own buffer, while
 * region counts and measurements stay in the labeller until its next run. With sorting on, label 1
 * is the largest region and the minimum size applies; with sorting off, labels follow the scan
 * order. Region infos are indexed from 0, so label 1 belongs to info 0.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tracking/Labeling.h"

namespace velkor {
namespace {

using Labeler = Labeling<unsigned char, short>;

// Pixels and labels are stored row by row: in an image 6 wide, (2, 1) is index 8. Labels start at
// -1, a value no test expects, so a pixel that Exec fails to write is noticed.
struct Image {
    int w, h;
    std::vector<unsigned char> px;
    std::vector<short> labels;
    Image(int w_, int h_) : w(w_), h(h_), px(w_ * h_, 0), labels(w_ * h_, -1) {}
    // Both corners are included, so fill(0, 0, 9, 4) sets 10 x 5 = 50 pixels.
    void fill(int x0, int y0, int x1, int y1, unsigned char v = 255) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) px[y * w + x] = v;
    }
    short at(int x, int y) const { return labels[y * w + x]; }
    int exec(Labeler& l, bool sort, int min) { return l.Exec(px.data(), labels.data(), w, h, sort, min); }
};

TEST(Labeling, SortsBySizeAndDropsRegionsBelowTheMinimum) {
    Image img(20, 12);
    img.fill(0, 0, 9, 4);     // 50 pixels
    img.fill(12, 6, 17, 10);  // 30 pixels
    Labeler l;
    EXPECT_EQ(img.exec(l, true, 40), 0);
    EXPECT_EQ(l.GetNumOfResultRegions(), 1);
    EXPECT_EQ(img.at(3, 2), 1);
    EXPECT_EQ(img.at(14, 8), 0);
    // The dropped region is not counted as a result, yet its info can still be read after the kept
    // ones, with result 0 in place of a label.
    EXPECT_EQ(l.GetResultRegionInfo(1)->GetNumOfPixels(), 30);
    EXPECT_EQ(l.GetResultRegionInfo(1)->GetResult(), 0);
    int mx, my;
    l.GetResultRegionInfo(1)->GetMin(mx, my);
    EXPECT_EQ(mx, 12);
    EXPECT_EQ(my, 6);
}

TEST(Labeling, ConnectivityAndValues) {
    // Pixels as (x, y, value) in a 6 x 4 image.
    const std::vector<std::tuple<const char*, std::vector<std::tuple<int, int, int>>, int>> cases = {
        {"diagonal contact", {{1, 1, 255}, {2, 2, 255}}, 2},
        {"horizontal neighbours", {{1, 1, 255}, {2, 1, 255}}, 1},
        {"vertical neighbours", {{1, 1, 255}, {1, 2, 255}}, 1},
        {"different values side by side", {{1, 1, 100}, {2, 1, 200}}, 2},
        {"U shape joins", {{0, 0, 255}, {0, 1, 255}, {1, 1, 255}, {2, 1, 255}, {2, 0, 255}}, 1},
    };
    // The last member of a case is the expected region count. In the U shape the two arms are met
    // apart in row 0 and join only through row 1, so provisional labels have to be merged.
    for (const auto& [name, pixels, regions] : cases) {
        Image img(6, 4);
        for (const auto& [x, y, v] : pixels) img.px[y * 6 + x] = static_cast<unsigned char>(v);
        Labeler l;
        img.exec(l, false, 0);
        EXPECT_EQ(l.GetNumOfResultRegions(), regions) << name;
    }
}

// Code that takes label 1 as the largest region depends on this order when two regions tie.
TEST(Labeling, EqualSizesPutTheLowerRegionFirst) {
    Image img(10, 10);
    img.fill(0, 0, 2, 1);  // 6 pixels, top row 0
    img.fill(5, 6, 7, 7);  // 6 pixels, top row 6
    Labeler l;
    img.exec(l, true, 0);
    EXPECT_EQ(img.at(6, 6), 1);
    EXPECT_EQ(img.at(1, 0), 2);
}

TEST(Labeling, UnsortedLabelsFollowTheScanAndIgnoreTheMinimum) {
    Image img(10, 10);
    img.fill(6, 0, 6, 0);  // 1 pixel, met first
    img.fill(0, 3, 4, 6);  // 20 pixels
    Labeler l;
    // The minimum of 100 is above both sizes, and still both regions keep their labels.
    img.exec(l, false, 100);
    EXPECT_EQ(l.GetNumOfResultRegions(), 2);
    EXPECT_EQ(img.at(6, 0), 1);
    EXPECT_EQ(img.at(2, 4), 2);
}

TEST(Labeling, WholeImageRegionAndReuse) {
    Image img(7, 5);
    img.fill(0, 0, 6, 4);
    Labeler l;
    img.exec(l, true, 0);
    float cx, cy;
    l.GetResultRegionInfo(0)->GetCenter(cx, cy);
    int sx, sy;
    l.GetResultRegionInfo(0)->GetSize(sx, sy);
    // The centre is the mean pixel coordinate, (0 + ... + 6) / 7 = 3, while the size counts
    // pixels, 7 and not 6 - 0.
    EXPECT_FLOAT_EQ(cx, 3.0f);
    EXPECT_FLOAT_EQ(cy, 2.0f);
    EXPECT_EQ(sx, 7);
    EXPECT_EQ(sy, 5);
    EXPECT_EQ(l.GetResultRegionInfo(0)->GetNumOfPixels(), 35);

    // A second run on the same object replaces everything from the first.
    Image other(7, 5);
    other.fill(1, 1, 1, 1);
    other.fill(4, 3, 5, 3);
    other.exec(l, true, 0);
    EXPECT_EQ(l.GetNumOfResultRegions(), 2);
    EXPECT_EQ(l.GetResultRegionInfo(0)->GetNumOfPixels(), 2);
    EXPECT_EQ(other.at(0, 0), 0);
    // The pair is scanned after the single pixel but gets label 1, because it is larger.
    EXPECT_EQ(other.at(4, 3), 1);
    EXPECT_EQ(other.at(1, 1), 2);
}

TEST(Labeling, UnsortedLabelsMatchAFloodFillOnRandomImages) {
    // Sparse and dense images of several values, at widths around the 8-pixel steps in which
    // empty stretches are skipped: labels number the 4-connected same-valued regions in the
    // order their first pixel is met in the scan.
    struct Case {
        int w, h;
        int empty_percent;
    };
    const Case cases[] = {{1, 9, 50},   {7, 5, 30},  {8, 6, 60},   {9, 7, 40},
                          {31, 11, 95}, {64, 9, 99}, {100, 13, 70}};
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        for (int trial = 0; trial < 10; ++trial) {
            Image img(c.w, c.h);
            for (auto& p : img.px) {
                const int r = static_cast<int>(rng() % 100);
                // At 50 percent empty, 12 gives 0, 73 gives 255 and 74 gives 7. At 99 percent only
                // 99 is left, so the few set pixels are all 255.
                p = r < c.empty_percent ? 0 : (r % 2 ? 255 : 7);
            }
            std::vector<short> expected(img.px.size(), 0);
            short next = 0;
            for (int start = 0; start < static_cast<int>(img.px.size()); ++start) {
                if (img.px[start] == 0 || expected[start] != 0) continue;
                // Pixels are labelled when pushed, not when popped, so none enters the stack
                // twice.
                expected[start] = ++next;
                std::vector<int> stack{start};
                while (!stack.empty()) {
                    const int i = stack.back();
                    stack.pop_back();
                    const int x = i % c.w, y = i / c.w;
                    const int around[4][2] = {{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}};
                    for (const auto& [nx, ny] : around) {
                        // This must come before the index is formed: x = -1 would otherwise wrap
                        // to the last pixel of the row above.
                        if (nx < 0 || ny < 0 || nx >= c.w || ny >= c.h) continue;
                        const int j = ny * c.w + nx;
                        if (img.px[j] == img.px[start] && expected[j] == 0) {
                            expected[j] = next;
                            stack.push_back(j);
                        }
                    }
                }
            }
            Labeler l;
            img.exec(l, false, 0);
            EXPECT_EQ(l.GetNumOfResultRegions(), next) << c.w << " x " << c.h;
            EXPECT_EQ(img.labels, expected) << c.w << " x " << c.h << " trial " << trial;
        }
    }
}

TEST(Labeling, EmptyImageHasNoRegion) {
    Image img(5, 5);
    Labeler l;
    img.exec(l, true, 1);
    EXPECT_EQ(l.GetNumOfResultRegions(), 0);
    for (short v : img.labels) EXPECT_EQ(v, 0);
}

TEST(Labeling, MoreRegionsThanLabelsLeavesTheRestUnlabelled) {
    // 37500 isolated pixels, one every other column and row.
    Image img(500, 300);
    // 250 columns by 150 rows; a short label ends at 32767, which leaves 4733 regions without one.
    for (int y = 0; y < 300; y += 2)
        for (int x = 0; x < 500; x += 2) img.px[y * 500 + x] = 255;
    Labeler l;
    img.exec(l, false, 0);
    EXPECT_EQ(l.GetNumOfResultRegions(), 32767);
    // A label counter that overflowed would show up here as a negative value.
    for (short v : img.labels) EXPECT_GE(v, 0);
    // This is the last region in the scan, so it is among those left at 0.
    EXPECT_EQ(img.at(498, 298), 0);
    EXPECT_EQ(img.at(0, 0), 1);
}

}  // namespace
}  // namespace velkor
