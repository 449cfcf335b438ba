#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace velkor {

// A stretch of a larva's swimming: tail beats of a travelling wave, or a C-start, whose body
// first bends into a C and then swims out of it with beats.
struct LarvaBout {
    int start = 0;   // first frame of the bout
    int frames = 1;  // its length in frames
    bool c_start = false;
    double beat_hz = 25.0;        // full tail-beat cycles per second
    double amplitude_deg = 35.0;  // the tail tip's swing each way from the body's axis
    double c_bend_deg = 220.0;    // C-start: the angle between head and tail tip at the fullest bend
    double turn_deg = 90.0;       // C-start: how far the heading has turned at the bout's end
    double speed = 0.8;           // head travel in pixels per frame during the bout
};

// A synthetic larval zebrafish seen from above on a light floor: two dark eyes, a thin body and a
// tail that fades to the floor's grey over its last pixels, where it is one to two pixels wide.
// It rests between bouts (bent or straight), and its true head, tail tip and midline are known.
struct LarvaVideoOptions {
    int width = 240;
    int height = 200;
    int frames = 80;
    double fps = 100.0;
    std::string fourcc = "MJPG";
    double length = 80.0;        // eyes' midpoint to tail tip in pixels
    double heading_deg = 185.0;  // the heading at the start (0: +x, 90: +y)
    cv::Point2d head{90, 110};   // the eyes' midpoint at the start
    double rest_bend_deg = 0.0;  // angle between head and tail tip while resting (a bent larva)
    double floor_grey = 205.0;
    double noise_sigma = 6.0;
    double fade_px = 12.0;        // the tail's last pixels, fading to the floor's grey
    double fade_contrast = 36.0;  // grey levels below the floor where the fade begins
    double min_half_width = 0.0;  // head and trunk at least this wide each way (a small larva's)
    double tip_contrast = 0.0;    // grey levels below the floor where the fade ends, at the tip
    double tip_half_width = 0.6;  // half the tail's width at its tip
    std::vector<LarvaBout> bouts = defaultBouts();
    unsigned seed = 5;

    // Rest to frame 19, beats over 20-34, rest, a C-start over 50-64, rest.
    static std::vector<LarvaBout> defaultBouts();
};

struct LarvaPose {
    cv::Point2d head;                  // the eyes' midpoint
    cv::Point2d tip;                   // the end of the tail, faint as it is
    std::vector<cv::Point2d> midline;  // kLarvaMidlinePoints points from head to tip at equal spacing
    bool in_bout = false;
};

constexpr int kLarvaMidlinePoints = 11;

struct LarvaVideo {
    std::vector<LarvaPose> truth;  // one per frame
    std::vector<cv::Vec2i> bouts;  // first and last frame of each bout
    int area = 0;                  // pixels of the larva darker than the floor by 20 or more
};

// The larva's course and the bouts, without drawing anything.
LarvaVideo planLarvaVideo(const LarvaVideoOptions& options);

// Frame i (8-bit BGR, the three channels equal).
cv::Mat renderLarvaFrame(const LarvaVideoOptions& options, int i);

// How much darker than the floor the larva makes each pixel at frame i (float, the options'
// canvas), without floor or noise: for drawing larvae onto floors of their own.
cv::Mat larvaDarkness(const LarvaVideoOptions& options, int i);

// A float grey picture as frame i (8-bit BGR, the three channels equal), with Gaussian noise of
// sigma (none at 0) drawn for that frame of a video of that seed.
cv::Mat noisyGreyFrame(cv::Mat grey, double sigma, unsigned seed, int i);

// The floor without the larva and without noise (8-bit grey): the background a user would want.
cv::Mat larvaFloorGrey(const LarvaVideoOptions& options);

// Writes the video through OpenCV's writer; false when it cannot be written.
bool writeLarvaVideo(const std::string& path, const LarvaVideoOptions& options, LarvaVideo* video = nullptr);

// The truth as text: a "bout,start_frame,end_frame" line per bout after a header, a blank line,
// then "frame,in_bout,head_x,head_y,tip_x,tip_y,mid0_x,mid0_y,..." and a line per frame.
std::string larvaTruthText(const LarvaVideo& video);

// Writes larvaTruthText atomically; false when it cannot be written.
bool writeLarvaTruth(const std::string& path, const LarvaVideo& video);

}  // namespace velkor
