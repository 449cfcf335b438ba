/*
 * Checks the file names for the results of single arenas and the CSV table that holds several
 * arenas together, a row for each arena and frame of the range.
 */
#include <gtest/gtest.h>

#include <vector>

#include "results/result_export.h"

namespace velkor {
namespace {

TEST(ArenaResults, NamesCountArenasFromOneInTwoDigits) {
    EXPECT_EQ(arenaTrackingResultName("plate.mp4", 0, false), "plate.mp4_arena01_tracking.txt");
    EXPECT_EQ(arenaTrackingResultName("plate.mp4", 95, true), "plate.mp4_arena96_tracking.csv");
    EXPECT_EQ(arenasCsvName("plate.mp4"), "plate.mp4_arenas.csv");
}

TEST(ArenaResults, TheLongTableHoldsARowPerArenaAndFrame) {
    std::vector<Arena> arenas(2);
    for (Arena& a : arenas) a.results = TrackResults::empty(3);
    arenas[0].results.heads[1] = {10, 11};
    arenas[0].results.tails[1] = {12, 13};
    arenas[1].results.heads[2] = {20, 21};
    arenas[1].results.suspecious_frame = {2, 2};  // flagged twice, one row all the same
    FrameRange range;
    range.first = 1;
    range.last = 2;
    // Arenas are numbered from one while frames keep their index, so frame 0, outside the range,
    // has no row. A frame without points gives zeros.
    EXPECT_EQ(arenasCsvText(arenas, range),
              "arena,frame,head_x,head_y,tail_x,tail_y,lost\n"
              "1,1,10,11,12,13,0\n"
              "1,2,0,0,0,0,0\n"
              "2,1,0,0,0,0,0\n"
              "2,2,20,21,0,0,1\n");
}

}  // namespace
}  // namespace velkor
