/*
 * Follows one fish from frame to frame, returning a head and a tail point for each frame where it
 * is found. PlainSearch::search looks in a window around the last position, or in the whole frame
 * at the start and after a failure. Both ways subtract the background, label the changed regions,
 * grow a dark core, close it, peel it down to the head and take the farthest corner as the tail.
 * Each success places the window for the next frame, so frames must be given in order.
 */
#pragma once

// The fish search done the plain way, every pass over the whole window or frame and every
// filter OpenCV's own. Tests run it beside FrameSearch to show that working on the fish's
// neighbourhood, with the search's own filters, changes no decision.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "tracking/body_search.h"
#include "tracking/fish_presence.h"
#include "tracking/foreground.h"
#include "tracking/frame_search.h"
#include "tracking/head.h"
#include "tracking/morphology.h"

namespace velkor::testing {

// The dark-core growth pass by pass: every pass scans all waiting candidates and lowers the
// threshold by one level (or straight to the brightest waiting value).
inline void plainBrightRegionBlock(const int* img, const std::vector<cv::Point>& masq, cv::Mat& dst,
                                   int width, int height, int num_pix, int reach = 3, int block = 4) {
    // The output is cleared before the early return, so a caller with no candidates gets an empty
    // image of the right size.
    dst = cv::Mat::zeros(std::max(height, 0), std::max(width, 0), CV_8UC1);
    if (width <= 0 || height <= 0 || masq.empty()) return;
    // 0 is a candidate still waiting, 1 is in the core and 255 is rejected for good.
    std::vector<unsigned char> states(static_cast<size_t>(width) * height, 0);
    auto at = [width](const cv::Point& p) { return static_cast<size_t>(p.y) * width + p.x; };
    // True if a core pixel lies in the square of side 2 * reach + 1 around p, clipped at the image
    // border; a reach of 3 gives 7 x 7.
    auto near = [&](const cv::Point& p) {
        for (int y = std::max(0, p.y - reach); y <= std::min(height - 1, p.y + reach); ++y)
            for (int x = std::max(0, p.x - reach); x <= std::min(width - 1, p.x + reach); ++x)
                if (states[static_cast<size_t>(y) * width + x] == 1) return true;
        return false;
    };
    long long best_sum = std::numeric_limits<long long>::min();
    size_t seed = 0;
    for (size_t i = 0; i < masq.size(); ++i) {
        long long sum = 0;
        // An even block cannot be centred: 4 gives lo = 2 and hi = 1, so columns x - 2 to x + 1.
        // Blocks cut by the border sum fewer pixels.
        const int lo = block / 2, hi = block - block / 2 - 1;
        for (int y = std::max(0, masq[i].y - lo); y <= std::min(height - 1, masq[i].y + hi); ++y)
            for (int x = std::max(0, masq[i].x - lo); x <= std::min(width - 1, masq[i].x + hi); ++x)
                sum += img[static_cast<size_t>(y) * width + x];
        // The strict comparison keeps the first candidate when sums are equal, so the order of
        // masq decides ties.
        if (sum > best_sum) {
            best_sum = sum;
            seed = i;
        }
    }
    states[at(masq[seed])] = 1;
    long long t = img[at(masq[seed])], c = 1;
    while (num_pix >= 1) {
        // Decisions are applied only after the pass. A pixel accepted in this pass therefore
        // cannot bring in its neighbours until the next one, and the order of the candidates does
        // not matter.
        std::vector<std::pair<size_t, unsigned char>> decided;
        bool waiting = false;
        long long brightest_waiting = std::numeric_limits<long long>::min();
        for (const cv::Point& p : masq) {
            if (states[at(p)] != 0) continue;
            if (img[at(p)] < t) {
                waiting = true;
                brightest_waiting = std::max<long long>(brightest_waiting, img[at(p)]);
            } else if (near(p)) {
                decided.emplace_back(at(p), 1);
                ++c;
            } else {
                // Bright enough but too far from the core: the pixel is out for good, even if the
                // core later grows up to it.
                decided.emplace_back(at(p), 255);
            }
        }
        for (const auto& [i, state] : decided) states[i] = state;
        --t;
        // The size is tested after a complete pass, so the core can end up larger than num_pix.
        // With num_pix below 1 the loop is skipped and only the seed is drawn.
        if (t < 0 || c > num_pix || !waiting || brightest_waiting < 0) break;
        // Levels without a waiting candidate are skipped: from t = 200 with the brightest waiting
        // at 180, the next pass runs at 180, not 199.
        t = std::min(t, brightest_waiting);
    }
    for (const cv::Point& p : masq)
        if (states[at(p)] == 1) dst.at<uchar>(p) = 255;
}

// The closing and the peel for the head with OpenCV's own morphology over the whole image.
inline void plainCloseK4(const cv::Mat& src, cv::Mat& dst) {
    // Three dilations followed by three erosions; src and dst may be the same image.
    cv::morphologyEx(src, dst, cv::MORPH_CLOSE, kernelK4(), cv::Point(-1, -1), 3);
}

// Peels the blob layer by layer until little is left and takes the centroid of the rest. Returns
// -1 for an empty image and then leaves head as it was.
inline int plainFindHead(const cv::Mat& img, cv::Point& head, Peel peel = Peel::Cross) {
    cv::Mat w = img.clone(), before_peel;
    int before = cv::countNonZero(w);
    if (before == 0) return -1;
    for (int step = 0;; ++step) {
        w.copyTo(before_peel);
        // The round peel alternates the cross with the square, so the blob shrinks by nearly the
        // same amount in each direction.
        cv::erode(w, w, peel == Peel::Round && step % 2 == 1 ? kernelSquare() : kernelK5());
        const int n = cv::countNonZero(w);
        // The last peel removed everything, so the centroid is taken from the layer before it.
        if (n == 0) {
            w = before_peel;
            break;
        }
        // An unchanged count means that nothing more can be peeled, as when the blob fills the
        // image; without this test the loop would not end.
        if (n <= 10 || n == before) break;
        before = n;
    }
    if (peel == Peel::Round) {
        const cv::Moments m = cv::moments(w, true);
        // Rounds to the nearest pixel, 10.6 to 11, whereas findCoG, used for the cross peel,
        // truncates to 10.
        head = cv::Point(static_cast<int>(std::floor(m.m10 / m.m00 + 0.5)),
                         static_cast<int>(std::floor(m.m01 / m.m00 + 0.5)));
        return 0;
    }
    int x = 0, y = 0;
    if (findCoG(w, x, y, w.cols, w.rows) != 0) return -1;
    head = cv::Point(x, y);
    return 0;
}

// The corner detector over the whole body image.
inline void plainTailPoint(const cv::Mat& body, cv::Point head, cv::Point& tail, const SearchTuning& t,
                           double min_distance) {
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(body, corners, t.tail_max_corners, t.tail_corner_quality, min_distance,
                            cv::noArray(), t.tail_corner_block, false);
    // Starting at 0 means that only a corner away from the head can replace tail. Callers set tail
    // to head first, so with no such corner the two points coincide.
    long long best = 0;
    for (const cv::Point2f& c : corners) {
        const cv::Point p(static_cast<int>(c.x), static_cast<int>(c.y));
        const long long d2 = static_cast<long long>(p.x - head.x) * (p.x - head.x) +
                             static_cast<long long>(p.y - head.y) * (p.y - head.y);
        if (d2 > best) {
            best = d2;
            tail = p;
        }
    }
}

class PlainSearch {
public:
    // Copying a cv::Mat shares its pixels, so the caller must not change the background while this
    // object is in use.
    PlainSearch(const cv::Mat& background, const FrameSearch::Settings& settings)
        : background_(background),
          s_(settings),
          z_(searchSizes(settings.tuning, settings.size_fish, settings.boxarea, background.size())) {}

