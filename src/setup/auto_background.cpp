#include "setup/auto_background.h"

#include <algorithm>
#include <array>
#include <cmath>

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

cv::Mat medianUnlessResting(const std::vector<cv::Mat>& greys, int* resting_pixels) {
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
    if (resting_pixels) *resting_pixels = resting;
    return median;
}

}  // namespace

cv::Mat combineBackgroundFrames(const std::vector<cv::Mat>& greys, BackgroundRule rule, int* resting_pixels) {
    if (resting_pixels) *resting_pixels = 0;
    if (greys.empty()) return cv::Mat();
    switch (rule) {
    case BackgroundRule::Brightest: return brightest(greys);
    case BackgroundRule::MedianUnlessResting: return medianUnlessResting(greys, resting_pixels);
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
    r.background = combineBackgroundFrames(greys, options.rule, &r.resting_pixels);
    asDarkFish(r.background, options.fish);
    r.status = AutoBackgroundStatus::Built;
    return r;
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
    case BackgroundRule::MedianUnlessResting:
        return "median of " + range + ", " + std::to_string(result.resting_pixels) +
               " pixels of a resting fish taken from the " + floor_side + " frames";
    }
    return range;
}

}  // namespace velkor
