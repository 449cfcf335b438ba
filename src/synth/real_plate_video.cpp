#include "synth/real_plate_video.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "synth/fish_video.h"

namespace velkor {

namespace {

constexpr double kDeg = CV_PI / 180.0;

bool listed(const std::vector<int>& wells, int n) {
    return std::find(wells.begin(), wells.end(), n) != wells.end();
}

// Distance from a well's centre as its wall sees it: the radius for a round well, the larger
// offset for a square one (whose corners are rounded by 3 pixels).
double wallDistance(const RealPlateOptions& o, cv::Point2d d) {
    if (o.round_wells) return std::hypot(d.x, d.y);
    const double c = std::cos(o.tilt_deg * kDeg), s = std::sin(o.tilt_deg * kDeg);
    const double u = std::abs(c * d.x + s * d.y), v = std::abs(-s * d.x + c * d.y);
    const double corner = 3.0, edge = o.well_radius - corner;
    if (u > edge && v > edge) return edge + std::hypot(u - edge, v - edge);
    return std::max(u, v);
}

// The plate's transmission at distance r from a well's centre whose wall stands at radius R:
// the floor, darkening a little towards the wall, a bright meniscus ring just inside the wall,
// the wall's dark edge, and the plastic between wells.
double wellProfile(double r, double R) {
    const double floor = 1.0 - 0.06 * std::pow(std::min(r / R, 1.0), 4);
    const double meniscus = 0.13 * std::exp(-std::pow((r - (R - 4.5)) / 1.3, 2));
    const double outside = 1.0 / (1.0 + std::exp(-(r - (R + 1.0)) / 0.6));
    const double edge = 0.55 * std::exp(-std::pow((r - (R + 0.8)) / 1.3, 2));
    return (floor + meniscus) * (1 - outside) + 0.62 * outside - edge;
}

// The back-light: brightest a little off the frame's centre, falling to the corners and to one side.
double backLight(cv::Size frame, double x, double y) {
    const double cx = frame.width * 0.45, cy = frame.height * 0.5;
    const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / (cx * cx + cy * cy);
    return 212.0 * (1.0 - 0.22 * r2) - 22.0 * (x / frame.width);
}

cv::Mat plateFloor(const RealPlateOptions& o, const std::vector<RealPlateWell>& wells) {
    cv::Mat floor(o.frame, CV_32FC1);
    const cv::Point2d mid(o.frame.width / 2.0, o.frame.height / 2.0);
    const double c = std::cos(o.tilt_deg * kDeg), s = std::sin(o.tilt_deg * kDeg);
    const double half_w = (o.cols / 2.0) * o.pitch, half_h = (o.rows / 2.0) * o.pitch;
    for (int y = 0; y < o.frame.height; ++y) {
        float* row = floor.ptr<float>(y);
        for (int x = 0; x < o.frame.width; ++x) {
            const double light = backLight(o.frame, x, y);
            // In the plate's own axes, to find the nearest well and the plate's outline.
            const double dx = x - mid.x, dy = y - mid.y;
            const double u = c * dx + s * dy, v = -s * dx + c * dy;
            if (std::abs(u) > half_w || std::abs(v) > half_h) {
                row[x] = static_cast<float>(0.3 * light);
                continue;
            }
            const int col =
                std::clamp(static_cast<int>(std::floor(u / o.pitch + o.cols / 2.0)), 0, o.cols - 1);
            const int r = std::clamp(static_cast<int>(std::floor(v / o.pitch + o.rows / 2.0)), 0, o.rows - 1);
            const RealPlateWell& well = wells[static_cast<std::size_t>(r * o.cols + col)];
            const cv::Point2d d(x - well.centre.x, y - well.centre.y);
            // The wall's inner side shows on the side facing away from the lens.
            const double off =
                std::hypot(well.centre.x - mid.x, well.centre.y - mid.y) / std::hypot(mid.x, mid.y);
            const double dist = std::max(1e-9, std::hypot(d.x, d.y));
            const double away =
                ((well.centre.x - mid.x) * d.x + (well.centre.y - mid.y) * d.y) /
                (std::max(1e-9, std::hypot(well.centre.x - mid.x, well.centre.y - mid.y)) * dist);
            const double R = well.radius - 1.5 * off * std::max(0.0, away);
            row[x] = static_cast<float>(light * wellProfile(wallDistance(o, d), R));
        }
    }
    return floor;
}

// The tip of a larva drawn with these options at its first frame, in its canvas.
cv::Point2d firstTip(const LarvaVideoOptions& larva) {
    LarvaVideoOptions one = larva;
    one.frames = 1;
    return planLarvaVideo(one).truth.front().tip;
}

cv::Point2d unit(double deg) { return {std::cos(deg * kDeg), std::sin(deg * kDeg)}; }

}  // namespace

RealPlate planRealPlate(const RealPlateOptions& o) {
    RealPlate plan;
    cv::RNG rng(o.seed);
    const cv::Point2d mid(o.frame.width / 2.0, o.frame.height / 2.0);
    const double c = std::cos(o.tilt_deg * kDeg), s = std::sin(o.tilt_deg * kDeg);
    for (int r = 0; r < o.rows; ++r)
        for (int col = 0; col < o.cols; ++col) {
            const double u = (col - (o.cols - 1) / 2.0) * o.pitch, v = (r - (o.rows - 1) / 2.0) * o.pitch;
            RealPlateWell well;
            well.centre = mid + cv::Point2d(c * u - s * v, s * u + c * v);
            well.radius = o.well_radius;
            const int n = r * o.cols + col;
            well.occupied = !listed(o.empty_wells, n);
            well.resting = well.occupied && listed(o.resting_wells, n);
            well.length = rng.uniform(o.min_length, o.max_length);
            plan.wells.push_back(well);
        }
    plan.floor = plateFloor(o, plan.wells);

    const int half = static_cast<int>(std::ceil(o.well_radius)) + 4;
    plan.courses.resize(plan.wells.size());
    plan.truth.resize(plan.wells.size());
    for (std::size_t n = 0; n < plan.wells.size(); ++n) {
        const RealPlateWell& well = plan.wells[n];
        if (!well.occupied) continue;
        const cv::Point origin(cvRound(well.centre.x) - half, cvRound(well.centre.y) - half);
        const cv::Point2d centre = well.centre - cv::Point2d(origin);
        const double L = well.length, R = well.radius;
        LarvaVideoOptions larva;
        larva.width = larva.height = 2 * half + 1;
        larva.length = L;
        larva.fps = o.fps;
        larva.min_half_width = 1.6 + 0.9 * (L - 14.0) / 14.0;  // 3 to 5 pixels across
        larva.fade_px = 4.0 + 0.1 * L;
        // The last tail pixels stay 5 to 15 grey levels below the floor, where a person marks the tip.
        larva.fade_contrast = rng.uniform(8.0, 15.0);
        larva.tip_contrast = rng.uniform(5.0, std::min(8.0, larva.fade_contrast));
        // Two pixels across at the tip, as a recording shows it through the compression.
        larva.tip_half_width = 0.9;
        larva.bouts.clear();
        larva.noise_sigma = 0;

        // The first rest: along the wall, or anywhere well inside it.
        if (listed(o.wall_wells, static_cast<int>(n))) {
            const double at = rng.uniform(0.0, 360.0);
            const double dir = rng.uniform(0, 2) ? 90.0 : -90.0;
            larva.head = centre + unit(at) * (R - 4.0);
            larva.heading_deg = at + dir;
            // The body follows the wall round: the bend whose tip stays nearest the wall.
            const double follow = L / (R - 4.0) / kDeg;
            double best = 1e9;
            for (double bend : {follow, -follow}) {
                larva.rest_bend_deg = bend;
                const double miss = std::abs(cv::norm(firstTip(larva) - centre) - (R - 4.0));
                if (miss < best)
                    best = miss;
                else
                    larva.rest_bend_deg = -bend;
            }
        } else {
            larva.head = centre + unit(rng.uniform(0.0, 360.0)) * rng.uniform(0.0, std::max(1.0, R - L - 6));
            larva.heading_deg = rng.uniform(0.0, 360.0);
        }
        // Rests of 10 to 40 frames and bouts of 4 to 7 between them, each bout heading for a
        // point the larva's body fits inside the well at.
        int start = 0;
        bool bout = false;
        while (start < o.frames) {
            RealPlateSegment seg;
            seg.start = start;
            seg.origin = origin;
            seg.larva = larva;
            const int frames = well.resting ? o.frames : bout ? rng.uniform(4, 8) : rng.uniform(10, 41);
            seg.larva.frames = std::min(frames, o.frames - start);
            if (bout) {
                cv::Point2d target = larva.head;
                for (int tries = 0; tries < 50; ++tries) {
                    const cv::Point2d t = centre + unit(rng.uniform(0.0, 360.0)) * rng.uniform(0.0, R - 5.0);
                    const cv::Point2d way = t - larva.head;
                    const double d = cv::norm(way);
                    if (d < 4.0) continue;
                    const cv::Point2d tail = t - way * (L / d);
                    if (cv::norm(tail - centre) > R - 4.0) continue;
                    target = t;
                    break;
                }
                const cv::Point2d way = target - larva.head;
                seg.larva.heading_deg = std::atan2(way.y, way.x) / kDeg;
                seg.larva.rest_bend_deg = 0;
                LarvaBout b;
                b.start = 0;
                b.frames = seg.larva.frames;
                b.beat_hz = 20.0;
                b.amplitude_deg = 30.0;
                b.speed = cv::norm(way) / std::max(1, seg.larva.frames);
                seg.larva.bouts = {b};
            }
            const LarvaVideo v = planLarvaVideo(seg.larva);
            for (const LarvaPose& p : v.truth)
                plan.truth[n].push_back({p.head + cv::Point2d(origin), p.tip + cv::Point2d(origin)});
            // The next segment starts where this one ended, resting straight after a bout.
            larva.head = v.truth.back().head;
            larva.heading_deg = seg.larva.heading_deg;
            if (bout) larva.rest_bend_deg = rng.uniform(-20.0, 20.0);
            plan.courses[n].push_back(seg);
            start += seg.larva.frames;
            bout = !bout;
        }
    }
    return plan;
}

cv::Mat renderRealPlateFrame(const RealPlateOptions& o, const RealPlate& plan, int i) {
    cv::Mat grey = plan.floor.clone();
    for (const std::vector<RealPlateSegment>& course : plan.courses)
        for (const RealPlateSegment& seg : course) {
            if (i < seg.start || i >= seg.start + seg.larva.frames) continue;
            const cv::Mat dark = larvaDarkness(seg.larva, i - seg.start);
            const cv::Rect at = cv::Rect(seg.origin, dark.size()) & cv::Rect(cv::Point(), grey.size());
            cv::Mat part = grey(at);
            // A larva absorbs a share of the light, so it is fainter where the light is dim.
            cv::Mat shade = dark(at - seg.origin).mul(part, 1.0 / 200.0);
            part -= shade;
        }
    cv::Mat bgr = noisyGreyFrame(grey, o.noise_sigma, o.seed, i);
    if (o.jpeg_quality > 0) {
        std::vector<uchar> bytes;
        cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, o.jpeg_quality});
        bgr = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    return bgr;
}