    bool search(const cv::Mat& grey, FishPosition& position) {
        const bool found = window_mode_ ? windowSearch(grey, position) : wholeFrameSearch(grey, position);
        // A failed window search is not repeated on the same frame: the call returns false, and
        // the next one searches its whole frame.
        window_mode_ = found;
        return found;
    }

private:
    // Keeps only the largest region, label 1 after sorting. If no region reaches min_size the
    // result is all zero, no corner is found and the tail stays at the head. The mask is read as
    // one unbroken block, so it must not be a view into a wider image.
    cv::Mat largest(const cv::Mat& mask, int min_size) {
        std::vector<short> labels(mask.total());
        labeling_.Exec(mask.ptr<uchar>(), labels.data(), mask.cols, mask.rows, true, min_size);
        cv::Mat out(mask.size(), CV_8UC1);
        for (size_t i = 0; i < labels.size(); ++i) out.data[i] = labels[i] == 1 ? 255 : 0;
        return out;
    }

    void place(cv::Point centre) {
        window_ = placeSearchWindow(centre, z_.window, background_.cols, background_.rows);
    }

    bool wholeFrameSearch(const cv::Mat& grey, FishPosition& position) {
        const SearchTuning& t = s_.tuning;
        const int S = s_.size_fish, w = grey.cols, h = grey.rows;
        cv::Mat diff, fore = cv::Mat::zeros(h, w, CV_8UC1);
        cv::absdiff(grey, background_, diff);
        if (normDistSubWithDiff(grey, background_, diff, fore, t.foreground_patch,
                                t.foreground_grey_difference, t.foreground_pattern_distance,
                                z_.foreground_need) != 0)
            return false;
        plainCloseK4(fore, fore);
        fillHoles(fore, z_.fill_holes_up_to);
        std::vector<short> labels(static_cast<size_t>(w) * h);
        labeling_.Exec(fore.ptr<uchar>(), labels.data(), w, h, true, cvRound(t.min_region_fraction * S));
        cv::Mat core, closed;
        cv::Point h0;
        // Each round grows a core from the darkest spot in the remaining regions. If it cannot be
        // a fish, the regions it touches are removed and the search repeats. Every repeat removes
        // at least one region, and with none left the core is empty and the head search fails, so
        // the loop ends.
        for (;;) {
            std::vector<cv::Point> points;
            std::vector<int> intensity(labels.size());
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const size_t i = static_cast<size_t>(y) * w + x;
                    if (labels[i] > 0) points.emplace_back(x, y);
                    // Inverted, so that the dark fish is bright for the core growth: grey 30
                    // becomes 225.
                    intensity[i] = 255 - grey.at<uchar>(y, x);
                }
            plainBrightRegionBlock(intensity.data(), points, core, w, h, cvRound(t.whole_core_fraction * S),
                                   z_.core_reach, z_.core_seed_block);
            plainCloseK4(core, closed);
            if (plainFindHead(closed, h0, z_.peel) != 0) return false;
            if (regionCanBeFish(regionEvidence(closed, diff, S, s_.bin_threshold))) break;
            std::vector<short> under;
            for (size_t i = 0; i < labels.size(); ++i)
                if (closed.data[i] && labels[i] > 0) under.push_back(labels[i]);
            if (under.empty()) return false;
            // The whole region is cleared, not just the part under the core, or its remains could
            // seed the next round.
            for (short& l : labels)
                if (std::find(under.begin(), under.end(), l) != under.end()) l = 0;
        }
        cv::Point head = h0;
        gaussianMatching(diff, closed, z_.head_match_sigma, z_.head_match_patch, h0, z_.head_match_search,
                         head, z_.head_match_stride);
        cv::Point tail = head;
        plainTailPoint(largest(closed, cvRound(t.min_region_fraction * S)), head, tail, t,
                       z_.tail_corner_min_distance);
        position = {head, tail};
        place(cv::Point((head.x + tail.x) / 2, (head.y + tail.y) / 2));
        return true;
    }

