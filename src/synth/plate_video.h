#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "synth/fish_video.h"

namespace velkor {

// A synthetic plate: rows x cols wells of cell x cell pixels side by side, each a generated tank
// (or round dish) with one fish of its own course, or none in an empty well.
struct PlateVideoOptions {
    int rows = 2;
    int cols = 3;
    int cell = 100;
    int frames = 30;
    bool round_wells = false;
    std::vector<int> empty_wells;  // indices, row by row from the top left
    std::string fourcc = "MJPG";
    unsigned seed = 3;
};

struct PlateVideo {
    std::vector<cv::Rect> wells;            // each cell, row by row
    std::vector<FishVideo> truth;           // per well, in frame pixels
    std::vector<FishVideoOptions> options;  // per well, as its cell renders
};

PlateVideo planPlateVideo(const PlateVideoOptions& options);

// Frame i (8-bit BGR), every well drawn into its cell.
cv::Mat renderPlateFrame(const PlateVideoOptions& options, int i);

// The empty plate without noise, 8-bit grey: the background a user would want.
cv::Mat emptyPlateGrey(const PlateVideoOptions& options);

bool writePlateVideo(const std::string& path, const PlateVideoOptions& options, PlateVideo* video = nullptr);

}  // namespace velkor
