/*
 * Builds a plate by giving every well its own single-fish video and placing the results in a grid.
 * wellOptions derives a well's settings from the plate's options and the well's index alone, and
 * planning, drawing and the empty background all go through it, so they agree without shared
 * state. wellRect supplies the matching place in the plate.
 */
#include "synth/plate_video.h"

#include <algorithm>

#include <opencv2/videoio.hpp>

namespace velkor {

namespace {

FishVideoOptions wellOptions(const PlateVideoOptions& o, int well) {
    FishVideoOptions w;
    w.width = w.height = o.cell;
    w.frames = o.frames;
    w.round_dish = o.round_wells;
    // Seeds lie 101 apart: plate seed 3 gives well 2 the seed 205.
    w.seed = o.seed + 101u * static_cast<unsigned>(well);
    // Each fish swims at a speed of its own, so the wells do not move in step.
    w.speed = std::max(1.0, o.cell / 50.0) * (1.0 + 0.1 * (well % 5));
    if (std::find(o.empty_wells.begin(), o.empty_wells.end(), well) != o.empty_wells.end())
        w.frames_without_fish = frameSpan(0, o.frames - 1);
    return w;
}

int wells(const PlateVideoOptions& o) { return o.rows * o.cols; }

cv::Rect wellRect(const PlateVideoOptions& o, int well) {
    // In three columns of 100-pixel cells, well 4 starts at (100, 100).
    return cv::Rect(well % o.cols * o.cell, well / o.cols * o.cell, o.cell, o.cell);
}

}  // namespace

PlateVideo planPlateVideo(const PlateVideoOptions& o) {
    PlateVideo v;
    for (int n = 0; n < wells(o); ++n) {
        const cv::Rect cell = wellRect(o, n);
        FishVideoOptions w = wellOptions(o, n);
        FishVideo fish = planFishVideo(w);
        const cv::Point2d offset(cell.x, cell.y);
        // The tank and poses move from cell to plate coordinates, while the stored options stay in
        // the cell's own.
        fish.tank += cell.tl();
        for (FishPose& p : fish.truth) {
            p.head += offset;
            p.tail += offset;
        }
        v.wells.push_back(cell);
        v.truth.push_back(fish);
        v.options.push_back(w);
    }
    return v;
}

cv::Mat renderPlateFrame(const PlateVideoOptions& o, int i) {
    cv::Mat frame(o.rows * o.cell, o.cols * o.cell, CV_8UC3);
    // The sub-rectangle shares frame's pixels, so each copy lands in the plate itself. The cells
    // tile it completely, leaving no uninitialised pixels.
    for (int n = 0; n < wells(o); ++n) renderFishFrame(wellOptions(o, n), i).copyTo(frame(wellRect(o, n)));
    return frame;
}

cv::Mat emptyPlateGrey(const PlateVideoOptions& o) {
    cv::Mat grey(o.rows * o.cell, o.cols * o.cell, CV_8UC1);
    for (int n = 0; n < wells(o); ++n) emptyTankGrey(wellOptions(o, n)).copyTo(grey(wellRect(o, n)));
    return grey;
}

bool writePlateVideo(const std::string& path, const PlateVideoOptions& o, PlateVideo* video) {
    // The length check must come before the four characters are indexed below.
    if (o.rows <= 0 || o.cols <= 0 || o.cell <= 0 || o.frames <= 0 || o.fourcc.size() != 4) return false;
    const std::string& f = o.fourcc;
    cv::VideoWriter writer(path, cv::CAP_FFMPEG, cv::VideoWriter::fourcc(f[0], f[1], f[2], f[3]), 30.0,
                           cv::Size(o.cols * o.cell, o.rows * o.cell));
    if (!writer.isOpened()) return false;
    for (int i = 0; i < o.frames; ++i) writer.write(renderPlateFrame(o, i));
    writer.release();
    if (video) *video = planPlateVideo(o);
    return true;
}

}  // namespace velkor
