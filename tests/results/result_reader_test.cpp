/*
 * Checks the tracking result format from both ends: text made by the exporter must read back to
 * the same box and points, with tabs and with commas, and malformed text must be refused with the
 * right outcome and line number.
 */
#include <gtest/gtest.h>

#include "results/result_export.h"
#include "results/result_reader.h"

namespace velkor {
namespace {

TEST(ResultReader, ReadsBackWhatTheExportWrites) {
    TrackResults r = TrackResults::empty(6);
    // Frame 2 gets head (20, -2) and tail (2, 202). Different formulas for the four numbers expose
    // swapped columns, and the negative y shows that signs survive.
    for (int f = 0; f < 6; ++f) {
        r.heads[f] = {10 * f, -f};
        r.tails[f] = {f, 200 + f};
        r.head_marked.insert(f);
    }
    AquariumState aquarium;
    aquarium.aquabox = {12, 34, 560, 78};
    velkor::FrameRange range;
    range.first = 1;
    range.last = 4;
    for (char separator : {'\t', ','}) {
        SCOPED_TRACE(separator);
        const ResultFileContent read =
            readTrackingResultText(trackingResultFileText(aquarium, r, range, separator));
        ASSERT_EQ(read.outcome, ResultReadOutcome::Read);
        EXPECT_EQ(read.aquarium, aquarium.aquabox);
        ASSERT_EQ(read.frames.size(), 4u);
        // Rows are matched by the frame number they carry, not by position, since the range starts
        // at frame 1.
        for (const ResultFrame& f : read.frames) {
            EXPECT_EQ(f.head, r.heads.at(f.frame));
            EXPECT_EQ(f.tail, r.tails.at(f.frame));
        }
        EXPECT_EQ(read.frames.front().frame, 1);
    }
}

TEST(ResultReader, RefusesWhatTheExportNeverWrites) {
    struct Case {
        const char* text;
        ResultReadOutcome outcome;
        int bad_line;
        std::size_t frames;
    };
    const Case cases[] = {
        {"Aquarium(xywh):\t1\t2\t3\t4\n0\t1\t2\t3\t4\n\n", ResultReadOutcome::Read, 0, 1},
        {"", ResultReadOutcome::NoAquariumLine, 0, 0},
        {"0\t1\t2\t3\t4\r\n", ResultReadOutcome::NoAquariumLine, 0, 0},
        {"Aquarium(xywh):\t1\t2\t3\r\n", ResultReadOutcome::NoAquariumLine, 0, 0},
        {"Aquarium(xywh):,1,2,3,4\r\n0,1,2,3,4\r\n1\t1\t2\t3\t4\r\n", ResultReadOutcome::BadLine, 3, 0},
        {"Aquarium(xywh):\t1\t2\t3\t4\r\n0\t1\t2\t3\r\n", ResultReadOutcome::BadLine, 2, 0},
        {"Aquarium(xywh):\t1\t2\t3\t4\r\n0\t1\t2\t3\t4\t\r\n", ResultReadOutcome::BadLine, 2, 0},
        {"Aquarium(xywh):\t1\t2\t3\t4\r\n0\t1.5\t2\t3\t4\r\n", ResultReadOutcome::BadLine, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const ResultFileContent read = readTrackingResultText(c.text);
        EXPECT_EQ(read.outcome, c.outcome);
        EXPECT_EQ(read.bad_line, c.bad_line);
        EXPECT_EQ(read.frames.size(), c.frames);
    }
}

}  // namespace
}  // namespace velkor