    bool windowSearch(const cv::Mat& grey, FishPosition& position) {
        const SearchTuning& t = s_.tuning;
        const int S = s_.size_fish;
        const cv::Rect win = clampSearchWindow(window_, background_.cols, background_.rows);
        // The window is clamped to the background's size, so a smaller frame must be refused here
        // before the view is taken.
        if (win.width < 1 || win.height < 1 || (win & cv::Rect(cv::Point(), grey.size())) != win)
            return false;
        const int W = win.width, H = win.height;
        const cv::Mat gw = grey(win);
        cv::Mat diff, bin, eroded;
        cv::absdiff(gw, background_(win), diff);
        if (s_.use_binval)
            cv::threshold(diff, bin, s_.bin_threshold, 255, cv::THRESH_BINARY);
        else
            cv::threshold(diff, bin, 1.0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        cv::erode(bin, eroded, kernelK4());
        // Erosion removes specks but can also eat a thin fish. When too few pixels survive for a
        // fish of size S, the uneroded mask is used.
        const cv::Mat& src = cv::countNonZero(eroded) < cvRound(t.erosion_keep_fraction * S) ? bin : eroded;
        std::vector<short> labels(static_cast<size_t>(W) * H);
        labeling_.Exec(src.ptr<uchar>(), labels.data(), W, H, true, t.window_min_region);
        const int n = labeling_.GetNumOfResultRegions();
        // With one region there is nothing to choose. With none, label 1 matches no pixel, so the
        // head search fails at the latest.
        int fish = 1;
        if (n >= 2) {
            std::vector<RegionCandidate> regions(n);
            for (int k = 0; k < n; ++k) {
                float cx, cy;
                labeling_.GetResultRegionInfo(k)->GetCenter(cx, cy);
                regions[k].pixels = labeling_.GetResultRegionInfo(k)->GetNumOfPixels();
                regions[k].centre = cv::Point(static_cast<int>(cx), static_cast<int>(cy));
            }
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const short l = labels[static_cast<size_t>(y) * W + x];
                    // Label l belongs to candidate l - 1, whose score is the largest background
                    // difference within the region.
                    if (l > 0)
                        regions[l - 1].score = std::max<int>(regions[l - 1].score, diff.at<uchar>(y, x));
                }
            const cv::Rect& aq = s_.aquabox;
            // The aquarium's centre in window coordinates: x = 100 and width 400 with a window at
            // 250 give 200 - 250 + 100 = 50.
            fish = chooseFishRegion(regions, S,
                                    cv::Point(aq.width / 2 - win.x + aq.x, aq.height / 2 - win.y + aq.y), t);
        }
        if (!regionCanBeFish(regionEvidence(labels.data(), fish, diff, S, s_.bin_threshold))) return false;
        cv::Mat body(H, W, CV_8UC1);
        std::vector<cv::Point> points;
        std::vector<int> intensity(labels.size());
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                const bool b = labels[static_cast<size_t>(y) * W + x] == fish;
                body.at<uchar>(y, x) = b ? 255 : 0;
                if (b) points.emplace_back(x, y);
                intensity[static_cast<size_t>(y) * W + x] = 255 - gw.at<uchar>(y, x);
            }
        cv::Mat core, closed;
        plainBrightRegionBlock(intensity.data(), points, core, W, H, cvRound(t.window_core_fraction * S),
                               z_.core_reach, z_.core_seed_block);
        plainCloseK4(core, closed);
        cv::Point head;
        if (plainFindHead(closed, head, z_.peel) != 0) return false;
        cv::Point tail = head;
        // The tail is sought on the whole body, because the core was limited in size and may not
        // reach it.
        plainTailPoint(largest(body, cvRound(t.min_region_fraction * S)), head, tail, t,
                       z_.tail_corner_min_distance);
        position = {head + win.tl(), tail + win.tl()};
        place(cv::Point(win.x + (head.x + tail.x) / 2, win.y + (head.y + tail.y) / 2));
        return true;
    }

    cv::Mat background_;
    FrameSearch::Settings s_;
    SearchSizes z_;
    // Empty until the first success; it is read only in window mode, which a successful search
    // turns on after placing it.
    cv::Rect window_;
    bool window_mode_ = false;
    // Holds the regions of its latest Exec only, so region data must be read before largest() runs
    // it again.
    Labeling<unsigned char, short> labeling_;
};

}  // namespace velkor::testing
