#include "tracking/tail_trace.h"

#include <algorithm>
#include <cmath>

namespace velkor {

namespace {

// Where a sharply ending tail is taken to end: the 3 x 3 smoothing spreads its last pixel's
// darkness a pixel further at about a quarter, and the pixel itself keeps about a half.
constexpr double kTrimShare = 0.35;

// The difference background - grey, smoothed over 3 x 3 pixels ([1 2 1] each way) and read
// between pixels by bilinear interpolation, computed only where the trace looks.
class Darkness {
public:
    Darkness(const cv::Mat& grey, const cv::Mat& background) : grey_(grey), background_(background) {}

    double at(cv::Point2d p) const {
        const double fx = std::floor(p.x), fy = std::floor(p.y);
        const int x = static_cast<int>(fx), y = static_cast<int>(fy);
        const double ax = p.x - fx, ay = p.y - fy;
        return (1 - ay) * ((1 - ax) * smoothed(x, y) + ax * smoothed(x + 1, y)) +
               ay * ((1 - ax) * smoothed(x, y + 1) + ax * smoothed(x + 1, y + 1));
    }

    // At a pixel; 0 off the image, as on a floor that shows no fish.
    double smoothed(int x, int y) const {
        if (x < 1 || y < 1 || x >= grey_.cols - 1 || y >= grey_.rows - 1) return 0.0;
        static const int kWeight[3] = {1, 2, 1};
        int sum = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            const uchar* g = grey_.ptr<uchar>(y + dy);
            const uchar* b = background_.ptr<uchar>(y + dy);
            for (int dx = -1; dx <= 1; ++dx)
                sum += kWeight[dy + 1] * kWeight[dx + 1] * (int(b[x + dx]) - int(g[x + dx]));
        }
        return sum / 16.0;
    }

    bool onFloor(int x, int y) const { return background_.at<uchar>(y, x) != 0; }

private:
    const cv::Mat& grey_;
    const cv::Mat& background_;
};

// The darkness a step must keep to hold the tail: the median of the smoothed difference over
// the box around the fish plus hold_deviations of its robust spread (the fish covers too little
// of the box to move either). Pixels outside the arena (a background of 0) are no floor.
double holdLevel(const Darkness& dark, cv::Rect box, const TailTraceTuning& t) {
    constexpr double kSamples = 1600.0;
    const int stride = std::max(1, static_cast<int>(std::ceil(std::sqrt(box.area() / kSamples))));
    std::vector<double> values;
    values.reserve(static_cast<std::size_t>(kSamples * 1.5));
    for (int y = box.y; y < box.y + box.height; y += stride)
        for (int x = box.x; x < box.x + box.width; x += stride)
            if (dark.onFloor(x, y)) values.push_back(dark.smoothed(x, y));
    if (values.empty()) return t.min_hold_grey;
    auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    const double median = *middle;
    for (double& v : values) v = std::abs(v - median);
    std::nth_element(values.begin(), middle, values.end());
    const double deviation = 1.4826 * *middle;
    return median + std::max(t.hold_deviations * deviation, t.min_hold_grey);
}

cv::Point2d unit(double angle) { return {std::cos(angle), std::sin(angle)}; }

struct Tracer {
    const Darkness& dark;
    double hold;
    double step;
    double max_turn;
    std::vector<cv::Point2d> line;

    // True when q lies beside the part of the line traced before the last two points.
    bool besideTraced(cv::Point2d q) const {
        const double r2 = step * step;
        for (std::size_t i = 0; i + 2 < line.size(); ++i) {
            const cv::Point2d d = q - line[i];
            if (d.dot(d) < r2) return true;
        }
        return false;
    }

    // The direction of the centre of darkness on the arc of radius `radius` around p within
    // `turn` of `heading`; false when nothing on it is dark enough.
    bool arcDirection(cv::Point2d p, double heading, double radius, double turn, double& direction) const {
        const double spacing = 1.0 / radius;
        cv::Point2d sum(0, 0);
        for (double a = -turn; a <= turn + 1e-9; a += spacing) {
            const cv::Point2d u = unit(heading + a);
            const cv::Point2d q = p + u * radius;
            const double w = dark.at(q) - hold;
            if (w <= 0 || besideTraced(q)) continue;
            sum += u * w;
        }
        if (sum.dot(sum) == 0) return false;
        direction = std::atan2(sum.y, sum.x);
        return true;
    }

