/*
 * Draws a synthetic clip of a fish that rests in a tank and then swims laps, and gives its true
 * pose for each frame. A frame index becomes a distance along a precomputed path, and head and
 * tail are read off that path one body length apart. The plan and the renderer both take the pose
 * from poseAt, so truth and picture agree. Random draws depend on the seed and, where they change
 * over time, the frame index, so frames can be drawn alone and in any order.
 */
#include "synth/resting_fish_video.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

namespace velkor {

namespace {

constexpr double kFloorGrey = 200.0;
constexpr double kLineGrey = 140.0;
constexpr double kBodyGrey = 60.0;
constexpr double kHeadGrey = 30.0;
constexpr int kGridPitch = 12;
constexpr int kSupersample = 8;

// The wall is at least 2 pixels wide; a 240 x 180 frame gets margins of 12 and 9 and a 216 x 162
// tank.
cv::Rect tankRect(const RestingFishOptions& o) {
    const int mx = std::max(2, o.width / 20), my = std::max(2, o.height / 20);
    return cv::Rect(mx, my, o.width - 2 * mx, o.height - 2 * my);
}

// The clamp keeps the count within 0 to frames; 0.8 of 60 frames gives 48, so frames 0 to 47 rest.
int restFrames(const RestingFishOptions& o) {
    return static_cast<int>(std::lround(std::clamp(o.rest_fraction, 0.0, 1.0) * o.frames));
}

// The course of the head: a straight body length along the resting line (the fish lies on it,
// head first towards -x), then an ellipse around the tank's centre, as a fine polyline with the
// arc length at each point.
struct Course {
    std::vector<cv::Point2d> points;
    std::vector<double> along;

