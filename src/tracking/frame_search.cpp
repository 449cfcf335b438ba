#include "tracking/frame_search.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "tracking/body_search.h"
#include "tracking/fish_presence.h"
#include "tracking/foreground.h"
#include "tracking/head.h"
#include "tracking/morphology.h"

namespace velkor {

namespace {

// The sizes the search was made with: the dark core's reach and seed block.
constexpr int kCoreReach = 3;
constexpr int kCoreSeedBlock = 4;

// How far past a body pixel each pass of the search looks, so that a crop of the body's
// bounding box grown by it decides exactly as the whole image does: the closing spreads a
// pixel 3 steps and shrinks back 3 (5 keeps its border off the result), the dark-core seed sums
// a block reaching half its side (2 as made), and the corner detector reads 3 pixels around a
// corner.
int bodyMargin(const SearchSizes& s) { return std::max(6, s.core_seed_block / 2 + 1); }

// The crop must also hold every patch the head refinement reads: the closed core lies within 3
// pixels of the candidates, the head inside it, and the patches around the head.
int headMatchMargin(const SearchSizes& s) {
    return std::max(bodyMargin(s), 4 + (s.head_match_search - 1) / 2 + (s.head_match_patch - 1) / 2);
}

// The odd size nearest to size, for a patch centred on its pixel.
int oddSize(double size) { return 2 * static_cast<int>(std::lround((size - 1.0) / 2.0)) + 1; }

cv::Rect grown(cv::Rect r, int margin, cv::Size inside) {
    return cv::Rect(r.x - margin, r.y - margin, r.width + 2 * margin, r.height + 2 * margin) &
           cv::Rect(cv::Point(0, 0), inside);
}

template <typename Region>
cv::Rect boundsOf(const Region& r) {
    int x0, y0, x1, y1;
    r.GetMin(x0, y0);
    r.GetMax(x1, y1);
    return cv::Rect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

}  // namespace

SearchSizes searchSizes(const SearchTuning& t, int size_fish, const cv::Rect& boxarea, cv::Size frame) {
    SearchSizes s;
    const int S = size_fish;
    s.foreground_need = S / t.foreground_min_divisor;
    if (t.foreground_outline_band > 0 && S > 0) {
        const double outline = 2.0 * std::sqrt(CV_PI * S);
        s.foreground_need =
            std::min(s.foreground_need, static_cast<int>(t.foreground_outline_band * outline));
    }
    s.core_reach = kCoreReach;
    s.core_seed_block = kCoreSeedBlock;
    s.head_match_sigma = t.head_match_sigma;
    s.head_match_patch = t.head_match_patch;
    s.head_match_search = t.head_match_search;
    s.tail_corner_min_distance = t.tail_corner_min_distance;
    s.window = cv::Size(boxarea.width / t.window_divisor, boxarea.height / t.window_divisor);
    if (t.window_max_side_per_root > 0 && S > 0) {
        const int most = cvRound(t.window_max_side_per_root * std::sqrt(static_cast<double>(S)));
        s.window = cv::Size(std::min(s.window.width, most), std::min(s.window.height, most));
    }
    if (S <= t.fixed_sizes_up_to) return s;

    const double core = std::max(1.0, std::sqrt(S / t.sized_core_reference));
    s.core_reach = cvRound(kCoreReach * core);
    s.core_seed_block = cvRound(kCoreSeedBlock * core);
    s.tail_corner_min_distance = t.tail_corner_min_distance * core;
    s.peel = Peel::Round;
    // Inside an evenly dark fish only its outline stands out, and the closing cannot reach across
    // a large head: what the outline encloses is the fish as well.
    s.fill_holes_up_to = S;
    const double match = std::max(1.0, std::sqrt(S / t.head_match_reference));
    s.head_match_sigma = t.head_match_sigma * match;
    s.head_match_patch = oddSize(t.head_match_patch * match);
    s.head_match_search = oddSize(t.head_match_search * match);
    // As many samples across the Gaussian as at its own size, at any size.
    s.head_match_stride = static_cast<int>(match);
    // The window must hold the fish and its move, never more than the box (or, as the window is
    // kept off the frame's last row and column, the frame less one).
    const int side = cvRound(t.window_min_side_per_root * std::sqrt(static_cast<double>(S)));
    s.window.width = std::max(s.window.width, std::min({side, boxarea.width, frame.width - 1}));
    s.window.height = std::max(s.window.height, std::min({side, boxarea.height, frame.height - 1}));
    return s;
}

int chooseFishRegion(const std::vector<RegionCandidate>& regions, int size_fish, cv::Point aquarium_centre,
                     const SearchTuning& tuning) {
    const int n = static_cast<int>(regions.size());
    if (n < 2) return 1;
    const bool too_small = regions[0].pixels < tuning.score_min_fraction * size_fish;
    int best = -1, second = -1;
    long long best_score = -1, second_score = -1;
    for (int k = 0; k < n; ++k) {
        const long long score = too_small ? 0 : regions[k].score;
        if (score > best_score) {
            second = best;
            second_score = best_score;
            best = k;
            best_score = score;
        } else if (score > second_score) {
            second = k;
            second_score = score;
        }
    }
    const bool two = second >= 0 && second_score > static_cast<long long>(tuning.rival_score_ratio *
                                                                          static_cast<double>(best_score));
    if (!two) return best + 1;

    const RegionCandidate& a = regions[best];
    const RegionCandidate& b = regions[second];
    const double ab = static_cast<double>(a.pixels) / b.pixels;
    const double ba = static_cast<double>(b.pixels) / a.pixels;
    if (ab < tuning.rival_size_ratio && ba < tuning.rival_size_ratio) {
        auto dist2 = [&](cv::Point c) {
            const long long dx = c.x - aquarium_centre.x, dy = c.y - aquarium_centre.y;
            return dx * dx + dy * dy;
        };
        return dist2(a.centre) < dist2(b.centre) ? best + 1 : second + 1;
    }
    return a.pixels > b.pixels ? best + 1 : second + 1;
}

cv::Rect placeSearchWindow(cv::Point centre, cv::Size window, int width0, int height0) {
    const int hw = window.width / 2, hh = window.height / 2;
    int x0, y0;
    if (centre.x - hw < 0)
        x0 = 0;
    else if (centre.x + hw > width0)
        x0 = width0 - window.width - 1;
    else
        x0 = centre.x - hw;
    if (centre.y - hh < 0)
        y0 = 0;
    else if (centre.y + hh > height0)
        y0 = height0 - window.height - 1;
    else
        y0 = centre.y - hh;
    return cv::Rect(x0, y0, window.width, window.height);
}

cv::Rect clampSearchWindow(const cv::Rect& window, int width0, int height0) {
    cv::Rect w = window;
    if (w.y + w.height > height0 - 1) w.y = height0 - 1 - w.height;
    if (w.x + w.width > width0 - 1) w.x = width0 - 1 - w.width;
    return w;
}

bool tailPoint(const cv::Mat& body, cv::Point head, cv::Point& tail, const SearchTuning& tuning,
               double min_distance) {
    if (body.empty()) return false;
    // The detector sees only the body's box grown by 3 pixels: its corner measure is 0 more than
    // 2 pixels off the body, and the crop's own border then reflects only zeros. Its candidates
    // come in the same raster order with the same measures, so it ranks and spaces them as over
    // the whole image.
    const cv::Rect bounds = cv::boundingRect(body);
    if (bounds.empty()) return false;
    const cv::Rect box = grown(bounds, 3, body.size());
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(body(box), corners, tuning.tail_max_corners, tuning.tail_corner_quality,
                            min_distance > 0 ? min_distance : tuning.tail_corner_min_distance, cv::noArray(),
                            tuning.tail_corner_block, false);
    long long best = 0;
    bool found = false;
    for (const cv::Point2f& c : corners) {
        const cv::Point p(static_cast<int>(c.x) + box.x, static_cast<int>(c.y) + box.y);
        const long long dx = p.x - head.x, dy = p.y - head.y;
        const long long d2 = dx * dx + dy * dy;
        if (d2 > best) {
            best = d2;
            tail = p;
            found = true;
        }
    }
    return found;
}

FrameSearch::FrameSearch(const cv::Mat& background, const Settings& settings)
    : background_(background),
      settings_(settings),
      width0_(background.cols),
      height0_(background.rows),
      sizes_(searchSizes(settings.tuning, settings.size_fish, settings.boxarea, background.size())) {
    const cv::Size most(std::min(settings.boxarea.width, width0_ - 1),
                        std::min(settings.boxarea.height, height0_ - 1));
    sizes_.window.width = std::max(sizes_.window.width, std::min(settings.min_window_side, most.width));
    sizes_.window.height = std::max(sizes_.window.height, std::min(settings.min_window_side, most.height));
}

bool FrameSearch::search(const cv::Mat& grey, FishPosition& position) {
    const bool found = window_mode_ ? windowSearch(grey, position) : wholeFrameSearch(grey, position);
    window_mode_ = found;
    return found;
}

cv::Rect FrameSearch::readArea() const {
    const cv::Rect whole(0, 0, width0_, height0_);
    return window_mode_ ? clampSearchWindow(window_, width0_, height0_) & whole : whole;
}

void FrameSearch::placeWindowOn(cv::Point centre) {
    window_ = placeSearchWindow(centre, sizes_.window, width0_, height0_);
}

// Keeps only the largest region (label 1 after a sorted labelling) of a 0/255 mask.
void FrameSearch::keepLargestRegion(const cv::Mat& mask, cv::Mat& largest, int min_size) {
    const int w = mask.cols, h = mask.rows;
    labels_.resize(static_cast<size_t>(w) * h);
    const cv::Mat packed = mask.isContinuous() ? mask : mask.clone();
    labeling_.Exec(packed.ptr<uchar>(), labels_.data(), w, h, true, min_size);
    largest.create(h, w, CV_8UC1);
    uchar* out = largest.ptr<uchar>();
    for (size_t i = 0; i < labels_.size(); ++i) out[i] = labels_[i] == 1 ? 255 : 0;
}

void FrameSearch::collectCandidates(const cv::Mat& grey, cv::Rect area, int only) {
    const int stride = grey.cols;
    points_.clear();
    intensity_.resize(static_cast<size_t>(area.width) * area.height);
    for (int y = 0; y < area.height; ++y) {
        const short* l = labels_.data() + static_cast<size_t>(y + area.y) * stride + area.x;
        const uchar* g = grey.ptr<uchar>(y + area.y) + area.x;
        int* in = intensity_.data() + static_cast<size_t>(y) * area.width;
        for (int x = 0; x < area.width; ++x) {
            if (only == 0 ? l[x] > 0 : l[x] == only) points_.emplace_back(x, y);
            in[x] = 255 - g[x];
        }
    }
}

bool FrameSearch::wholeFrameSearch(const cv::Mat& grey, FishPosition& position) {
    const SearchTuning& t = settings_.tuning;
    const SearchSizes& z = sizes_;
    const int S = settings_.size_fish;
    const int w = grey.cols, h = grey.rows;
    cv::absdiff(grey, background_, diff_);
    fore_.create(h, w, CV_8UC1);
    clearImage(fore_);
    cv::Rect marked;
    if (normDistSubWithDiff(grey, background_, diff_, fore_, t.foreground_patch, t.foreground_grey_difference,
                            t.foreground_pattern_distance, z.foreground_need, &marked) != 0)
        return false;
    // Everything after looks only at the marked pixels and near them: the closing keeps within 3
    // pixels of them, and what follows within the head refinement's margin of the closed regions.
    const cv::Rect crop = grown(marked, headMatchMargin(z) + 3, grey.size());
    closeK4(fore_(crop), closed_fore_);
    fillHoles(closed_fore_, z.fill_holes_up_to);
    labels_.resize(static_cast<size_t>(crop.width) * crop.height);
    labeling_.Exec(closed_fore_.ptr<uchar>(), labels_.data(), crop.width, crop.height, true,
                   cvRound(t.min_region_fraction * S));
    if (labeling_.GetNumOfResultRegions() == 0) return false;
    cv::Rect kept;
    for (int k = 0; k < labeling_.GetNumOfResultRegions(); ++k)
        kept |= boundsOf(*labeling_.GetResultRegionInfo(k));
    // The crop holds the area by its margin; keeping to it only guards the labels' bounds.
    const cv::Rect area = grown(kept + crop.tl(), headMatchMargin(z), grey.size()) & crop;
    const cv::Rect in_crop = area - crop.tl();
    const cv::Mat grey_crop = grey(crop);
    cv::Point h0;
    for (;;) {
        collectCandidates(grey_crop, in_crop, 0);
        brightRegionBlock(intensity_.data(), points_, core_, area.width, area.height,
                          cvRound(t.whole_core_fraction * S), z.core_reach, z.core_seed_block);
        closeK4(core_, closed_);
        if (findHead(closed_, h0, z.peel) != 0) return false;
        if (regionCanBeFish(regionEvidence(closed_, diff_(area), S, settings_.bin_threshold))) break;
        // A dark core that hardly differs from the background is noise (a flickering dark
        // surround, or where the fish has gone): its regions drop out and the next core is tried.
        if (!dropRegionsUnder(closed_, in_crop, crop.width)) return false;
    }
    cv::Point head = h0;
    gaussianMatching(diff_(area), closed_, z.head_match_sigma, z.head_match_patch, h0, z.head_match_search,
                     head, z.head_match_stride);

    keepLargestRegion(closed_, largest_, cvRound(t.min_region_fraction * S));
    cv::Point tail = head;
    tailPoint(largest_, head, tail, t, z.tail_corner_min_distance);

    position.head = head + area.tl();
    position.tail = tail + area.tl();
    placeWindowOn(
        cv::Point((position.head.x + position.tail.x) / 2, (position.head.y + position.tail.y) / 2));
    return true;
}

bool FrameSearch::dropRegionsUnder(const cv::Mat& mask, cv::Rect area, int stride) {
    bool dropped = false;
    for (int y = 0; y < area.height; ++y) {
        const uchar* m = mask.ptr<uchar>(y);
        const short* l =
            labels_.data() + static_cast<size_t>(y + area.y) * static_cast<size_t>(stride) + area.x;
        for (int x = 0; x < area.width; ++x) {
            if (!m[x] || l[x] <= 0) continue;
            const short label = l[x];
            for (short& v : labels_)
                if (v == label) v = 0;
            dropped = true;
        }
    }
    return dropped;
}

bool FrameSearch::windowSearch(const cv::Mat& grey, FishPosition& position) {
    const SearchTuning& t = settings_.tuning;
    const int S = settings_.size_fish;
    const cv::Rect win = clampSearchWindow(window_, width0_, height0_);
    if (win.width < 1 || win.height < 1 || (win & cv::Rect(0, 0, width0_, height0_)) != win) return false;
    const int W = win.width, H = win.height;
    const int x0 = win.x, y0 = win.y;
    const cv::Mat gw = grey(win), bw = background_(win);
    cv::absdiff(gw, bw, wdiff_);

    if (settings_.use_binval)
        cv::threshold(wdiff_, wbin_, settings_.bin_threshold, 255, cv::THRESH_BINARY);
    else
        cv::threshold(wdiff_, wbin_, 1.0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    erodeK4(wbin_, weroded_);
    const cv::Mat& eroded =
        cv::countNonZero(weroded_) < cvRound(t.erosion_keep_fraction * S) ? wbin_ : weroded_;

    labels_.resize(static_cast<size_t>(W) * H);
    labeling_.Exec(eroded.ptr<uchar>(), labels_.data(), W, H, true, t.window_min_region);
    const int n = labeling_.GetNumOfResultRegions();
    // Without a region the body is empty and so is the head.
    if (n == 0) return false;
    int fish_label = 1;
    if (n >= 2) {
        regions_.assign(n, RegionCandidate());
        for (int k = 0; k < n; ++k) {
            const auto* ri = labeling_.GetResultRegionInfo(k);
            float cx, cy;
            ri->GetCenter(cx, cy);
            regions_[k].pixels = ri->GetNumOfPixels();
            regions_[k].centre = cv::Point(static_cast<int>(cx), static_cast<int>(cy));
            int score = 0;
            for (const auto* seg : ri->GetRasterSegmentList()) {
                const uchar* d = wdiff_.ptr<uchar>(seg->Y());
                for (int x = seg->LeftX(); x <= seg->RightX(); ++x) score = std::max<int>(score, d[x]);
            }
            regions_[k].score = score;
        }
        const cv::Rect& aq = settings_.aquabox;
        const cv::Point centre(aq.width / 2 - x0 + aq.x, aq.height / 2 - y0 + aq.y);
        fish_label = chooseFishRegion(regions_, S, centre, t);
    }
    // The region's raster segments hold exactly its labelled pixels, so its evidence is gathered
    // from them rather than from the whole window.
    RegionEvidence evidence;
    evidence.size_fish = S;
    for (const auto* seg : labeling_.GetResultRegionInfo(fish_label - 1)->GetRasterSegmentList()) {
        const uchar* d = wdiff_.ptr<uchar>(seg->Y());
        for (int x = seg->LeftX(); x <= seg->RightX(); ++x) {
            ++evidence.pixels;
            if (d[x] > settings_.bin_threshold) ++evidence.above_threshold;
        }
    }
    if (!regionCanBeFish(evidence)) return false;

    // The body, its dark core, the head and the tail all lie within the fish region's box.
    const SearchSizes& z = sizes_;
    const cv::Rect area =
        grown(boundsOf(*labeling_.GetResultRegionInfo(fish_label - 1)), bodyMargin(z), cv::Size(W, H));
    collectCandidates(gw, area, fish_label);
    wbody_.create(area.height, area.width, CV_8UC1);
    clearImage(wbody_);
    for (const cv::Point& p : points_) wbody_.at<uchar>(p) = 255;
    brightRegionBlock(intensity_.data(), points_, wcore_, area.width, area.height,
                      cvRound(t.window_core_fraction * S), z.core_reach, z.core_seed_block);
    // The closing and the peel need only the core and the closing's reach around it.
    const cv::Rect core_box = grown(cv::boundingRect(wcore_), bodyMargin(z), wcore_.size());
    closeK4(wcore_(core_box), wclosed_);

    cv::Point head;
    if (findHead(wclosed_, head, z.peel) != 0) return false;
    head += core_box.tl();
    cv::Point tail = head;
    // The body is one labelled region, so it is its own largest region unless it is too small.
    if (static_cast<int>(points_.size()) >= cvRound(t.min_region_fraction * S))
        tailPoint(wbody_, head, tail, t, z.tail_corner_min_distance);

    const cv::Point origin = win.tl() + area.tl();
    position.head = head + origin;
    position.tail = tail + origin;
    placeWindowOn(cv::Point(x0 + (area.x + head.x + area.x + tail.x) / 2,
                            y0 + (area.y + head.y + area.y + tail.y) / 2));
    return true;
}

}  // namespace velkor