    // The middles of the darkest stretches of max_turn each way on the circle of radius round p,
    // darkest first, at most `most` of them and each at least max_turn from a darker one.
    std::vector<double> darkDirections(cv::Point2d p, double radius, std::size_t most) const {
        const int n = std::max(8, static_cast<int>(std::ceil(2 * CV_PI * radius)));
        std::vector<double> ring(static_cast<std::size_t>(n)), window(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k)
            ring[static_cast<std::size_t>(k)] = dark.at(p + unit(2 * CV_PI * k / n) * radius);
        const int half = std::max(1, static_cast<int>(max_turn / (2 * CV_PI) * n));
        for (int k = 0; k < n; ++k)
            for (int j = -half; j <= half; ++j)
                window[static_cast<std::size_t>(k)] += ring[static_cast<std::size_t>((k + j + n) % n)];
        std::vector<int> order(static_cast<std::size_t>(n));
        for (int k = 0; k < n; ++k) order[static_cast<std::size_t>(k)] = k;
        std::stable_sort(order.begin(), order.end(), [&](int x, int y) {
            return window[static_cast<std::size_t>(x)] > window[static_cast<std::size_t>(y)];
        });
        std::vector<int> kept;
        for (int k : order) {
            if (kept.size() == most) break;
            const bool near = std::any_of(kept.begin(), kept.end(), [&](int j) {
                const int d = std::abs(k - j);
                return std::min(d, n - d) <= half;
            });
            if (!near) kept.push_back(k);
        }
        std::vector<double> directions;
        for (int k : kept) directions.push_back(2 * CV_PI * k / n);
        return directions;
    }

    double meanAlong(cv::Point2d from, cv::Point2d u, double length) const {
        const int n = std::max(1, static_cast<int>(std::lround(length)));
        double sum = 0;
        for (int k = 1; k <= n; ++k) sum += dark.at(from + u * (length * k / n));
        return sum / n;
    }

    // From the last accepted point, pixel by pixel while the last three pixels (each the darkest
    // of three across the way) still hold.
    cv::Point2d creep(cv::Point2d p, cv::Point2d u) const {
        const cv::Point2d across(-u.y, u.x);
        const int n = static_cast<int>(std::ceil(step));
        std::vector<double> seen;
        cv::Point2d tip = p;
        for (int k = 1; k <= n; ++k) {
            const cv::Point2d q = p + u * double(k);
            seen.push_back(std::max({dark.at(q), dark.at(q + across), dark.at(q - across)}));
            const std::size_t from = seen.size() > 3 ? seen.size() - 3 : 0;
            double sum = 0;
            for (std::size_t i = from; i < seen.size(); ++i) sum += seen[i];
            if (sum / double(seen.size() - from) < hold) break;
            tip = q;
        }
        return tip;
    }

    // Traces on from the head (the line's only point) leaving within max_turn of start by a
    // first step of length first; returns the length traced, the line ending at the tip.
    double traceFrom(double start, double first, double max_length) {
        cv::Point2d p = line.front();
        double direction = 0;
        if (!arcDirection(p, start, first, max_turn, direction)) return 0;
        cv::Point2d u = unit(direction);
        if (meanAlong(p, u, first) < hold) return 0;
        p += u * first;
        line.push_back(p);
        double heading = direction;
        double length = first;
        while (length + step <= max_length) {
            // A weak step is kept only when the step after it holds again.
            double d1 = 0;
            if (!arcDirection(p, heading, step, max_turn, d1)) break;
            const cv::Point2d u1 = unit(d1);
            const cv::Point2d p1 = p + u1 * step;
            if (meanAlong(p, u1, step) >= hold) {
                p = p1;
                heading = d1;
                u = u1;
                line.push_back(p);
                length += step;
                continue;
            }
            if (length + 2 * step > max_length) break;
            line.push_back(p1);
            double d2 = 0;
            const bool ahead = arcDirection(p1, d1, step, max_turn, d2);
            if (!ahead || meanAlong(p1, unit(d2), step) < hold) {
                line.pop_back();
                break;
            }
            p = p1 + unit(d2) * step;
            heading = d2;
            u = unit(d2);
            line.push_back(p);
            length += 2 * step;
        }
        const cv::Point2d tip = creep(p, u);
        if (tip != p) line.push_back(tip);
        trimEnd(line.size() > 3 ? meanAlong(line[line.size() - 4], line[line.size() - 3]) : hold);
        double traced = 0;
        for (std::size_t i = 1; i < line.size(); ++i) traced += cv::norm(line[i] - line[i - 1]);
        return traced;
    }

    double meanAlong(cv::Point2d a, cv::Point2d b) const {
        const double n = cv::norm(b - a);
        return n > 0 ? meanAlong(a, (b - a) * (1.0 / n), n) : dark.at(b);
    }

