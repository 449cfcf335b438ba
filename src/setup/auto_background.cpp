#include "setup/auto_background.h"

#include <algorithm>
#include <array>
#include <cmath>

#include <opencv2/imgproc.hpp>

#include "workset/frame_source.h"

namespace velkor {

namespace {

constexpr int kMinRestGap = 6;           // grey levels; below this a bright tenth is noise
constexpr double kRestGapSpreads = 4.0;  // typical bright-tenth lift above the median
// Fewer cheap frames than this (or than the samples asked for) spread too thinly over the range
// to be the samples themselves; the samples then come in groups decoded on from each.
constexpr int kMinCheapSamples = 10;
// Fewer groups than this would let a fish that stays in one place through a group hold a third
// or more of the samples; the range is then read in one pass.
constexpr int kMinSampleGroups = 3;
// The groups decode at most this share (1 / divisor) of the range, beyond one frame per sample.
constexpr int kPassShareDivisor = 10;
// A place where the median holds a resting fish is a connected patch of pixels that some samples
// show clearly brighter than the median: at least this many pixels (fewer are noise)...
constexpr int kMinPlacePixels = 12;
// ...and at most this share (1 / divisor) of the frame: a whole-frame flicker or a shaking camera
// brightens far more than a fish covers.
constexpr int kMaxPlaceShareDivisor = 50;
// A fish darkens its place far more than noise: the floor shown where it left lies this many
// rest gaps above the median on average.
constexpr double kMinPlaceLiftGaps = 2.0;

cv::Mat brightest(const std::vector<cv::Mat>& greys) {
    cv::Mat out = greys.front().clone();
    for (size_t k = 1; k < greys.size(); ++k) cv::max(out, greys[k], out);
    return out;
}

// Per pixel, the rank-th brightest of the frames (rank 1 is the brightest), found bit by bit
// from the top: a value c is reached when at least rank frames are at or above it. Whole-image
// comparisons keep this at a few vector passes per frame and bit.
cv::Mat rankedValue(const std::vector<cv::Mat>& greys, int rank) {
    cv::Mat value = cv::Mat::zeros(greys.front().size(), CV_8UC1);
    cv::Mat candidate, count, at_or_above, one, reached;
    for (int bit = 128; bit >= 1; bit /= 2) {
        cv::bitwise_or(value, cv::Scalar(bit), candidate);
        count = cv::Mat::zeros(value.size(), CV_8UC1);
        for (const cv::Mat& g : greys) {
            cv::compare(g, candidate, at_or_above, cv::CMP_GE);
            cv::bitwise_and(at_or_above, cv::Scalar(1), one);
            cv::add(count, one, count);
        }
        cv::compare(count, cv::Scalar(rank), reached, cv::CMP_GE);
        candidate.copyTo(value, reached);
    }
    return value;
}

// The bright tenth removes a fish that left its place in a tenth of the samples or more. One that
// stays longer shows the floor in fewer samples: per pixel, the samples clearly brighter than the
// median are where the fish was elsewhere. Connected into patches, those pixels give the fish's
// places; each patch (and a pixel around it, where the fish's edge is soft) takes the median of
// the samples that show most of it bright. A patch that no sample shows bright as a whole is the
// shaking edge of a fish that never left: it is reported in held and left as it is.
int fillRestingPlaces(const std::vector<cv::Mat>& greys, const cv::Mat& median, int gap, cv::Mat& out,
                      std::vector<cv::Rect>* held) {
    cv::Mat raised, brighter, count = cv::Mat::zeros(median.size(), CV_8UC1);
    cv::add(median, cv::Scalar(gap), raised);
    for (const cv::Mat& g : greys) {
        cv::compare(g, raised, brighter, cv::CMP_GT);
        cv::bitwise_and(brighter, cv::Scalar(1), brighter);
        cv::add(count, brighter, count);
    }
    cv::Mat lifted = count > 0, grown, labels, stats, centroids;
    cv::dilate(lifted, grown, cv::Mat());
    const int places = cv::connectedComponentsWithStats(grown, labels, stats, centroids, 8, CV_32S);
    const int max_pixels = static_cast<int>(median.total() / kMaxPlaceShareDivisor);
    const int n = static_cast<int>(greys.size());
    int filled = 0;
    std::vector<uchar> values;
    for (int label = 1; label < places; ++label) {
        const int area = stats.at<int>(label, cv::CC_STAT_AREA);
        if (area < kMinPlacePixels || area > max_pixels) continue;
        const cv::Rect box(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                           stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        // How many of the patch's lifted pixels each sample shows clearly brighter, and by how much.
        std::vector<int> shown(static_cast<std::size_t>(n), 0);
        std::vector<double> lift(static_cast<std::size_t>(n), 0.0);
        int core = 0;
        double best_lift = 0.0;
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x) {
                if (labels.at<int>(y, x) != label || !lifted.at<uchar>(y, x)) continue;
                ++core;
                const int m = median.at<uchar>(y, x);
                int top = 0;
                for (int k = 0; k < n; ++k) {
                    const int d = greys[static_cast<std::size_t>(k)].at<uchar>(y, x) - m;
                    top = std::max(top, d);
                    if (d > gap) ++shown[static_cast<std::size_t>(k)];
                    lift[static_cast<std::size_t>(k)] += d;
                }
                best_lift += top;
            }
        if (core == 0) continue;
        std::vector<int> floor_shown;
        for (int k = 0; k < n; ++k)
            if (2 * shown[static_cast<std::size_t>(k)] >= core &&
                lift[static_cast<std::size_t>(k)] >= kMinPlaceLiftGaps * gap * core)
                floor_shown.push_back(k);
        if (floor_shown.empty()) {
            // A fish that stays shakes its edge in most samples; a patch lifted in a few samples
            // only is noise, or the edge of a fish that merely passed.
            const auto lifting =
                std::count_if(shown.begin(), shown.end(), [](int pixels) { return pixels > 0; });
            if (held && 2 * lifting >= n && best_lift >= kMinPlaceLiftGaps * gap * core) held->push_back(box);
            continue;
        }
        // Per pixel, the median of the samples that show it bright; where none does (the soft edge,
        // or floor the fish's own body still covered), the brightest of them.
        for (int y = box.y; y < box.y + box.height; ++y)
            for (int x = box.x; x < box.x + box.width; ++x) {
                if (labels.at<int>(y, x) != label) continue;
                const int m = median.at<uchar>(y, x);
                values.clear();
                uchar brightest_shown = 0;
                for (int k : floor_shown) {
                    const uchar v = greys[static_cast<std::size_t>(k)].at<uchar>(y, x);
                    brightest_shown = std::max(brightest_shown, v);
                    if (v - m > gap) values.push_back(v);
                }
                uchar value = brightest_shown;
                if (!values.empty()) {
                    std::nth_element(values.begin(), values.begin() + static_cast<long>(values.size() / 2),
                                     values.end());
                    value = values[values.size() / 2];
                }
                uchar& o = out.at<uchar>(y, x);
                if (o != value && o == m) ++filled;
                o = value;
            }
    }
    return filled;
}

// The shaking edge of one fish shows most where it is darkest (the head, the tail fin) and breaks
// into pieces between; pieces closer than twice the longer side of the larger one (a fish is a
// few head lengths long) are one place.
void mergeNearPlaces(std::vector<cv::Rect>& places) {
    for (bool merged = true; merged;) {
        merged = false;
        for (std::size_t a = 0; a < places.size() && !merged; ++a)
            for (std::size_t b = a + 1; b < places.size() && !merged; ++b) {
                const int join =
                    2 * std::max({places[a].width, places[a].height, places[b].width, places[b].height});
                const cv::Rect grown(places[a].x - join, places[a].y - join, places[a].width + 2 * join,
                                     places[a].height + 2 * join);
                if ((grown & places[b]).empty()) continue;
                places[a] |= places[b];
                places.erase(places.begin() + static_cast<long>(b));
                merged = true;
            }
    }
}

cv::Mat medianUnlessResting(const std::vector<cv::Mat>& greys, int* resting_pixels,
                            std::vector<cv::Rect>* held) {
    const int n = static_cast<int>(greys.size());
    const int top = std::max(1, (n + 9) / 10);  // the brightest tenth, at least one frame
    cv::Mat median = rankedValue(greys, n - n / 2);
    const cv::Mat bright = rankedValue(greys, top);
    std::array<long long, 256> lift{};
    for (int y = 0; y < median.rows; ++y) {
        const uchar* med = median.ptr<uchar>(y);
        const uchar* hi = bright.ptr<uchar>(y);
        for (int x = 0; x < median.cols; ++x) ++lift[static_cast<size_t>(hi[x] - med[x])];
    }
    // How far the bright tenth lies above the median where nothing but noise happens: the
    // median lift over the frame, which a fish resting on a small part of it does not move.
    const long long half = static_cast<long long>(median.total()) / 2;
    long long seen = 0;
    int typical = 0;
    for (int d = 0; d < 256; ++d) {
        seen += lift[static_cast<size_t>(d)];
        if (seen > half) {
            typical = d;
            break;
        }
    }
    const int gap = std::max(kMinRestGap, static_cast<int>(std::lround(kRestGapSpreads * typical)));
    // The places are found against the plain median, before the bright tenth changes it.
    const cv::Mat plain = median.clone();
    int resting = 0;
    for (int y = 0; y < median.rows; ++y) {
        uchar* med = median.ptr<uchar>(y);
        const uchar* hi = bright.ptr<uchar>(y);
        for (int x = 0; x < median.cols; ++x)
            if (hi[x] - med[x] > gap) {
                med[x] = hi[x];
                ++resting;
            }
    }
    resting += fillRestingPlaces(greys, plain, gap, median, held);
    if (held) mergeNearPlaces(*held);
    if (resting_pixels) *resting_pixels = resting;
    return median;
}

}  // namespace

cv::Mat combineBackgroundFrames(const std::vector<cv::Mat>& greys, BackgroundRule rule, int* resting_pixels,
                                std::vector<cv::Rect>* held) {
    if (resting_pixels) *resting_pixels = 0;
    if (held) held->clear();
    if (greys.empty()) return cv::Mat();
    switch (rule) {
    case BackgroundRule::Brightest: return brightest(greys);
    case BackgroundRule::MedianUnlessResting: return medianUnlessResting(greys, resting_pixels, held);
    }
    return cv::Mat();
}

std::vector<int> backgroundSampleFrames(int first, int last, int count) {
    std::vector<int> frames;
    if (last < first || count < 1) return frames;
    const int length = last - first + 1;
    if (length <= count) {
        for (int i = first; i <= last; ++i) frames.push_back(i);
        return frames;
    }
    if (count == 1) return {first};
    for (int i = 0; i < count; ++i)
        frames.push_back(first +
                         static_cast<int>(std::lround(static_cast<double>(i) * (length - 1) / (count - 1))));
    return frames;
}

BackgroundSamples planBackgroundSamples(int first, int last, int count, const std::function<int(int)>& cost) {
    BackgroundSamples plan;
    plan.frames = backgroundSampleFrames(first, last, count);
    if (plan.frames.empty()) return plan;
    if (std::all_of(plan.frames.begin(), plan.frames.end(), [&](int f) { return cost(f) <= 1; })) return plan;
    std::vector<int> cheap;
    for (int f = first; f <= last; ++f)
        if (cost(f) <= 1) cheap.push_back(f);
    const int groups = static_cast<int>(cheap.size());
    if (groups < std::min(count, kMinCheapSamples)) {
        if (groups < kMinSampleGroups) {
            plan.one_pass = true;
            return plan;
        }
        // Short runs decoded on from each cheap frame, a share of the samples spread over each;
        // the runs together decode a tenth of the range.
        const int per_group = (count + groups - 1) / groups;
        const int run = std::max(per_group, (last - first + 1) / (kPassShareDivisor * groups));
        plan.frames.clear();
        for (int g = 0; g < groups; ++g) {
            const int end =
                std::min({cheap[static_cast<std::size_t>(g)] + run - 1,
                          g + 1 < groups ? cheap[static_cast<std::size_t>(g) + 1] - 1 : last, last});
            for (int f : backgroundSampleFrames(cheap[static_cast<std::size_t>(g)], end, per_group))
                plan.frames.push_back(f);
        }
        return plan;
    }
    // Each sample moves to the cheap frame nearest to it (the earlier one on a tie).
    std::vector<int> moved;
    for (int f : plan.frames) {
        const auto after = std::lower_bound(cheap.begin(), cheap.end(), f);
        int best = after == cheap.end() ? cheap.back() : *after;
        if (after != cheap.begin() && (after == cheap.end() || f - *(after - 1) <= *after - f))
            best = *(after - 1);
        if (moved.empty() || moved.back() != best) moved.push_back(best);
    }
    plan.frames = std::move(moved);
    return plan;
}

AutoBackgroundResult autoBackground(const FrameSource& source, const AutoBackgroundOptions& options,
                                    const std::atomic<bool>& cancel,
                                    const std::function<void(int)>& progress) {
    AutoBackgroundResult r;
    r.rule = options.rule;
    r.fish = options.fish;
    const std::shared_ptr<FrameSource> own = source.openCopy();
    if (!own) return r;
    FrameSource& video = *own;
    const int frames = video.frameCount();
    int first = options.first;
    int last = options.last < 0 ? frames - 1 : std::min(options.last, frames - 1);
    if (first < 0 || first > last) {
        r.status = AutoBackgroundStatus::EmptyRange;
        return r;
    }
    // One frame is no background; the whole video is the nearest one that is.
    if (first == last && frames > 1) {
        r.widened_from = {first, last};
        first = 0;
        last = frames - 1;
    }
    const BackgroundSamples plan = planBackgroundSamples(first, last, std::max(options.count, 2),
                                                         [&video](int f) { return video.fetchCost(f); });
    r.first = first;
    r.one_pass = plan.one_pass;

    std::vector<cv::Mat> greys;
    greys.reserve(plan.frames.size());
    cv::Mat frame;
    std::size_t next = 0;
    // Read in one pass, every frame is fetched so the source decodes on rather than seeking; else
    // only the samples, each a cheap frame.
    const int from = plan.one_pass ? first : 0;
    const int to = plan.one_pass ? plan.frames.back() : static_cast<int>(plan.frames.size()) - 1;
    for (int k = from; k <= to; ++k) {
        if (cancel.load()) {
            r.status = AutoBackgroundStatus::Cancelled;
            return r;
        }
        const int f = plan.one_pass ? k : plan.frames[static_cast<std::size_t>(k)];
        const bool fetched = video.fetchFrame(f, frame).ok();
        if (!fetched && plan.one_pass) break;
        if (progress) progress(static_cast<int>((k - from + 1) * 100LL / (to - from + 1)));
        if (plan.one_pass && f != plan.frames[next]) continue;
        ++next;
        if (!fetched) continue;  // a damaged sample is left out
        cv::Mat grey;
        toGrey(frame, grey);
        asDarkFish(grey, options.fish);
        if (!greys.empty() && grey.size() != greys.front().size()) {
            r.status = AutoBackgroundStatus::FramesDiffer;
            return r;
        }
        greys.push_back(grey);
        r.last = f;
    }
    if (greys.size() < 2) {
        r.status = AutoBackgroundStatus::TooFewFrames;
        return r;
    }
    r.frames_used = static_cast<int>(greys.size());
    r.background = combineBackgroundFrames(greys, options.rule, &r.resting_pixels, &r.held);
    asDarkFish(r.background, options.fish);
    r.status = AutoBackgroundStatus::Built;
    return r;
}

std::string describeHeldPlaces(const AutoBackgroundResult& result) {
    std::string text;
    for (const cv::Rect& p : result.held) {
        if (!text.empty()) text += "; ";
        text += "a fish never leaves x " + std::to_string(p.x) + "-" + std::to_string(p.x + p.width - 1) +
                ", y " + std::to_string(p.y) + "-" + std::to_string(p.y + p.height - 1) + " in frames " +
                std::to_string(result.first) + "-" + std::to_string(result.last) +
                ": the background holds it there and the search may not find it";
    }
    return text;
}

std::string describeAutoBackground(const AutoBackgroundResult& result) {
    std::string range = std::to_string(result.frames_used) + " frames (" + std::to_string(result.first) +
                        "-" + std::to_string(result.last) + ")";
    if (result.widened_from)
        range += ", the whole video, as frames " + std::to_string(result.widened_from->first) + "-" +
                 std::to_string(result.widened_from->second) + " are too few";
    const std::string floor_side = result.fish == FishContrast::Bright ? "darkest" : "brightest";
    switch (result.rule) {
    case BackgroundRule::Brightest: return floor_side + " of " + range;
    case BackgroundRule::MedianUnlessResting: {
        const std::string held = describeHeldPlaces(result);
        return "median of " + range + ", " + std::to_string(result.resting_pixels) +
               " pixels of a resting fish taken from the " + floor_side + " frames" +
               (held.empty() ? "" : "; " + held);
    }
    }
    return range;
}

}  // namespace velkor
