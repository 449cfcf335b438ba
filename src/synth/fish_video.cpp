#include "synth/fish_video.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "workset/video_source.h"

namespace velkor {

namespace {

// The fish is 6 head radii long: the head's radius in front of its centre, 5 behind it to the
// tail tip.
double headRadius(const FishVideoOptions& o) {
    if (o.fish_length > 0) return o.fish_length / 6.0;
    return o.head_radius > 0 ? o.head_radius : std::max(4, o.width / 60);
}

cv::Rect tankRect(const FishVideoOptions& o) {
    const int mx = std::max(2, o.width / 20), my = std::max(2, o.height / 20);
    return cv::Rect(mx, my, o.width - 2 * mx, o.height - 2 * my);
}

bool withoutFish(const FishVideoOptions& o, int i) {
    return std::find(o.frames_without_fish.begin(), o.frames_without_fish.end(), i) !=
           o.frames_without_fish.end();
}

// The head follows a Lissajous course inside the tank, far enough from the walls that the whole
// fish stays in the water; the body trails behind along the direction of travel.
void headAndHeading(const FishVideoOptions& o, int i, cv::Point2d& head, cv::Point2d& dir) {
    const cv::Rect tank = tankRect(o);
    const double r = headRadius(o);
    const double length = 5.0 * r;
    const double margin = length + 2.0 * r;
    // In a dish the course's rectangle must fit inside the disc.
    const double reach = o.round_dish ? std::sqrt(0.5) : 1.0;
    const double ax = std::max(1.0, tank.width / 2.0 * reach - margin);
    const double ay = std::max(1.0, tank.height / 2.0 * reach - margin);
    const double cx = tank.x + tank.width / 2.0, cy = tank.y + tank.height / 2.0;
    const double speed = o.speed > 0 ? o.speed : std::max(1.5, std::min(tank.width, tank.height) / 40.0);
    const double w = speed / std::max(ax, ay);
    const int rest_frames = static_cast<int>(std::lround(std::clamp(o.rest_fraction, 0.0, 1.0) * o.frames));
    const double t = std::max(0, i - rest_frames);
    head = cv::Point2d(cx + ax * std::sin(w * t - 1.2), cy + ay * std::sin(1.5 * w * t + 0.4));
    cv::Point2d v(ax * w * std::cos(w * t - 1.2), ay * 1.5 * w * std::cos(1.5 * w * t + 0.4));
    const double n = std::hypot(v.x, v.y);
    dir = n > 1e-9 ? cv::Point2d(v.x / n, v.y / n) : cv::Point2d(1, 0);
}

constexpr double kFinRadii = 1.5;  // the forked fin's length in head radii

FishPose pose(const FishVideoOptions& o, int i) {
    FishPose p;
    if (withoutFish(o, i)) return p;
    cv::Point2d dir;
    headAndHeading(o, i, p.head, dir);
    p.tail = p.head - dir * (5.0 * headRadius(o));
    p.fin = o.forked_fin ? p.tail - dir * (kFinRadii * headRadius(o)) : p.tail;
    p.present = true;
    return p;
}

// The head is drawn darker than the body, as a fish's head with its eyes looks from above.
void drawFish(cv::Mat& img, const FishPose& p, double r, const cv::Scalar& body_colour,
              const cv::Scalar& head_colour) {
    const cv::Point2d axis = p.head - p.tail;
    const double len = std::hypot(axis.x, axis.y);
    const cv::Point2d dir = axis * (1.0 / len);
    const cv::Point2d side(-dir.y, dir.x);
    constexpr int kShift = 4;
    auto fixed = [](cv::Point2d q) {
        return cv::Point(cvRound(q.x * (1 << kShift)), cvRound(q.y * (1 << kShift)));
    };
    const cv::Point body[] = {fixed(p.head + side * (0.8 * r)), fixed(p.head - side * (0.8 * r)),
                              fixed(p.tail - side * 0.6), fixed(p.tail + side * 0.6)};
    cv::fillConvexPoly(img, body, 4, body_colour, cv::LINE_8, kShift);
    cv::circle(img, fixed(p.head), cvRound(r * (1 << kShift)), head_colour, cv::FILLED, cv::LINE_8, kShift);
}

// Two lobes from the tail to either side of the axis, blended half way over what lies beneath.
void drawForkedFin(cv::Mat& img, const FishPose& p, const cv::Scalar& colour) {
    const cv::Point2d axis = p.tail - p.fin;
    const double len = std::hypot(axis.x, axis.y);
    if (len < 1e-9) return;
    const cv::Point2d back = -axis * (1.0 / len), side(-back.y, back.x);
    cv::Mat lobes = cv::Mat::zeros(img.size(), CV_8UC1);
    for (double s : {-1.0, 1.0}) {
        const cv::Point lobe[] = {cv::Point(p.tail + side * (0.5 * s)),
                                  cv::Point(p.tail + back * len + side * (0.55 * len * s)),
                                  cv::Point(p.tail + back * (0.55 * len) + side * (0.15 * len * s))};
        cv::fillConvexPoly(lobes, lobe, 3, cv::Scalar(255), cv::LINE_AA);
    }
    cv::Mat fin(img.size(), img.type(), colour), blended;
    cv::addWeighted(img, 0.5, fin, 0.5, 0.0, blended);
    blended.copyTo(img, lobes);
}

// 255 where the frame shows water, 0 on the walls, rim and corners.
cv::Mat waterMask(const FishVideoOptions& o) {
    const cv::Rect tank = tankRect(o);
    cv::Mat mask = cv::Mat::zeros(o.height, o.width, CV_8UC1);
    if (o.round_dish)
        cv::ellipse(mask, cv::Point(tank.x + tank.width / 2, tank.y + tank.height / 2),
                    cv::Size(tank.width / 2, tank.height / 2), 0, 0, 360, cv::Scalar(255), cv::FILLED);
    else
        mask(tank).setTo(255);
    return mask;
}

// The share of light reaching each pixel: 1 at the centre, falling smoothly to 1 - vignetting
// in the corners.
cv::Mat vignettingGain(const FishVideoOptions& o) {
    cv::Mat gain(o.height, o.width, CV_32FC3);
    const double cx = (o.width - 1) / 2.0, cy = (o.height - 1) / 2.0;
    const double corner2 = cx * cx + cy * cy;
    for (int y = 0; y < o.height; ++y) {
        cv::Vec3f* row = gain.ptr<cv::Vec3f>(y);
        for (int x = 0; x < o.width; ++x) {
            const double r2 = ((x - cx) * (x - cx) + (y - cy) * (y - cy)) / corner2;
            const float g = static_cast<float>(1.0 - o.vignetting * r2);
            row[x] = cv::Vec3f(g, g, g);
        }
    }
    return gain;
}

// The parts of a frame that do not change from frame to frame.
struct StaticScene {
    cv::Mat tank;
    cv::Mat surround;  // 255 outside the water, only with a dark surround
    cv::Mat gain;      // only with vignetting
};

bool sameScene(const FishVideoOptions& a, const FishVideoOptions& b) {
    return a.width == b.width && a.height == b.height && a.round_dish == b.round_dish &&
           a.dark_surround == b.dark_surround && a.vignetting == b.vignetting;
}

}  // namespace

std::vector<int> frameSpan(int first, int last) {
    std::vector<int> frames;
    for (int i = first; i <= last; ++i) frames.push_back(i);
    return frames;
}

FishVideo planFishVideo(const FishVideoOptions& options) {
    FishVideo v;
    v.tank = tankRect(options);
    const double r = headRadius(options);
    cv::Mat mask(options.height, options.width, CV_8UC1);
    for (int i = 0; i < options.frames; ++i) {
        FishPose p = pose(options, i);
        if (p.present) {
            mask.setTo(0);
            drawFish(mask, p, r, cv::Scalar(255), cv::Scalar(255));
            p.area = cv::countNonZero(mask);
        }
        v.truth.push_back(p);
    }
    return v;
}

cv::Mat renderEmptyTank(const FishVideoOptions& o) {
    cv::Mat img(o.height, o.width, CV_8UC3,
                o.dark_surround ? cv::Scalar(32, 36, 38) : cv::Scalar(70, 80, 85));
    const cv::Rect tank = tankRect(o);
    const cv::Mat water = o.round_dish ? waterMask(o) : cv::Mat();
    // A faint, fixed ripple on the tank floor, so patches of the empty tank are not flat.
    for (int y = tank.y; y < tank.y + tank.height; ++y) {
        cv::Vec3b* row = img.ptr<cv::Vec3b>(y);
        const uchar* wet = water.empty() ? nullptr : water.ptr<uchar>(y);
        for (int x = tank.x; x < tank.x + tank.width; ++x) {
            if (wet && !wet[x]) continue;
            const double ripple =
                6.0 * std::sin(x * 0.21) * std::cos(y * 0.17) + 4.0 * std::sin((x + y) * 0.05);
            const int g = static_cast<int>(std::lround(200 + ripple));
            row[x] = cv::Vec3b(cv::saturate_cast<uchar>(g - 8), cv::saturate_cast<uchar>(g),
                               cv::saturate_cast<uchar>(g + 6));
        }
    }
    return img;
}

cv::Mat renderFishFrame(const FishVideoOptions& o, int i) {
    thread_local StaticScene scene;
    thread_local FishVideoOptions scene_options;
    if (scene.tank.empty() || !sameScene(scene_options, o)) {
        scene.tank = renderEmptyTank(o);
        scene.surround = o.dark_surround ? 255 - waterMask(o) : cv::Mat();
        scene.gain = o.vignetting > 0 ? vignettingGain(o) : cv::Mat();
        scene_options = o;
    }
    cv::Mat img = scene.tank.clone();
    const FishPose p = pose(o, i);
    if (p.present) drawFish(img, p, headRadius(o), cv::Scalar(80, 88, 95), cv::Scalar(30, 34, 38));
    if (p.present && o.forked_fin) drawForkedFin(img, p, cv::Scalar(80, 88, 95));
    if (!scene.gain.empty()) {
        cv::Mat lit;
        img.convertTo(lit, CV_32FC3);
        lit = lit.mul(scene.gain);
        lit.convertTo(img, CV_8UC3);
    }
    // Flicker and the surround's extra noise draw from a generator of their own, so switching
    // them on leaves the sensor noise of every frame as it was.
    cv::RNG extra(o.seed * 104729u + static_cast<unsigned>(i) * 31u + 17u);
    if (o.light_flicker > 0) {
        const double jump = extra.uniform(-o.light_flicker, o.light_flicker);
        img.convertTo(img, CV_8UC3, 1.0, jump);
    }
    if (!scene.surround.empty()) {
        cv::Mat rim(img.size(), CV_16SC3);
        extra.fill(rim, cv::RNG::NORMAL, 0.0, o.surround_noise_sigma);
        rim += cv::Scalar::all(extra.uniform(-o.surround_flicker, o.surround_flicker));
        cv::Mat sum;
        img.convertTo(sum, CV_16SC3);
        cv::add(sum, rim, sum, scene.surround);
        sum.convertTo(img, CV_8UC3);
    }
    if (o.noise_sigma > 0) {
        cv::Mat noise(img.size(), CV_16SC3);
        cv::RNG rng(o.seed * 7919u + static_cast<unsigned>(i));
        rng.fill(noise, cv::RNG::NORMAL, 0.0, o.noise_sigma);
        cv::Mat sum;
        img.convertTo(sum, CV_16SC3);
        sum += noise;
        sum.convertTo(img, CV_8UC3);
    }
    return img;
}

cv::Mat emptyTankGrey(const FishVideoOptions& options) {
    FishVideoOptions empty = options;
    empty.frames = 1;
    empty.noise_sigma = 0;
    empty.light_flicker = 0;
    empty.frames_without_fish = {0};
    cv::Mat grey;
    toGrey(renderFishFrame(empty, 0), grey);
    return grey;
}

bool writeGeneratedVideo(const std::string& path, const std::string& fourcc, double fps, cv::Size size,
                         int frames, const std::function<cv::Mat(int)>& frame) {
    if (size.width <= 0 || size.height <= 0 || frames <= 0 || fourcc.size() != 4) return false;
    const std::string& f = fourcc;
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc(f[0], f[1], f[2], f[3]), fps, size);
    if (!writer.isOpened()) return false;
    for (int i = 0; i < frames; ++i) writer.write(frame(i));
    writer.release();
    return true;
}

bool writeFishVideo(const std::string& path, const FishVideoOptions& options, FishVideo* video) {
    if (!writeGeneratedVideo(path, options.fourcc, options.fps, cv::Size(options.width, options.height),
                             options.frames, [&](int i) { return renderFishFrame(options, i); }))
        return false;
    if (video) *video = planFishVideo(options);
    return true;
}

}  // namespace velkor