    // A step holds on its mean, so the last one may reach past a tail that ends sharply (a broad
    // fin). The end is moved back along the line to where the darkness, over the last three
    // pixels, reaches kTrimShare of a step's before it (and never less than what holds a step).
    void trimEnd(double before) {
        const double level = std::max(hold, kTrimShare * before);
        while (line.size() > 2) {
            const cv::Point2d a = line[line.size() - 2], b = line.back();
            const double n = cv::norm(b - a);
            const cv::Point2d u = n > 0 ? (b - a) * (1.0 / n) : cv::Point2d(0, 0);
            double back = 0;
            for (; back < n; back += 1.0) {
                const cv::Point2d q = b - u * back;
                const double here = (dark.at(q) + dark.at(q - u) + dark.at(q - u * 2.0)) / 3;
                if (here >= level) break;
            }
            if (back < n) {
                line.back() = b - u * back;
                return;
            }
            line.pop_back();
        }
    }
};

}  // namespace

TailTrace traceTail(const cv::Mat& grey, const cv::Mat& background, cv::Point head, int size_fish,
                    const TailTraceTuning& t) {
    TailTrace trace;
    trace.line.emplace_back(head);
    trace.tip = head;
    if (grey.empty() || grey.type() != CV_8UC1 || background.size() != grey.size() ||
        background.type() != CV_8UC1 || size_fish <= 0)
        return trace;
    const double root = std::sqrt(static_cast<double>(size_fish));
    const double step = std::max(t.min_step, t.step_per_root * root);
    const double max_length = t.max_length_per_root * root;
    const int reach = static_cast<int>(std::ceil(max_length));
    const cv::Rect box = cv::Rect(head.x - reach, head.y - reach, 2 * reach + 1, 2 * reach + 1) &
                         cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.empty()) return trace;
    const Darkness dark(grey, background);
    const double max_turn = t.max_turn_degrees * CV_PI / 180.0;
    // The first step reaches past the head, where eyes beside it must not draw it sideways. It
    // leaves in one of the darkest directions round the head: an eye gives a short trace, the
    // body the longest.
    const double hold = holdLevel(dark, box, t);
    const double first = 2.0 * step;
    for (double start : Tracer{dark, hold, step, max_turn, {}}.darkDirections(cv::Point2d(head), first, 3)) {
        Tracer tracer{dark, hold, step, max_turn, {cv::Point2d(head)}};
        const double length = tracer.traceFrom(start, first, max_length);
        if (tracer.line.size() > 1 && (trace.line.size() < 2 || length > trace.length)) {
            trace.line = tracer.line;
            trace.length = length;
        }
    }
    if (trace.line.size() < 2) return trace;
    trace.tip = trace.line.back();
    trace.traced = true;
    return trace;
}

std::vector<cv::Point2d> midlinePoints(const std::vector<cv::Point2d>& line, cv::Point2d tail, int count) {
    if (line.empty() || count < 2) return {};
    // The point of the line nearest to tail, as segment index and place along it.
    std::size_t cut = 0;
    cv::Point2d nearest = line.front();
    double best = (tail - nearest).dot(tail - nearest);
    for (std::size_t i = 0; i + 1 < line.size(); ++i) {
        const cv::Point2d a = line[i], ab = line[i + 1] - a;
        const double len2 = ab.dot(ab);
        const double s = len2 > 0 ? std::clamp((tail - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
        const cv::Point2d q = a + ab * s;
        const double d = (tail - q).dot(tail - q);
        if (d < best) {
            best = d;
            cut = i;
            nearest = q;
        }
    }
    std::vector<cv::Point2d> path(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(cut) + 1);
    if (nearest != path.back()) path.push_back(nearest);
    if (tail != path.back()) path.push_back(tail);
    return equalArcPoints(path, count);
}

std::vector<cv::Point2d> equalArcPoints(const std::vector<cv::Point2d>& path, int count) {
    std::vector<cv::Point2d> points;
    if (path.empty() || count < 2) return points;
    if (path.size() < 2) return std::vector<cv::Point2d>(static_cast<std::size_t>(count), path.front());
    std::vector<double> along(path.size(), 0.0);
    for (std::size_t i = 1; i < path.size(); ++i) along[i] = along[i - 1] + cv::norm(path[i] - path[i - 1]);
    const double total = along.back();
    std::size_t seg = 1;
    for (int j = 0; j < count; ++j) {
        const double s = total * j / (count - 1);
        while (seg + 1 < along.size() && along[seg] < s) ++seg;
        const double span = along[seg] - along[seg - 1];
        const double f = span > 0 ? std::clamp((s - along[seg - 1]) / span, 0.0, 1.0) : 1.0;
        points.push_back(path[seg - 1] + (path[seg] - path[seg - 1]) * f);
    }
    points.front() = path.front();
    points.back() = path.back();
    return points;
}

std::vector<cv::Point2d> tracedMidline(const cv::Mat& grey, const cv::Mat& background, cv::Point head,
                                       cv::Point tail, int size_fish, int count,
                                       const TailTraceTuning& tuning) {
    const TailTrace trace = traceTail(grey, background, head, size_fish, tuning);
    return midlinePoints(trace.line, cv::Point2d(tail), count);
}

}  // namespace velkor
