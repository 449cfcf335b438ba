#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "synth/larva_video.h"

namespace velkor {

// A generated multi-well plate as a phone camera films it from above: round (or square) wells
// on a pitch, the plate a little turned, back-light brighter in the middle and to one side, each
// well with a dark wall edge and a bright meniscus ring inside it, small larvae whose last tail
// pixels are faint, some resting for the whole clip and one well empty, with sensor noise and
// heavy compression.
struct RealPlateOptions {
    int rows = 4;
    int cols = 6;
    cv::Size frame{960, 720};
    double pitch = 130.0;       // well centre to well centre, pixels
    double well_radius = 54.0;  // to the inner edge of the wall
    bool round_wells = true;
    double tilt_deg = 1.5;  // the plate turned against the camera
    int frames = 40;
    double fps = 30.0;
    double min_length = 14.0, max_length = 28.0;  // larvae, eyes to tail tip
    std::vector<int> empty_wells{4};              // indices, row by row from the top left
    std::vector<int> resting_wells{2, 9};         // larvae that never move in the clip
    std::vector<int> wall_wells{1, 7};            // larvae that lie along the wall while resting
    double noise_sigma = 2.5;
    int jpeg_quality = 35;  // every frame compressed so hard; 0 leaves it raw
    std::string fourcc = "MJPG";
    unsigned seed = 11;
};

struct RealPlateWell {
    cv::Point2d centre;  // frame pixels
    double radius = 0;   // inner edge of the wall
    bool occupied = false;
    bool resting = false;  // never moves in the clip
    double length = 0;     // the larva's, eyes to tail tip
};

struct RealPlateFrameTruth {
    cv::Point2d head;  // eyes' midpoint
    cv::Point2d tip;   // the tail's end, faint as it is
};

// A stretch of one larva's course (a rest or a bout), drawn by the larva model in a canvas
// whose corner is origin.
struct RealPlateSegment {
    int start = 0;
    cv::Point origin;
    LarvaVideoOptions larva;
};

struct RealPlate {
    std::vector<RealPlateWell> wells;                     // row by row from the top left
    std::vector<std::vector<RealPlateFrameTruth>> truth;  // per well, per frame; empty for an empty well
    std::vector<std::vector<RealPlateSegment>> courses;   // per well
    cv::Mat floor;                                        // the lit plate without larvae (float)
};

// The wells, the larvae and their courses, without drawing anything.
RealPlate planRealPlate(const RealPlateOptions& options);

// Frame i (8-bit BGR), compressed as the options say.
cv::Mat renderRealPlateFrame(const RealPlateOptions& options, const RealPlate& plan, int i);

// The plate without larvae and without noise (8-bit grey).
cv::Mat emptyRealPlateGrey(const RealPlateOptions& options, const RealPlate& plan);

// The square around a well's wall, as an arenas file would give it.
cv::Rect wellRect(const RealPlateWell& well);

bool writeRealPlateVideo(const std::string& path, const RealPlateOptions& options, RealPlate* plan = nullptr);

// The plates of the benchmarks and tests, filling a 960 x 720 frame: 24 wells (4 x 6), 48 (6 x 8)
// and 96 (8 x 12), at pitches and sizes of real plates under a phone camera.
RealPlateOptions realPlate24();
RealPlateOptions realPlate48();
RealPlateOptions realPlate96();

// A 2 x 3 plate in a 480 x 360 frame, quick to track in tests: 30 frames, the fifth well (index 4)
// empty, no larva that never moves or lies along the wall.
RealPlateOptions smallRealPlate();

}  // namespace velkor
