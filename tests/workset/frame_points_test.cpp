/*
 * Runs the same edits on FramePoints and std::map, and on FrameSet and std::set, and requires the
 * same answers from both, so the standard container serves as the specification. A script of Op
 * steps goes through apply(), which compares what emplace and erase return; expectSameAs() then
 * compares contents, order and lookups. Pairs with different histories test equality, and
 * hand-written cases cover writes through references, iterators after growth and reads of frames
 * missing from TrackResults. Container and reference must start empty together and receive the
 * same steps, or a mismatch says nothing.
 */
#include <map>
#include <random>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "workset/frame_points.h"
#include "workset/frame_set.h"
#include "workset/tracking_session.h"

namespace velkor {
namespace {

using Reference = std::map<int, cv::Point>;

// One step of a script, applied alike to the container and to std::map.
struct Op {
    enum Kind { Assign, Emplace, Erase } kind;
    int frame;
    // apply() does not read this for an Erase, so scripted erases leave it out.
    cv::Point point{};
};

// The checks are EXPECT, not ASSERT, so a mismatch is recorded and the script runs on with both
// sides having received the step. A new Kind needs a branch here that changes both sides alike.
void apply(const Op& op, FramePoints& points, Reference& ref) {
    switch (op.kind) {
    case Op::Assign:
        points[op.frame] = op.point;
        ref[op.frame] = op.point;
        break;
    case Op::Emplace: {
        // The iterator points at the frame's entry whether or not one was added. With a stored at
        // 7, emplacing b at 7 gives added == false and it->second == a.
        const auto [it, added] = points.emplace(op.frame, op.point);
        const auto [ref_it, ref_added] = ref.emplace(op.frame, op.point);
        EXPECT_EQ(added, ref_added) << "emplace " << op.frame;
        EXPECT_EQ(it->first, ref_it->first);
        EXPECT_EQ(it->second, ref_it->second) << "emplace keeps a point that is there";
        break;
    }
    case Op::Erase: EXPECT_EQ(points.erase(op.frame), ref.erase(op.frame)) << "erase " << op.frame; break;
    }
}

std::vector<std::pair<int, cv::Point>> entriesOf(const FramePoints& points) {
    std::vector<std::pair<int, cv::Point>> out;
    for (const auto& [f, p] : points) out.emplace_back(f, p);
    return out;
}

// The map's pairs have a const key. Building the vector from its iterators converts them to
// pair<int, cv::Point>, so both overloads return one type and the results can be compared
// directly.
std::vector<std::pair<int, cv::Point>> entriesOf(const Reference& ref) { return {ref.begin(), ref.end()}; }

// Everything a reader can ask of the container, against the map, for frames around its own.
void expectSameAs(const FramePoints& points, const Reference& ref, const std::string& what) {
    SCOPED_TRACE(what);
    // A failed ASSERT returns from this helper only; the calling test goes on with its next row or
    // step.
    ASSERT_EQ(points.size(), ref.size());
    EXPECT_EQ(points.empty(), ref.empty());
    EXPECT_EQ(entriesOf(points), entriesOf(ref)) << "ascending order";
    std::vector<int> backwards, ref_backwards;
    for (auto it = points.rbegin(); it != points.rend(); ++it) backwards.push_back(it->first);
    for (auto it = ref.rbegin(); it != ref.rend(); ++it) ref_backwards.push_back(it->first);
    EXPECT_EQ(backwards, ref_backwards) << "descending order";
    // The margin of 70 is wider than 64, so the probes run past the 64-frame boundaries that the
    // "across word edges" script aims at. That script holds -65 to 128, which makes the range -135
    // to 198. With an empty map only frame 0 is probed.
    const int low = ref.empty() ? 0 : ref.begin()->first - 70;
    const int high = ref.empty() ? 0 : ref.rbegin()->first + 70;
    for (int f = low; f <= high; ++f) {
        EXPECT_EQ(points.count(f), ref.count(f)) << f;
        const auto it = points.find(f);
        // Must be an ASSERT: if the container missed a frame the map has, the lines below would
        // dereference end().
        ASSERT_EQ(it == points.end(), !ref.count(f)) << f;
        if (ref.count(f)) {
            EXPECT_EQ(it->first, f);
            EXPECT_EQ(it->second, ref.at(f)) << f;
            EXPECT_EQ(points.at(f), ref.at(f)) << f;
        } else {
            EXPECT_THROW(points.at(f), std::out_of_range) << f;
        }
        // lower_bound gives the first entry whose frame is not less than f. With frames 0, 5 and
        // 1000 stored, f = 3 gives 5, f = 6 gives 1000 and f = 1001 gives end().
        const auto lb = points.lower_bound(f);
        const auto ref_lb = ref.lower_bound(f);
        ASSERT_EQ(lb == points.end(), ref_lb == ref.end()) << f;
        if (ref_lb != ref.end()) {
            EXPECT_EQ(lb->first, ref_lb->first) << f;
        }
    }
}

TEST(FramePoints, BehavesAsAnOrderedMapOfFrames) {
    // The zero point shows that a stored (0, 0) counts as present, so presence cannot be judged
    // from the point's value.
    const cv::Point a(3, 4), b(-7, 12), zero(0, 0);
    // Rows carry no expected result; the map supplies it at run time, so a new row needs only a
    // name and its steps.
    const struct {
        const char* what;
        std::vector<Op> script;
    } cases[] = {
        {"nothing", {}},
        {"ascending from 0",
         {{Op::Assign, 0, a}, {Op::Assign, 1, b}, {Op::Assign, 2, a}, {Op::Assign, 3, b}}},
        {"sparse", {{Op::Assign, 0, a}, {Op::Assign, 1000, b}, {Op::Assign, 5, a}}},
        {"descending, below zero",
         {{Op::Assign, 300, a}, {Op::Assign, 200, b}, {Op::Assign, 5, a}, {Op::Assign, -3, b}}},
        {"across word edges",
         {{Op::Assign, 64, a},
          {Op::Assign, 63, b},
          {Op::Assign, 127, a},
          {Op::Assign, 128, b},
          {Op::Assign, -64, a},
          {Op::Assign, -65, b}}},
        {"a point at (0, 0) is there", {{Op::Assign, 7, zero}, {Op::Assign, 9, a}}},
        {"assigning again replaces", {{Op::Assign, 7, a}, {Op::Assign, 7, b}}},
        {"emplace keeps what is there", {{Op::Assign, 7, a}, {Op::Emplace, 7, b}, {Op::Emplace, 8, b}}},
        {"erase first, middle, last and absent",
         {{Op::Assign, 10, a},
          {Op::Assign, 11, b},
          {Op::Assign, 12, a},
          {Op::Assign, 200, b},
          {Op::Erase, 10},
          {Op::Erase, 11},
          {Op::Erase, 200},
          {Op::Erase, 13},
          {Op::Erase, 5000},
          {Op::Erase, -5000}}},
        {"erase everything, then add again",
         {{Op::Assign, 1, a}, {Op::Assign, 2, b}, {Op::Erase, 1}, {Op::Erase, 2}, {Op::Assign, 2, zero}}},
        {"erased then added at (0, 0)", {{Op::Assign, 4, a}, {Op::Erase, 4}, {Op::Assign, 4, zero}}},
    };
    for (const auto& c : cases) {
        FramePoints points;
        Reference ref;
        for (const Op& op : c.script) apply(op, points, ref);
        expectSameAs(points, ref, c.what);
    }
}

TEST(FramePoints, ARandomScriptLeavesWhatAMapWouldHold) {
    // The fixed seed makes a failure repeatable. The standard does not fix the algorithm of
    // uniform_int_distribution, so the script may differ between standard libraries.
    std::mt19937 random(20240611);
    // There are 601 possible frames for 3000 steps, about five steps a frame, so frames are often
    // replaced, erased and added again rather than touched once.
    std::uniform_int_distribution<int> frame(-150, 450), kind(0, 9), coordinate(-5, 5);
    FramePoints points;
    Reference ref;
    for (int step = 0; step < 3000; ++step) {
        // Of the ten values, 0 to 4 assign, 5 and 6 emplace, and 7 to 9 erase. Additions outweigh
        // erasures, which keeps the container populated.
        const int k = kind(random);
        const Op op{k < 5   ? Op::Assign
                    : k < 7 ? Op::Emplace
                            : Op::Erase,
                    frame(random), cv::Point(coordinate(random), coordinate(random))};
        apply(op, points, ref);
        // A full comparison probes up to 741 frames (601 plus 70 on either side), so it runs only
        // at steps 0, 500 and so on to 2500, and once more after the loop.
        if (step % 500 == 0) expectSameAs(points, ref, "step " + std::to_string(step));
    }
    expectSameAs(points, ref, "at the end");
}

TEST(FramePoints, WritesGoThroughIterationFindAndSubscript) {
    FramePoints points{{2, {1, 1}}, {5, {2, 2}}, {9, {3, 3}}};
    // auto&& binds to a reference as well as to a temporary that refers to the entry, and in
    // either case the write must reach the container. Frame 5 goes from (2, 2) to (7, 2) here.
    for (auto&& [f, p] : points) p.x += f;
    points.find(5)->second.y = 40;
    points.at(9).y = 90;
    // Subscripting an absent frame adds it at (0, 0) first, so frame 11 ends as (1, 1).
    points[11] += cv::Point(1, 1);
    EXPECT_EQ(entriesOf(points),
              (entriesOf(Reference{{2, {3, 1}}, {5, {7, 40}}, {9, {12, 90}}, {11, {1, 1}}})));

    // Erasing at an iterator goes on with the next entry.
    auto it = points.erase(points.find(5));
    // Checked before the dereference below. Frames 2, 9 and 11 are left at this point, so the
    // entry after 5 is 9; 11 is the last, so erasing it yields end().
    ASSERT_NE(it, points.end());
    EXPECT_EQ(it->first, 9);
    it = points.erase(points.find(11));
    EXPECT_EQ(it, points.end());
    EXPECT_EQ(points.size(), 2u);
}

// Only growth past the last frame is covered: 4994 frames are appended after 5 while the iterator
// is held. Nothing here promises the same for insertions before the first frame.
TEST(FramePoints, IteratorsSurviveGrowthAtTheEnd) {
    FramePoints points{{5, {1, 2}}};
    const auto it = points.find(5);
    for (int f = 6; f < 5000; ++f) points[f] = cv::Point(f, f);
    EXPECT_EQ(it->first, 5);
    EXPECT_EQ(it->second, cv::Point(1, 2));
}

// Two ways to the same entries are equal whatever their storage; any difference in frames or
// points is not. The map says which pairs are equal.
TEST(FramePoints, EqualityIsThatOfTheEntries) {
    // Building through apply() gives each side its own map with the same history, and the steps'
    // return values are checked along the way.
    const auto build = [](const std::vector<Op>& script) {
        std::pair<FramePoints, Reference> out;
        for (const Op& op : script) apply(op, out.first, out.second);
        return out;
    };
    const std::vector<Op> up = {
        {Op::Assign, 10, {1, 1}}, {Op::Assign, 100, {2, 2}}, {Op::Assign, 300, {3, 3}}};
    const std::vector<Op> down = {
        {Op::Assign, 300, {3, 3}}, {Op::Assign, 100, {2, 2}}, {Op::Assign, 10, {1, 1}}};
    const struct {
        const char* what;
        std::vector<Op> a, b;
    } cases[] = {
        {"both empty", {}, {}},
        {"empty and emptied", {}, {{Op::Assign, 500, {1, 1}}, {Op::Erase, 500}}},
        {"built in either order", up, down},
        {"a wider span emptied at its ends",
         up,
         {{Op::Assign, -200, {9, 9}},
          {Op::Assign, 10, {1, 1}},
          {Op::Assign, 100, {2, 2}},
          {Op::Assign, 300, {3, 3}},
          {Op::Assign, 900, {9, 9}},
          {Op::Erase, -200},
          {Op::Erase, 900}}},
        {"one point differs",
         up,
         {{Op::Assign, 10, {1, 1}}, {Op::Assign, 100, {2, 3}}, {Op::Assign, 300, {3, 3}}}},
        {"one frame more",
         up,
         {{Op::Assign, 10, {1, 1}},
          {Op::Assign, 100, {2, 2}},
          {Op::Assign, 300, {3, 3}},
          {Op::Assign, 301, {0, 0}}}},
        {"(0, 0) there against not there", {{Op::Assign, 0, {0, 0}}}, {}},
        {"same points on other frames", {{Op::Assign, 1, {5, 5}}}, {{Op::Assign, 2, {5, 5}}}},
        {"spans far apart", {{Op::Assign, -1000, {5, 5}}}, {{Op::Assign, 1000, {5, 5}}}},
    };
    for (const auto& c : cases) {
        const auto [a, ref_a] = build(c.a);
        const auto [b, ref_b] = build(c.b);
        // The two verdicts are compared, not the containers, so one line serves equal and unequal
        // pairs alike. Both directions are tried because the operands may cover different spans of
        // frames.
        EXPECT_EQ(a == b, ref_a == ref_b) << c.what;
        EXPECT_EQ(b == a, ref_a == ref_b) << c.what << " (the other way)";
        EXPECT_TRUE(a == a) << c.what;
    }
}

TEST(FrameSet, BehavesAsAnOrderedSetOfFrames) {
    struct Step {
        bool insert;
        int frame;
    };
    const struct {
        const char* what;
        std::vector<Step> script;
    } cases[] = {
        {"ascending", {{true, 0}, {true, 1}, {true, 2}, {true, 63}, {true, 64}}},
        {"descending, below zero",
         {{true, 500}, {true, 64}, {true, 63}, {true, 0}, {true, -1}, {true, -129}}},
        {"twice the same", {{true, 5}, {true, 5}}},
        {"erase present and absent",
         {{true, 5}, {true, 6}, {true, 900}, {false, 6}, {false, 7}, {false, -50}}},
        {"erase all", {{true, 5}, {false, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameSet frames;
        std::set<int> ref;
        for (const Step& s : c.script) {
            // insert reports in second whether the frame was new: inserting 5 twice gives true,
            // then false. erase reports how many frames went, 0 or 1.
            if (s.insert) {
                EXPECT_EQ(frames.insert(s.frame).second, ref.insert(s.frame).second) << s.frame;
            } else {
                EXPECT_EQ(frames.erase(s.frame), ref.erase(s.frame)) << s.frame;
            }
        }
        EXPECT_EQ(frames.size(), ref.size());
        EXPECT_EQ(frames.empty(), ref.empty());
        EXPECT_EQ(std::vector<int>(frames.begin(), frames.end()), std::vector<int>(ref.begin(), ref.end()));
        EXPECT_EQ(std::vector<int>(frames.rbegin(), frames.rend()),
                  std::vector<int>(ref.rbegin(), ref.rend()));
        // Dereferencing rbegin() of an empty set is undefined, and the "erase all" row ends empty.
        if (!ref.empty()) {
            EXPECT_EQ(*frames.rbegin(), *ref.rbegin());
        }
        // This fixed range encloses the frames of the scripts, which run from -129 to 900. A row
        // with frames outside it would need a wider range to be probed fully.
        for (int f = -200; f <= 1000; ++f) {
            EXPECT_EQ(frames.count(f), ref.count(f)) << f;
            EXPECT_EQ(frames.find(f) == frames.end(), !ref.count(f)) << f;
            const auto lb = frames.lower_bound(f);
            const auto ref_lb = ref.lower_bound(f);
            ASSERT_EQ(lb == frames.end(), ref_lb == ref.end()) << f;
            if (ref_lb != ref.end()) {
                EXPECT_EQ(*lb, *ref_lb) << f;
            }
        }
        // The left side may have gone through erasures or descending insertions, the right side
        // has not, so equality must depend on the frames held and not on how they came there.
        EXPECT_EQ(frames, FrameSet(ref.begin(), ref.end())) << "equal to the same frames inserted in order";
    }
}

TEST(FrameSet, EqualityIsThatOfTheFrames) {
    const struct {
        const char* what;
        FrameSet a, b;
        // Written by hand, since no std::set runs alongside in this test.
        bool equal;
    } cases[] = {
        {"both empty", {}, {}, true},
        {"either order", {1, 70, 300}, {300, 70, 1}, true},
        {"one more", {1, 70, 300}, {1, 70, 300, 301}, false},
        {"one other", {1, 70, 300}, {1, 71, 300}, false},
        {"far apart", {-1000}, {1000}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.what;
        EXPECT_EQ(c.b == c.a, c.equal) << c.what;
    }
    // After both erasures the set must equal one that never held anything, though its frames lay
    // 8995 apart. The insertion of -3 then shows that an emptied set takes a frame below its
    // former ones.
    FrameSet emptied{5, 9000};
    emptied.erase(5);
    emptied.erase(9000);
    EXPECT_EQ(emptied, FrameSet());
    emptied.insert(-3);
    EXPECT_EQ(emptied, (FrameSet{-3}));
}

TEST(TrackResults, ReadsOfAMissingFrameGiveTheOriginAndAddNothing) {
    TrackResults r = TrackResults::empty(3);
    // Leaves a gap at 1 between frames 0 and 2, while 7 below lies beyond the last frame. The two
    // reads thus cover both ways a frame can be missing.
    r.heads.erase(1);
    EXPECT_EQ(r.headAt(1), cv::Point(0, 0));
    EXPECT_EQ(r.tailAt(7), cv::Point(0, 0));
    // Reading through operator[] would have added the missing frames and made these 3 and 4.
    EXPECT_EQ(r.heads.size(), 2u);
    EXPECT_EQ(r.tails.size(), 3u);
    r.tails[2] = cv::Point(4, 5);
    EXPECT_EQ(r.tailAt(2), cv::Point(4, 5));
    EXPECT_FALSE(r == TrackResults::empty(3));
}

}  // namespace
}  // namespace velkor
