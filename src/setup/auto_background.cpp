#include "setup/auto_background.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "workset/frame_source.h"

namespace velkor {

namespace {

constexpr int kMinRestGap = 6;           // grey levels; below this a bright tenth is noise
constexpr double kRestGapSpreads = 4.0;  // typical bright-tenth lift above the median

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

AutoBackgroundResult autoBackground(const FrameSource& source, const AutoBackgroundOptions& options,
                                    const std::atomic<bool>& cancel,
                                    const std::function<void(int)>& progress) {
    AutoBackgroundResult r;
    r.rule = options.rule;
    r.fish = options.fish;
    const std::shared_ptr<FrameSource> own = source.openCopy();
    if (!own) return r;
    FrameSource& video = *own;
    const int last =
        options.last < 0 ? video.frameCount() - 1 : std::min(options.last, video.frameCount() - 1);
    if (options.first < 0 || options.first > last) {
        r.status = AutoBackgroundStatus::EmptyRange;
        return r;
    }
    const std::vector<int> wanted = backgroundSampleFrames(options.first, last, std::max(options.count, 2));
    r.first = options.first;

    std::vector<cv::Mat> greys;
    greys.reserve(wanted.size());
    cv::Mat frame;
    size_t next = 0;
    const int span = wanted.back() - options.first + 1;
    for (int f = options.first; f <= wanted.back(); ++f) {
        if (cancel.load()) {
            r.status = AutoBackgroundStatus::Cancelled;
            return r;
        }
        // Every frame is fetched so the source reads on instead of seeking to the next sample.
        if (!video.fetchFrame(f, frame).ok()) break;
        if (progress) progress(static_cast<int>((f - options.first + 1) * 100LL / span));
        if (f != wanted[next]) continue;
        cv::Mat grey;
        toGrey(frame, grey);
        asDarkFish(grey, options.fish);
        if (!greys.empty() && grey.size() != greys.front().size()) {
            r.status = AutoBackgroundStatus::FramesDiffer;
            return r;
        }
        greys.push_back(grey);
        r.last = f;
        ++next;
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
