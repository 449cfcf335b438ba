/*
 * Checks the geometry of several wells in one frame: cutting a box into cells, recognising a grid
 * from cells, carrying ROIs from well to well, and deciding which well holds a point. Most tests
 * feed small hand-computed rectangles to free functions and compare exact results. The cells made
 * by gridCells are also the input of the grid and shape tests, so a fault there can show up in
 * those too.
 */
#include <gtest/gtest.h>

#include <vector>

#include "workset/arena_layout.h"

namespace velkor {
namespace {

TEST(GridCells, SplitTheOuterBoxRowByRowFromTheTopLeft) {
    const std::vector<cv::Rect> cells = gridCells(cv::Rect(10, 20, 302, 201), 2, 3);
    // 302 / 3 and 201 / 2 leave two columns and a row of pixels outside every cell.
    const std::vector<cv::Rect> expected = {{10, 20, 100, 100},  {110, 20, 100, 100},  {210, 20, 100, 100},
                                            {10, 120, 100, 100}, {110, 120, 100, 100}, {210, 120, 100, 100}};
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(gridCells(cv::Rect(0, 0, 5, 5), 1, 1), (std::vector<cv::Rect>{{0, 0, 5, 5}}));
    // Six columns in 5 pixels would give cells 5 / 6 = 0 wide, so no cells come back at all.
    EXPECT_TRUE(gridCells(cv::Rect(0, 0, 5, 5), 1, 6).empty());
    EXPECT_TRUE(gridCells(cv::Rect(0, 0, 50, 50), 0, 2).empty());
}

// The expected cv::Size is width first, so 2 rows by 3 columns reads back as {3, 2}, and {0, 0}
// stands for no grid.
TEST(GridOfCells, ReadsRowsAndColumnsBackOrNoneWhereThereIsNoGrid) {
    std::vector<cv::Rect> turned = gridCells({10, 10, 300, 200}, 2, 3);
    // Columns shift down by 0, 4 and 8 pixels, so the first row starts at y 10, 14, 18 and the
    // second at 110, 114, 118. The rows stay far apart although their tops are no longer equal.
    for (std::size_t n = 0; n < turned.size(); ++n) turned[n].y += int(n % 3) * 4;  // a plate a little turned
    const std::vector<cv::Rect> two_rows_of_unequal_length{{0, 0, 10, 10}, {20, 0, 10, 10}, {0, 20, 10, 10}};
    struct Case {
        const char* name;
        std::vector<cv::Rect> cells;
        cv::Size grid;
    };
    const Case cases[] = {
        {"2 x 3", gridCells({0, 0, 300, 200}, 2, 3), {3, 2}},
        {"8 x 12", gridCells({0, 0, 1200, 800}, 8, 12), {12, 8}},
        {"one column", gridCells({0, 0, 100, 400}, 4, 1), {1, 4}},
        {"turned a little", turned, {3, 2}},
        {"rows of unequal length", two_rows_of_unequal_length, {0, 0}},
        {"wells added in no order",
         {{50, 50, 10, 10}, {0, 0, 10, 10}, {80, 0, 10, 10}, {0, 70, 10, 10}},
         {0, 0}},
        {"none", {}, {0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(gridOfCells(c.cells), c.grid) << c.name;
}

// An ROI drawn in one well counts in each well at the same place relative to it, scaled with the
// well; one outside every well stays as drawn.
TEST(RoisInArena, MoveFromTheWellTheyWereDrawnIn) {
    std::vector<Arena> arenas(3);
    arenas[0].aquarium.aquabox = {0, 0, 100, 100};
    arenas[1].aquarium.aquabox = {100, 0, 100, 100};
    arenas[2].aquarium.aquabox = {0, 100, 200, 50};  // twice as wide, half as high
    const std::vector<cv::Rect> rois{{10, 20, 30, 40}, {300, 300, 5, 5}};
    EXPECT_EQ(roisInArena(rois, arenas, 0), rois);
    EXPECT_EQ(roisInArena(rois, arenas, 1), (std::vector<cv::Rect>{{110, 20, 30, 40}, {300, 300, 5, 5}}));
    // From the first well to the third, x and width double while y and height halve: x = 0 + 10 *
    // 2 = 20, y = 100 + 20 / 2 = 110, size 60 by 20.
    EXPECT_EQ(roisInArena(rois, arenas, 2), (std::vector<cv::Rect>{{20, 110, 60, 20}, {300, 300, 5, 5}}));
    // Drawn in the second well, it counts in the first at the same place.
    EXPECT_EQ(roisInArena({{150, 50, 10, 10}}, arenas, 0), std::vector<cv::Rect>{cv::Rect(50, 50, 10, 10)});
}

TEST(ArenaShapes, ARoundWellHoldsOnlyItsInscribedCircle) {
    // The pattern for the new arenas: its real size, movie box and fish size carry over, while
    // aquabox comes from each cell.
    Arena like;
    like.aquarium.boxarea = cv::Rect(0, 0, 200, 100);
    like.aquarium.boxarea_realsize = cv::Point(16, 16);
    like.calibration.size_fish = 42;
    const std::vector<Arena> arenas =
        arenasFor(gridCells(cv::Rect(0, 0, 200, 100), 1, 2), ArenaShape::Circle, like, 10);
    ASSERT_EQ(arenas.size(), 2u);
    EXPECT_EQ(arenas[1].aquarium.aquabox, cv::Rect(100, 0, 100, 100));
    EXPECT_EQ(arenas[1].aquarium.boxarea_realsize, cv::Point(16, 16));
    EXPECT_EQ(arenas[1].aquarium.boxarea, like.aquarium.boxarea) << "the movie's box is shared";
    EXPECT_EQ(arenas[1].calibration.size_fish, 42);
    // The last argument of arenasFor, 10, sets the length of the results.
    EXPECT_EQ(arenas[1].results.heads.size(), 10u);
    const struct {
        cv::Point2d p;
        int arena;
    } cases[] = {
        {{50, 50}, 0},   {{150, 50}, 1}, {{2, 2}, -1},     // a corner of the first cell, outside its circle
        {{99, 50}, 0},   {{100, 50}, 1}, {{199, 99}, -1},  // the last pixel of the frame, in a corner
        {{250, 50}, -1},
    };
    // Cells are half-open, so x = 99 is the first well's last column and x = 100 the second's
    // first. The point (2, 2) lies about 68 pixels from the centre (50, 50), well past the radius
    // of 50. -1 means no well.
    for (const auto& c : cases) EXPECT_EQ(arenaAt(arenas, c.p), c.arena) << c.p;

    Arena square = arenas[0];
    square.shape = ArenaShape::Rectangle;
    // The same corner point the circle left out above, now inside because only the shape differs.
    EXPECT_TRUE(insideArena(square, {2, 2}));
    const cv::Mat mask = arenaShapeMask(arenas[0].aquarium.aquabox, ArenaShape::Circle);
    // Mask coordinates count from the box's own corner. They can be passed to insideArena
    // unchanged here because the first well starts at (0, 0); another well would need its offset
    // added.
    for (int y = 0; y < mask.rows; ++y)
        for (int x = 0; x < mask.cols; ++x)
            ASSERT_EQ(mask.at<uchar>(y, x) != 0, insideArena(arenas[0], cv::Point2d(x, y))) << x << "," << y;
    // The circle's area is about 7854 pixels; the margin of 100 allows for its stepped edge.
    EXPECT_NEAR(cv::countNonZero(mask), 3.14159 * 50 * 50, 100);
}

TEST(ArenaShapes, NamesReadBackAndOthersAreRefused) {
    for (ArenaShape shape : {ArenaShape::Rectangle, ArenaShape::Circle}) {
        ArenaShape read = ArenaShape::Rectangle;
        ASSERT_TRUE(parseArenaShape(arenaShapeName(shape), read));
        EXPECT_EQ(read, shape);
    }
    ArenaShape untouched = ArenaShape::Circle;
    // The output starts as Circle so that a refused name resetting it to Rectangle would be
    // noticed.
    EXPECT_FALSE(parseArenaShape("square", untouched));
    EXPECT_EQ(untouched, ArenaShape::Circle);
}

}  // namespace
}  // namespace velkor