    // Interpolates between the two points whose arc lengths enclose u. Beyond either end it stays
    // on the end point, so a long clip cannot read outside the arrays.
    cv::Point2d at(double u) const {
        const auto it = std::upper_bound(along.begin(), along.end(), u);
        if (it == along.begin()) return points.front();
        if (it == along.end()) return points.back();
        const std::size_t k = static_cast<std::size_t>(it - along.begin());
        const double t = (u - along[k - 1]) / std::max(1e-12, along[k] - along[k - 1]);
        return points[k - 1] + (points[k] - points[k - 1]) * t;
    }
};

// With the default options the tank centre is (120, 90), ax is 82 and ay is 67, which puts the
// resting line at y 157.5, the middle of pixel row 157.
Course course(const RestingFishOptions& o) {
    const cv::Rect tank = tankRect(o);
    const double len = o.fish_length;
    const double cx = tank.x + tank.width / 2.0, cy = tank.y + tank.height / 2.0;
    const double ax = std::max(4.0, tank.width / 2.0 - len / 2.0 - 8.0);
    const double ay = std::max(4.0, tank.height / 2.0 - len / 6.0 - 8.0);
    // The resting line lies on a grid line.
    const double line_y = std::floor(cy + ay) + 0.5;
    Course c;
    auto add = [&c](cv::Point2d p) {
        c.along.push_back(c.points.empty() ? 0.0 : c.along.back() + cv::norm(p - c.points.back()));
        c.points.push_back(p);
    };
    // The ellipse starts at cx, where the arc length has reached len. At rest the tail is
    // therefore at 0 and the head at len.
    for (double s = 0; s < len; s += 0.25) add({cx + len - s, line_y});
    const double laps = 3.0;
    // At th 0 the ellipse touches the resting line and heads towards -x, so the fish leaves the
    // line without a kink.
    for (double th = 0; th <= laps * 2 * M_PI; th += 0.002)
        add({cx - ax * std::sin(th), line_y - ay + ay * std::cos(th)});
    return c;
}

FishPose poseAt(const RestingFishOptions& o, const Course& c, int i) {
    FishPose p;
    p.present = true;
    const int rest = restFrames(o);
    const double head_u = o.fish_length + o.speed * std::max(0, i - rest);
    p.head = c.at(head_u);
    p.tail = c.at(head_u - o.fish_length);
    if (i < rest) {
        // Seeding by frame gives the same shake each time this frame is asked for. One offset
        // moves head and tail alike, so the fish keeps its length and direction.
        cv::RNG shake(o.seed * 2654435761u + static_cast<unsigned>(i) * 97u + 3u);
        const cv::Point2d d(shake.gaussian(o.jitter_px), shake.gaussian(o.jitter_px));
        p.head += d;
        p.tail += d;
    }
    return p;
}

cv::Mat floorGrey(const RestingFishOptions& o, double line_y) {
    cv::Mat floor(o.height, o.width, CV_32FC1, cv::Scalar(80.0));
    const cv::Rect tank = tankRect(o);
    cv::Mat water = floor(tank);
    water.setTo(kFloorGrey);
    const bool grid = o.floor == FloorKind::GridLines || o.floor == FloorKind::Vignetted;
    if (grid) {
        // Lines about a pixel wide, drawn with their partial cover.
        auto cover = [](double offset) {
            // Distance to the nearest multiple of the pitch. Row 157 is at offset 0 from a line_y
            // of 157.5 and gets full cover; columns 2 and 3 of the tank are each half a pixel off
            // their line and get half, a grey of 170.
            const double d = std::abs(offset - kGridPitch * std::round(offset / kGridPitch));
            return std::clamp(1.0 - d, 0.0, 1.0);
        };
        for (int y = tank.y; y < tank.y + tank.height; ++y) {
            float* row = floor.ptr<float>(y);
            const double cy = cover(y + 0.5 - line_y);
            for (int x = tank.x; x < tank.x + tank.width; ++x) {
                const double a = std::max(cy, cover(x + 0.5 - tank.x - 3.0));
                row[x] = static_cast<float>(kFloorGrey * (1 - a) + kLineGrey * a);
            }
        }
    }
    if (o.floor == FloorKind::Gravel) {
        // Stones about five pixels across, from light sand to dark pebbles.
        cv::RNG rng(o.seed * 31u + 1u);
        cv::Mat stones(std::max(2, tank.height / 5), std::max(2, tank.width / 5), CV_32FC1);
        rng.fill(stones, cv::RNG::UNIFORM, 130.0, 235.0);
        // water is a view into floor and already has this size and type, so resize writes into
        // floor itself.
        cv::resize(stones, water, tank.size(), 0, 0, cv::INTER_CUBIC);
    }
    return floor;
}

// The light reaching each pixel: a third less in the frame's corners on a vignetted floor.
void lightUp(cv::Mat& grey, const RestingFishOptions& o) {
    if (o.floor != FloorKind::Vignetted) return;
    const double cx = (o.width - 1) / 2.0, cy = (o.height - 1) / 2.0;
    const double corner2 = cx * cx + cy * cy;
    for (int y = 0; y < o.height; ++y) {
        float* row = grey.ptr<float>(y);
        for (int x = 0; x < o.width; ++x)
            row[x] *= static_cast<float>(1.0 - 0.35 * ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / corner2);
    }
}

// Lays the fish over the floor with the share of each pixel its body and head cover.
void drawFish(cv::Mat& grey, const FishPose& p, double length) {
    const double r = length / 6.0;
    const cv::Point2d axis = p.head - p.tail;
    const cv::Point2d dir = axis * (1.0 / std::max(1e-9, cv::norm(axis)));
    const cv::Point2d side(-dir.y, dir.x);
    // Clipped to the frame, so the blending loops below need no bounds checks.
    const cv::Rect box =
        cv::Rect(cv::Point(static_cast<int>(std::floor(std::min(p.head.x, p.tail.x) - r - 2)),
                           static_cast<int>(std::floor(std::min(p.head.y, p.tail.y) - r - 2))),
                 cv::Point(static_cast<int>(std::ceil(std::max(p.head.x, p.tail.x) + r + 2)),
                           static_cast<int>(std::ceil(std::max(p.head.y, p.tail.y) + r + 2)))) &
        cv::Rect(0, 0, grey.cols, grey.rows);
    if (box.empty()) return;
    constexpr int kShift = 4;
    // The drawing calls take sixteenths of a mask pixel, and a mask pixel is an eighth of a frame
    // pixel, so positions resolve to 1/128 pixel: 1.5 pixels into the box becomes 192.
    const double scale = kSupersample * (1 << kShift);
    auto fixed = [&](cv::Point2d q) {
        return cv::Point(cvRound((q.x - box.x) * scale), cvRound((q.y - box.y) * scale));
    };
    cv::Mat body = cv::Mat::zeros(box.height * kSupersample, box.width * kSupersample, CV_8UC1);
    cv::Mat head = body.clone();
    const cv::Point quad[] = {fixed(p.head + side * (0.8 * r)), fixed(p.head - side * (0.8 * r)),
                              fixed(p.tail - side * 1.2), fixed(p.tail + side * 1.2)};
    cv::fillConvexPoly(body, quad, 4, cv::Scalar(255), cv::LINE_8, kShift);
    cv::circle(head, fixed(p.head), cvRound(r * scale), cv::Scalar(255), cv::FILLED, cv::LINE_8, kShift);
    cv::Mat body_cover, head_cover;
    // Averaging each 8 x 8 block turns the hard mask into the covered share of a frame pixel.
    cv::resize(body, body_cover, box.size(), 0, 0, cv::INTER_AREA);
    cv::resize(head, head_cover, box.size(), 0, 0, cv::INTER_AREA);
    for (int y = 0; y < box.height; ++y) {
        float* row = grey.ptr<float>(box.y + y) + box.x;
        const uchar* b = body_cover.ptr<uchar>(y);
        const uchar* h = head_cover.ptr<uchar>(y);
        for (int x = 0; x < box.width; ++x) {
            const float ab = b[x] / 255.0f, ah = h[x] / 255.0f;
            // The head is blended after the body and so lies on top: full body and half head cover
            // give 60 * 0.5 + 30 * 0.5 = 45.
            row[x] = row[x] * (1 - ab) + static_cast<float>(kBodyGrey) * ab;
            row[x] = row[x] * (1 - ah) + static_cast<float>(kHeadGrey) * ah;
        }
    }
}

cv::Mat toBgr(const cv::Mat& grey_float) {
    cv::Mat grey, bgr;
    // Rounds and clamps to 0..255, so noise past either end does not wrap.
    grey_float.convertTo(grey, CV_8UC1);
    cv::cvtColor(grey, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

}  // namespace

RestingFishVideo planRestingFish(const RestingFishOptions& o) {
    RestingFishVideo v;
    v.tank = tankRect(o);
    const Course c = course(o);
    const int rest = restFrames(o);
    for (int i = 0; i < o.frames; ++i) {
        v.truth.push_back(poseAt(o, c, i));
        v.still.push_back(i < rest);
    }
    return v;
}

cv::Mat renderRestingFishFrame(const RestingFishOptions& o, int i) {
    const Course c = course(o);
    cv::Mat grey = floorGrey(o, c.points.front().y);
    drawFish(grey, poseAt(o, c, i), o.fish_length);
    // The light dims fish and floor alike; noise is added afterwards, so its spread is the same in
    // the corners.
    lightUp(grey, o);
    if (o.noise_sigma > 0) {
        cv::Mat noise(grey.size(), CV_32FC1);
        cv::RNG rng(o.seed * 7919u + static_cast<unsigned>(i) + 1u);
        rng.fill(noise, cv::RNG::NORMAL, 0.0, o.noise_sigma);
        grey += noise;
    }
    return toBgr(grey);
}

cv::Mat restingFishFloorGrey(const RestingFishOptions& o) {
    cv::Mat lit = floorGrey(o, course(o).points.front().y), grey;
    lightUp(lit, o);
    lit.convertTo(grey, CV_8UC1);
    return grey;
}

bool writeRestingFishVideo(const std::string& path, const RestingFishOptions& o) {
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), o.fps,
                           cv::Size(o.width, o.height));
    if (!writer.isOpened()) return false;
    for (int i = 0; i < o.frames; ++i) writer.write(renderRestingFishFrame(o, i));
    return true;
}

// The lambda holds its own copy of the options, so frames can be fetched after the caller's object
// is gone.
RestingFishFrames::RestingFishFrames(const RestingFishOptions& options, std::string name)
    : DrawnFrames(std::move(name), options.frames, cv::Size(options.width, options.height), options.fps,
                  [options](int i) { return renderRestingFishFrame(options, i); }) {}

}  // namespace velkor
