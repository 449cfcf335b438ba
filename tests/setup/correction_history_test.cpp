/*
 * Checks that corrections to tracked points can be taken back. A caller copies the results and the
 * corrected set, edits them, and passes the states before and after to record; undo then writes
 * the earlier state back into the live objects. The tests cover kinds of edits, the limit on
 * stored steps, and what an undo leaves alone.
 */
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "analysis/anomalies.h"
#include "setup/correction_history.h"

namespace velkor {
namespace {

// Ten tracked frames, two of them lost, with the error list filled.
TrackResults tracked() {
    TrackResults r = TrackResults::empty(10);
    for (int f = 0; f < 10; ++f) {
        r.heads[f] = {10 + f, 20};
        r.tails[f] = {f, 20};
        r.head_marked.insert(f);
        r.tail_marked.insert(f);
    }
    // Both lists name the same frames in opposite order, so sorting or mixing them up would be
    // noticed.
    r.suspecious_frame = {7, 3};
    r.jump_frame = {3, 7};
    return r;
}

struct Correction {
    const char* name;
    std::function<void(TrackResults&, std::set<int>&)> apply;
};

TEST(CorrectionHistory, UndoRestoresEveryKindOfCorrection) {
    const Correction corrections[] = {
        {"head click",
         [](TrackResults& r, std::set<int>& c) {
             r.heads[4] = {99, 98};
             c.insert(4);
         }},
        {"tail click on an unmarked frame",
         [](TrackResults& r, std::set<int>& c) {
             // Two things change here, the mark and the point, and one undo must put both back.
             r.tail_marked.erase(8);
             r.tails[8] = {1, 1};
             (void)c;
         }},
        {"swap of a stretch",
         [](TrackResults& r, std::set<int>& c) {
             const HeadTail swapped = swapHeadTail(r.heads, r.tails, 2, 6);
             r.heads = swapped.heads;
             r.tails = swapped.tails;
             // Four frames enter the corrected set, yet the whole stretch counts as a single step
             // to undo.
             for (int f = 2; f < 6; ++f) c.insert(f);
         }},
        {"point added where none was",
         [](TrackResults& r, std::set<int>&) {
             // This creates an entry, so undo has to erase key 42 rather than reset its point to
             // zero.
             r.heads[42] = {5, 5};
         }},
        {"point removed", [](TrackResults& r, std::set<int>&) { r.tails.erase(0); }},
    };
    for (const Correction& c : corrections) {
        SCOPED_TRACE(c.name);
        TrackResults results = tracked();
        // Starting with frame 1 in the set exposes an undo that merely clears it.
        std::set<int> corrected{1};
        const TrackResults original = results;
        const std::set<int> original_corrected = corrected;

        CorrectionHistory history;
        const TrackResults before = results;
        const std::set<int> corrected_before = corrected;
        c.apply(results, corrected);
        // Guards the test itself: an edit that changed nothing would not be recorded, and there
        // would be nothing to undo.
        ASSERT_FALSE(results == original && corrected == original_corrected);
        history.record(before, corrected_before, results, corrected);
        ASSERT_EQ(history.size(), 1u);

        ASSERT_TRUE(history.undo({results, corrected}));
        EXPECT_TRUE(results == original);
        EXPECT_EQ(corrected, original_corrected);
        // An undone step is used up, so a second undo finds none and returns false.
        EXPECT_FALSE(history.undo({results, corrected}));
    }
}

TEST(CorrectionHistory, UndoesInReverseOrderAndKeepsOnlyTheLastOnes) {
    TrackResults results = tracked();
    std::set<int> corrected;
    CorrectionHistory history(3);
    std::vector<TrackResults> states{results};
    for (int i = 0; i < 5; ++i) {
        const TrackResults before = results;
        results.heads[i] = {100 + i, 100};
        history.record(before, corrected, results, corrected);
        states.push_back(results);
    }
    EXPECT_EQ(history.size(), 3u);
    for (int back = 1; back <= 3; ++back) {
        ASSERT_TRUE(history.undo({results, corrected}));
        // Five edits give six states, indexed 0 to 5. With back = 1 the expected state is
        // states[4], and with back = 3 it is states[2]; the two oldest edits have been dropped and
        // can no longer be undone.
        EXPECT_TRUE(results == states[states.size() - 1 - static_cast<std::size_t>(back)]) << back;
    }
    EXPECT_FALSE(history.undo({results, corrected}));
    EXPECT_TRUE(results == states[2]);
}

TEST(CorrectionHistory, ErrorListAndLostFramesAreNotRestoredAndNoChangeIsNotRecorded) {
    TrackResults results = tracked();
    std::set<int> corrected;
    CorrectionHistory history;
    history.record(results, corrected, results, corrected);
    EXPECT_TRUE(history.empty());

    const TrackResults before = results;
    results.tails[5] = {0, 0};
    history.record(before, corrected, results, corrected);
    // The list changes after the step was recorded. Undo must bring back the tail of frame 5
    // without returning this list to its older content.
    results.jump_frame = {3, 5, 7};  // a later error scan
    ASSERT_TRUE(history.undo({results, corrected}));
    EXPECT_EQ(results.tails.at(5), cv::Point(5, 20));
    EXPECT_EQ(results.jump_frame, (std::vector<int>{3, 5, 7}));
    EXPECT_EQ(results.suspecious_frame, (std::vector<int>{7, 3}));
}

}  // namespace
}  // namespace velkor
