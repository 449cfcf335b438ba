#include "tracking/frame_search.h"

#include <algorithm>

#include <opencv2/imgproc.hpp>

#include "tracking/body_search.h"
#include "tracking/fish_presence.h"
#include "tracking/foreground.h"
#include "tracking/head.h"
#include "tracking/morphology.h"

namespace velkor {

int chooseFishRegion(const std::vector<RegionCandidate>& regions, int size_fish,
                     cv::Point aquarium_centre) {
    const int n = static_cast<int>(regions.size());
    if (n < 2) return 1;
    const bool too_small = regions[0].pixels < 0.3 * size_fish;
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
    const bool two = second >= 0 && second_score > static_cast<long long>(0.8 * best_score);
    if (!two) return best + 1;

    const RegionCandidate& a = regions[best];
    const RegionCandidate& b = regions[second];
    const double ab = static_cast<double>(a.pixels) / b.pixels;
    const double ba = static_cast<double>(b.pixels) / a.pixels;
    if (ab < 1.5 && ba < 1.5) {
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
    if (centre.x - hw < 0) x0 = 0;
    else if (centre.x + hw > width0) x0 = width0 - window.width - 1;
    else x0 = centre.x - hw;
    if (centre.y - hh < 0) y0 = 0;
    else if (centre.y + hh > height0) y0 = height0 - window.height - 1;
    else y0 = centre.y - hh;
    return cv::Rect(x0, y0, window.width, window.height);
}

cv::Rect clampSearchWindow(const cv::Rect& window, int width0, int height0) {
    cv::Rect w = window;
    if (w.y + w.height > height0 - 1) w.y = height0 - 1 - w.height;
    if (w.x + w.width > width0 - 1) w.x = width0 - 1 - w.width;
    return w;
}

bool tailPoint(const cv::Mat& body, cv::Point head, cv::Point& tail) {
    if (body.empty()) return false;
    std::vector<cv::Point2f> corners;
    cv::goodFeaturesToTrack(body, corners, 10, 0.02, 5.0, cv::noArray(), 2, false, 0.04);
    long long best = 0;
    bool found = false;
    for (const cv::Point2f& c : corners) {
        const cv::Point p(static_cast<int>(c.x), static_cast<int>(c.y));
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
      window_size_(settings.boxarea.width / 3, settings.boxarea.height / 3) {}

bool FrameSearch::search(const cv::Mat& grey, FishPosition& position) {
    const bool found = window_mode_ ? windowSearch(grey, position) : wholeFrameSearch(grey, position);
    window_mode_ = found;
    return found;
}

void FrameSearch::placeWindowOn(cv::Point centre) {
    window_ = placeSearchWindow(centre, window_size_, width0_, height0_);
}

// Keeps only the largest region (label 1 after a sorted labelling) of a 0/255 mask.
void FrameSearch::keepLargestRegion(const cv::Mat& mask, cv::Mat& largest, int min_size) {
    const int w = mask.cols, h = mask.rows;
    labels_.resize(static_cast<size_t>(w) * h);
    labeling_.Exec(mask.ptr<uchar>(), labels_.data(), w, h, true, min_size);
    largest.create(h, w, CV_8UC1);
    uchar* out = largest.ptr<uchar>();
    for (size_t i = 0; i < labels_.size(); ++i) out[i] = labels_[i] == 1 ? 255 : 0;
}

bool FrameSearch::wholeFrameSearch(const cv::Mat& grey, FishPosition& position) {
    const int S = settings_.size_fish;
    const int w = grey.cols, h = grey.rows;
    cv::absdiff(grey, background_, diff_);
    fore_.create(h, w, CV_8UC1);
    fore_.setTo(0);
    if (normDistSubWithDiff(grey, background_, diff_, fore_, 5, 10.0, 0.08, S / 3) != 0) return false;
    closeK4(fore_, fore_);

    labels_.resize(static_cast<size_t>(w) * h);
    labeling_.Exec(fore_.ptr<uchar>(), labels_.data(), w, h, true, cvRound(0.1 * S));
    points_.clear();
    intensity_.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        uchar* f = fore_.ptr<uchar>(y);
        const short* l = labels_.data() + static_cast<size_t>(y) * w;
        const uchar* g = grey.ptr<uchar>(y);
        int* in = intensity_.data() + static_cast<size_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            f[x] = l[x] > 0 ? 255 : 0;
            if (l[x] > 0) points_.emplace_back(x, y);
            in[x] = 255 - g[x];
        }
    }
    brightRegionBlock(intensity_.data(), points_, core_, w, h, cvRound(1.5 * S));
    closeK4(core_, closed_);

    cv::Point h0;
    if (findHead(closed_, h0) != 0) return false;
    cv::Point head = h0;
    gaussianMatching(diff_, closed_, 5.0, 25, h0, 9, head);

    keepLargestRegion(closed_, largest_, cvRound(0.1 * S));
    cv::Point tail = head;
    tailPoint(largest_, head, tail);

    position.head = head;
    position.tail = tail;
    placeWindowOn(cv::Point((head.x + tail.x) / 2, (head.y + tail.y) / 2));
    return true;
}

bool FrameSearch::windowSearch(const cv::Mat& grey, FishPosition& position) {
    const int S = settings_.size_fish;
    const cv::Rect win = clampSearchWindow(window_, width0_, height0_);
    if (win.width < 1 || win.height < 1 || (win & cv::Rect(0, 0, width0_, height0_)) != win)
        return false;
    const int W = win.width, H = win.height;
    const int x0 = win.x, y0 = win.y;
    const cv::Mat gw = grey(win), bw = background_(win);
    cv::absdiff(gw, bw, wdiff_);

    if (settings_.use_binval)
        cv::threshold(wdiff_, wbin_, settings_.bin_threshold, 255, cv::THRESH_BINARY);
    else
        cv::threshold(wdiff_, wbin_, 1.0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::erode(wbin_, weroded_, kernelK4());
    const cv::Mat& eroded = cv::countNonZero(weroded_) < cvRound(1.5 * S) ? wbin_ : weroded_;

    labels_.resize(static_cast<size_t>(W) * H);
    labeling_.Exec(eroded.ptr<uchar>(), labels_.data(), W, H, true, 20);
    const int n = labeling_.GetNumOfResultRegions();
    int fish_label = 1;
    if (n >= 2) {
        regions_.assign(n, RegionCandidate());
        for (int k = 0; k < n; ++k) {
            const auto* ri = labeling_.GetResultRegionInfo(k);
            float cx, cy;
            ri->GetCenter(cx, cy);
            regions_[k].pixels = ri->GetNumOfPixels();
            regions_[k].centre = cv::Point(static_cast<int>(cx), static_cast<int>(cy));
        }
        for (int y = 0; y < H; ++y) {
            const short* l = labels_.data() + static_cast<size_t>(y) * W;
            const uchar* d = wdiff_.ptr<uchar>(y);
            for (int x = 0; x < W; ++x)
                if (l[x] > 0) regions_[l[x] - 1].score = std::max<int>(regions_[l[x] - 1].score, d[x]);
        }
        const cv::Rect& aq = settings_.aquabox;
        const cv::Point centre(aq.width / 2 - x0 + aq.x, aq.height / 2 - y0 + aq.y);
        fish_label = chooseFishRegion(regions_, S, centre);
    }
    if (!regionCanBeFish(regionEvidence(labels_.data(), fish_label, wdiff_, S, settings_.bin_threshold)))
        return false;

    wbody_.create(H, W, CV_8UC1);
    points_.clear();
    intensity_.resize(static_cast<size_t>(W) * H);
    for (int y = 0; y < H; ++y) {
        const short* l = labels_.data() + static_cast<size_t>(y) * W;
        const uchar* g = gw.ptr<uchar>(y);
        uchar* m = wbody_.ptr<uchar>(y);
        int* in = intensity_.data() + static_cast<size_t>(y) * W;
        for (int x = 0; x < W; ++x) {
            const bool body = l[x] == fish_label;
            m[x] = body ? 255 : 0;
            if (body) points_.emplace_back(x, y);
            in[x] = 255 - g[x];
        }
    }
    brightRegionBlock(intensity_.data(), points_, wcore_, W, H, cvRound(0.4 * S));
    closeK4(wcore_, wclosed_);

    cv::Point head;
    if (findHead(wclosed_, head) != 0) return false;
    keepLargestRegion(wbody_, wlargest_, cvRound(0.1 * S));
    cv::Point tail = head;
    tailPoint(wlargest_, head, tail);

    position.head = cv::Point(head.x + x0, head.y + y0);
    position.tail = cv::Point(tail.x + x0, tail.y + y0);
    placeWindowOn(cv::Point(x0 + (head.x + tail.x) / 2, y0 + (head.y + tail.y) / 2));
    return true;
}

}  // namespace velkor
