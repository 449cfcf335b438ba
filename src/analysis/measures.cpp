/*
 * Turns head, tail and joint positions per frame into distances, speeds, angles and times in real
 * units, and writes them as CSV text. A first pass over the range fills one record per frame and
 * the running sums. Later passes smooth the speeds, then mark immobile runs, still frames and
 * freezing episodes, each building on the values set before it. Positions are converted to
 * millimetres for the measures, but stillness is judged in pixels, where the tracker's noise is
 * known. NaN stands for a value that does not exist and becomes an empty CSV field.
 */
#include "analysis/measures.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <set>

#include "analysis/joints.h"

namespace velkor {

namespace {

// From a point (mm) to the nearest wall: the box's sides, or the rim of a round well (exact for a
// circle; for an ellipse, the rim's distance scaled to its shorter half-axis).
double wallDistanceMm(const AquariumScale& scale, cv::Point2d c) {
    // Negative for a point outside the walls. In a round well of 100 by 60 mm the centre gives 30
    // mm; the point (75, 30) is halfway to the rim and gives 15 mm.
    if (!scale.round) return std::min({c.x, scale.real_mm.x - c.x, c.y, scale.real_mm.y - c.y});
    const double a = scale.real_mm.x / 2.0, b = scale.real_mm.y / 2.0;
    const double reach = std::hypot((c.x - a) / a, (c.y - b) / b);
    return (1.0 - reach) * std::min(a, b);
}

// The right and bottom edges belong to the rectangle: x = 10 with width 20 covers 10 to 30. The
// sums are made in long long so that a rectangle near the int limit cannot overflow.
bool insideInclusive(cv::Point p, const cv::Rect& r) {
    return p.x >= r.x && p.x <= static_cast<long long>(r.x) + r.width && p.y >= r.y &&
           p.y <= static_cast<long long>(r.y) + r.height;
}

// to_chars ignores the locale, so the decimal sign is a point and cannot be mistaken for the comma
// between fields.
std::string number(double value, int decimals = 3) {
    if (std::isnan(value)) return "";
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    return std::string(buffer, result.ptr);
}

// Quotes only a text that needs it and doubles the quotes inside: a"b becomes "a""b".
std::string quoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// Appends comma-separated fields to a line that starts with its first field.
class Row {
public:
    // Appends to the caller's string and keeps a reference to it, so the string must outlive the
    // row, and rows can follow one another in the same text.
    Row(std::string& text, const std::string& first) : text_(text) { text_ += first; }
    void add(const std::string& field) {
        text_ += ',';
        text_ += field;
    }

private:
    std::string& text_;
};

// The bouts of the midlines of the usable frames, and their summary.
void summariseBouts(Measures& out, const std::map<int, std::vector<cv::Point2d>>& midlines,
                    const MeasureInput& in, double fps) {
    // Needs at least one midline, as the rate divides by their number; measureTrack calls it only
    // then.
    out.bouts = findBouts(midlines, fps, in.scale, in.settings.bouts);
    MeasureSummary& sum = out.summary;
    const auto count = static_cast<int>(out.bouts.size());
    sum.bouts = count;
    // The rate is per minute of frames with a midline, not of the whole range: 3 bouts in 600 such
    // frames at 30 fps give 9 per minute.
    sum.bout_rate_per_min = count * 60.0 * fps / static_cast<double>(midlines.size());
    if (count == 0) return;
    double duration = 0.0, interval = 0.0;
    for (int n = 0; n < count; ++n) {
        const Bout& b = out.bouts[static_cast<std::size_t>(n)];
        duration += b.duration_s;
        if (n > 0)
            interval += (b.start_frame - out.bouts[static_cast<std::size_t>(n - 1)].end_frame - 1) / fps;
    }
    sum.mean_bout_duration_s = duration / count;
    // There is one pause fewer than there are bouts, so a single bout leaves the mean pause unset.
    if (count > 1) sum.mean_interbout_s = interval / (count - 1);
}

}  // namespace

// Each axis has its own scale. With a box 500 pixels wide for 100 mm, a point 250 pixels from its
// left side lies at 50 mm. The division needs a box with a size, so measureTrack checks the scale
// first.
cv::Point2d AquariumScale::toMm(cv::Point2d px) const {
    return {(px.x - box.x) * real_mm.x / box.width, (px.y - box.y) * real_mm.y / box.height};
}

namespace {

// The per-axis noise spread of a track: its second differences cancel any steady motion and
// hold sqrt(6) spreads of the noise per axis, so the median of their lengths (a Rayleigh
// median, 1.1774 of its scale) gives the spread even while the fish swims for most of the track.
// Positions come in whole pixels, so the spread is never taken below their rounding.
constexpr double kMinJitterPx = 0.5;
double jitterSpread(const std::vector<cv::Point2d>& c) {
    std::vector<double> second;
    // Only three frames in a row with positions give a second difference; at a steady 2 pixels per
    // frame, 0, 2, 4 gives 0. Fewer than three differences are too few for a median, and the
    // rounding floor is used.
    for (std::size_t i = 1; i + 1 < c.size(); ++i)
        if (!std::isnan(c[i - 1].x) && !std::isnan(c[i].x) && !std::isnan(c[i + 1].x))
            second.push_back(cv::norm(c[i + 1] - 2.0 * c[i] + c[i - 1]));
    if (second.size() < 3) return kMinJitterPx;
    auto mid = second.begin() + static_cast<long>(second.size() / 2);
    std::nth_element(second.begin(), mid, second.end());
    return std::max(kMinJitterPx, *mid / (1.1774 * std::sqrt(6.0)));
}

}  // namespace

// Slides a window over the track one frame at a time and marks the tracked frames of each quiet
// window. One quiet window is enough for a frame, so a rest is marked up to its ends even though
// windows reaching past them fail. Frames without a position are never marked.
std::vector<bool> stillFrames(const std::vector<cv::Point2d>& c, double fps,
                              const MeasureSettings& settings) {
    const int n = static_cast<int>(c.size());
    std::vector<bool> still(c.size(), false);
    const double sigma = jitterSpread(c);
    // A track shorter than the window is one window.
    const int length =
        std::clamp(static_cast<int>(std::lround(settings.still_window_s * fps)), 4, std::max(n, 4));
    const int half = length / 2;
    // A window is quiet when its halves, and its first and last quarters against the rest of it,
    // lie within the noise of each other: a still fish's part medians differ by about
    // 1.2533 * sqrt(1/a + 1/b) noise spreads per axis. The quarters catch a fish that starts or
    // stops moving inside the window; medians let a few frames of a tracker's slip pass.
    const int quarter = std::max(1, length / 4);
    const int splits[3][2] = {{0, half}, {0, quarter}, {length - quarter, length}};
    std::vector<double> xs[2], ys[2];
    // Reorders the values it is given, which is harmless as the lists are refilled for each split.
    // For an even number it averages the upper middle value with the largest of those below it.
    // The list must not be empty.
    auto median = [](std::vector<double>& v) {
        const auto mid = v.begin() + static_cast<long>(v.size() / 2);
        std::nth_element(v.begin(), mid, v.end());
        if (v.size() % 2) return *mid;
        return (*mid + *std::max_element(v.begin(), mid)) / 2.0;
    };
    // A track shorter than the window gets one pass at s = 0, ending at its last frame; an empty
    // track gets none.
    for (int s = 0; s + length <= std::max(n, length) && s < n; ++s) {
        const int end = std::min(n, s + length);
        bool quiet = true;
        for (const auto& split : splits) {
            for (int side = 0; side < 2; ++side) {
                xs[side].clear();
                ys[side].clear();
            }
            for (int k = s; k < end; ++k) {
                const cv::Point2d p = c[static_cast<std::size_t>(k)];
                if (std::isnan(p.x)) continue;
                const int side = k - s >= split[0] && k - s < split[1] ? 0 : 1;
                xs[side].push_back(p.x);
                ys[side].push_back(p.y);
            }
            // Too few positions on either side say nothing about rest, so a window with large gaps
            // counts as not quiet.
            if (xs[0].empty() || xs[1].size() < 2) {
                quiet = false;
                break;
            }
            // With 15 frames on each side and a sigma of 0.5 pixels this is about 0.23 pixels; the
            // medians may differ by still_noise_factor times that.
            const double spread =
                1.2533 * sigma *
                std::sqrt(1.0 / static_cast<double>(xs[0].size()) + 1.0 / static_cast<double>(xs[1].size()));
            const cv::Point2d moved(median(xs[1]) - median(xs[0]), median(ys[1]) - median(ys[0]));
            if (cv::norm(moved) > settings.still_noise_factor * spread) {
                quiet = false;
                break;
            }
        }
        if (!quiet) continue;
        for (int k = s; k < end; ++k)
            if (!std::isnan(c[static_cast<std::size_t>(k)].x)) still[static_cast<std::size_t>(k)] = true;
    }
    return still;
}

// Freezing is stillness that lasts at least freezing_min_s; it needs the still flags to be set
// already.
std::vector<std::pair<int, int>> freezingEpisodes(const std::vector<FrameMeasure>& frames, double fps,
                                                  const MeasureSettings& settings) {
    return stillEpisodes(frames, fps, settings.freezing_min_s);
}

std::vector<std::pair<int, int>> stillEpisodes(const std::vector<FrameMeasure>& frames, double fps,
                                               double min_s) {
    // A frame that is not usable is not still, so it ends a run.
    const int min_frames = std::max(1, static_cast<int>(std::ceil(min_s * fps - 1e-9)));
    std::vector<std::pair<int, int>> episodes;
    std::size_t start = 0;
    // Runs one step past the last frame to close a run that is still open there. The pairs hold
    // frame numbers, not indices, and both ends belong to the episode.
    for (std::size_t i = 0; i <= frames.size(); ++i) {
        if (i < frames.size() && frames[i].still) continue;
        if (static_cast<int>(i - start) >= min_frames)
            episodes.emplace_back(frames[start].frame, frames[i - 1].frame);
        start = i + 1;
    }
    return episodes;
}

// Image y grows downwards, so it is negated: 0 is to the right, 90 up the image and 270 down.
// Negative angles are raised by a full turn.
double headingDegrees(cv::Point2d tail, cv::Point2d head) {
    const double degrees = std::atan2(-(head.y - tail.y), head.x - tail.x) * 180.0 / M_PI;
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

Measures measureTrack(const FramePoints& heads, const FramePoints& tails, const std::vector<int>& flagged,
                      const MeasureInput& in, const std::map<int, std::vector<cv::Point2d>>& joints) {
    Measures out;
    MeasureSummary& sum = out.summary;
    const AnalysisRange range = in.range;
    // Without a valid frame rate, one frame counts as one second.
    const double fps = in.fps > 0 ? in.fps : 1.0;
    sum.frames = range.size();
    sum.rois.resize(in.rois.size());
    // Without a scale or a range nothing can be measured, but each frame still gets its record and
    // all count as lost, so the tables keep their rows.
    if (!in.scale.valid() || range.size() == 0) {
        for (int f = range.first; f <= range.last; ++f) out.frames.push_back(FrameMeasure{f});
        sum.frames_lost = sum.frames;
        return out;
    }
    const std::set<int> lost(flagged.begin(), flagged.end());
    const AquariumScale& scale = in.scale;
    const bool has_reference = in.reference_px.has_value();
    const cv::Point2d reference = has_reference ? scale.toMm(cv::Point2d(*in.reference_px)) : cv::Point2d();

    out.frames.reserve(static_cast<std::size_t>(range.size()));
    // Indexed from the start of the range, like the two position lists below. NaN marks frames
    // without a step, which the smoothing passes over.
    std::vector<double> step_speed(static_cast<std::size_t>(range.size()), NAN);
    // -1 means no usable frame yet, so this relies on frame numbers not being negative.
    int previous = -1;
    cv::Point2d previous_centre;
    double curvature_sum = 0.0;
    std::map<int, std::vector<cv::Point2d>> midlines;  // of the usable frames
    int curvature_frames = 0;
    std::vector<bool> was_inside(in.rois.size(), false);
    std::vector<cv::Point2d> centres_px(static_cast<std::size_t>(range.size()), cv::Point2d(NAN, NAN));
    std::vector<cv::Point2d> heads_px = centres_px;
    for (int f = range.first; f <= range.last; ++f) {
        FrameMeasure m;
        m.frame = f;
        const auto h = heads.find(f);
        const auto t = tails.find(f);
        m.usable = h != heads.end() && t != tails.end() && !lost.count(f);
        if (m.usable) {
            const cv::Point2d head(h->second), tail(t->second);
            // The midpoint of head and tail is only the fallback: on a bent fish it can lie beside
            // the body, while the mean of the joints follows the bend.
            cv::Point2d centre = (head + tail) * 0.5;
            const auto j = joints.find(f);
            if (j != joints.end() && !j->second.empty()) {
                centre = cv::Point2d(0, 0);
                for (const cv::Point2d& p : j->second) centre += p;
                centre *= 1.0 / static_cast<double>(j->second.size());
                m.curvature_deg = bodyCurvatureDegrees(j->second);
                m.tail_angle_deg = tailAngleDegrees(j->second);
                midlines.insert(*j);
                curvature_sum += m.curvature_deg;
                ++curvature_frames;
            }
            m.head_mm = scale.toMm(head);
            m.centre_mm = scale.toMm(centre);
            centres_px[static_cast<std::size_t>(f - range.first)] = centre;
            heads_px[static_cast<std::size_t>(f - range.first)] = head;
            const cv::Point2d c = m.centre_mm;
            m.wall_mm = wallDistanceMm(scale, c);
            if (has_reference) m.reference_mm = cv::norm(m.head_mm - reference);
            const cv::Point2d tail_mm = scale.toMm(tail);
            // When head and tail coincide there is no direction, and the heading keeps its initial
            // value.
            if (tail_mm != m.head_mm) m.heading_deg = headingDegrees(tail_mm, m.head_mm);
            if (previous >= 0) {
                // The step is measured from the last usable frame, so it bridges lost frames in a
                // straight line. Dividing by the frames passed keeps the speed right: 3 mm over 3
                // frames at 30 fps is 30 mm/s.
                m.step_mm = cv::norm(c - previous_centre);
                sum.distance_mm += m.step_mm;
                step_speed[static_cast<std::size_t>(f - range.first)] = m.step_mm * fps / (f - previous);
            }
            for (std::size_t r = 0; r < in.rois.size(); ++r) {
                const bool inside = insideInclusive(h->second, in.rois[r]);
                RoiSummary& roi = sum.rois[r];
                if (inside) {
                    roi.time_s += 1.0 / fps;
                    // A fish already inside at its first usable frame counts as one entry. Lost
                    // frames leave was_inside unchanged, so losing the fish within a region does
                    // not add an entry when it returns.
                    if (!was_inside[r]) {
                        ++roi.entries;
                        if (std::isnan(roi.latency_s)) roi.latency_s = (f - range.first) / fps;
                    }
                }
                was_inside[r] = inside;
            }
            if (m.wall_mm <= in.settings.wall_zone_mm) sum.wall_zone_s += 1.0 / fps;
            // A track with a single usable frame has a mean speed of 0; with more, the value is
            // replaced after the loop.
            if (previous < 0) sum.mean_speed_mm_s = 0.0;
            previous = f;
            previous_centre = c;
            ++sum.frames_used;
        }
        out.frames.push_back(m);
    }
    sum.frames_lost = sum.frames - sum.frames_used;
    sum.duration_s = sum.frames_used / fps;
    if (curvature_frames > 0) sum.mean_curvature_deg = curvature_sum / curvature_frames;
    if (!midlines.empty()) summariseBouts(out, midlines, in, fps);

    // The window is centred, so an even size acts as the next odd one: 4 and 5 both give 2 frames
    // each side. It is cut short at the ends of the range, and the mean is taken over the speeds
    // that exist.
    const int half = std::max(1, in.settings.speed_window) / 2;
    const int n = range.size();
    int first_used = -1;
    for (int i = 0; i < n; ++i) {
        FrameMeasure& m = out.frames[static_cast<std::size_t>(i)];
        if (!m.usable) continue;
        if (first_used < 0) first_used = m.frame;
        double total = 0.0;
        int count = 0;
        for (int k = std::max(0, i - half); k <= std::min(n - 1, i + half); ++k) {
            const double s = step_speed[static_cast<std::size_t>(k)];
            if (std::isnan(s)) continue;
            total += s;
            ++count;
        }
        if (count > 0) m.speed_mm_s = total / count;
        // Written as a negation so that it also holds while the maximum is NaN; a plain
        // greater-than would then never let the first speed in.
        if (!std::isnan(m.speed_mm_s) && !(m.speed_mm_s <= sum.max_speed_mm_s))
            sum.max_speed_mm_s = m.speed_mm_s;
    }
    // Path length over the time from the first to the last usable frame, lost frames between them
    // included, rather than a mean of the smoothed speeds.
    if (previous > first_used && first_used >= 0)
        sum.mean_speed_mm_s = sum.distance_mm * fps / (previous - first_used);

    const int min_frames = static_cast<int>(std::ceil(in.settings.immobile_min_s * fps - 1e-9));
    std::vector<FrameMeasure*> run;
    // Counts the run only if it is long enough, and marks its frames only then, as the length is
    // not known earlier. The minimum of 1 keeps an empty run from counting. The pointers stay
    // valid because out.frames no longer grows.
    auto close_run = [&] {
        const int length = static_cast<int>(run.size());
        if (length >= std::max(1, min_frames)) {
            sum.immobile_s += length / fps;
            for (FrameMeasure* m : run) m->immobile = true;
        }
        run.clear();
    };
    for (FrameMeasure& m : out.frames) {
        // A lost frame neither lengthens nor ends an immobile run, unlike a still run, which it
        // ends.
        if (!m.usable) continue;
        if (!std::isnan(m.speed_mm_s) && m.speed_mm_s < in.settings.immobile_speed_mm_s)
            run.push_back(&m);
        else
            close_run();
    }
    close_run();

    // A fish that turns in place keeps its centre but swings its head: both must be quiet.
    const std::vector<bool> still = stillFrames(centres_px, fps, in.settings);
    const std::vector<bool> head_still = stillFrames(heads_px, fps, in.settings);
    for (int i = 0; i < n; ++i)
        if (still[static_cast<std::size_t>(i)] && head_still[static_cast<std::size_t>(i)]) {
            out.frames[static_cast<std::size_t>(i)].still = true;
            sum.still_s += 1.0 / fps;
        }
    for (const auto& [first, last] : freezingEpisodes(out.frames, fps, in.settings)) {
        // Both ends belong to the episode, hence the + 1: frames 10 to 39 at 30 fps last 1 s.
        const double length_s = (last - first + 1) / fps;
        ++sum.freezing_episodes;
        sum.freezing_total_s += length_s;
        sum.freezing_longest_s = std::max(sum.freezing_longest_s, length_s);
    }
    return out;
}

// The fields must be added in the order of the heading. Lost frames keep their row, with 1 in the
// lost column.
std::string frameMeasuresCsv(const std::string& video, const Measures& measures) {
    std::string text =
        "video,frame,head_x_mm,head_y_mm,centre_x_mm,centre_y_mm,step_mm,speed_mm_s,wall_mm,reference_mm,"
        "heading_deg,curvature_deg,lost,tail_angle_deg,still\r\n";
    const std::string name = quoted(video);
    for (const FrameMeasure& m : measures.frames) {
        Row row(text, name);
        row.add(std::to_string(m.frame));
        for (double v : {m.head_mm.x, m.head_mm.y, m.centre_mm.x, m.centre_mm.y, m.step_mm, m.speed_mm_s,
                         m.wall_mm, m.reference_mm})
            row.add(number(v));
        row.add(number(m.heading_deg, 2));
        row.add(number(m.curvature_deg, 2));
        row.add(m.usable ? "0" : "1");
        row.add(number(m.tail_angle_deg, 2));
        row.add(m.still ? "1" : "0");
        text += "\r\n";
    }
    return text;
}

// Must name the columns in the order in which summaryCsvValues writes them; a change to one needs
// the same change in the other. Regions are numbered from 1.
std::string summaryCsvColumns(int roi_count) {
    std::string text =
        "frames,frames_used,frames_lost,duration_s,distance_mm,mean_speed_mm_s,max_speed_mm_s,"
        "immobile_s,wall_zone_s,mean_curvature_deg,"
        "bouts,bout_rate_per_min,mean_bout_duration_s,mean_interbout_s,"
        "still_s,freezing_episodes,freezing_total_s,freezing_longest_s";
    for (int r = 1; r <= roi_count; ++r) {
        const std::string p = "roi" + std::to_string(r);
        for (const char* field : {"_time_s", "_entries", "_latency_s"}) {
            text += ',';
            text += p;
            text += field;
        }
    }
    return text;
}

// Writes three fields for each region in s.rois, so the heading must be made with the same number
// of regions.
std::string summaryCsvValues(const MeasureSummary& s) {
    std::string text;
    Row row(text, std::to_string(s.frames));
    row.add(std::to_string(s.frames_used));
    row.add(std::to_string(s.frames_lost));
    for (double v :
         {s.duration_s, s.distance_mm, s.mean_speed_mm_s, s.max_speed_mm_s, s.immobile_s, s.wall_zone_s})
        row.add(number(v));
    row.add(number(s.mean_curvature_deg, 2));
    // Empty when no usable frame had a midline, which differs from 0, where midlines were searched
    // and held no bout.
    row.add(s.bouts ? std::to_string(*s.bouts) : "");
    for (double v : {s.bout_rate_per_min, s.mean_bout_duration_s, s.mean_interbout_s}) row.add(number(v));
    row.add(number(s.still_s));
    row.add(std::to_string(s.freezing_episodes));
    row.add(number(s.freezing_total_s));
    row.add(number(s.freezing_longest_s));
    for (const RoiSummary& r : s.rois) {
        row.add(number(r.time_s));
        row.add(std::to_string(r.entries));
        row.add(number(r.latency_s));
    }
    return text;
}

std::string summaryCsvHeader(int roi_count) { return "video," + summaryCsvColumns(roi_count) + "\r\n"; }

// The video name is quoted if needed, so a comma in it does not shift the columns.
std::string summaryCsvRow(const std::string& video, const MeasureSummary& s) {
    return quoted(video) + "," + summaryCsvValues(s) + "\r\n";
}

std::string csvField(const std::string& text) { return quoted(text); }

std::string csvNumber(double value, int decimals) { return number(value, decimals); }

}  // namespace velkor