cv::Mat emptyRealPlateGrey(const RealPlateOptions&, const RealPlate& plan) {
    cv::Mat grey;
    plan.floor.convertTo(grey, CV_8UC1);
    return grey;
}

cv::Rect wellRect(const RealPlateWell& well) {
    const int r = cvRound(well.radius) + 2;
    return {cvRound(well.centre.x) - r, cvRound(well.centre.y) - r, 2 * r + 1, 2 * r + 1};
}

bool writeRealPlateVideo(const std::string& path, const RealPlateOptions& o, RealPlate* plan) {
    const RealPlate planned = planRealPlate(o);
    if (!writeGeneratedVideo(path, o.fourcc, o.fps, o.frame, o.frames,
                             [&](int i) { return renderRealPlateFrame(o, planned, i); }))
        return false;
    if (plan) *plan = planned;
    return true;
}

RealPlateOptions realPlate24() { return RealPlateOptions(); }

RealPlateOptions smallRealPlate() {
    RealPlateOptions o;
    o.rows = 2;
    o.cols = 3;
    o.frame = {480, 360};
    o.pitch = 140;
    o.well_radius = 58;
    o.frames = 30;
    o.empty_wells = {4};
    o.resting_wells = {};
    o.wall_wells = {};
    return o;
}

RealPlateOptions realPlate48() {
    RealPlateOptions o;
    o.rows = 6;
    o.cols = 8;
    o.pitch = 100.0;
    o.well_radius = 42.0;
    o.tilt_deg = -1.2;
    o.empty_wells = {13};
    o.resting_wells = {2, 20, 33};
    o.wall_wells = {5, 17, 30, 41};
    o.seed = 23;
    return o;
}

RealPlateOptions realPlate96() {
    RealPlateOptions o;
    o.rows = 8;
    o.cols = 12;
    o.pitch = 72.0;
    o.well_radius = 30.0;
    o.tilt_deg = 1.0;
    o.max_length = 24.0;
    o.empty_wells = {50};
    o.resting_wells = {3, 10, 40, 77};
    o.wall_wells = {6, 29, 58, 88};
    o.seed = 37;
    return o;
}

}  // namespace velkor
