#include "analysis/bouts.h"

#include <algorithm>
#include <cmath>

#include "analysis/measures.h"

namespace velkor {

namespace {

// The signed turn from a to b in degrees, positive towards the fish's left (see tailAngleDegrees).
double turnDegrees(cv::Point2d a, cv::Point2d b) {
    return std::atan2(a.x * b.y - a.y * b.x, a.dot(b)) * 180.0 / M_PI;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

// The spread of a half-normal |noise| read from its lowest quarter, as the median would give it:
// the quantile at 25 % is 0.319 deviations, the median 0.674.
double quietMedian(std::vector<double> values) {
    if (values.empty()) return 0.0;
    const auto quarter = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 4);
    std::nth_element(values.begin(), quarter, values.end());
    return *quarter * (0.674 / 0.319);
}

struct Sample {
    int frame = 0;
    double angle = NAN;
    double activity = NAN;  // |angle change| over the span; NaN unless every frame of it has an angle
    double bend = NAN;      // |angle - its median over the bend window|
    cv::Point2d head;
};

// Half beats within samples: runs of the angle beyond ±hysteresis on alternating sides.
int halfBeats(const std::vector<Sample>& samples, std::size_t first, std::size_t last, double hysteresis) {
    int side = 0, beats = 0;
    for (std::size_t i = first; i <= last; ++i) {
        const double a = samples[i].angle;
        const int now = a > hysteresis ? 1 : a < -hysteresis ? -1 : 0;
        if (now != 0 && now != side) {
            ++beats;
            side = now;
        }
    }
    return beats;
}

}  // namespace

int tailAxisSegments(int points) { return std::max(1, (points - 1) * 3 / 10); }

int tailTipSegments(int points) { return std::max(1, (points - 1) / 5); }

double tailAngleDegrees(const std::vector<cv::Point2d>& midline) {
    const int n = static_cast<int>(midline.size());
    if (n < 3) return NAN;
    const auto at = [&](int i) { return midline[static_cast<std::size_t>(i)]; };
    const int k = tailAxisSegments(n);
    const int tip = std::max(k, n - 1 - tailTipSegments(n));  // the tail's end chord starts here
    cv::Point2d direction = at(k) - at(0);
    if (direction.dot(direction) == 0.0) return NAN;
    std::vector<cv::Point2d> ahead;  // the segments from the axis's end, then the end's chord
    for (int i = k; i < tip; ++i) ahead.push_back(at(i + 1) - at(i));
    ahead.push_back(at(n - 1) - at(tip));
    double angle = 0.0;
    for (const cv::Point2d& segment : ahead) {
        if (segment.dot(segment) == 0.0) continue;  // a repeated point keeps the direction
        angle += turnDegrees(direction, segment);
        direction = segment;
    }
    return angle;
}

std::vector<Bout> findBouts(const std::map<int, std::vector<cv::Point2d>>& midlines, double fps,
                            const AquariumScale& scale, const BoutSettings& settings) {
    std::vector<Bout> bouts;
    if (!(fps > 0.0)) return bouts;
    const auto span = static_cast<std::size_t>(std::max(1L, std::lround(settings.activity_span_s * fps)));
    std::vector<Sample> samples;
    std::vector<double> activities;
    for (const auto& [frame, points] : midlines) {
        const double angle = tailAngleDegrees(points);
        if (std::isnan(angle)) continue;
        Sample s{frame, angle, NAN, NAN, points.front()};
        // The samples are in frame order, one per frame: the span is whole when its first frame
        // lies span samples back.
        if (samples.size() >= span &&
            samples[samples.size() - span].frame == frame - static_cast<int>(span)) {
            s.activity = std::abs(angle - samples[samples.size() - span].angle);
            activities.push_back(s.activity);
        }
        samples.push_back(s);
    }
    // Each sample's distance from the median angle of the window up to it: the rest before a bend,
    // not the bend itself, sets where it is measured from.
    const int bend_frames = std::max(1, static_cast<int>(std::lround(settings.bend_window_s * fps)));
    std::vector<double> bends, window;
    for (std::size_t i = 0, lo = 0; i < samples.size(); ++i) {
        while (samples[lo].frame < samples[i].frame - bend_frames) ++lo;
        window.clear();
        for (std::size_t j = lo; j <= i; ++j) window.push_back(samples[j].angle);
        samples[i].bend = std::abs(samples[i].angle - median(window));
        bends.push_back(samples[i].bend);
    }
    // The median |deviation| of Gaussian noise is 0.674 deviations.
    const double bend_threshold =
        std::max(settings.min_bend_deg, settings.bend_noise_factor * quietMedian(bends) / 0.674);
    const double noise = quietMedian(activities);
    const double threshold = std::max(settings.noise_factor * noise,
                                      settings.min_activity_deg_s * static_cast<double>(span) / fps);
    // The median |difference| of Gaussian noise of deviation s is 0.954 s.
    const double hysteresis =
        std::max(settings.beat_hysteresis_deg, settings.beat_noise_factor * noise / 0.954);
    const int quiet_frames = std::max(1, static_cast<int>(std::ceil(settings.end_quiet_s * fps - 1e-9)));

    // Active frames within this many frames of each other are one stretch of activity; a stretch of
    // fewer than min_active_frames at either end of a bout is noise that came close to it.
    const int near_frames = (quiet_frames + 1) / 2;
    std::vector<std::size_t> actives;  // of the open bout, as sample indices
    std::size_t after_last_bout = 0;
    auto close = [&] {
        // A short stretch first, then the same at the end (reversed, and back again).
        for (int side = 0; side < 2; ++side) {
            std::size_t n = 1;
            while (n < actives.size() &&
                   std::abs(samples[actives[n]].frame - samples[actives[n - 1]].frame) <= near_frames)
                ++n;
            if (n < actives.size() && n < static_cast<std::size_t>(settings.min_active_frames))
                actives.erase(actives.begin(), actives.begin() + static_cast<std::ptrdiff_t>(n));
            std::reverse(actives.begin(), actives.end());
        }
        if (actives.size() >= static_cast<std::size_t>(std::max(1, settings.min_active_frames))) {
            // The first active frame's span holds the start: its first frame as far from the angle
            // before the span as the threshold. Likewise the end: the frame after the last one as
            // far from where the angle came to rest. With a span of one frame, the active frames.
            const std::size_t first = actives.front(), last = actives.back();
            std::size_t start = first + 1 - span, end = last;
            while (start < first && std::abs(samples[start].angle - samples[first - span].angle) <= threshold)
                ++start;
            // A bend that builds up starts where it first left the rest by half the bend threshold.
            while (start > after_last_bout && !std::isnan(samples[start - 1].activity) &&
                   samples[start - 1].bend > bend_threshold / 2)
                --start;
            while (end > last - span + 1 &&
                   std::abs(samples[end - 1].angle - samples[last].angle) <= threshold)
                --end;
            end = std::max(end, start);  // a single active frame's span can leave them crossed
            Bout b;
            b.start_frame = samples[start].frame;
            b.end_frame = samples[end].frame;
            b.duration_s = (b.end_frame - b.start_frame + 1) / fps;
            b.distance_mm = scale.valid() ? 0.0 : NAN;
            for (std::size_t i = start; i <= end; ++i) {
                b.max_tail_angle_deg = std::max(b.max_tail_angle_deg, std::abs(samples[i].angle));
                // Frames from the one before the start are consecutive samples.
                if (scale.valid())
                    b.distance_mm += cv::norm(scale.toMm(samples[i].head) - scale.toMm(samples[i - 1].head));
            }
            b.beats = halfBeats(samples, start, end, hysteresis);
            bouts.push_back(b);
            after_last_bout = end + 1;
        }
        actives.clear();
    };
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const Sample& s = samples[i];
        if (std::isnan(s.activity)) close();
        if (!std::isnan(s.activity) && (s.activity > threshold || s.bend > bend_threshold))
            actives.push_back(i);
        else if (!actives.empty() && s.frame - samples[actives.back()].frame >= quiet_frames)
            close();
    }
    close();
    return bouts;
}

std::string boutsCsv(const std::vector<Bout>& bouts) {
    std::string text = "bout,start_frame,end_frame,duration_s,max_tail_angle_deg,beats,distance_mm\r\n";
    for (std::size_t n = 0; n < bouts.size(); ++n) {
        const Bout& b = bouts[n];
        text += std::to_string(n + 1) + "," + std::to_string(b.start_frame) + "," +
                std::to_string(b.end_frame) + "," + csvNumber(b.duration_s) + "," +
                csvNumber(b.max_tail_angle_deg, 2) + "," + std::to_string(b.beats) + "," +
                csvNumber(b.distance_mm) + "\r\n";
    }
    return text;
}

}  // namespace velkor
