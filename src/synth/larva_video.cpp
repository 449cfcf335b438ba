/*
 * Draws a larva frame by frame from its options alone and reports its matching true positions.
 * courseOf sums up where the head is and where it points, bendOf gives the body's curve, and
 * bodyLine joins the two into points from head to tip. Planning reports those points; drawing
 * stamps discs along them into a darkness map, which is subtracted from the floor before noise is
 * added. Both paths share these functions, so changing one moves picture and truth together. No
 * state is kept between calls, so frames can be drawn in any order.
 */
#include "synth/larva_video.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

#include <opencv2/imgproc.hpp>

#include "synth/fish_video.h"

namespace velkor {

namespace {

constexpr double kDeg = CV_PI / 180.0;
// Steps of the body's integration from head to tip: fine enough for a sub-pixel outline.
constexpr int kBodySteps = 240;

double smoothstep(double x) {
    x = std::clamp(x, 0.0, 1.0);
    return x * x * (3 - 2 * x);
}

// The first match in the list wins if bouts overlap. The pointer leads into o.bouts, so it lasts
// only as long as the options do.
const LarvaBout* boutAt(const LarvaVideoOptions& o, int i) {
    for (const LarvaBout& b : o.bouts)
        if (i >= b.start && i < b.start + b.frames) return &b;
    return nullptr;
}

// The bend of the body at frame i: the angle (radians) the body's direction has turned by at
// arc length s (0 head, 1 tip), away from the heading's opposite.
struct Bend {
    double linear = 0;  // a C: the turn grows evenly along the body
    double wave = 0;    // amplitude of the travelling wave
    double phase = 0;   // its phase at the head
};

double bendAt(const Bend& b, double s) {
    // The power of s holds the wave at zero at the head and lets it grow towards the tail. At the
    // tip, sin(phase - 1.5 pi) equals cos(phase), so phase 0 gives the full amplitude there.
    return b.linear * s + b.wave * std::pow(s, 1.5) * std::sin(b.phase - 1.5 * CV_PI * s);
}

Bend bendOf(const LarvaVideoOptions& o, int i) {
    Bend bend;
    const LarvaBout* bout = boutAt(o, i);
    if (!bout) {
        bend.linear = o.rest_bend_deg * kDeg;
        return bend;
    }
    const int k = i - bout->start;
    // Taken at the middle of the frame, so u stays between 0 and 1: 15 frames run from 0.033 to
    // 0.967.
    const double u = (k + 0.5) / bout->frames;
    const double t = k / o.fps;
    // Beats ramp in and out over two frames, so the first and last frames of a bout move.
    double envelope = std::min({1.0, (k + 1) / 2.0, (bout->frames - k) / 2.0});
    if (bout->c_start) {
        // The C forms over the first 30 % of the bout and opens over the next 30 %, the beats
        // taking over as it opens.
        const double c = u < 0.3 ? smoothstep(u / 0.3) : 1.0 - smoothstep((u - 0.3) / 0.3);
        bend.linear = (1.0 - c) * o.rest_bend_deg * kDeg + c * bout->c_bend_deg * kDeg;
        // Holds the beats at zero until u = 0.4 and frees them fully by 0.6; with 15 frames they
        // first show at k = 6.
        envelope *= smoothstep((u - 0.4) / 0.2);
    }
    bend.wave = envelope * bout->amplitude_deg * kDeg;
    // At 25 beats and 100 frames per second the phase advances a quarter cycle per frame.
    bend.phase = 2 * CV_PI * bout->beat_hz * t;
    return bend;
}

// The body's points from head (eyes' midpoint) to tip at equal arc lengths.
std::vector<cv::Point2d> bodyLine(cv::Point2d head, double heading, const Bend& bend, double length) {
    std::vector<cv::Point2d> line{head};
    cv::Point2d p = head;
    const double ds = 1.0 / kBodySteps;
    for (int k = 0; k < kBodySteps; ++k) {
        const double s = (k + 0.5) * ds;
        // Adding pi makes the body trail behind the head instead of lying in front of it.
        const double a = heading + CV_PI + bendAt(bend, s);
        // Each step has the same length whatever its angle, so bending never stretches the body.
        // An 80-pixel larva advances a third of a pixel per step.
        p += cv::Point2d(std::cos(a), std::sin(a)) * (length * ds);
        line.push_back(p);
    }
    return line;
}

struct Course {
    std::vector<cv::Point2d> heads;
    std::vector<double> headings;
};

// Head and heading are running sums, so the course is replayed from frame 0. The head moves before
// it is stored, so a bout's first frame already shows it displaced.
Course courseOf(const LarvaVideoOptions& o) {
    Course c;
    cv::Point2d head = o.head;
    double heading = o.heading_deg * kDeg;
    for (int i = 0; i < o.frames; ++i) {
        const LarvaBout* bout = boutAt(o, i);
        double turned = heading;
        if (bout && bout->c_start) {
            // The added 1 brings u to exactly 1 on the bout's last frame, which completes the
            // turn.
            const double u = (i - bout->start + 1.0) / bout->frames;
            turned = heading + bout->turn_deg * kDeg * smoothstep(u);
            // This must follow the computation of turned, or the last frame would count the turn
            // twice. Later frames start from the new heading.
            if (i == bout->start + bout->frames - 1) heading += bout->turn_deg * kDeg;
        }
        if (bout) head += cv::Point2d(std::cos(turned), std::sin(turned)) * bout->speed;
        c.heads.push_back(head);
        c.headings.push_back(bout && bout->c_start && i != bout->start + bout->frames - 1 ? turned : heading);
    }
    return c;
}

// Half-width (pixels) and darkness (grey levels below the floor) at arc length s.
void bodyAt(const LarvaVideoOptions& o, double s, double& half_width, double& darkness) {
    const double L = o.length;
    // For 80 pixels with a 12-pixel fade this is 0.85. With the default options darkness then goes
    // from 95 through 56 at s = 0.6 and 36 at 0.85 to 0 at the tip.
    const double fade_from = std::max(0.0, 1.0 - o.fade_px / L);
    const double trunk = std::max(0.05 * L, o.min_half_width);
    if (s < 0.25) {
        half_width = trunk;
        darkness = 95;
    } else if (s < 0.6) {
        const double f = (s - 0.25) / 0.35;
        half_width = trunk * (1 - f) + 1.2 * f;
        darkness = 95 * (1 - f) + (o.fade_contrast + 20) * f;
    } else if (s < fade_from) {
        const double f = (s - 0.6) / std::max(1e-9, fade_from - 0.6);
        half_width = 1.2 * (1 - f) + std::max(0.8, o.tip_half_width) * f;
        darkness = (o.fade_contrast + 20) * (1 - f) + o.fade_contrast * f;
    } else {
        // With no fade, fade_from is 1 and only the tip itself arrives here; the lower bound then
        // makes f 0 instead of dividing zero by zero.
        const double f = (s - fade_from) / std::max(1e-9, 1.0 - fade_from);
        half_width = std::max(0.8, o.tip_half_width) * (1 - f) + o.tip_half_width * f;
        darkness = o.fade_contrast * (1 - f) + o.tip_contrast * f;
    }
}

// Darkens dark_map (float, darkness below the floor) by a disc of the given darkness with a
// one-pixel soft edge, keeping the darker of what is there.
void stamp(cv::Mat& dark_map, cv::Point2d c, double r, double darkness) {
    // The limits are cut to the map, so a disc partly outside is clipped and one wholly outside
    // leaves the loops empty.
    const int x0 = std::max(0, static_cast<int>(std::floor(c.x - r - 1)));
    const int x1 = std::min(dark_map.cols - 1, static_cast<int>(std::ceil(c.x + r + 1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(c.y - r - 1)));
    const int y1 = std::min(dark_map.rows - 1, static_cast<int>(std::ceil(c.y + r + 1)));
    for (int y = y0; y <= y1; ++y) {
        float* row = dark_map.ptr<float>(y);
        for (int x = x0; x <= x1; ++x) {
            const double d = std::hypot(x - c.x, y - c.y);
            // For r = 4 the cover is 1 up to distance 3.5, 0.5 at 4 and 0 from 4.5 on.
            const double cover = std::clamp(r + 0.5 - d, 0.0, 1.0);
            // Neighbouring discs overlap heavily, so adding them would pile up darkness along the
            // body. The maximum also makes the order of stamping irrelevant.
            row[x] = std::max(row[x], static_cast<float>(darkness * cover));
        }
    }
}

cv::Mat darknessOf(const LarvaVideoOptions& o, cv::Point2d head, double heading,
                   const std::vector<cv::Point2d>& line) {
    cv::Mat dark_map = cv::Mat::zeros(o.height, o.width, CV_32FC1);
    const double L = o.length;
    for (std::size_t k = 0; k < line.size(); k += 1) {
        const double s = static_cast<double>(k) / kBodySteps;
        double r = 0, d = 0;
        bodyAt(o, s, r, d);
        stamp(dark_map, line[k], r, d);
    }
    // Two eyes beside the head's point, a little ahead of it.
    const cv::Point2d ahead(std::cos(heading), std::sin(heading)), side(-ahead.y, ahead.x);
    // An 80-pixel larva with no minimum width gets eyes of radius 4, centred 5.2 pixels to each
    // side. Their darkness of 150 stands out against the trunk's 95.
    const double eye = std::max(0.05 * L, 0.8 * o.min_half_width);
    const double apart = std::max(0.065 * L, 0.9 * eye);
    for (int e : {-1, 1}) stamp(dark_map, head + ahead * (0.02 * L) + side * (e * apart), eye, 150);
    return dark_map;
}

// The ripple of up to 4 grey levels depends on position alone, so the floor is identical in every
// frame.
cv::Mat floorOf(const LarvaVideoOptions& o) {
    cv::Mat floor(o.height, o.width, CV_32FC1);
    for (int y = 0; y < o.height; ++y) {
        float* row = floor.ptr<float>(y);
        for (int x = 0; x < o.width; ++x)
            row[x] = static_cast<float>(o.floor_grey + 4.0 * std::sin(x * 0.19) * std::cos(y * 0.13));
    }
    return floor;
}

}  // namespace

std::vector<LarvaBout> LarvaVideoOptions::defaultBouts() {
    LarvaBout beats;
    beats.start = 20;
    beats.frames = 15;
    LarvaBout c_start;
    c_start.start = 50;
    c_start.frames = 15;
    c_start.c_start = true;
    return {beats, c_start};
}

LarvaVideo planLarvaVideo(const LarvaVideoOptions& o) {
    LarvaVideo v;
    // The stored end is inclusive: start 20 with 15 frames gives 20 to 34.
    for (const LarvaBout& b : o.bouts) v.bouts.emplace_back(b.start, b.start + b.frames - 1);
    const Course course = courseOf(o);
    for (int i = 0; i < o.frames; ++i) {
        LarvaPose pose;
        pose.head = course.heads[static_cast<std::size_t>(i)];
        pose.in_bout = boutAt(o, i) != nullptr;
        const std::vector<cv::Point2d> line =
            bodyLine(pose.head, course.headings[static_cast<std::size_t>(i)], bendOf(o, i), o.length);
        pose.tip = line.back();
        // With 240 steps and 11 points this takes every 24th point, so the first is the head and
        // the last is the tip.
        for (int k = 0; k < kLarvaMidlinePoints; ++k)
            pose.midline.push_back(
                line[static_cast<std::size_t>(k * kBodySteps / (kLarvaMidlinePoints - 1))]);
        v.truth.push_back(pose);
        if (i == 0) {
            // Only frame 0 is drawn, to measure the area on the darkness map, where neither floor
            // nor noise can affect the count.
            const cv::Mat dark = darknessOf(o, pose.head, course.headings[0], line);
            v.area = cv::countNonZero(dark >= 20.0f);
        }
    }
    return v;
}

cv::Mat larvaFloorGrey(const LarvaVideoOptions& o) {
    cv::Mat grey;
    floorOf(o).convertTo(grey, CV_8UC1);
    return grey;
}

cv::Mat larvaDarkness(const LarvaVideoOptions& o, int i) {
    const Course course = courseOf(o);
    const std::size_t n = static_cast<std::size_t>(std::clamp(i, 0, std::max(0, o.frames - 1)));
    const std::vector<cv::Point2d> line =
        bodyLine(course.heads[n], course.headings[n], bendOf(o, i), o.length);
    return darknessOf(o, course.heads[n], course.headings[n], line);
}

cv::Mat noisyGreyFrame(cv::Mat grey, double sigma, unsigned seed, int i) {
    if (sigma > 0) {
        cv::Mat noise(grey.size(), CV_32FC1);
        // Seeding from both seed and frame number gives a frame the same noise whether it is drawn
        // alone or in sequence.
        cv::RNG rng(seed * 7919u + static_cast<unsigned>(i));
        rng.fill(noise, cv::RNG::NORMAL, 0.0, sigma);
        // A cv::Mat passed by value still shares its pixels, so this also changes the caller's
        // picture. Pass a temporary or a clone if the original is needed.
        grey += noise;
    }
    cv::Mat grey8, bgr;
    // Converting after the noise is added rounds once and saturates values outside 0 to 255.
    grey.convertTo(grey8, CV_8UC1);
    cv::cvtColor(grey8, bgr, cv::COLOR_GRAY2BGR);
    return bgr;
}

cv::Mat renderLarvaFrame(const LarvaVideoOptions& o, int i) {
    return noisyGreyFrame(floorOf(o) - larvaDarkness(o, i), o.noise_sigma, o.seed, i);
}

bool writeLarvaVideo(const std::string& path, const LarvaVideoOptions& o, LarvaVideo* video) {
    if (!writeGeneratedVideo(path, o.fourcc, o.fps, cv::Size(o.width, o.height), o.frames,
                             [&](int i) { return renderLarvaFrame(o, i); }))
        return false;
    // Filled in only after the video is written, so a failure leaves the caller's object
    // untouched.
    if (video) *video = planLarvaVideo(o);
    return true;
}

std::string larvaTruthText(const LarvaVideo& v) {
    std::string out = "bout,start_frame,end_frame\n";
    char text[64];
    for (std::size_t b = 0; b < v.bouts.size(); ++b) {
        // Bouts are numbered from 1, whereas frames count from 0.
        std::snprintf(text, sizeof text, "%zu,%d,%d\n", b + 1, v.bouts[b][0], v.bouts[b][1]);
        out += text;
    }
    out += "\nframe,in_bout,head_x,head_y,tip_x,tip_y";
    for (int k = 0; k < kLarvaMidlinePoints; ++k)
        out += ",mid" + std::to_string(k) + "_x,mid" + std::to_string(k) + "_y";
    out += "\n";
    for (std::size_t i = 0; i < v.truth.size(); ++i) {
        const LarvaPose& p = v.truth[i];
        std::snprintf(text, sizeof text, "%zu,%d,%.2f,%.2f,%.2f,%.2f", i, p.in_bout ? 1 : 0, p.head.x,
                      p.head.y, p.tip.x, p.tip.y);
        out += text;
        // Each pose must hold kLarvaMidlinePoints points, or its row no longer matches the
        // header's columns.
        for (const cv::Point2d& m : p.midline) {
            std::snprintf(text, sizeof text, ",%.2f,%.2f", m.x, m.y);
            out += text;
        }
        out += "\n";
    }
    return out;
}

bool writeLarvaTruth(const std::string& path, const LarvaVideo& video) {
    const std::string temporary = path + ".part";
    {
        // Writing beside the target and renaming at the end keeps a half-written file from
        // appearing under path. The inner scope closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << larvaTruthText(video);
        // Buffered text may fail only when it reaches the disk, so flush before testing the
        // stream.
        out.flush();
        if (!out) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace velkor
